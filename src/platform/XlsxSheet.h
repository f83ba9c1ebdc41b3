#pragma once

#include "platform/XlsxRange.h"
#include "platform/XlsxXml.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <vector>

class QIODevice;

// One worksheet held in memory: its cells in a compact form (a text store
// shared by all cells, 24 bytes a cell), the column widths, the merged ranges
// and, untouched, every other part of the sheet's XML (views, page setup,
// printing options). Writing streams the cells out row by row.
class XlsxSheet
{
public:
    enum class Kind : quint8 {
        Blank,        // a formatted cell without a value
        Number,       // number
        Text,         // text in the sheet (inline string)
        SharedString, // number = index in the shared string table
        Boolean,      // number 0 or 1
        ErrorValue,   // text: "#N/A" and the like
        IsoDate,      // text: a date written as ISO 8601
        Formula,      // the cell as read, kept whole
    };

    struct Cell
    {
        double number = 0;
        quint32 textOffset = 0;
        quint32 textLength = 0;
        quint32 style = 0;
        quint16 column = 0;
        Kind kind = Kind::Blank;
    };

    XlsxSheet();

    // Reads a worksheet part; Error naming the file and the part when it is
    // malformed.
    static XlsxSheet read(QIODevice *device, const QString &partName, const QString &fileName);
    // Writes the part; false when the device refuses the bytes.
    bool write(QIODevice *device) const;

    const Cell *cell(int row, int column) const;
    QString text(const Cell &cell) const;
    // The whole cell element of a formula cell (its formula and last value).
    const XlsxNode *formulaCell(int row, int column) const;
    // The last row holding a cell, 0 when the sheet has none.
    int lastUsedRow() const;

    void setText(int row, int column, QStringView text);
    void setNumber(int row, int column, double number);
    void setBoolean(int row, int column, bool value);
    // Removes the value and keeps the format.
    void clearValue(int row, int column);

    int style(int row, int column) const;
    void setStyle(int row, int column, int style);
    // Gives each cell of the range the format restyle(present format, row,
    // column) returns; cells without one are made.
    void restyle(const XlsxRange &range, const std::function<int(int, int, int)> &restyle);

    // Width in the file's unit (characters of the default font plus padding).
    void setColumnWidth(int column, double width);
    double columnWidth(int column) const; // 0 when not set
    // The format new cells of the column take.
    void setColumnStyle(int column, int style);
    int columnStyle(int column) const;
    // Height of a row in points, kept as set; 0 when the row has none.
    void setRowHeight(int row, double points);
    double rowHeight(int row) const;
    // Printing on A4: landscape or portrait, and all columns on the width of
    // one page when fitToWidth.
    void setPageLayout(bool landscape, bool fitToWidth);
    // Merges the range; merged ranges it overlaps are undone first.
    void merge(const XlsxRange &range);
    const QList<XlsxRange> &merges() const { return m_merges; }

private:
    struct Row
    {
        std::vector<Cell> cells;
    };
    struct ColumnRange
    {
        int first;
        int last;
        QList<QPair<QString, QString>> attributes; // all but min and max
    };

    Cell &cellForWrite(int row, int column);
    int defaultStyle(int row, int column) const;
    void setColumnAttributes(int column, const QList<QPair<QString, QString>> &changes);
    void storeText(Cell &cell, QStringView text);
    void readSheetData(QXmlStreamReader &reader);
    void readRow(QXmlStreamReader &reader, int row);
    void readCell(QXmlStreamReader &reader, int row, int column);
    void readColumns(const XlsxNode &cols);
    void readMerges(const XlsxNode &mergeCells);
    XlsxNode documentForWriting() const;
    void appendRow(QByteArray &out, int row, const std::vector<bool> &styledColumns) const;

    XlsxNode m_root;  // the worksheet element; its sheetData stands empty in place
    QString m_prefix; // prefix of the sheet's elements, "x:" or empty
    std::vector<Row> m_rows;
    QByteArray m_text; // UTF-8 texts of the cells
    QHash<int, QList<QPair<QString, QString>>> m_rowAttributes;
    QHash<quint64, XlsxNode> m_formulas;
    QList<ColumnRange> m_columns;
    QList<XlsxRange> m_merges;
};
