#pragma once

#include "platform/XlsxDeflate.h"
#include "platform/XlsxRange.h"
#include "platform/XlsxXml.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QIODevice;

// One worksheet: its cells in a compact form (a text store shared by the
// cells held, 24 bytes a cell), the column widths, the merged ranges and,
// untouched, every other part of the sheet's XML (views, page setup, printing
// options). Rows written in order do not stay in memory: once the rows held
// pass a budget, those away from the row being written are packed as they
// will stand in the file (XlsxDeflate.h) and dropped. A row asked for again,
// to read or change, brings its packed piece back into memory. Writing joins
// the pieces and the rows held in the order of their rows.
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
    XlsxSheet(XlsxSheet &&) noexcept;
    XlsxSheet &operator=(XlsxSheet &&) noexcept;
    ~XlsxSheet();

    // Reads a worksheet part; Error naming the file and the part when it is
    // malformed.
    static XlsxSheet read(QIODevice *device, const QString &partName, const QString &fileName);
    // Writes the part, packed, and ends the stream; false when the writer's
    // device refuses the bytes.
    bool write(XlsxDeflateWriter &out);

    // The cell, null when there is none. The pointer holds until the sheet
    // is changed or another row is asked for.
    const Cell *cell(int row, int column);
    QString text(const Cell &cell) const;
    // The whole cell element of a formula cell (its formula and last value).
    const XlsxNode *formulaCell(int row, int column);
    // The last row holding a cell, 0 when the sheet has none.
    int lastUsedRow() const;

    void setText(int row, int column, QStringView text);
    void setNumber(int row, int column, double number);
    void setBoolean(int row, int column, bool value);
    // Removes the value and keeps the format.
    void clearValue(int row, int column);

    int style(int row, int column);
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
    double rowHeight(int row);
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
        QList<QPair<QString, QString>> attributes; // all but r and spans
    };
    using Rows = std::map<int, Row>;
    // Rows packed together: the span of their row numbers, where their cells
    // lie, and the columns' formats they were written with.
    struct Segment
    {
        int firstRow = 0;
        int lastRow = 0;
        int firstUsedRow = 0; // rows and columns holding cells; 0 when none
        int lastUsedRow = 0;
        int firstColumn = 0;
        int lastColumn = 0;
        quint64 columnFormats = 0;
        XlsxDeflatedPiece piece;
    };
    struct ColumnRange
    {
        int first;
        int last;
        QList<QPair<QString, QString>> attributes; // all but min and max
    };

    Row &rowAt(int row);
    Row *findRow(int row);
    Cell &cellAt(int row, int column);
    Cell &cellForWrite(int row, int column);
    void hold(int row);
    void unseal(size_t segment);
    void keepWithinBudget(int aroundRow);
    void sealRowsAwayFrom(int aroundRow);
    void sealRun(const QList<Rows::iterator> &run, const std::vector<bool> &styledColumns);
    void compactText();
    size_t segmentAfter(int row) const;
    std::vector<bool> styledColumns() const;
    const XlsxNode *storedFormula(int row, int column) const;
    int defaultStyle(int row, int column);
    void setColumnAttributes(int column, const QList<QPair<QString, QString>> &changes);
    void storeText(Cell &cell, QStringView text);
    void readSheetData(QXmlStreamReader &reader);
    void readRow(QXmlStreamReader &reader, int row);
    void readCell(QXmlStreamReader &reader, int row, int column);
    void readColumns(const XlsxNode &cols);
    void readMerges(const XlsxNode &mergeCells);
    XlsxNode documentForWriting() const;
    void appendRow(QByteArray &out, int row, const Row &cells, const std::vector<bool> &styledColumns) const;

    XlsxNode m_root;          // the worksheet element; its sheetData stands empty in place
    QString m_prefix;         // prefix of the sheet's elements, "x:" or empty
    Rows m_rows;              // rows held in memory, none within a segment's span
    Row *m_lastRow = nullptr; // the row asked for last, numbered m_lastRowNumber
    int m_lastRowNumber = 0;
    QByteArray m_text; // UTF-8 texts of the cells held
    QHash<quint64, XlsxNode> m_formulas;
    QList<ColumnRange> m_columns;
    quint64 m_columnFormats = 0; // changes of the columns' formats so far
    QList<XlsxRange> m_merges;
    std::vector<Segment> m_segments; // by row, their spans apart
    std::unique_ptr<XlsxPieceStore> m_store;
    qsizetype m_heldCells = 0;
    qsizetype m_sealAt; // held cells that set packing off
};
