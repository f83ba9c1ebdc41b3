/*
 * Builds the SQL fragments for a browser's coupon view and runs the counts and searches over it.
 * Every query goes through where(), so the MEK filter applies alike to counts, positions, finds
 * and page reads. The order's key expression drives both the ORDER BY and the comparisons that
 * locate a search key. position() finds the row where a key starts by counting the rows before it.
 * That count must agree with orderBy() for rows read through fromKey() to line up with rows read
 * by offset.
 */
#include "review/CouponView.h"

#include "platform/TableSet.h"

namespace {

int countOf(const TableSet &db, const QString &sql, const QVariantList &params = {})
{
    // Converts the scalar with toInt, so a null or non-numeric result gives 0.
    return db.scalar(sql, params).toInt();
}

} // namespace

QString noSearchConditionsMessage()
{
    return QStringLiteral("Не заданы условия поиска");
}

QString CouponView::from() const
{
    return table + QStringLiteral(" s") + where({});
}

QString CouponView::where(const QString &condition) const
{
    // Joins the filter and the caller's condition with AND, e.g. " WHERE s.St_Mek > 0 AND
    // s.D_zapol >= ?". With neither, the result is empty and no WHERE is written.
    QStringList terms;
    if (refusedOnly)
        terms << QStringLiteral("s.St_Mek > 0");
    if (!condition.isEmpty())
        terms << condition;
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString CouponView::keyExpression() const
{
    switch (order) {
    case CouponOrder::ByCard:
        return TableSet::nocase(QStringLiteral("s.Nub_k"));
    case CouponOrder::ByPolicy:
        return TableSet::nocase(QStringLiteral("s.Sn_pol"));
    case CouponOrder::ByFillingDate:
        return QStringLiteral("s.D_zapol");
    case CouponOrder::BySurname:
        return TableSet::nocase(QStringLiteral("s.Fam"));
    case CouponOrder::ByIden:
        break;
    }
    // ByIden gives an empty expression, which position() and find() treat as having no search key.
    return {};
}

QString CouponView::orderBy() const
{
    switch (order) {
    case CouponOrder::ByCard:
        return keyExpression() + QStringLiteral(", s.D_za NULLS FIRST, ") + TableSet::nocase(QStringLiteral("s.D_os"))
            + QStringLiteral(", s.Iden");
    case CouponOrder::BySurname:
        return keyExpression() + QStringLiteral(", ") + TableSet::nocase(QStringLiteral("s.Im"))
            + QStringLiteral(", ") + TableSet::nocase(QStringLiteral("s.Ot"))
            + QStringLiteral(", s.Dr NULLS FIRST, s.Iden");
    case CouponOrder::ByPolicy:
        return keyExpression() + QStringLiteral(", s.Iden");
    case CouponOrder::ByFillingDate:
        // Coupons without a filling date come first, on every engine.
        return keyExpression() + QStringLiteral(" NULLS FIRST, s.Iden");
    case CouponOrder::ByIden:
        break;
    }
    // Each order ends in s.Iden, so rows with equal keys keep one fixed order and OFFSET pages
    // stay stable between reads.
    return QStringLiteral("s.Iden");
}

QVariant CouponView::stored(const QVariant &key) const
{
    // A date key is converted to the stored date form: a QDate is taken as it is, and anything
    // else is parsed by Stored::toDate. Every other order compares text.
    if (order == CouponOrder::ByFillingDate)
        return Stored::date(key.typeId() == QMetaType::QDate ? key.toDate() : Stored::toDate(key));
    return Stored::text(key.toString());
}

QString CouponView::fromKey() const
{
    // Since orderBy() starts with the key expression, the first row of this range sits at
    // position() for the same key when that key exists.
    return table + QStringLiteral(" s") + where(keyExpression() + QStringLiteral(" >= ?"));
}

int CouponView::count(const TableSet &db) const
{
    return countOf(db, QStringLiteral("SELECT count(*) FROM ") + from());
}

std::optional<int> CouponView::position(const TableSet &db, const QVariant &key) const
{
    const QString expression = keyExpression();
    const QVariant value = stored(key);
    if (expression.isEmpty() || value.isNull())
        return std::nullopt;
    // An exact match must exist; otherwise there is no position, even when later keys follow.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM %1 s%2 LIMIT 1")
                       .arg(table, where(expression + QStringLiteral(" = ?"))),
               { value })
             .isValid())
        return std::nullopt;
    const QString countBefore = QStringLiteral("SELECT count(*) FROM %1 s%2")
                                    .arg(table, where(expression + QStringLiteral(" < ?")));
    // count(*) with "< ?" skips rows whose key is NULL, because a comparison with NULL is never
    // true, so the date order adds them back below. E.g. 10 earlier dates and 3 coupons without a
    // date put the key at row 13.
    int before = countOf(db, countBefore, { value });
    // Coupons without a filling date come first in the date order.
    if (order == CouponOrder::ByFillingDate)
        before += countOf(db,
            QStringLiteral("SELECT count(*) FROM %1 s%2")
                .arg(table, where(QStringLiteral("s.D_zapol IS NULL"))));
    return before;
}

QList<qint64> CouponView::find(const TableSet &db, const QVariant &key) const
{
    QList<qint64> keys;
    const QString expression = keyExpression();
    const QVariant value = stored(key);
    if (expression.isEmpty() || value.isNull())
        return keys;
    // Uses the same filter and order as the grid, so the Idens come back in row order.
    QSqlQuery q = db.exec(QStringLiteral("SELECT s.Iden FROM %1 s%2 ORDER BY %3")
                              .arg(table, where(expression + QStringLiteral(" = ?")), orderBy()),
        { value });
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}
