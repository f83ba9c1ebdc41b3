#pragma once

#include "platform/TableSet.h"

#include <QVariantMap>

// A prepared INSERT into one table for a fixed list of its fields; values are
// converted to their stored form by the field types of the layout (texts cut
// to width without trailing blanks, dates as ISO text, money in roubles).
class RowInserter
{
public:
    RowInserter(const TableSet &set, const TableLayout &layout, const QStringList &fields);
    // Every field of the layout except the autoincrement key.
    RowInserter(const TableSet &set, const TableLayout &layout);

    // Values by field name (without regard to case); absent fields are written empty.
    qint64 insert(const QVariantMap &values);        // returns the new row's key
    qint64 insertValues(const QVariantList &values); // in the order of the field list

private:
    QList<FieldDef> m_fields;
    QSqlQuery m_query;
};
