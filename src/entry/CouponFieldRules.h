#pragma once

#include "entry/FieldRules.h"

class EntryDirectory;
struct FieldDef;

// What the rules of a saved coupon's field compare the typed value with.
struct CouponFieldContext
{
    QDate sickLeaveOpened; // the coupon's Db_ot
    QDate today;
};

// The rules of coupon entry that read a directory or combine several field
// rules, and the rule of each field of stat: the entry session applies them
// as its fields are left, and a saved coupon's field changed outside the
// entry window (the browser's grid, `coupon set`) passes the same rule.
namespace CouponFieldRules {

// "Основной диагноз": typed as the list takes it, not an external cause, and
// found in nozolog ("Диагноз <code> не найден в справочнике диагнозов").
FieldCheck mainDiagnosis(const EntryDirectory &directory, const QString &typed);
// "Сопутствующий диагноз по МКБ-10": typed as the list takes it and found in nozolog.
FieldCheck companionDiagnosis(const EntryDirectory &directory, const QString &typed);
// "Код льготы": a code of three characters must be in Kat_Lg; the message is its name.
FieldCheck benefitCode(const EntryDirectory &directory, const QString &typed);

// The visit date, a two-digit year completed.
FieldCheck visitDate(const QString &typed, QDate *date);
// The filling date and the sick-leave opening: not after today.
FieldCheck dateNotAfterToday(const QString &typed, const QDate &today, QDate *date);
// The sick-leave closing: not before its opening.
FieldCheck sickLeaveClosed(const QString &typed, const QDate &opened, QDate *date);

// The rule of one field of stat for the text typed: accepted with the text to
// store (normalised as entry stores it), or refused with the message to show
// (the rule's own, or one naming the field by fieldName). A text longer than
// its column is refused, as `coupon add` refuses it.
FieldCheck check(const EntryDirectory &directory, const FieldDef &field, const QString &typed,
    const CouponFieldContext &coupon, const QString &fieldName);

} // namespace CouponFieldRules
