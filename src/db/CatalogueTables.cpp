/*
 * Builds the catalogue of clinic tables: each table is a name, a field list and an optional list
 * of indexes, passed to layout and appended in a fixed order by buildTables. A field list is one
 * string of semicolon-separated entries, each a field name followed by a type code. The visit
 * tables and their archive copies reuse the same field strings, and the three service tariff lists
 * all end with the same price columns. An index string puts a prefix and an optional name before a
 * colon, and the semicolon-separated fields after it.
 */
#include "db/Catalogue.h"

namespace Catalogue {

namespace {

// Field list shared by stat and its archive copy arxstat, so both keep the same columns in the
// same order. Adjacent literals are joined by the compiler, so an entry may be split across
// literals, but a semicolon must separate each entry from the next; the last entry has none.
const char *const statFields
    = "Iden A; Ogrn T15; Nub_k T10; Ss T14; Sn_pol T25; CKatl T3; Ny T2; Fam T40; Im T40; Ot T40; W T1; Dr D;"
      "C_p T2; Sn_dok T25; Adres T100; Gs T1; Soc T3; Inval T1; Sn_inv T1; D_za D; Sp1 T10; Sp2 T10; Vid_o "
      "T1;"
      "M_obsl T1; Cel_p T1; Rez_ob T2; D_os T7; Xar_z T1; Zab_G T1; D_uch T1; Travma T2; D_ra T7; Data_d_ra "
      "D;"
      "Db_za D; Db_ot D; Bl T1; Pric_bl T1; BL_ux_p T1; Bl_ux_vz T2; Terr T4; Company T4; D_zapol D; D_P_Usl "
      "D;"
      "Disp_ra T1; Dop T1; K_Mes T11; S_zn T1; Pol I; Vet I; Mkod T6; K_SUM T32; dost T6; Id_RMIS T36; St M;"
      "St_okf M; Idcase I; St_Mek M; Mes_Ot I; VIB L; Code I; NSHET T15; MSE I; NPR_DATE D; NPR_MO T6; "
      "DS_ONK I;"
      "SL T2; ISX_L T3; Rez_ob_XML T3";

// Shared by usl_od and arxusl; the primary key in uslIndexes spans eight of these fields.
const char *const uslFields
    = "Iden I; O_s T1; K_vr T10; K_usl_mz T16; K_usl T8; D_okaz D; K_ss T10; Diag T7; Zyb T10; Kol I; Ss T14;"
      "Sn_pol T25; Nub_k T10; D_za D; Urov T1; pr_tr I; St M; St_okf M; IdRmis T36; YT F; tele I; npl I; "
      "Pr_stom I";

// Shared by soput and arxsop, both keyed on Iden and Diag.
const char *const soputFields
    = "Iden I; Diag T7; Ss T14; Sn_pol T25; Nub_k T10; Xar_z T1; Zab_G T1; D_uch T1; D_za D; K_Mes T11";
// Shared by recepr and arxrec, both keyed on Iden, S_re and N_re.
const char *const recepFields = "Iden I; S_re T5; N_re T10; Sn_pol T25; SS T14; Nub_k T10; D_za D; D_vi D";
// Shared by napr and arx_napr; the onko and consil lists below are likewise each used by one visit
// table and one archive table.
const char *const naprFields = "IDENT I; NAPR_V S; NAPR_DATE D; NAPR_MO T6; MET_ISSL S; NAPR_USL T15";
const char *const onkoFields
    = "IDENT I; DIAG_TIP I; PROT I; DS1_T I; STAD I; ONK_T I; ONK_N I; ONK_M I; MTSTZ I;"
      "DIAG_CODE I; DIAG_RSLT I; D_PROT D";
const char *const consilFields = "IDENT I; PR_CONS S; DT_CONS D";
// Shared by family and arxfam, both keyed on Iden alone.
const char *const familyFields = "Iden I; Fam T40; Im T40; Ot T40; Dr D; Sn_pol T25; adr T250; sn_dok T25";

// Used only by registrat, which has no archive counterpart.
const char *const registratFields
    = "SNPOL T25; NubKar T10; Pasp T15; Family T30; Name T15; Father T20; Sex T1; Dr D; Snils T14; Postind "
      "T6;"
      "Region T20; District T20; City T30; Street T30; House T4; Gourp T2; Flat T4; G_S T1; ShKomp T4; "
      "ShTerr T4;"
      "O_Sl T1; Iden I; C_DOC I; C_NASP I; C_GR T3; C_STR I; C_DEL I; M_Work T150; d_na D; d_ko D";

// The 24 price columns of the service tariffs: level, age, optional "i".
const char *const tariffPrices = "Kd M; Kv M; Kdi M; Kvi M; Gd M; Gv M; Gdi M; Gvi M; Rd M; Rv M; Rdi M; Rvi "
                                 "M; Sd M; Sv M; Sdi M; Svi M;"
                                 "Hd M; Hv M; Hdi M; Hvi M; Dd M; Dv M; Ddi M; Dvi M";

// Field list of fys: the service fields, then the shared price columns, built into a new QString
// on each call. The literal ends in a semicolon so that the appended price list starts a new
// entry.
QString fysFields()
{
    return QStringLiteral(
               "Kod_us_mz T16; Kod_usl T8; Da_n D; Da_k D; Nys T254; Kod_sp T3; Rz T1; Typ T3; Klas T3;"
               "Vid T5; Pvid T3; OMS T1; Pos T1; Mkr T5; Vrvr F; Vrss F;")
        + QLatin1String(tariffPrices);
}

// Same entries as fysFields except that Nys comes before Da_n and Da_k, so fyspl differs from fys
// only in column order.
QString fysplFields()
{
    return QStringLiteral(
               "Kod_us_mz T16; Kod_usl T8; Nys T254; Da_n D; Da_k D; Kod_sp T3; Rz T1; Typ T3; Klas T3;"
               "Vid T5; Pvid T3; OMS T1; Pos T1; Mkr T5; Vrvr F; Vrss F;")
        + QLatin1String(tariffPrices);
}

// Shorter list for fysb: no Kod_us_mz or Pvid, a narrower Nys, then the same price columns.
QString fysbFields()
{
    return QStringLiteral("Kod_usl T8; Da_n D; Da_k D; Nys T120; Kod_sp T3; Rz T1; Typ T3; Klas T3; Vid T5;"
                          "OMs T1; Pos T1; Mkr T5; Vrvr F; Vrss F;")
        + QLatin1String(tariffPrices);
}

// Indexes common to stat and arxstat; each caller adds one index of its own with operator+, which
// leaves this list unchanged (PolS on Sn_pol for stat, fio on name and birth date for arxstat).
const QStringList statIndexes = {
    QStringLiteral("pk: Iden"),
    QStringLiteral("ci data_pos: D_p_Usl"),
    QStringLiteral("ci Amk_Da: Nub_k;D_Za;D_os"),
    QStringLiteral("ci dzap: D_zapol"),
};
// Used unchanged by both usl_od and arxusl.
const QStringList uslIndexes = {
    QStringLiteral("pk: Iden;O_s;K_vr;K_usl_mz;K_usl;D_okaz;K_ss;Diag"),
    QStringLiteral("ci Iden_diag: Iden;Diag"),
};
// Shared by fys and fyspl; fysb is given no index list at all.
const QStringList fysIndexes = {
    QStringLiteral("pk: Kod_us_mz;Kod_usl;Da_n"),
    QStringLiteral("ci spez: Kod_sp"),
    QStringLiteral("ci us_s: Kod_usl;Da_n"),
};

// Appends nine tables: the seven visit record tables, family and the patient register registrat.
void addVisitTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("stat"), QLatin1String(statFields),
        statIndexes + QStringList { QStringLiteral("ci PolS: Sn_pol") });
    t << layout(QStringLiteral("usl_od"), QLatin1String(uslFields), uslIndexes);
    t << layout(QStringLiteral("soput"), QLatin1String(soputFields), { QStringLiteral("pk: Iden;Diag") });
    t << layout(
        QStringLiteral("recepr"), QLatin1String(recepFields), { QStringLiteral("pk: Iden;S_re;N_re") });
    t << layout(
        QStringLiteral("napr"), QLatin1String(naprFields), { QStringLiteral("pk: IdenT;NAPR_V;NAPR_DATE") });
    t << layout(QStringLiteral("onko_sl"), QLatin1String(onkoFields),
        { QStringLiteral("pk: IdenT;DIAG_TIP;PROT;DS1_T;STAD") });
    t << layout(
        QStringLiteral("consil"), QLatin1String(consilFields), { QStringLiteral("pk: IdenT;PR_CONS") });
    t << layout(QStringLiteral("family"), QLatin1String(familyFields), { QStringLiteral("pk: Iden") });
    // registrat is keyed on policy and card number, with further indexes on the card number alone
    // and on the full name.
    t << layout(QStringLiteral("registrat"), QLatin1String(registratFields),
        { QStringLiteral("pk: Snpol;NubKar"), QStringLiteral("ci Nom_ka: NubKar"),
            QStringLiteral("ci NFio: Family;Name;Father") });
}

