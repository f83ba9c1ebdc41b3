/*
 * Does money arithmetic on an int64 count of 1/10000 rouble. Parsing, printing and the ratio
 * product use integers only. Conversions from and to double round once, at that boundary.
 */
#include "platform/Money.h"

#include <cmath>

Money Money::fromDouble(double roubles)
{
    // 1.23456 roubles gives 12345.6 units, which rounds to 12346.
    return Money(std::llround(roubles * 10000.0));
}

Money Money::fromString(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    bool good = !t.isEmpty();
    std::int64_t whole = 0, frac = 0;
    int fracDigits = 0;
    bool negative = false, seenPoint = false;
    int digits = 0;
    // Accepts an optional leading sign, at most one '.' or ',', and digits. Any other character,
    // such as a second point or a space inside the text, makes the text invalid.
    for (qsizetype i = 0; good && i < t.size(); ++i) {
        const QChar c = t[i];
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            negative = c == QLatin1Char('-');
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !seenPoint) {
            seenPoint = true;
        } else if (c.isDigit()) {
            ++digits;
            if (!seenPoint)
                whole = whole * 10 + c.digitValue();
            else if (fracDigits < 4) {
                frac = frac * 10 + c.digitValue();
                ++fracDigits;
            } else if (fracDigits == 4) {
                // fifth decimal decides the rounding; the rest are ignored
                if (c.digitValue() >= 5)
                    frac += 1;
                ++fracDigits;
            }
        } else {
            good = false;
        }
    }
    // A text with no digits, such as "-" or ".", fails here. So does a whole part of 922337203685
    // or more.
    good = good && digits > 0 && whole < 922337203685LL;
    if (ok)
        *ok = good;
    if (!good)
        return Money();
    int scaleDigits = qMin(fracDigits, 4);
    // Pads the fraction to four places: "2.5" gives frac 5 → 5000, which makes 25000 units.
    for (int i = scaleDigits; i < 4; ++i)
        frac *= 10;
    const std::int64_t units = whole * 10000 + frac;
    return Money(negative ? -units : units);
}

QString Money::toString() const
{
    const std::int64_t a = m_units < 0 ? -m_units : m_units;
    // The sign is printed separately from the magnitude so that -5000 units shows as "-0.5000".
    // The whole part 0 would otherwise lose the sign.
    return QStringLiteral("%1%2.%3")
        .arg(m_units < 0 ? QStringLiteral("-") : QString())
        .arg(a / 10000)
        .arg(a % 10000, 4, 10, QLatin1Char('0'));
}

Money Money::truncatedToKopecks() const
{
    // Integer division cuts towards zero for negative amounts too: -12399 units becomes -12300.
    return Money(m_units / 100 * 100);
}

Money Money::roundedToKopecks() const
{
    const std::int64_t a = m_units < 0 ? -m_units : m_units;
    // Adds half a kopeck (50 units) to the magnitude: 12350 units gives 12400, and -12349 gives
    // -12300.
    const std::int64_t r = (a + 50) / 100 * 100;
    return Money(m_units < 0 ? -r : r);
}

Money Money::multipliedBy(double factor) const
{
    return Money(std::llround(double(m_units) * factor));
}

Money Money::multipliedByRatio(std::int64_t numerator, std::int64_t denominator) const
{
    // The product is taken in 128 bits so that m_units * numerator cannot overflow before the
    // division. 2.30 is 23000 units; × 11 = 253000; / 10 = 25300, which is 2.53.
    return Money(static_cast<std::int64_t>(static_cast<__int128>(m_units) * numerator / denominator));
}
