/*
 * Loads the rows of the fys tariff table that are valid over a date range into a hash keyed by
 * service code, and answers lookups on it. load builds one SELECT whose price columns come in the
 * order columnIndex expects, so prices[c] of a row is the column at that index. Rows arrive
 * ordered by code and Da_n, pass the optional filter, and add keeps the first row of each code, so
 * the earliest Da_n wins.
 */
#include "billing/TariffBook.h"

#include "platform/TableSet.h"

namespace {

// Each group has four columns: child adds 1 and stom adds 2. So group 2 for a child with stom is
// 2*4+1+2 = 11, and load lists the columns in this same order.
int columnIndex(ColumnGroup group, bool child, bool stom)
{
    return int(group) * 4 + (child ? 1 : 0) + (stom ? 2 : 0);
}

QString rowCondition(TariffBook::Rows rows)
{
    switch (rows) {
    case TariffBook::Rows::OmsPriced:
        return TariffBook::omsPricedRows();
    case TariffBook::Rows::AllOms:
        return QStringLiteral("\"OMS\" = '+'");
    case TariffBook::Rows::OmsVisits:
        return QStringLiteral("\"Pos\" = '+' AND \"OMS\" = '+'");
    // All adds no restriction; the always-true condition below keeps the parenthesised WHERE
    // clause valid.
    case TariffBook::Rows::All:
        break;
    }
    return QStringLiteral("1 = 1");
}

} // namespace

Money TariffRow::price(ColumnGroup group, bool child, bool stom) const
{
    return prices[columnIndex(group, child, stom)];
}

bool TariffRow::isPriceable() const
{
    return (pos == QLatin1String("+") || isDental() || vrvr > Quantity()) && oms == QLatin1String("+");
}

QString TariffBook::omsPricedRows()
{
    return QStringLiteral("(\"Pos\" = '+' OR (\"Kod_sp\" >= '063' AND \"Kod_sp\" <= '067') OR \"Vrvr\" > 0)"
                          " AND \"OMS\" = '+'");
}

TariffBook TariffBook::load(const TableSet &db, const QDate &from, const QDate &to, Key key,
    const RowFilter &accept, Validity validity, Rows rows)
{
    QStringList columns;
    for (int g = 0; g < columnGroupCount; ++g) {
        for (int i = 0; i < 4; ++i)
            columns << QLatin1Char('"') + priceColumnName(ColumnGroup(g), i & 1, i & 2) + QLatin1Char('"');
    }
    const QString keyColumn
        = key == Key::FederalCode ? QStringLiteral("Kod_us_mz") : QStringLiteral("Kod_usl");
    const QString sql = QStringLiteral(
        "SELECT \"%1\", \"Kod_sp\", \"Pos\", \"Mkr\", \"OMS\", \"Vrvr\", \"Vrss\", \"Nys\", %2 FROM \"fys\""
        " WHERE \"Da_n\" <= ? AND (\"Da_k\" >= ? OR \"Da_k\" IS NULL) AND (%3)"
        " ORDER BY \"%1\", \"Da_n\"")
                            .arg(keyColumn, columns.join(QStringLiteral(", ")), rowCondition(rows));
    // A whole period: begun by its first day and lasting to its last; any day: begun by the last, lasting to
    // the first.
    const QDate begunBy = validity == Validity::WholePeriod ? from : to;
    const QDate lastingTo = validity == Validity::WholePeriod ? to : from;
    QSqlQuery q = db.exec(sql, { Stored::date(begunBy), Stored::date(lastingTo) });
    TariffBook book;
    while (q.next()) {
        TariffRow row;
        row.code = Stored::toText(q.value(0));
        row.specialty = Stored::toText(q.value(1));
        row.pos = Stored::toText(q.value(2));
        row.mkr = Stored::toText(q.value(3)).trimmed();
        row.oms = Stored::toText(q.value(4));
        row.vrvr = Quantity::fromDouble(q.value(5).toDouble());
        row.vrss = Quantity::fromDouble(q.value(6).toDouble());
        row.name = Stored::toText(q.value(7));
        // Price columns start at value 8, after the key column and the seven fixed columns.
        for (int c = 0; c < int(row.prices.size()); ++c)
            row.prices[c] = Stored::toMoney(q.value(8 + c));
        // The filter runs before add, so a rejected early row lets a later row of the same code be
        // kept.
        if (!accept || accept(row))
            book.add(row);
    }
    return book;
}

const TariffRow *TariffBook::find(const QString &code) const
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return nullptr; // a line without a code has no tariff, whatever rows lack one
    const auto it = m_rows.constFind(key);
    return it == m_rows.constEnd() ? nullptr : &it.value();
}

void TariffBook::add(const TariffRow &row)
{
    if (!m_rows.contains(row.code))
        m_rows.insert(row.code, row);
}
