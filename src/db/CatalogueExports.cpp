/*
 * Describes the index-free table sets that leave the clinic: the insurer export and four period
 * exports. Field lists shared by several sets are kept once as strings, and per-set variants of
 * stat, fys, ffiov, registrat and licen come from small builders. Each public accessor builds its
 * list on its first call and keeps it, and the order within a list is the creation order.
 */
#include "db/Catalogue.h"

namespace Catalogue {

// These price columns are defined with the clinic catalogue and spliced into every fys layout
// after the "Vrss F; " separator, so both catalogues share one definition.
QString tariffPriceFields(); // CatalogueTables.cpp

namespace {

// The tables both exports share.
const char *const soputFields
    = "Iden I; Diag T7; Ss T14; Sn_pol T25; Nub_k T10; Xar_z T1; Zab_G T1; D_uch T1; D_za D; K_Mes T11";
const char *const recepFields = "Iden I; S_re T5; N_re T10; Sn_pol T25; SS T14; Nub_k T10; D_za D; D_vi D";
// These lists are used unchanged by the insurer set and by every period set that includes the
// table, so a column change here alters all of them at once.
const char *const uslFields
    = "Iden I; O_s T1; K_vr T10; K_usl_mz T16; K_usl T8; D_okaz D; K_ss T10; Diag T7; Zyb T10; Kol I; Ss T14;"
      "Sn_pol T25; Nub_k T10; D_za D; Urov T1; pr_tr I; St M; St_okf M; IdRmis T36; YT F; tele I; npl I; "
      "Pr_stom I";
const char *const familyFields = "Iden I; Fam T40; Im T40; Ot T40; Dr D; Sn_pol T25; adr T250; sn_dok T25";
// The key column is spelled IDENT in these three lists and Iden in the others.
const char *const onkoFields
    = "IDENT I; DIAG_TIP I; PROT I; DS1_T I; STAD I; ONK_T I; ONK_N I; ONK_M I; MTSTZ I;"
      "DIAG_CODE I; DIAG_RSLT I; D_PROT D";
const char *const naprFields = "IDENT I; NAPR_V S; NAPR_DATE D; NAPR_MO T6; MET_ISSL S; NAPR_USL T15";
const char *const consilFields = "IDENT I; PR_CONS S; DT_CONS D";

QList<TableLayout> insurerTables()
{
    // The insurer stat keeps every claim column but places Vid_o through D_os before Sp1, so it is
    // not built from periodStatFields. Its registrat carries Iden, and its ffiov puts ShFiov after
    // K_RMIS, unlike the period builders.
    return {
        layout(QStringLiteral("stat"),
            QStringLiteral(
                "Iden A; Ogrn T15; Nub_k T10; Ss T14; Sn_pol T25; CKatl T3; Ny T2; Fam T40; Im T40; Ot T40;"
                "W T1; Dr D; C_p T2; Sn_dok T25; Adres T100; Gs T1; Soc T3; Inval T1; Sn_inv T1; D_za D;"
                "Vid_o T1; M_obsl T1; Cel_p T1; Rez_ob T2; D_os T7; Sp1 T10; Sp2 T10; Xar_z T1; Zab_G T1;"
                "D_uch T1; Travma T2; D_ra T7; Data_d_ra D; Db_za D; Db_ot D; Bl T1; Pric_bl T1; BL_ux_p T1;"
                "Bl_ux_vz T2; Terr T4; Company T4; D_zapol D; D_P_Usl D; Disp_ra T1; Dop T1; K_Mes T11;"
                "S_zn T1; Pol I; Vet I; Mkod T6; K_SUM T32; dost T6; Id_RMIS T36; St M; St_okf M; Idcase I;"
                "St_Mek M; Mes_Ot I; VIB L; Code I; NSHET T15; MSE I; DS_ONK I; NPR_MO T6; NPR_DATE D; SL T2;"
                "ISX_L T3; Rez_ob_XML T3")),
        layout(QStringLiteral("soput"), QLatin1String(soputFields)),
        layout(QStringLiteral("recepr"), QLatin1String(recepFields)),
        layout(QStringLiteral("usl_od"), QLatin1String(uslFields)),
        layout(QStringLiteral("fys"),
            QStringLiteral(
                "Kod_us_mz T16; Kod_usl T8; Da_n D; Da_k D; Nys T254; Kod_sp T3; Rz T1; Typ T3; Klas T3;"
                "Vid T5; Pvid T3; OMS T1; Pos T1; Mkr T5; Vrvr F; Vrss F; ")
                + tariffPriceFields()),
        layout(QStringLiteral("registrat"),
            QStringLiteral(
                "SNPOL T25; NubKar T10; Family T30; Pasp T15; Name T15; Father T20; Sex T1; Dr D;"
                "Snils T14; Postind T6; Region T20; District T20; City T30; Street T30; House T4;"
                "Gourp T2; Flat T4; G_S T1; ShKomp T4; ShTerr T4; O_Sl T1; Iden I; c_doc I; c_nasp I;"
                "c_gr T3; c_str I; c_del I; m_work T150; d_na D; d_ko D")),
        layout(QStringLiteral("ffiov"),
            QStringLiteral(
                "Fiovi T20; Grypp T1; Spez T3; Ny T2; Nnd F; Nnp F; Nnf F; Nnk F; Nnv F; Nns F; Npr F;"
                "pr I; K_V14 T15; K_V15 T9; K_RMIS T10; ShFiov T10; SS T14")),
        layout(QStringLiteral("licen"),
            QStringLiteral("OGRN T15; ShSp T3; Urov T1; NameSp T45; Vozr T1; Kateg T1; D_na D; D_k D")),
        layout(QStringLiteral("Family"), QLatin1String(familyFields)),
        layout(QStringLiteral("onko_sl"), QLatin1String(onkoFields)),
        layout(QStringLiteral("napr"), QLatin1String(naprFields)),
        layout(QStringLiteral("consil"), QLatin1String(consilFields)),
    };
}

// The period exports' stat: the claim columns end it; the budget set has
// none of them and a shorter specialty code.
QString periodStatFields(int specialtyWidth, bool withClaims)
{
    // Sp1's width comes from the argument: 10 gives "Sp1 T10", and the budget set's 5 gives "Sp1
    // T5".
    QString fields = QStringLiteral(
        "Iden A; Ogrn T15; Nub_k T10; Ss T14; Sn_pol T25; CKatl T3; Ny T2; Fam T40; Im T40; Ot T40;"
        "W T1; Dr D; C_p T2; Sn_dok T25; Adres T100; Gs T1; Soc T3; Inval T1; Sn_inv T1; D_za D;"
        "Sp1 T%1; Sp2 T10; Vid_o T1; M_obsl T1; Cel_p T1; Rez_ob T2; D_os T7; Xar_z T1; Zab_G T1;"
        "D_uch T1; Travma T2; D_ra T7; Data_d_ra D; Db_za D; Db_ot D; Bl T1; Pric_bl T1; BL_ux_p T1;"
        "Bl_ux_vz T2; Terr T4; Company T4; D_zapol D; D_P_Usl D; Disp_ra T1; Dop T1; K_Mes T11;"
        "S_zn T1; Pol I; Vet I; Mkod T6; K_SUM T32; dost T6; Id_RMIS T36; St M; St_okf M; Idcase I")
                         .arg(specialtyWidth);
    // The twelve claim columns follow Idcase. The leading "; " is needed because the base list
    // ends without a separator.
    if (withClaims)
        fields += QStringLiteral("; St_Mek M; Mes_Ot I; VIB L; Code I; NSHET T15; MSE I; DS_ONK I; NPR_MO T6;"
                                 "NPR_DATE D; SL T2; ISX_L T3; Rez_ob_XML T3");
    return fields;
}

TableLayout periodTariffs()
{
    // Here the price columns come before Nys, Pvid and Kod_us_mz, which end the list, unlike the
    // insurer fys, which opens with Kod_us_mz.
    return layout(QStringLiteral("fys"),
        QStringLiteral("Kod_usl T8; Da_n D; Da_k D; Kod_sp T3; Rz T1; Typ T3; Klas T3; Vid T5; OMs T1;"
                       "Pos T1; Mkr T5; Vrvr F; Vrss F; ")
            + tariffPriceFields() + QStringLiteral("; Nys T254; Pvid T3; Kod_us_mz T16"));
}

// The budget tariffs' table of the all-payment set: made, never filled.
TableLayout budgetTariffs()
{
    // It has a narrower Nys (120) and no Pvid or Kod_us_mz, unlike periodTariffs.
    return layout(QStringLiteral("fysb"),
        QStringLiteral("Kod_usl T8; Da_n D; Da_k D; Nys T120; Kod_sp T3; Rz T1; Typ T3; Klas T3; Vid T5;"
                       "OMs T1; Pos T1; Mkr T5; Vrvr F; Vrss F; ")
            + tariffPriceFields());
}

TableLayout periodRegistry()
{
    // Unlike the insurer registrat, Pasp precedes Family and there is no Iden column.
    return layout(QStringLiteral("registrat"),
        QStringLiteral("SNPOL T25; NubKar T10; Pasp T15; Family T30; Name T15; Father T20; Sex T1; Dr D;"
                       "Snils T14; Postind T6; Region T20; District T20; City T30; Street T30; House T4;"
                       "Gourp T2; Flat T4; G_S T1; ShKomp T4; ShTerr T4; O_Sl T1; c_doc I; c_nasp I; c_gr T3;"
                       "c_str I; c_del I; m_work T150; d_na D; d_ko D"));
}

// The doctors: the OMS set has a five-character code and the staff number,
// the other sets a ten-character code without it.
TableLayout periodDoctors(bool omsSet)
{
    // The list ends without a separator, so the OMS variant adds "; SS T14" after it.
    const QString common = QStringLiteral("Fiovi T20; Grypp T1; Spez T3; Ny T2; Nnd F; Nnp F; Nnf F; Nnk F; "
                                          "Nnv F; Nns F; Npr F; pr I; K_V14 T15;"
                                          "K_V15 T9; K_RMIS T10");
    // omsSet true gives ShFiov T5 first and SS T14 last; false gives ShFiov T10 and no SS.
    return layout(QStringLiteral("ffiov"),
        omsSet ? QStringLiteral("ShFiov T5; ") + common + QStringLiteral("; SS T14")
               : QStringLiteral("ShFiov T10; ") + common);
}

TableLayout periodLicences()
{
    // Three columns after D_k (Mz, Voz_b, Urov_b) are absent from the insurer licen.
    return layout(QStringLiteral("licen"),
        QStringLiteral("OGRN T15; ShSp T3; Urov T1; NameSp T45; Vozr T1; Kateg T1; D_na D; D_k D; Mz T1;"
                       "Voz_b T1; Urov_b T1"));
}

QList<TableLayout> omsPeriodTables()
{
    // Twelve tables: stat with a 10-character Sp1 and the claim columns, the shared lists, the
    // period variants with the OMS doctors, then onko_sl, napr and consil.
    return { layout(QStringLiteral("stat"), periodStatFields(10, true)),
        layout(QStringLiteral("soput"), QLatin1String(soputFields)),
        layout(QStringLiteral("recepr"), QLatin1String(recepFields)),
        layout(QStringLiteral("usl_od"), QLatin1String(uslFields)), periodTariffs(), periodRegistry(),
        periodDoctors(true), periodLicences(), layout(QStringLiteral("Family"), QLatin1String(familyFields)),
        layout(QStringLiteral("onko_sl"), QLatin1String(onkoFields)),
        layout(QStringLiteral("napr"), QLatin1String(naprFields)),
        layout(QStringLiteral("consil"), QLatin1String(consilFields)) };
}

QList<TableLayout> budgetPeriodTables()
{
    // Nine tables: stat with Sp1 T5 and no claim columns, the ten-character doctors, and neither
    // onko_sl, napr nor consil.
    return { layout(QStringLiteral("stat"), periodStatFields(5, false)),
        layout(QStringLiteral("soput"), QLatin1String(soputFields)),
        layout(QStringLiteral("recepr"), QLatin1String(recepFields)),
        layout(QStringLiteral("usl_od"), QLatin1String(uslFields)), periodTariffs(), periodRegistry(),
        periodDoctors(false), periodLicences(),
        layout(QStringLiteral("Family"), QLatin1String(familyFields)) };
}

QList<TableLayout> otherPaymentPeriodTables()
{
    // Eight tables: like the OMS set, but with the ten-character doctors and without licen,
    // onko_sl, napr and consil.
    return { layout(QStringLiteral("stat"), periodStatFields(10, true)),
        layout(QStringLiteral("soput"), QLatin1String(soputFields)),
        layout(QStringLiteral("recepr"), QLatin1String(recepFields)),
        layout(QStringLiteral("usl_od"), QLatin1String(uslFields)), periodTariffs(), periodRegistry(),
        periodDoctors(false), layout(QStringLiteral("Family"), QLatin1String(familyFields)) };
}

QList<TableLayout> allPaymentPeriodTables()
{
    // Thirteen tables; this is the only set with fysb, placed right after fys.
    return { layout(QStringLiteral("stat"), periodStatFields(10, true)),
        layout(QStringLiteral("soput"), QLatin1String(soputFields)),
        layout(QStringLiteral("recepr"), QLatin1String(recepFields)),
        layout(QStringLiteral("usl_od"), QLatin1String(uslFields)), periodTariffs(), budgetTariffs(),
        periodRegistry(), periodDoctors(false), periodLicences(),
        layout(QStringLiteral("Family"), QLatin1String(familyFields)),
        layout(QStringLiteral("onko_sl"), QLatin1String(onkoFields)),
        layout(QStringLiteral("napr"), QLatin1String(naprFields)),
        layout(QStringLiteral("consil"), QLatin1String(consilFields)) };
}

} // namespace

const QList<TableLayout> &insurerExportTables()
{
    // Built on the first call and reused afterwards; a malformed notation throws Error on that
    // call.
    static const QList<TableLayout> tables = insurerTables();
    return tables;
}

const QList<TableLayout> &omsPeriodExportTables()
{
    static const QList<TableLayout> tables = omsPeriodTables();
    return tables;
}

const QList<TableLayout> &budgetPeriodExportTables()
{
    static const QList<TableLayout> tables = budgetPeriodTables();
    return tables;
}

const QList<TableLayout> &otherPaymentPeriodExportTables()
{
    static const QList<TableLayout> tables = otherPaymentPeriodTables();
    return tables;
}

const QList<TableLayout> &allPaymentPeriodExportTables()
{
    static const QList<TableLayout> tables = allPaymentPeriodTables();
    return tables;
}

TableLayout districtDoctorsTable()
{
    // Built on each call, not cached. It differs from both period doctor variants by an OGRN
    // column, a five-character K_RMIS and SS T15.
    return layout(QStringLiteral("ffiov"),
        QStringLiteral(
            "ShFiov T5; Fiovi T20; Grypp T1; Spez T3; Ny T2; Nnd F; Nnp F; Nnf F; Nnk F; Nnv F; Nns F;"
            "Npr F; pr I; OGRN T15; K_V14 T15; K_V15 T9; K_RMIS T5; SS T15"));
}

} // namespace Catalogue
