/*
 * Describes the five coupon-entry scratch tables as plain column lists; none has an index or an
 * autoincrement key.
 */
#include "db/Catalogue.h"

namespace Catalogue {

// The working tables of coupon entry, kept in the scratch set of TEMP.
QList<TableLayout> entryWorkTables()
{
    // temp_ve keeps temp's columns up to Urov except Kod_ys_mz, with Kod_vr and Kod_ss narrowed
    // from 10 to 5 characters.
    return {
        layout(QStringLiteral("temp"),
            QStringLiteral(
                "Data_ok D; Diag T7; Kod_vr T10; Kod_ss T10; Kod_ys T8; Kod_ys_mz T16; Kol I; Urov T1;"
                "Pr_tr I; Tele I; Pr_stom I")),
        layout(QStringLiteral("temp_sop"),
            QStringLiteral(
                "Diag T7; XarZab T1; Disp T1; Data_ok D; Kod_Vr T10; Kod_ss T10; Kod_usl T8; Kol I;"
                "ZA_g T1; Urov T1; K_mes T11; Pr_tr I; Kod_usl_mz T16; Pr_stom I")),
        layout(QStringLiteral("temp_rec"), QStringLiteral("RSer T10; RNumb T10; Data_v D")),
        layout(QStringLiteral("temp_ve"),
            QStringLiteral("Data_ok D; Diag T7; Kod_vr T5; Kod_ss T5; Kod_ys T8; Kol I; Urov T1")),
        layout(QStringLiteral("temp_napr"),
            QStringLiteral("NAPR_V S; NAPR_DATE D; NAPR_MO T6; MET_ISSL S; NAPR_USL T15")),
    };
}

} // namespace Catalogue
