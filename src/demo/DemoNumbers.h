#pragma once

#include <QString>

class DemoRandom;

// Made-up identifiers that pass the checks their real counterparts pass.
namespace DemoNumbers {

// The check digit of a unified policy number (ENP) from its first 15 digits.
int enpCheckDigit(const QString &first15);
// A 16-digit ENP whose positions 9 to 15 are the seven digits given; the
// region part (positions 3-4) and position 8 take values an ENP may have.
QString enp(DemoRandom &random, const QString &sevenDigits);
// SNILS "123-456-789 01" of nine digits, with its check number.
QString snils(const QString &nineDigits);
// OGRN of 12 digits + its check digit; INN of a legal entity (10 digits) with its check digit.
QString ogrn(const QString &twelveDigits);
QString inn(const QString &nineDigits);
// A number of the count of digits, its first not zero.
QString leadingNonZero(DemoRandom &random, int count);
// A permutation of 0 .. 9,999,999: distinct persons get distinct numbers that look scattered.
quint32 scatter(quint32 index, quint32 salt);

} // namespace DemoNumbers
