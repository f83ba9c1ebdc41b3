/*
 * Builds INSERT and UPDATE statements on one transfer table and binds their values by position.
 * The constructor prepares the SQL once and records, for each listed field, the column width of a
 * text field or 0 for any other. Each binder takes the next position through nextIndex. run
 * executes the statement and rewinds to position 0, so the same prepared statement serves the next
 * row. Callers bind in field order; for update, the assigned fields come before the keys.
 */
#include "rmis/TransferStatement.h"

#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

namespace {

QStringList quoted(const QStringList &names, const QString &suffix = {})
{
    QStringList out;
    for (const QString &name : names)
        out << quotedName(name) + suffix;
    return out;
}

} // namespace

QString storedText(const QString &value, int width)
{
    return Stored::text(value, width).toString();
}

TransferStatement::TransferStatement(
    const TableSet &set, const TableLayout &layout, const QString &sql, const QStringList &fields)
    : m_statement(set.boundStatement(sql))
{
    for (const QString &name : fields) {
        const FieldDef *field = layout.field(name);
        if (!field)
            throw Error(QStringLiteral("Таблица %1: нет поля %2").arg(layout.name, name));
        // The width list is indexed by bind position, and text() reads it to cut each value to its
        // column.
        m_widths << (field->type == FieldType::Text ? field->width : 0);
    }
}

TransferStatement::TransferStatement(TransferStatement &&) noexcept = default;
TransferStatement::~TransferStatement() = default;

TransferStatement TransferStatement::insert(
    const TableSet &set, const TableLayout &layout, const QStringList &fields)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quotedName(layout.name), quoted(fields).join(QStringLiteral(", ")),
                                QStringList(fields.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    return TransferStatement(set, layout, sql, fields);
}

TransferStatement TransferStatement::update(
    const TableSet &set, const TableLayout &layout, const QStringList &assigned, const QStringList &keys)
{
    const QString sql
        = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
              .arg(quotedName(layout.name), quoted(assigned, QStringLiteral(" = ?")).join(u", "),
                  quoted(keys, QStringLiteral(" = ?")).join(QStringLiteral(" AND ")));
    // Widths are listed as assigned + keys, matching the placeholder order of SET followed by
    // WHERE.
    return TransferStatement(set, layout, sql, assigned + keys);
}

int TransferStatement::nextIndex()
{
    // Binding one value more than there are fields throws instead of writing past the list.
    if (m_next >= m_widths.size())
        throw Error(QStringLiteral("Лишнее значение в записи набора РМИС"));
    return m_next++;
}

TransferStatement &TransferStatement::text(const QString &value)
{
    const int i = nextIndex();
    m_statement->bindText(i, storedText(value, m_widths[i]));
    return *this;
}

TransferStatement &TransferStatement::integer(qint64 value)
{
    m_statement->bindInteger(nextIndex(), value);
    return *this;
}

TransferStatement &TransferStatement::date(const QDate &value)
{
    m_statement->bindDate(nextIndex(), value);
    return *this;
}

TransferStatement &TransferStatement::logical(bool value)
{
    m_statement->bindInteger(nextIndex(), value ? 1 : 0);
    return *this;
}

TransferStatement &TransferStatement::null()
{
    m_statement->bindNull(nextIndex());
    return *this;
}

void TransferStatement::run()
{
    // The position is reset before the statement runs, so the next row binds from the first field
    // even if run throws.
    m_next = 0;
    m_statement->run();
}
