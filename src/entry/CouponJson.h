#pragma once

#include <QJsonObject>
#include <QStringList>

class CouponEntry;

// A whole coupon given as JSON, entered through the same field rules as the
// entry window, in its tab order. Keys are the coupon's field names:
//   "S_pol", "N_pol" (the policy series and number fields), "Ss", "Nub_k", "Ny",
//   "Fam", "Im", "Ot", "W", "Dr", "District", "City", "Street", "House", "Gourp",
//   "Flat", "Gs", "Soc", "Inval", "Sn_inv" ("6"/"7"), "MSE" (1), "Rez_ob", "ISX_L",
//   "CKatl", "Vid_o", "m_work" (m_work.Sh of a paid coupon), "M_obsl", "Cel_p",
//   "Terr", "Company", "D_za", "D_zapol", "Disp_ra", "C_p", "D_os", "Xar_z",
//   "D_uch", "Travma", "D_ra", "Data_d_ra", "Zab_G", "K_Mes", "Db_ot", "Db_za",
//   "Bl", "Pric_bl", "BL_ux_p", "Bl_ux_vz";
//   "nonResident": { "C_NASP", "C_STR", "C_GR", "C_DEL", "C_DOC", "Doc_ser",
//   "Doc_nom", "M_Work", "d_na", "d_ko", "Region", "dost" };
//   "parent": { "Fam", "Im", "Ot", "Dr", "S_pol", "N_pol", "Pasp_ser", "Pasp_nom", "adr" };
//   "lines": [ { "Data_ok", "Kod_vr", "Kod_ss", "Urov", "Kod_ys_mz", "Kod_ys", "Kol",
//   "Pr_tr", "Tele", "Pr_stom" } ];
//   "companions": [ { "Diag", "XarZab", "Disp", "ZA_g", "K_mes", "lines": [ ... ] } ];
//   "veterans": [ { "Data_ok", "Kod_vr", "Kod_ss", "Urov", "Kod_ys", "Kol" } ];
//   "prescriptions": [ { "RSer", "RNumb", "Data_v" } ];
//   "referrals": [ { "NAPR_V", "NAPR_DATE", "NAPR_MO", "MET_ISSL", "NAPR_USL" } ].
// Dates are dd.mm.yyyy. A field its rule refuses stops the entry with an Error
// carrying the rule's message (or naming the field); the messages the window
// would show on the way (identification, warnings) are returned.
namespace CouponJson {

QJsonObject readFile(const QString &path);
QStringList enter(CouponEntry &entry, const QJsonObject &coupon);

} // namespace CouponJson
