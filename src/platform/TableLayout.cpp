/*
 * Finds a layout's fields by name in any letter case and derives per-table names for its indexes.
 */
#include "platform/TableLayout.h"

const FieldDef *TableLayout::field(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &fields[i];
}

int TableLayout::fieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i) {
        // The first field matching in any case wins; -1 when none does.
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TableLayout::physicalIndexName(const IndexDef &index) const
{
    // A table "visits" gets "visits_pk" for its primary index and "visits_" followed by the index
    // name for the others.
    return name + QLatin1Char('_') + (index.primary ? QStringLiteral("pk") : index.name);
}

TableLayout TableLayout::renamed(const QString &newName) const
{
    TableLayout copy = *this;
    copy.name = newName;
    return copy;
}
