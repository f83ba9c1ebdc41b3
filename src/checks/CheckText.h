#pragma once

#include <QDate>
#include <QString>

struct CheckCoupon;

// Pieces of the check listings.
namespace CheckText {

// dd.mm.yyyy; empty for an absent date.
QString date(const QDate &date);
// `Fam` " " `Im` " " `Ot` " " `Dr`.
QString patient(const CheckCoupon &coupon);
// `Fam` " " `Im` " " `Ot`.
QString fullName(const CheckCoupon &coupon);
// Empty or spaces only.
bool isBlank(const QString &text);
// A whole number (an optional sign and digits) that fits in 32 bits.
bool isInteger(const QString &text);

} // namespace CheckText

// The test of a unified policy number (ENP): 16 digits whose last is the
// check digit of the first 15, whose digits 3-4 lie in 47..58, 67..78 or
// 87..98 and whose digit 8 is 7 or 8. The policy is trimmed first.
bool passesEnpTest(const QString &policy);
