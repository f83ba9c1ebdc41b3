/*
 * Builds the SELECT of a read-only grid from a table layout and captioned fields, runs it through
 * a TableSet, and turns the stored values into display text. The constructor checks each field
 * against the layout and records one GridColumn per selected field, in the same order as the
 * SELECT list. read may append an ORDER BY that ends with the set's row identity. readShown passes
 * each value through shownValue, chosen by its column's type.
 */
#include "platform/GridQuery.h"

#include "platform/Error.h"
#include "platform/TableSet.h"

QString shownValue(FieldType type, const QVariant &stored)
{
    if (type == FieldType::Date)
        return Stored::toDate(stored).toString(QStringLiteral("dd.MM.yyyy"));
    // A null logical value skips this branch and falls through to toText, so it shows as its
    // stored text rather than as 0.
    if (type == FieldType::Logical && !stored.isNull()) // 1 or 0 whichever way the engine hands it out
        return Stored::toLogical(stored) ? QStringLiteral("1") : QStringLiteral("0");
    return Stored::toText(stored);
}

GridQuery::GridQuery(const TableLayout &table, const QList<CaptionedField> &fields, const QString &tail,
    const QVariantList &params)
    : m_params(params)
{
    QStringList selected;
    for (const auto &[caption, name] : fields) {
        const FieldDef *field = table.field(name);
        if (!field)
            throw Error(QStringLiteral("Таблица %1: поле %2 не найдено").arg(table.name, name));
        selected << quotedName(field->name);
        m_columns << GridColumn { caption, field->type };
    }
    m_sql = QStringLiteral("SELECT %1 FROM %2")
                .arg(selected.join(QStringLiteral(", ")), quotedName(table.name));
    if (!tail.isEmpty())
        m_sql += QLatin1Char(' ') + tail;
}

GridQuery &GridQuery::inInsertionOrder(const QStringList &firstBy)
{
    m_insertionOrder = true;
    m_firstBy = firstBy;
    return *this;
}

QList<QVariantList> GridQuery::read(const TableSet &db) const
{
    // The ORDER BY is added here, not in the constructor, because the row identity comes from the
    // set the query runs on. firstBy {"a"} gives "... ORDER BY a, " followed by db.rowIdentity().
    // The firstBy names are joined as given, without quoting.
    QSqlQuery q = db.exec(m_insertionOrder ? m_sql + QStringLiteral(" ORDER BY ")
                + (m_firstBy + QStringList { db.rowIdentity() }).join(QStringLiteral(", "))
                                           : m_sql,
        m_params);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(m_columns.size());
        // Exactly one value per column is taken, by position, so row i of the result lines up with
        // m_columns.
        for (int i = 0; i < m_columns.size(); ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

QList<QStringList> GridQuery::readShown(const TableSet &db) const
{
    QList<QStringList> shownRows;
    for (const QVariantList &row : read(db)) {
        QStringList texts;
        for (int i = 0; i < row.size(); ++i)
            texts << shown(i, row[i]);
        shownRows << texts;
    }
    return shownRows;
}

QString GridQuery::shown(int column, const QVariant &stored) const
{
    return shownValue(m_columns[column].type, stored);
}
