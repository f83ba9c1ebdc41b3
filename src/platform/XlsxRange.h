#pragma once

#include <QString>
#include <QStringView>

// Sheet limits of the workbook format.
constexpr int XlsxMaxRow = 1048576;
constexpr int XlsxMaxColumn = 16384;

// Column letters of a 1-based column: 1 "A", 27 "AA".
QString xlsxColumnName(int column);
// Appends the letters of a column (1..XlsxMaxColumn) to a buffer; returns the count written.
int appendXlsxColumnName(char *out, int column);
// Reads "C14" into row 14, column 3; false for anything else or beyond the limits.
bool parseXlsxCellRef(QStringView text, int *row, int *column);

// A rectangle of cells, both corners included, rows and columns 1-based.
struct XlsxRange
{
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    XlsxRange() = default;
    XlsxRange(int row1, int column1, int row2, int column2);

    // "A17:H21" or a single cell "B3"; Error for anything else.
    static XlsxRange parse(QStringView a1);
    // The same, false instead of an error.
    static bool tryParse(QStringView a1, XlsxRange *range);

    QString toA1() const;
    bool contains(int row, int column) const;
    bool intersects(const XlsxRange &other) const;
    bool operator==(const XlsxRange &) const = default;
};

// Error when a row or a column lies outside the sheet.
void checkXlsxCell(int row, int column);
