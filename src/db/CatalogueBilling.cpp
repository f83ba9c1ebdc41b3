/*
 * Describes the four register work tables, each keyed by the autoincrement Np. temp_rees and
 * temp_reesi hold the same columns and differ only in where Sex stands: after D_obr in the first,
 * after Dr in the second. temp_rus and temp_rusb share the same three case-insensitive indexes.
 * temp_rusb has no Id_st, ends at Pr_tr, holds Kod_VS as a five-character column near its start
 * and narrows Naim to 120 characters.
 */
#include "db/Catalogue.h"

namespace Catalogue {

// The work tables of the registers: connection-local, made anew at each run.
QList<TableLayout> billingWorkTables()
{
    // Built anew on each call. layout throws Error if any notation here is malformed, for instance
    // an index naming a field the table lacks.
    return {
        layout(QStringLiteral("temp_rees"),
            QStringLiteral(
                "Np A; Id_st I; Nub_k T10; Diag_os T7; Data_ok D; Kod_VS T10; Kod_usl_mz T16; Kol I;"
                "Diag_S T6; Pos T1; Kd_sp T3; Kd_sp_usl T3; Stoim M; Opl T1; YET F; Mkod T6; Pr_tr I;"
                "Fam T40; Im T40; Ot T40; Dr D; St_ob M; Obrac I; Vozr I; Srok I; D_zap D; Polis T16;"
                "MKR_U T3; Urov T1; D_obr D; Sex T1; Pasp T11; Adr T100; Terr T4; SL T2"),
            { QStringLiteral("pk: Np") }),
        layout(QStringLiteral("temp_reesi"),
            QStringLiteral(
                "Np A; Id_st I; Nub_k T10; Diag_os T7; Data_ok D; Kod_VS T10; Kod_usl_mz T16; Kol I;"
                "Diag_S T6; Pos T1; Kd_sp T3; Kd_sp_usl T3; Stoim M; Opl T1; YET F; Mkod T6; Pr_tr I;"
                "Fam T40; Im T40; Ot T40; Dr D; Sex T1; St_ob M; Obrac I; Vozr I; Srok I; D_zap D; Polis T16;"
                "MKR_U T3; Urov T1; D_obr D; Pasp T11; Adr T100; Terr T4; SL T2"),
            { QStringLiteral("pk: Np") }),
        layout(QStringLiteral("temp_rus"),
            QStringLiteral(
                "Np A; Id_st I; Nub_k T10; Diag_os T7; Data_ok D; Kod_usl T8; Kod_usl_mz T16; Kol I; Diag_S T6;"
                "Pos T1; Vrem M; Spez T40; Kd_sp T3; Kd_sp_usl T3; Stoim M; Naim T254; Opl T1; Prp I; Prr I;"
                "Pos_m I; St_m M; St_ych M; YET F; Mkod T6; Pr_tr I; prvrs I; Mkr_U T5; POLIS T25; Kod_VS T10;"
                "Obrac I; St_ob M; Urov T1; Vozr I"),
            { QStringLiteral("pk: Np"), QStringLiteral("ci karta: Pos;Kod_usl_mz;Nub_k"),
                QStringLiteral("ci sp_usl: Kd_Sp;Pos;Kod_usl_mz"), QStringLiteral("ci vr_usl: Kod_VS;Pos;Kod_usl_mz") }),
        // The budget register's work table, made under the name temp_rus on its own connection.
        layout(QStringLiteral("temp_rusb"),
            QStringLiteral(
                "Np A; Nub_k T10; Diag_os T7; Data_ok D; Kod_VS T5; Kod_usl T8; Kol I; Diag_S T6; Pos T1; Vrem M;"
                "Spez T40; Kd_sp T3; Kd_sp_usl T3; Stoim M; Naim T120; Opl T1; Prp I; Prr I; Kod_usl_mz T16;"
                "Pos_m I; St_m M; St_ych M; YET F; Mkod T6; Pr_tr I"),
            { QStringLiteral("pk: Np"), QStringLiteral("ci karta: Pos;Kod_usl_mz;Nub_k"),
                QStringLiteral("ci sp_usl: Kd_Sp;Pos;Kod_usl_mz"), QStringLiteral("ci vr_usl: Kod_VS;Pos;Kod_usl_mz") }),
    };
}

} // namespace Catalogue