// Appends eight archive tables, one for each visit table except registrat, with the same field
// lists and keys; only the extra stat index differs.
void addArchiveTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("arxstat"), QLatin1String(statFields),
        statIndexes + QStringList { QStringLiteral("ci fio: Fam;Im;Ot;Dr") });
    t << layout(QStringLiteral("arxusl"), QLatin1String(uslFields), uslIndexes);
    t << layout(QStringLiteral("arxsop"), QLatin1String(soputFields), { QStringLiteral("pk: Iden;Diag") });
    t << layout(
        QStringLiteral("arxrec"), QLatin1String(recepFields), { QStringLiteral("pk: Iden;S_re;N_re") });
    t << layout(QStringLiteral("arx_napr"), QLatin1String(naprFields),
        { QStringLiteral("pk: IdenT;NAPR_V;NAPR_DATE") });
    t << layout(QStringLiteral("arx_onko"), QLatin1String(onkoFields),
        { QStringLiteral("pk: IdenT;DIAG_TIP;PROT;DS1_T;STAD") });
    t << layout(
        QStringLiteral("arxcons"), QLatin1String(consilFields), { QStringLiteral("pk: IdenT;PR_CONS") });
    t << layout(QStringLiteral("arxfam"), QLatin1String(familyFields), { QStringLiteral("pk: Iden") });
}

