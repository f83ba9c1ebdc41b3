/*
 * Formats dates and names for the check listings, tests texts for blankness and integer form, and
 * tests ENP policy numbers by their check digit and fixed digits.
 */
#include "checks/CheckText.h"

#include "checks/CheckSelection.h"

namespace CheckText {

QString date(const QDate &date)
{
    if (!date.isValid())
        return QString();
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Only four-digit years take the hand-built path; other years fall back to QDate's own
    // formatting.
    if (y < 1000 || y > 9999)
        return date.toString(u"dd.MM.yyyy");
    // Two digits each for day and month and four for the year, so 5 March 2024 gives "05.03.2024".
    const char16_t text[] = { char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.', char16_t(u'0' + m / 10),
        char16_t(u'0' + m % 10), u'.', char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
        char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10) };
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString patient(const CheckCoupon &coupon)
{
    return fullName(coupon) + QLatin1Char(' ') + date(coupon.birth);
}

QString fullName(const CheckCoupon &coupon)
{
    return coupon.fam + QLatin1Char(' ') + coupon.im + QLatin1Char(' ') + coupon.ot;
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool isInteger(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

} // namespace CheckText

bool passesEnpTest(const QString &policy)
{
    const QString p = policy.trimmed();
    if (p.size() != 16)
        return false;
    for (QChar c : p) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // Positions are counted from 1, as in the description of the test.
    const auto digit = [&p](int position) { return p[position - 1].unicode() - '0'; };
    QString odd, even;
    // Odd positions from 15 down to 1 and even positions from 14 down to 2 are gathered in reverse
    // order.
    for (int position = 15; position >= 1; position -= 2)
        odd += p[position - 1];
    for (int position = 14; position >= 2; position -= 2)
        even += p[position - 1];
    // The even digits are followed by the decimal form of twice the odd digits read as one number.
    // Leading zeros dropped by toLongLong add nothing to the digit sum. A sum of 47 requires check
    // digit 3, and a sum of 50 requires 0.
    const QString joined = even + QString::number(odd.toLongLong() * 2);
    int sum = 0;
    for (QChar c : joined)
        sum += c.unicode() - '0';
    if ((10 - sum % 10) % 10 != digit(16))
        return false;
    // Digits 3 and 4 are read as one number, so "5" and "0" give 50, which lies inside 47..58.
    const int region = digit(3) * 10 + digit(4);
    const bool regionFits
        = (region >= 47 && region <= 58) || (region >= 67 && region <= 78) || (region >= 87 && region <= 98);
    return regionFits && (digit(8) == 7 || digit(8) == 8);
}
