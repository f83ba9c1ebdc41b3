/*
 * Computes check digits for the identifier formats declared alongside, and draws random ENPs from
 * DemoRandom. scatter turns a person's index into a distinct seven-digit number without any lookup
 * table. Digits are read with at() at fixed positions, so each string must hold at least the
 * stated count of digits.
 */
#include "demo/DemoNumbers.h"

#include "demo/DemoRandom.h"

namespace DemoNumbers {

int enpCheckDigit(const QString &first15)
{
    // Odd positions 15, 13, .., 1 as one number, doubled; even positions 14, 12, .., 2
    // as text before it; the digits of the whole summed.
    QString odd, even;
    for (int pos = 15; pos >= 1; pos -= 2)
        odd += first15.at(pos - 1);
    for (int pos = 14; pos >= 2; pos -= 2)
        even += first15.at(pos - 1);
    // The digit sum is brought up to the next multiple of ten: a sum of 43 gives 7, and a sum of
    // 40 gives 0.
    const QString joined = even + QString::number(odd.toLongLong() * 2);
    int sum = 0;
    for (QChar c : joined)
        sum += c.digitValue();
    return (10 - sum % 10) % 10;
}

QString enp(DemoRandom &random, const QString &sevenDigits)
{
    static const int regionRanges[][2] = { { 47, 58 }, { 67, 78 }, { 87, 98 } };
    const auto &range = regionRanges[random.below(3)];
    QString first15 = QString::number(random.between(10, 99))
        + QString::number(random.between(range[0], range[1])) + random.digits(3)
        + (random.chance(50) ? u'7' : u'8') + sevenDigits;
    return first15 + QString::number(enpCheckDigit(first15));
}

QString snils(const QString &nineDigits)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += nineDigits.at(i).digitValue() * (9 - i);
    // Weights run from 9 down to 1. For example, a sum of 205 gives 205 % 101 = 3, printed as
    // "03". A result of 100 becomes 0.
    int check = sum < 100 ? sum : (sum == 100 || sum == 101 ? 0 : sum % 101);
    if (check == 100)
        check = 0;
    return QStringLiteral("%1-%2-%3 %4")
        .arg(nineDigits.mid(0, 3), nineDigits.mid(3, 3), nineDigits.mid(6, 3))
        .arg(check, 2, 10, QLatin1Char('0'));
}

QString ogrn(const QString &twelveDigits)
{
    // Taking % 10 after % 11 turns a remainder of 10 into the digit 0.
    return twelveDigits + QString::number(twelveDigits.toLongLong() % 11 % 10);
}

QString inn(const QString &nineDigits)
{
    static const int weights[] = { 2, 4, 10, 3, 5, 9, 4, 6, 8 };
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += nineDigits.at(i).digitValue() * weights[i];
    return nineDigits + QString::number(sum % 11 % 10);
}

QString leadingNonZero(DemoRandom &random, int count)
{
    // count must be at least 1.
    return QString::number(random.between(1, 9)) + random.digits(count - 1);
}

quint32 scatter(quint32 index, quint32 salt)
{
    // x -> a * x + b modulo 10^7 is one-to-one when a is prime to 10.
    constexpr quint64 modulus = 10000000;
    // 7654321 ends in 1, and adding a multiple of 20 keeps the last digit 1. So a is odd and not
    // divisible by 5, which makes the map one-to-one for every salt.
    const quint64 a = 7654321 + 20 * (salt % 1000);
    return quint32((a * index + 3141592 + salt) % modulus);
}

} // namespace DemoNumbers
