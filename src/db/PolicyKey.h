#pragma once

#include <QString>

// A policy typed in coupon entry, normalised for the lookup in the population
// file: the series right-aligned in 6 characters (six blanks when there is
// none); a number zero-padded to 7 characters and, when it is then exactly 7
// long, right-aligned in 16; a longer number as typed; no number stays empty.
class PolicyKey
{
public:
    PolicyKey(const QString &typedSeries, const QString &typedNumber);

    // The fields as typed, trimmed.
    const QString &typedSeries() const { return m_typedSeries; }
    const QString &typedNumber() const { return m_typedNumber; }
    bool isEmpty() const { return m_typedSeries.isEmpty() && m_typedNumber.isEmpty(); }

    const QString &series() const { return m_series; }
    const QString &number() const { return m_number; }
    QString text() const { return m_series + m_number; }

    // The series field on leaving: the 32 lower-case Russian letters
    // (ё is not among them) become capitals; nothing else changes.
    static QString upperCaseSeries(const QString &typed);

private:
    QString m_typedSeries;
    QString m_typedNumber;
    QString m_series;
    QString m_number;
};
