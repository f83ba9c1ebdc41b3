#pragma once

#include <QString>
#include <compare>
#include <cstdint>

// An amount in roubles with four decimal places, kept as an exact count of
// 1/10000 rouble. Prices read from tables are rounded into it; sums add exactly.
class Money
{
public:
    constexpr Money() = default;

    static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
    static Money fromDouble(double roubles);                          // rounded to 1/10000
    static Money fromString(const QString &text, bool *ok = nullptr); // "123.4567", exact

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / 10000.0; }
    QString toString() const; // "123.4500": four decimals, as stored

    Money truncatedToKopecks() const;        // towards zero, to whole kopecks
    Money roundedToKopecks() const;          // half away from zero
    Money multipliedBy(double factor) const; // rounded to 1/10000
    // The exact product by numerator / denominator, cut towards zero to 1/10000
    // (no floating point: 2.30 * 11 / 10 is 2.53 exactly).
    Money multipliedByRatio(std::int64_t numerator, std::int64_t denominator) const;

    constexpr bool isZero() const { return m_units == 0; }

    constexpr Money operator+(Money o) const { return Money(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return Money(m_units - o.m_units); }
    constexpr Money operator*(std::int64_t n) const { return Money(m_units * n); }
    Money &operator+=(Money o)
    {
        m_units += o.m_units;
        return *this;
    }
    Money &operator-=(Money o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(std::int64_t units)
        : m_units(units)
    {
    }
    std::int64_t m_units = 0;
};
