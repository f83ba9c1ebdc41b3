/*
 * Describes the RMIS exchange tables. The transfer set gives each table its own primary key and
 * case-insensitive indexes. The full set adds the clinic's own ffiov, the clinic's fys stripped of
 * its indexes, and the temp_xml error table. Both lists are built once on their first call. The
 * full set reads the clinic catalogue through table, so that catalogue gets built too, and table
 * throws Error if it lacks ffiov or fys.
 */
#include "db/Catalogue.h"

#include "platform/Error.h"

namespace Catalogue {

namespace {

QList<TableLayout> transferTables()
{
    // This stat extends the export stat with Sr, Vozr and PRNOV and puts Mkod before Vet; usl_od's
    // primary key spans eight columns. Index notations such as "IdenT", "D_p_Usl" or "D_Za" spell
    // fields differently from their declarations (IDENT, D_P_Usl, D_za). The layout's field lookup
    // must accept those spellings, or building this set throws Error.
    return {
        layout(QStringLiteral("stat"),
            QStringLiteral(
                "Iden A; Ogrn T15; Nub_k T10; Ss T14; Sn_pol T25; CKatl T3; Ny T2; Fam T40; Im T40; Ot T40;"
                "W T1; Dr D; C_p T2; Sn_dok T25; Adres T100; Gs T1; Soc T3; Inval T1; Sn_inv T1; D_za D;"
                "Sp1 T10; Sp2 T10; Vid_o T1; M_obsl T1; Cel_p T1; Rez_ob T2; D_os T7; Xar_z T1; Zab_G T1;"
                "D_uch T1; Travma T2; D_ra T7; Data_d_ra D; Db_za D; Db_ot D; Bl T1; Pric_bl T1; BL_ux_p T1;"
                "Bl_ux_vz T2; Terr T4; Company T4; D_zapol D; D_P_Usl D; Disp_ra T1; Dop T1; K_Mes T11;"
                "S_zn T1; Pol I; Mkod T6; K_SUM T32; dost T6; Vet I; Id_RMIS T36; St M; St_okf M; Idcase I;"
                "VIB L; St_Mek M; Mes_Ot I; Sr I; Vozr I; Code I; NSHET T15; PRNOV T10; MSE I; DS_ONK I;"
                "NPR_MO T6; NPR_DATE D; SL T2; ISX_L T3; Rez_ob_XML T3"),
            { QStringLiteral("pk: Iden"), QStringLiteral("ci data_pos: D_p_Usl"),
                QStringLiteral("ci Amk_Da: Nub_k;D_Za;D_os"), QStringLiteral("ci dzap: D_zapol"),
                QStringLiteral("ci PolS: Sn_pol") }),
        layout(QStringLiteral("usl_od"),
            QStringLiteral("Iden I; O_s T1; K_vr T10; K_usl_mz T16; K_usl T8; D_okaz D; K_ss T10; Diag T7;"
                           "Zyb T10; Kol I; Ss T14; Sn_pol T25; Nub_k T10; D_za D; Urov T1; pr_tr I; St M;"
                           "St_okf M; IdRmis T36; YT F; tele I; npl I; Pr_stom I"),
            { QStringLiteral("pk: Iden;O_s;K_vr;K_usl_mz;K_usl;D_okaz;K_ss;Diag"),
                QStringLiteral("ci Iden_diag: Iden;Diag") }),
        layout(QStringLiteral("soput"),
            QStringLiteral("Iden I; Diag T7; Ss T14; Sn_pol T25; Nub_k T10; Xar_z T1; Zab_G T1; D_uch T1;"
                           "D_za D; K_Mes T11"),
            { QStringLiteral("pk: Iden;Diag") }),
        layout(QStringLiteral("recepr"),
            QStringLiteral("Iden I; S_re T5; N_re T10; Sn_pol T25; SS T14; Nub_k T10; D_za D; D_vi D"),
            { QStringLiteral("pk: Iden;S_re;N_re") }),
        layout(QStringLiteral("family"),
            QStringLiteral("Iden I; Fam T40; Im T40; Ot T40; Dr D; Sn_pol T25; adr T250; sn_dok T25"),
            { QStringLiteral("pk: Iden") }),
        layout(QStringLiteral("registrat"),
            QStringLiteral(
                "SNPOL T25; NubKar T10; Iden I; Pasp T15; Family T30; Name T15; Father T20; Sex T1; Dr D;"
                "Snils T14; Postind T6; Region T20; District T20; City T30; Street T30; House T4; Gourp T2;"
                "Flat T4; G_S T1; ShKomp T4; ShTerr T4; O_Sl T1; c_doc I; c_nasp I; c_gr T3; c_str I;"
                "c_del I; m_work T150; d_na D; d_ko D"),
            { QStringLiteral("pk: SNPOL;NubKar;Iden") }),
        layout(QStringLiteral("onko_sl"),
            QStringLiteral("IDENT I; DIAG_TIP I; PROT I; DS1_T I; STAD I; ONK_T I; ONK_N I; ONK_M I; MTSTZ I;"
                           "DIAG_CODE I; DIAG_RSLT I; D_PROT D"),
            { QStringLiteral("pk: IdenT;DIAG_TIP;PROT;DS1_T;STAD") }),
        layout(QStringLiteral("napr"),
            QStringLiteral("IDENT I; NAPR_V S; NAPR_DATE D; NAPR_MO T6; MET_ISSL S; NAPR_USL T15"),
            { QStringLiteral("pk: IdenT;NAPR_V;NAPR_DATE") }),
        layout(QStringLiteral("consil"), QStringLiteral("IDENT I; PR_CONS S; DT_CONS D"),
            { QStringLiteral("pk: IdenT;PR_CONS") }),
    };
}

// The XML work folder's fys: the clinic's layout, without indexes.
TableLayout xmlTariffs()
{
    // This is a copy of the clinic layout, so clearing its indexes leaves the catalogue's own fys
    // untouched.
    TableLayout fys = table(QStringLiteral("fys"));
    fys.indexes.clear();
    return fys;
}

} // namespace

const QList<TableLayout> &rmisTransferTables()
{
    static const QList<TableLayout> all = transferTables();
    return all;
}

const QList<TableLayout> &rmisTables()
{
    // The transfer tables come first, then ffiov, fys and temp_xml. All names differ, so rmisTable
    // finds at most one match.
    static const QList<TableLayout> all = rmisTransferTables()
        + QList<TableLayout> { table(QStringLiteral("ffiov")), xmlTariffs(),
              layout(QStringLiteral("temp_xml"),
                  QStringLiteral("OSHIB I; IM_POL T20; BAS_EL T20; N_ZAP T36; IDCASE I; IDSERV T36;"
                                 "COMMENT T250")) };
    return all;
}

const TableLayout &rmisTable(const QString &name)
{
    // Matching ignores case: "FYS" returns the index-free copy, and "stat" returns the transfer
    // stat rather than the clinic's.
    for (const TableLayout &t : rmisTables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    throw Error(QStringLiteral("Таблица %1 набора РМИС не описана в каталоге").arg(name));
}

} // namespace Catalogue
