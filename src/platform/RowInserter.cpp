/*
 * Builds one cached INSERT for a fixed list of a layout's fields and runs it per row. Each value
 * is converted by its field's definition before it is bound. Both insert forms bind in the order
 * of that list.
 */
#include "platform/RowInserter.h"

#include "platform/Error.h"

namespace {

QStringList insertableFields(const TableLayout &layout)
{
    QStringList names;
    for (const FieldDef &f : layout.fields) {
        // The autoincrement key is left out so that the engine assigns it.
        if (f.type != FieldType::AutoIncrement)
            names << f.name;
    }
    return names;
}

} // namespace

RowInserter::RowInserter(const TableSet &set, const TableLayout &layout)
    : RowInserter(set, layout, insertableFields(layout))
{
}

RowInserter::RowInserter(const TableSet &set, const TableLayout &layout, const QStringList &fields)
{
    QStringList cols, marks;
    for (const QString &name : fields) {
        const FieldDef *f = layout.field(name);
        // A name that is not in the layout stops construction with an Error naming the table and
        // the field.
        if (!f)
            throw Error(QStringLiteral("Таблица %1: поле %2 не найдено").arg(layout.name, name));
        m_fields << *f;
        cols << quotedName(f->name);
        marks << QStringLiteral("?");
    }
    m_query = set.cachedStatement(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quotedName(layout.name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
}

qint64 RowInserter::insert(const QVariantMap &values)
{
    QVariantList ordered;
    ordered.reserve(m_fields.size());
    for (const FieldDef &f : m_fields) {
        QVariant v;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Scans the map case-blind for each field, so "FIO" fills a field named "fio". With no
            // match, v stays an invalid QVariant.
            if (it.key().compare(f.name, Qt::CaseInsensitive) == 0) {
                v = it.value();
                break;
            }
        }
        ordered << v;
    }
    return insertValues(ordered);
}

qint64 RowInserter::insertValues(const QVariantList &values)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // value(i) gives an invalid QVariant past the end of a shorter list, so missing trailing
        // values are bound like absent ones.
        const QVariant &v = values.value(i);
        m_query.bindValue(i, Stored::value(m_fields[i], v));
    }
    TableSet::run(m_query);
    return m_query.lastInsertId().toLongLong();
}