// Staff tables; m_work is passed no index list.
void addStaffTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("ffiov"),
        QStringLiteral("ShFiov T10; Fiovi T20; Grypp T1; Spez T3; Ny T2; Nnd F; Nnp F; Nnf F; Nnk F; Nnv F;"
                       "Nns F; Npr F; pr I; K_V14 T15; K_V15 T9; K_RMIS T10; SS T14"),
        { QStringLiteral("pk: ShFiov"), QStringLiteral("ci sp_sh: Spez;ShFiov;Grypp"),
            QStringLiteral("ci Infio: Fiovi") });
    t << layout(QStringLiteral("spez"),
        QStringLiteral("Sh_st T3; Name_st T45; K_V14 T15; Name_new T47; K_V15 T9; Vr_sp T40; Kod_vr T3;"
                       "Kod_mz T2; Name_mz T25; Vr_dop F; SS_dop F; K_V21 T2"),
        { QStringLiteral("pk: Sh_st;K_V14"), QStringLiteral("ci kodmz: Kod_mz"),
            QStringLiteral("ci kodvr: Kod_vr"), QStringLiteral("ci mz_sp: Name_mz"),
            QStringLiteral("ci stan_sp: Name_st"), QStringLiteral("ci vracsp: Vr_sp") });
    t << layout(
        QStringLiteral("sp_polz"), QStringLiteral("N_pol A; Polz T40"), { QStringLiteral("pk: N_pol") });
    t << layout(QStringLiteral("m_work"), QStringLiteral("Sh A; Name_w T200; Pr I"));
}

