#pragma once

#include "platform/TableLayout.h"

#include <QList>
#include <QString>

class TableSet;

// One column of a coupon grid: its caption, the SQL expression over the
// coupon table (aliased s) and, for a plain field of the coupon, that field,
// which an edit in the grid writes.
struct CouponColumn
{
    QString caption;
    QString expression;
    QString field;                    // empty for looked-up and computed columns
    FieldType type = FieldType::Text; // how the value is shown and typed
    bool editable = false;
    // Names looked up in a directory: its table and the field of the names.
    QString namesTable, namesField;
    // Shown whole: the grid makes the column wide enough for every value it may take.
    bool wholeValues = false;
};

// The columns of "Просмотр введенных статталонов" over stat, in order.
QList<CouponColumn> couponColumns();
// The columns of "Просмотр архива" over arxstat.
QList<CouponColumn> archiveColumns();
// The position of the "Место работы" column among couponColumns().
int workPlaceColumn();
// The widest texts a column shown whole may take, for its width: a text field
// filled to its width, or the longest names of its directory. Empty for the
// columns sized by their captions.
QStringList widestValues(const TableSet &db, const CouponColumn &column);
