/*
 * Measures the floor of the OMS check: one query joins the period's OMS coupons with their service
 * lines, and every one of the 32 selected columns of each row is read once, so the check's own
 * time can be set against the bare cost of reading its data.
 */
#include "common/CheckFloor.h"

#include "platform/TableSet.h"

#include <QSqlQuery>

void omsCheckFloor(const TableSet &db, const QDate &from, const QDate &to)
{
    QSqlQuery q = db.exec(
        QStringLiteral(
            "SELECT s.\"Iden\", s.\"Nub_k\", s.\"Fam\", s.\"Im\", s.\"Ot\", s.\"Dr\", s.\"W\","
            " s.\"Sn_pol\", s.\"D_za\", s.\"D_zapol\", s.\"D_P_Usl\", s.\"D_os\", s.\"Vid_o\", s.\"Sp1\","
            " s.\"Bl\", s.\"Db_ot\", s.\"Db_za\", s.\"Terr\", s.\"Company\", s.\"Pol\", s.\"Vet\","
            " u.\"K_usl_mz\", u.\"K_usl\", u.\"K_vr\", u.\"K_ss\", u.\"D_okaz\", u.\"Diag\", u.\"O_s\","
            " u.\"Urov\", u.\"Nub_k\", u.\"D_za\", u.\"Sn_pol\""
            " FROM \"stat\" s JOIN \"usl_od\" u ON u.\"Iden\" = s.\"Iden\""
            " WHERE s.\"D_zapol\" >= ? AND s.\"D_zapol\" <= ? AND s.\"Vid_o\" = '1'"),
        { Stored::date(from), Stored::date(to) });
    qint64 rows = 0;
    while (q.next()) {
        for (int i = 0; i < 32; ++i)
            q.value(i);
        ++rows;
    }
    // An empty join would time no reading at all, so the benchmark stops rather than report a
    // floor of nothing.
    if (rows == 0)
        qFatal("no joined rows");
}
