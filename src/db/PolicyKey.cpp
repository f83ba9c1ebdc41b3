/*
 * Normalises a typed series and number into the fixed-width keys that the population file's index
 * is searched with.
 */
#include "db/PolicyKey.h"

#include "platform/Letters.h"

namespace {

constexpr int kSeriesWidth = 6;
constexpr int kShortNumberWidth = 7;
constexpr int kNumberWidth = 16;

} // namespace

PolicyKey::PolicyKey(const QString &typedSeries, const QString &typedNumber)
    : m_typedSeries(typedSeries.trimmed())
    , m_typedNumber(typedNumber.trimmed())
{
    m_series = m_typedSeries.rightJustified(kSeriesWidth, QLatin1Char(' '));
    if (!m_typedNumber.isEmpty()) {
        m_number = m_typedNumber.rightJustified(kShortNumberWidth, QLatin1Char('0'));
        // Only a number of at most 7 characters is exactly 7 here: "123" becomes "0000123" padded
        // with nine blanks, while "12345678" stays as typed.
        if (m_number.size() == kShortNumberWidth)
            m_number = m_number.rightJustified(kNumberWidth, QLatin1Char(' '));
    }
}

QString PolicyKey::upperCaseSeries(const QString &typed)
{
    return Letters::upperRussian32(typed);
}