// Tariff tables; fysb, fysv, sp_obr and f_tar get no index list. sp_obr writes out by hand only
// the twelve price columns without "i" instead of using tariffPrices.
void addTariffTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("fys"), fysFields(), fysIndexes);
    t << layout(QStringLiteral("fyspl"), fysplFields(), fysIndexes);
    t << layout(QStringLiteral("fysb"), fysbFields());
    t << layout(QStringLiteral("fysv"), QStringLiteral("Kod_usl T8; Nys T120; Kod_sp T3; St M"));
    t << layout(QStringLiteral("sp_obr"),
        QStringLiteral("Kod_sp T3; Da_n D; Da_k D; Nys T45; Kd M; Kv M; Gd M; Gv M; Rd M; Rv M; Sd M; Sv M;"
                       "Hd M; Hv M; Dd M; Dv M"));
    t << layout(
        QStringLiteral("f_tar"), QStringLiteral("Sh_spez T3; St_d M; St_v M; Da_n D; Da_k D; OGRN T15"));
    // One row per coupon valued for the single-channel tariff of a period.
    t << layout(QStringLiteral("rasch_odn"),
        QStringLiteral("Iden_st I; Sum_st M; Kol_p I; Sum_mod M; Otp_n D; Otp_k D; Sum_od M; Sum_pp M; Kol_yet F"),
        { QStringLiteral("ci rasch_otp: Otp_n;Otp_k") });
}

// Medical reference tables; usl_lec and usl_diag have identical fields and differ only in their
// index names.
void addMedicalTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("nozolog"),
        QStringLiteral("Code T7; Name T250; Oms T1; Oms_vz T1; Oms_d T1; M T1; F T1; Bud T1; B_vz T1; B_d T1;"
                       "D_0 T1"),
        { QStringLiteral("pk: Code"), QStringLiteral("ci noz_nm: Name") });
    t << layout(QStringLiteral("amb_mes"),
        QStringLiteral("Id T32; Mkb T7; Mes T11; Sroki I; Kol_pos I; All_kol_p I; D_beg D; D_end D"),
        { QStringLiteral("ci! kdmkb: Mkb") });
    // The services of a MES rendered for treatment and for diagnosis.
    t << layout(QStringLiteral("usl_lec"), QStringLiteral("Id T32; Kod_us T8; Count I; Zvezda I"),
        { QStringLiteral("ci lec_id: Id;Kod_us") });
    t << layout(QStringLiteral("usl_diag"), QStringLiteral("Id T32; Kod_us T8; Count I; Zvezda I"),
        { QStringLiteral("ci diag_id: Id;Kod_us") });
    t << layout(QStringLiteral("licen"),
        QStringLiteral("OGRN T14; NameSp T45; ShSp T3; Urov T1; Vozr T1; Kateg T1; D_na D; D_k D; Mz T1;"
                       "Voz_b T1; Urov_b T1"),
        { QStringLiteral("pk: OGRN;ShSp;Urov;D_na;Mz") });
}

// Clinic reference tables; D_LPU gets no index list, and ClinicDatabase reads its first row by row
// identity rather than by a key.
void addClinicTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("Terr"), QStringLiteral("Kod T4; Name T30"),
        { QStringLiteral("pk: Kod"), QStringLiteral("ci Terr_Nam: Name") });
    t << layout(QStringLiteral("Compan"), QStringLiteral("Kod_ter T4; Kod_Kom T4; Name T60"),
        { QStringLiteral("pk: Kod_ter;Kod_Kom"), QStringLiteral("ci Ter_NamK: Kod_ter;Name") });
    t << layout(QStringLiteral("D_str"),
        QStringLiteral(
            "Kod_s T4; Name T100; BIK T10; INN T12; Kpp T10; Adres T100; Rach_Sh T20; Korr_Sh T20"),
        { QStringLiteral("pk: Kod_s") });
    t << layout(QStringLiteral("D_LPU"),
        QStringLiteral("OGRN T15; Name T100; Name_kr T50; GL_Bux T50; GL_Vr T50; INN T12; Kpp T10; NDog T10;"
                       "Adres T100; Tel T10; BIK T10; Rach_Sh T20; Korr_Sh T20; Urov T1; GS T1; DopAs M;"
                       "Bank T50; Mkod T6; Pr_fin I; pr_tr I; rent I; izm I; Tele I; neop I"));
    t << layout(QStringLiteral("uchas"), QStringLiteral("Sh T2; Name T30"), { QStringLiteral("pk: Sh") });
    t << layout(QStringLiteral("Prazd"), QStringLiteral("DaPrazd D"), { QStringLiteral("pk: DaPrazd") });
    t << layout(QStringLiteral("period_ot"), QStringLiteral("Mes A; N_Mes T15; D_n D; D_k D"));
}

