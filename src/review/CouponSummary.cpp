/*
 * Reads one coupon row by Iden from the given table, with fourteen fixed fields each captioned by
 * its own name. It joins the shown values of the first row with tabs, and returns none when no row
 * matches.
 */
#include "review/CouponSummary.h"

#include "db/Catalogue.h"
#include "platform/GridQuery.h"

namespace CouponSummary {

std::optional<QString> line(const TableSet &db, qint64 iden, const QString &table)
{
    QList<GridQuery::CaptionedField> fields;
    for (const char *name : { "Iden", "Nub_k", "Sn_pol", "Fam", "Im", "Ot", "D_za", "D_os", "D_zapol",
             "D_P_Usl", "Mkod", "K_SUM", "St_Mek", "VIB" }) {
        const QString field = QString::fromLatin1(name);
        fields << GridQuery::CaptionedField { field, field };
    }
    const GridQuery query(Catalogue::table(table), fields, QStringLiteral("WHERE Iden = ?"), { iden });
    const QList<QStringList> rows = query.readShown(db);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().join(QLatin1Char('\t'));
}

} // namespace CouponSummary
