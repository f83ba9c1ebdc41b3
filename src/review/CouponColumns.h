#pragma once

#include "platform/TableLayout.h"

#include <QList>
#include <QString>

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
};

// The columns of "Просмотр введенных статталонов" over stat, in order.
QList<CouponColumn> couponColumns();
// The columns of "Просмотр архива" over arxstat.
QList<CouponColumn> archiveColumns();
// The position of the "Место работы" column among couponColumns().
int workPlaceColumn();
