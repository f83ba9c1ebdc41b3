/*
 * Loads the case prices per specialty from the sp_obr rows that are valid for the whole period,
 * keeping the first row per specialty in row-identity order. It then looks up a case's cost by its
 * column group and the patient's age.
 */
#include "billing/CaseTariffBook.h"

#include "platform/TableSet.h"

CaseTariffBook CaseTariffBook::load(const TableSet &db, const QDate &from, const QDate &to)
{
    // Each column group gives two quoted columns, adult then child, so query value 1 + c fills
    // prices[c] in the order that caseCost indexes.
    QStringList columns;
    for (int g = 0; g < columnGroupCount; ++g) {
        columns << QLatin1Char('"') + priceColumnName(ColumnGroup(g), false) + QLatin1Char('"');
        columns << QLatin1Char('"') + priceColumnName(ColumnGroup(g), true) + QLatin1Char('"');
    }
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Kod_sp\", %1 FROM \"sp_obr\""
                                         " WHERE \"Da_n\" <= ? AND (\"Da_k\" >= ? OR \"Da_k\" IS NULL)"
                                         " ORDER BY %2")
                              .arg(columns.join(QStringLiteral(", ")), db.rowIdentity()),
        { Stored::date(from), Stored::date(to) });
    CaseTariffBook book;
    while (q.next()) {
        Row row;
        row.specialty = Stored::toText(q.value(0));
        for (int c = 0; c < int(row.prices.size()); ++c)
            row.prices[c] = Stored::toMoney(q.value(1 + c));
        book.add(row);
    }
    return book;
}

void CaseTariffBook::add(const Row &row)
{
    if (!m_rows.contains(row.specialty))
        m_rows.insert(row.specialty, row);
}

Money CaseTariffBook::caseCost(
    const QString &specialty, const QString &levelDigit, const QString &gs, bool adult) const
{
    const std::optional<ColumnGroup> group = caseColumnGroup(levelDigit, gs);
    const auto it = m_rows.constFind(specialty);
    if (!group || it == m_rows.constEnd())
        return Money();
    // The adult price sits at the even slot and the child price at the odd one: group 2 for a
    // child reads prices[5].
    return it->prices[int(*group) * 2 + (adult ? 0 : 1)];
}
