/*
 * Converts doubles to fixed-point units by rounding, and divides a quantity, rounding to
 * hundredths.
 */
#include "platform/Quantity.h"

#include <cmath>

Quantity Quantity::fromDouble(double value)
{
    return fromUnits(std::llround(value * scale));
}

Quantity Quantity::dividedToHundredths(int divisor) const
{
    constexpr std::int64_t hundredth = scale / 100;
    const std::int64_t a = m_units < 0 ? -m_units : m_units;
    // Rounds half away from zero: 5 hundredths divided by 2 gives (10+2)/4 = 3 hundredths.
    const std::int64_t hundredths = (2 * a + divisor * hundredth) / (2 * divisor * hundredth);
    return fromUnits((m_units < 0 ? -hundredths : hundredths) * hundredth);
}
