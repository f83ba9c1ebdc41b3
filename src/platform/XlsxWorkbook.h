#pragma once

#include "platform/XlsxRange.h"
#include "platform/XlsxStyles.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class XlsxSheet;

// Border lines of a range, numbered as the spreadsheet application numbers
// them: the four outer edges and the lines between the cells inside.
enum class XlsxEdge {
    Left = 7,
    Top = 8,
    Bottom = 9,
    Right = 10,
    InsideVertical = 11,
    InsideHorizontal = 12,
};

// An Office Open XML workbook (.xlsx): opened from a file or made new, changed
// in memory, written out whole. Rows of a sheet written in order leave memory
// packed as they will stand in the file (XlsxSheet), so a sheet of millions
// of cells takes little more memory than its last rows; a cell set or read
// in a row already passed brings its piece back. Writing copies every part it
// did not change byte for byte; it rewrites the sheets written into, the
// style table when formats were added, and the workbook's lists when sheets
// were added. Texts are written as inline strings, numbers as numbers, dates
// as day numbers with the dd.mm.yyyy display. Sheets are numbered from 0, rows
// and columns from 1.
class XlsxWorkbook
{
public:
    // Error naming the file when it cannot be read or is no workbook.
    static XlsxWorkbook open(const QString &path);
    // The same from the bytes of a file; fileName names it in errors.
    static XlsxWorkbook openBytes(const QByteArray &bytes, const QString &fileName);
    // A new workbook with these sheets and the plain style table.
    static XlsxWorkbook create(const QStringList &sheetNames);

    XlsxWorkbook(XlsxWorkbook &&) noexcept;
    XlsxWorkbook &operator=(XlsxWorkbook &&) noexcept;
    ~XlsxWorkbook();

    QString fileName() const; // the file opened, empty for a new workbook

    int sheetCount() const;
    QString sheetName(int sheet) const;
    // The sheet of this name regardless of case, -1 when there is none.
    int sheetIndex(const QString &name) const;
    // The sheet shown when the file was saved.
    int activeSheet() const;
    // Appends an empty sheet; Error for a name already used or not allowed.
    int addSheet(const QString &name);

    void setText(int sheet, int row, int column, const QString &text);
    void setNumber(int sheet, int row, int column, double number);
    // A date before 1900 cannot be a day number and is written as its text.
    void setDate(int sheet, int row, int column, const QDate &date);
    void clearCell(int sheet, int row, int column);

    // The value shown in a cell: QString, double, bool, QDate (a day number
    // shown as a date), QDateTime (one with a time of day); invalid when empty.
    // A formula cell gives its last computed value.
    QVariant value(int sheet, int row, int column);
    // Last row holding anything on the sheet, 0 for an empty one.
    int lastRow(int sheet);

    void setBold(int sheet, const XlsxRange &range, bool bold = true);
    void setFont(int sheet, const XlsxRange &range, const XlsxFontSpec &font);
    // Thin lines in the automatic colour along the given edges of the range.
    void setBorders(int sheet, const XlsxRange &range, const QList<XlsxEdge> &edges);
    void merge(int sheet, const XlsxRange &range);
    // Printing on A4, landscape or portrait, all columns on one page's width
    // when fitToWidth.
    void setPageLayout(int sheet, bool landscape, bool fitToWidth);
    // Width in characters of the default font, as the application sets it.
    void setColumnWidth(int sheet, int column, double characters);
    // The width set, in the same characters; 0 when the column has none.
    double columnWidth(int sheet, int column);
    // Long texts of the range wrap onto more lines within their columns.
    void setWrap(int sheet, const XlsxRange &range);
    // Numbers of the range shown by this format code ("0.00", "#,##0.00").
    void setNumberFormat(int sheet, const XlsxRange &range, const QString &code);
    // The same for the cells of a column made later on.
    void setColumnNumberFormat(int sheet, int column, const QString &code);
    // Cells of a column made later on wrap their texts.
    void setColumnWrap(int sheet, int column);
    // Values of the range aligned across their cells: "center", "left", "right".
    void setHorizontal(int sheet, const XlsxRange &range, const QString &alignment);
    // The same for the cells of a column made later on.
    void setColumnHorizontal(int sheet, int column, const QString &alignment);
    // Values of the range aligned up and down their cells: "top", "center", "bottom".
    void setVertical(int sheet, const XlsxRange &range, const QString &alignment);
    // Cells of a column made later on align their values to the side
    // ("left", "right") steps of three spaces in from it, keeping a gap from
    // the values of the column beside.
    void setColumnIndent(int sheet, int column, const QString &side, int steps);
    void setRowHeight(int sheet, int row, double points);
    double rowHeight(int sheet, int row); // 0 when the row has none
    // Gives each row of the range holding a wrapping text of more than one
    // line the height of its tallest cell in the range (xlsxWrappedLines:
    // its text against its column's width, or the merged columns' width, at
    // its font). A spreadsheet opening the file grows no row for wrapped
    // lines by itself, and they would print over each other. Other rows keep
    // their height; cells merged over several rows are left out.
    void fitRowHeights(int sheet, const XlsxRange &range);
    // The format a cell shows, the column's or the plain one when it has none.
    XlsxCellFormat cellFormat(int sheet, int row, int column);
    QList<XlsxRange> merges(int sheet);

    // The part of the sheet printed. Saving stretches it down to the sheet's
    // last filled row, so the rows a report adds below a template's table
    // are printed with it.
    void setPrintArea(int sheet, const XlsxRange &range);
    std::optional<XlsxRange> printArea(int sheet) const;
    // Rows printed again at the top of every page.
    void setPrintTitleRows(int sheet, int firstRow, int lastRow);
    // The rows as a range over all columns.
    std::optional<XlsxRange> printTitleRows(int sheet) const;

    // Writes the workbook to a file, replacing one there only once the new
    // file is complete; makes the folder when missing. Error naming the file.
    void saveAs(const QString &path);

private:
    struct Private;
    explicit XlsxWorkbook(std::unique_ptr<Private> d);

    XlsxSheet &worksheet(int sheet);
    XlsxStyles &styles();

    std::unique_ptr<Private> d;
};

// The day number of a date in a workbook (1 = 1 January 1900), or 0 when the
// date lies before 1900 or is invalid.
double xlsxDaySerial(const QDate &date);
// The date or date and time of a day number; an invalid QVariant when it lies
// outside the years a workbook can show.
QVariant xlsxDateFromSerial(double serial, bool date1904);
