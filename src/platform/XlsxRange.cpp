/*
 * Converts between column numbers and letters and between "C14"-style references and row and
 * column numbers. XlsxRange keeps a rectangle with its corners ordered, parses "A17:H21" or a
 * single cell, and prints itself back in the same form.
 */
#include "platform/XlsxRange.h"

#include "platform/Error.h"

#include <algorithm>

// Letters are found last first in bijective base 26, then reversed: 28 gives 27 % 26 = 1 "B", then
// 0 "A", written "AB"; 16384 gives "XFD".
int appendXlsxColumnName(char *out, int column)
{
    char letters[4];
    int n = 0;
    while (column > 0 && n < 4) {
        const int rest = (column - 1) % 26;
        letters[n++] = static_cast<char>('A' + rest);
        column = (column - 1) / 26;
    }
    for (int i = 0; i < n; ++i)
        out[i] = letters[n - 1 - i];
    return n;
}

QString xlsxColumnName(int column)
{
    char buf[4];
    const int n = appendXlsxColumnName(buf, column);
    return QString::fromLatin1(buf, n);
}

bool parseXlsxCellRef(QStringView text, int *row, int *column)
{
    qsizetype i = 0;
    qint64 col = 0;
    // Letters are read case-insensitively, at most four; "c14" gives column 3.
    while (i < text.size() && i < 4) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else
            break;
        ++i;
    }
    // A reference needs at least one letter and at least one digit after the letters; "AB" alone
    // fails.
    if (i == 0 || col > XlsxMaxColumn || i == text.size())
        return false;
    qint64 r = 0;
    for (qsizetype j = i; j < text.size(); ++j) {
        const char16_t c = text.at(j).unicode();
        // Checking the limit before each multiply keeps r from overflowing on a long run of
        // digits.
        if (c < u'0' || c > u'9' || r > XlsxMaxRow)
            return false;
        r = r * 10 + (c - u'0');
    }
    if (r < 1 || r > XlsxMaxRow)
        return false;
    *row = static_cast<int>(r);
    *column = static_cast<int>(col);
    return true;
}

// Corners may be given in any order; they are sorted so that first is never past last.
XlsxRange::XlsxRange(int row1, int column1, int row2, int column2)
    : firstRow(std::min(row1, row2))
    , firstColumn(std::min(column1, column2))
    , lastRow(std::max(row1, row2))
    , lastColumn(std::max(column1, column2))
{
}

bool XlsxRange::tryParse(QStringView a1, XlsxRange *range)
{
    // With no colon the text is a single cell; each side is trimmed before parsing.
    const qsizetype colon = a1.indexOf(u':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (colon < 0) {
        if (!parseXlsxCellRef(a1.trimmed(), &r1, &c1))
            return false;
        *range = XlsxRange(r1, c1, r1, c1);
        return true;
    }
    if (!parseXlsxCellRef(a1.left(colon).trimmed(), &r1, &c1)
        || !parseXlsxCellRef(a1.mid(colon + 1).trimmed(), &r2, &c2))
        return false;
    *range = XlsxRange(r1, c1, r2, c2);
    return true;
}

XlsxRange XlsxRange::parse(QStringView a1)
{
    XlsxRange range;
    if (!tryParse(a1, &range))
        throw Error(QStringLiteral("Неверный диапазон ячеек «%1»").arg(a1.toString()));
    return range;
}

QString XlsxRange::toA1() const
{
    const QString first = xlsxColumnName(firstColumn) + QString::number(firstRow);
    // A one-cell range prints as one reference, so a parsed "B3" prints back as "B3".
    if (firstRow == lastRow && firstColumn == lastColumn)
        return first;
    return first + QLatin1Char(':') + xlsxColumnName(lastColumn) + QString::number(lastRow);
}

bool XlsxRange::contains(int row, int column) const
{
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
}

bool XlsxRange::intersects(const XlsxRange &other) const
{
    // Two ranges intersect when their row spans and their column spans both overlap; touching
    // edges count.
    return firstRow <= other.lastRow && other.firstRow <= lastRow && firstColumn <= other.lastColumn
        && other.firstColumn <= lastColumn;
}

// Accepts rows 1..XlsxMaxRow and columns 1..XlsxMaxColumn only.
void checkXlsxCell(int row, int column)
{
    if (row < 1 || row > XlsxMaxRow || column < 1 || column > XlsxMaxColumn)
        throw Error(QStringLiteral("Ячейка (%1, %2) вне листа").arg(row).arg(column));
}
