#pragma once

#include "platform/TableLayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

class TableSet;

// The text shown for a stored value of a field of the type: a date as
// dd.MM.yyyy, anything else as its stored text (an absent value as empty).
QString shownValue(FieldType type, const QVariant &stored);

// One column of a read-only grid: its caption and the type of the field it
// shows, which decides how its values are shown.
struct GridColumn
{
    QString caption;
    FieldType type = FieldType::Text;
};

// The rows of a read-only grid: a statement over one table with its bound
// values, and a column for each field it selects. The subsystem that owns
// the table builds it; a grid runs it and shows what it reads.
class GridQuery
{
public:
    using CaptionedField = std::pair<QString, QString>; // caption, field of the table

    // Selects the fields of the table in order, each under its caption;
    // `tail` follows the table's name (conditions and order) and `params`
    // bind its placeholders. A field the layout lacks is an Error.
    GridQuery(const TableLayout &table, const QList<CaptionedField> &fields, const QString &tail = {},
        const QVariantList &params = {});

    // Orders the rows by the fields given, then in the order they were
    // written into the table (the tail then holds conditions only).
    GridQuery &inInsertionOrder(const QStringList &firstBy = {});

    const QList<GridColumn> &columns() const { return m_columns; }

    // The stored values of every row, in the statement's order.
    QList<QVariantList> read(const TableSet &db) const;
    // Each row as the grid shows it.
    QList<QStringList> readShown(const TableSet &db) const;
    QString shown(int column, const QVariant &stored) const;

private:
    QString m_sql;
    QVariantList m_params;
    bool m_insertionOrder = false;
    QStringList m_firstBy;
    QList<GridColumn> m_columns;
};
