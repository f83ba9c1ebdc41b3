#pragma once

#include <compare>
#include <cstdint>

// A count of visits or labour units, kept as an exact count of 1/10000 like
// Money: sums and differences carry no binary residue (13.76, never
// 13.760000000000002). Rates read from the tariff tables are rounded into it.
class Quantity
{
public:
    constexpr Quantity() = default;
    constexpr Quantity(int whole) // a whole count of visits or services
        : m_units(std::int64_t(whole) * scale)
    {
    }
    Quantity(double) = delete; // a fraction goes through fromDouble, never cut to int

    static Quantity fromDouble(double value); // rounded to 1/10000
    double toDouble() const { return double(m_units) / scale; }

    // Labour units counted as visits (units / divisor), rounded half away from
    // zero to hundredths as a register prints them.
    Quantity dividedToHundredths(int divisor) const;

    constexpr Quantity operator+(Quantity o) const { return fromUnits(m_units + o.m_units); }
    constexpr Quantity operator-(Quantity o) const { return fromUnits(m_units - o.m_units); }
    constexpr Quantity operator*(int n) const { return fromUnits(m_units * n); }
    Quantity &operator+=(Quantity o)
    {
        m_units += o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Quantity &) const = default;

private:
    static constexpr std::int64_t scale = 10000;
    static constexpr Quantity fromUnits(std::int64_t units)
    {
        Quantity q;
        q.m_units = units;
        return q;
    }
    std::int64_t m_units = 0;
};
