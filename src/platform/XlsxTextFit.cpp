#include "platform/XlsxTextFit.h"

#include <QStringList>
#include <cmath>

namespace {

// Shares of the digit's width in a regular face.
constexpr double NarrowShare = 0.65;     // blank, stops, brackets, i, l, t
constexpr double CommonShare = 1.08;     // small letters, digits and the rest
constexpr double CapitalShare = 1.3;     // capital letters
constexpr double WideShare = 1.6;        // ж, ш, щ, ю, ы, ф, m, w, %
constexpr double WideCapitalShare = 1.9; // Ж, Ш, Щ, Ю, Ы, М, W, M, №
constexpr double BoldFactor = 1.15;      // a bold face is this much wider
constexpr double LineSpacing = 1.3;      // a line's height in font sizes

const QString Narrow = QStringLiteral(" .,:;!'|()[]{}-/ijlftIJ");
const QString Wide = QStringLiteral("жшщюыфmw%+=@");
const QString WideCapital = QStringLiteral("ЖШЩЮЫМWM№");

double share(QChar c)
{
    if (Narrow.contains(c))
        return NarrowShare;
    if (Wide.contains(c))
        return WideShare;
    if (WideCapital.contains(c))
        return WideCapitalShare;
    return c.isUpper() ? CapitalShare : CommonShare;
}

} // namespace

double xlsxTextWidth(QStringView text, const XlsxFontSpec &font, double standardSize)
{
    double shares = 0;
    for (const QChar c : text)
        shares += share(c);
    const double scale = (standardSize > 0 ? font.size / standardSize : 1) * (font.bold ? BoldFactor : 1);
    return shares * scale;
}

int xlsxWrappedLines(QStringView text, const XlsxFontSpec &font, double standardSize, double room)
{
    if (room <= 0)
        return 1;
    const double blank = xlsxTextWidth(u" ", font, standardSize);
    int lines = 0;
    for (const QStringView paragraph : text.split(QLatin1Char('\n'))) {
        ++lines;
        double used = 0;
        for (const QStringView word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            double width = xlsxTextWidth(word, font, standardSize);
            if (used > 0 && used + blank + width <= room) {
                used += blank + width;
                continue;
            }
            if (used > 0)
                ++lines;
            for (; width > room; width -= room)
                ++lines;
            used = width;
        }
    }
    return std::max(lines, 1);
}

double xlsxLinesHeight(int lines, const XlsxFontSpec &font)
{
    return std::ceil(lines * font.size * LineSpacing * 4) / 4;
}