// Code lists; Kat_Lg, OKSM, the three CODE tables and mo_reestr are passed no index list.
void addCodeLists(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("socium"), QStringLiteral("Soc T3; Name T30"), { QStringLiteral("pk: Soc") });
    t << layout(
        QStringLiteral("inval_"), QStringLiteral("Sh_inv T1; Name T30"), { QStringLiteral("pk: Sh_inv") });
    t << layout(QStringLiteral("travma"), QStringLiteral("Sh T2; Name T45"), { QStringLiteral("pk: Sh") });
    t << layout(QStringLiteral("Kat_Lg"), QStringLiteral("C_Katl T3; Name_Katl T254; Pr_Lr S"));
    t << layout(QStringLiteral("rez_poseh"), QStringLiteral("Sh T2; Name T25"), { QStringLiteral("pk: Sh") });
    t << layout(QStringLiteral("OKSM"),
        QStringLiteral("KOD T3; NAME11 T250; NAME12 T250; ALFA2 T2; ALFA3 T3; NOMDESCR T250; NOMAKT T3;"
                       "STATUS F; DATA_UPD D"));
    t << layout(QStringLiteral("tip_street"), QStringLiteral("CODE S; NAIM T30"));
    t << layout(QStringLiteral("tip_delegat"), QStringLiteral("CODE S; NAIM T60"));
    t << layout(QStringLiteral("nas_punkt"), QStringLiteral("CODE S; NAME T30"));
    t << layout(QStringLiteral("mo_reestr"),
        QStringLiteral("KOD_MO T6; NAME_F T122; NAME_S T75; INN T14; OGRN T14; KPP T12; IND_P T9;"
                       "ADRESS T57; PRAV_PR T9; VED_PR F; POD_PR F; F_RUK T16; N_RUK T17; O_RUK T16"));
}

// Nerpen is keyed on full name and birth date; rabot has only entries with the "ci!" prefix and no
// pk entry.
void addPersonLists(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("Nerpen"),
        QStringLiteral("S_pol T5; N_pol T10; SS T14; FAm T60; Im T40; Ot T40; Sex T1; Dr D; D_obnov D"),
        { QStringLiteral("pk: FAm;Im;Ot;Dr"), QStringLiteral("ci SNP: S_pol;N_pol"),
            QStringLiteral("ci SNILS: SS") });
    t << layout(QStringLiteral("rabot"),
        QStringLiteral("Fam T40; Im T40; Ot T40; Dr D; Sex T1; D_obnov D; S_inn T12; S_pol T6; N_pol T10;"
                       "Ss T14; S_kpp T9"),
        { QStringLiteral("ci! fio: Fam;Im;Ot;Dr"), QStringLiteral("ci! snp: S_pol;N_pol"),
            QStringLiteral("ci! ss: Ss") });
}

} // namespace

// Gives other files, as a QString, the same price column text that the three service tariff lists
// end with.
QString tariffPriceFields()
{
    return QLatin1String(tariffPrices);
}

// Which coupons of which exchange set were merged into the database and
// under which key: a set merged again adds only the coupons still missing.
void addServiceTables(QList<TableLayout> &t)
{
    t << layout(QStringLiteral("merge_log"), QStringLiteral("Digest T64; Src_key I; New_key I; D_merge D"),
        { QStringLiteral("pk: Digest;Src_key") });
}

// Calls each group in a fixed order, and that order is the order of the returned list. Each call
// only appends, so the groups never overwrite one another. The list is rebuilt on every call.
QList<TableLayout> buildTables()
{
    QList<TableLayout> t;
    addVisitTables(t);
    addArchiveTables(t);
    addStaffTables(t);
    addTariffTables(t);
    addMedicalTables(t);
    addClinicTables(t);
    addCodeLists(t);
    addPersonLists(t);
    addServiceTables(t);
    return t;
}

} // namespace Catalogue
