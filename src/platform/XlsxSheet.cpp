/*
 * Keeps one worksheet in memory as cells grouped by row, with the XML around them as a node tree,
 * and writes it back through a deflate writer. read parses the part: rows become compact Cell
 * records whose texts share one UTF-8 buffer, formulas are kept whole as nodes, cols and
 * mergeCells become column ranges and merges, and other elements stay as nodes. Writes go through
 * cellForWrite, which may pack distant rows into XlsxPieceStore segments once too many cells are
 * held; every access to a packed row first calls hold, which unpacks its segment. write rebuilds
 * dimension, cols and mergeCells, then splices held rows and stored pieces into sheetData in row
 * order.
 */
#include "platform/XlsxSheet.h"

#include "platform/Error.h"

#include <QIODevice>
#include <QLocale>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Namespaces declared on the root of a newly made sheet.
const QString MainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelationsNamespace
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

const QStringList &worksheetOrder()
{
    // Children of a worksheet in the order the format requires; insertInOrder ranks new elements
    // by their position here.
    static const QStringList order {
        QStringLiteral("sheetPr"),
        QStringLiteral("dimension"),
        QStringLiteral("sheetViews"),
        QStringLiteral("sheetFormatPr"),
        QStringLiteral("cols"),
        QStringLiteral("sheetData"),
        QStringLiteral("sheetCalcPr"),
        QStringLiteral("sheetProtection"),
        QStringLiteral("protectedRanges"),
        QStringLiteral("scenarios"),
        QStringLiteral("autoFilter"),
        QStringLiteral("sortState"),
        QStringLiteral("dataConsolidate"),
        QStringLiteral("customSheetViews"),
        QStringLiteral("mergeCells"),
        QStringLiteral("phoneticPr"),
        QStringLiteral("conditionalFormatting"),
        QStringLiteral("dataValidations"),
        QStringLiteral("hyperlinks"),
        QStringLiteral("printOptions"),
        QStringLiteral("pageMargins"),
        QStringLiteral("pageSetup"),
        QStringLiteral("headerFooter"),
        QStringLiteral("rowBreaks"),
        QStringLiteral("colBreaks"),
        QStringLiteral("customProperties"),
        QStringLiteral("cellWatches"),
        QStringLiteral("ignoredErrors"),
        QStringLiteral("smartTags"),
        QStringLiteral("drawing"),
        QStringLiteral("legacyDrawing"),
        QStringLiteral("legacyDrawingHF"),
        QStringLiteral("drawingHF"),
        QStringLiteral("picture"),
        QStringLiteral("oleObjects"),
        QStringLiteral("controls"),
        QStringLiteral("webPublishItems"),
        QStringLiteral("tableParts"),
        QStringLiteral("extLst"),
    };
    return order;
}

// Inserts a child before the first sibling the format places after it.
void insertInOrder(XlsxNode &parent, XlsxNode child)
{
    // A name missing from the list ranks -1: it goes before the first listed sibling, and unlisted
    // siblings are never chosen as the place to insert before.
    const qsizetype rank = worksheetOrder().indexOf(child.localName());
    // With no later sibling the child is appended at the end.
    qsizetype at = parent.children.size();
    for (qsizetype i = 0; i < parent.children.size(); ++i) {
        const XlsxNode &c = parent.children.at(i);
        if (!c.isText() && worksheetOrder().indexOf(c.localName()) > rank) {
            at = i;
            break;
        }
    }
    parent.children.insert(at, std::move(child));
}

quint64 cellKey(int row, int column)
{
    // Columns stay below 65536, so row and column never overlap in the key: row 2, column 3 gives
    // 131075.
    return (quint64(row) << 16) | quint64(column);
}

QString formatWidth(double width)
{
    // Shortest form that reads back the same value, so 12.5 is written "12.5".
    return QString::number(width, 'g', QLocale::FloatingPointShortest);
}

Error sheetError(const QString &fileName, const QString &partName, const QString &problem)
{
    return Error(QStringLiteral("Файл %1 повреждён: лист %2: %3").arg(fileName, partName, problem));
}

// The buffer is handed to the device in pieces of about this size.
constexpr qsizetype FlushSize = 256 * 1024;

// Rows held in memory past this many cells are packed, but for those this
// near the row being written or read: a report's body streams out while its
// last rows can still be formatted, fitted or summed up cheaply.
constexpr qsizetype SealCells = 64 * 1024;
constexpr int KeepRows = 128;
// Rows are packed in pieces of about this many bytes of XML, the most a row
// asked for again brings back.
constexpr qsizetype PieceBytes = 512 * 1024;

// Leading and trailing blanks of a text survive only with xml:space="preserve".
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// std::to_chars with no precision gives the shortest round-trip form with a dot whatever the
// locale, and it fits within 32 chars.
void appendNumber(QByteArray &out, double value)
{
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr - buf);
}

void appendInteger(QByteArray &out, quint64 value)
{
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr - buf);
}

} // namespace

// A new sheet: a worksheet root with the two namespaces and an empty sheetData, packing rows first
// once SealCells cells are held.
XlsxSheet::XlsxSheet()
    : m_sealAt(SealCells)
{
    m_root = XlsxNode::element(QStringLiteral("worksheet"));
    m_root.setAttribute(QStringLiteral("xmlns"), MainNamespace);
    m_root.setAttribute(QStringLiteral("xmlns:r"), RelationsNamespace);
    m_root.children.append(XlsxNode::element(QStringLiteral("sheetData")));
}

XlsxSheet::XlsxSheet(XlsxSheet &&) noexcept = default;
XlsxSheet &XlsxSheet::operator=(XlsxSheet &&) noexcept = default;
XlsxSheet::~XlsxSheet() = default;

XlsxSheet XlsxSheet::read(QIODevice *device, const QString &partName, const QString &fileName)
{
    XlsxSheet sheet;
    // Cleared so that the root is rebuilt from the file rather than kept from the default sheet.
    sheet.m_root = XlsxNode();
    QXmlStreamReader reader(device);
    try {
        // Skips the prolog and comments up to the first element.
        while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) { }
        if (reader.tokenType() != QXmlStreamReader::StartElement)
            throw Error(QStringLiteral("нет корневого элемента"));
        if (reader.name() != QLatin1String("worksheet"))
            throw Error(QStringLiteral("это не рабочий лист"));
        sheet.m_root = XlsxNode::element(reader.qualifiedName().toString());
        // The reader reports namespace declarations apart from attributes, so they are turned back
        // into xmlns attributes to be written again.
        for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations()) {
            const QString prefix = ns.prefix().toString();
            sheet.m_root.attributes.append(
                { prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                    ns.namespaceUri().toString() });
        }
        for (const QXmlStreamAttribute &a : reader.attributes())
            sheet.m_root.attributes.append({ a.qualifiedName().toString(), a.value().toString() });
        // Prepended to every element name this class makes, so added elements match the file's
        // prefix.
        sheet.m_prefix = sheet.m_root.prefix();
        bool haveData = false;
        while (reader.readNextStartElement()) {
            const QStringView name = reader.name();
            // Rows of the first sheetData are read into cells; the element itself is kept empty as
            // the place write fills.
            if (name == QLatin1String("sheetData") && !haveData) {
                sheet.m_root.children.append(XlsxNode::element(reader.qualifiedName().toString()));
                sheet.readSheetData(reader);
                haveData = true;
            } else if (name == QLatin1String("dimension")) {
                reader.skipCurrentElement();
            } else {
                const XlsxNode node = readXlsxElement(reader);
                // Columns and merges are kept in their own lists and rebuilt as elements on write.
                if (node.localName() == QLatin1String("cols"))
                    sheet.readColumns(node);
                else if (node.localName() == QLatin1String("mergeCells"))
                    sheet.readMerges(node);
                else
                    sheet.m_root.children.append(node);
            }
        }
        // A sheet with no sheetData gets an empty one at its place, so write always finds the tag.
        if (!haveData)
            insertInOrder(sheet.m_root, XlsxNode::element(sheet.m_prefix + QStringLiteral("sheetData")));
    } catch (const Error &e) {
        throw sheetError(fileName, partName, e.text());
    }
    // The reader stops on malformed XML without throwing, so its error is checked once reading is
    // done.
    if (reader.hasError())
        throw sheetError(fileName, partName, reader.errorString());
    return sheet;
}

void XlsxSheet::readSheetData(QXmlStreamReader &reader)
{
    // A row without r follows the one before it: r="5" then a row with no r gives 6.
    int row = 0;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("row")) {
            reader.skipCurrentElement();
            continue;
        }
        const QStringView r = reader.attributes().value(QLatin1String("r"));
        if (r.isEmpty()) {
            ++row;
        } else {
            bool ok = false;
            row = r.toInt(&ok);
            if (!ok || row < 1 || row > XlsxMaxRow)
                throw Error(QStringLiteral("неверный номер строки «%1»").arg(r.toString()));
        }
        // Reached when numbering continues past the last sheet row.
        if (row > XlsxMaxRow)
            throw Error(QStringLiteral("строк больше, чем вмещает лист"));
        readRow(reader, row);
    }
}

void XlsxSheet::readRow(QXmlStreamReader &reader, int row)
{
    // r and spans are not kept; r is written from the row number, and spans are left out.
    QList<QPair<QString, QString>> attributes;
    for (const QXmlStreamAttribute &a : reader.attributes()) {
        const QStringView name = a.qualifiedName();
        if (name != QLatin1String("r") && name != QLatin1String("spans"))
            attributes.append({ name.toString(), a.value().toString() });
    }
    // Replaces the row's attributes, so reading the same rows again leaves no stale ones.
    rowAt(row).attributes = attributes;
    // Columns without r follow the previous cell as rows do; the row in a cell's reference is not
    // used.
    int column = 0;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("c")) {
            reader.skipCurrentElement();
            continue;
        }
        const QStringView ref = reader.attributes().value(QLatin1String("r"));
        if (ref.isEmpty()) {
            ++column;
        } else {
            int refRow = 0;
            if (!parseXlsxCellRef(ref, &refRow, &column))
                throw Error(QStringLiteral("неверная ссылка на ячейку «%1»").arg(ref.toString()));
        }
        if (column > XlsxMaxColumn)
            throw Error(QStringLiteral("столбцов больше, чем вмещает лист"));
        readCell(reader, row, column);
    }
}

void XlsxSheet::readCell(QXmlStreamReader &reader, int row, int column)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString type = attributes.value(QLatin1String("t")).toString();
    // A missing s reads as 0.
    const int style = attributes.value(QLatin1String("s")).toInt();
    QString value;
    QString inlineText;
    bool haveValue = false;
    XlsxNode formula;
    XlsxNode formulaValue;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("v")) {
            formulaValue = XlsxNode::element(reader.qualifiedName().toString());
            value = reader.readElementText();
            // The cached value is kept as a text child so that it is written back beside the
            // formula.
            formulaValue.children.append(XlsxNode { {}, value, {}, {} });
            haveValue = true;
        } else if (name == QLatin1String("f")) {
            formula = readXlsxElement(reader);
        } else if (name == QLatin1String("is")) {
            inlineText = readRunText(reader);
            haveValue = true;
        } else {
            reader.skipCurrentElement();
        }
    }
    // Reset to Blank with no formula entry first, so a cell read again when its rows are unpacked
    // keeps nothing from before.
    Cell &cell = cellAt(row, column);
    cell.style = quint32(std::max(style, 0));
    cell.kind = Kind::Blank;
    m_formulas.remove(cellKey(row, column));
    // A formula cell is stored whole as a c node (type, f, cached v) keyed by cellKey; its Cell
    // only carries the style and Kind::Formula.
    if (!formula.name.isEmpty()) {
        XlsxNode whole = XlsxNode::element(m_prefix + QStringLiteral("c"));
        if (!type.isEmpty())
            whole.setAttribute(QStringLiteral("t"), type);
        whole.children.append(formula);
        if (!formulaValue.name.isEmpty())
            whole.children.append(formulaValue);
        m_formulas.insert(cellKey(row, column), whole);
        cell.kind = Kind::Formula;
        return;
    }
    // A cell with neither v nor is stays blank, keeping its style.
    if (!haveValue)
        return;
    if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
        storeText(cell, decodeCellText(type == QLatin1String("str") ? value : inlineText));
        cell.kind = Kind::Text;
    } else if (type == QLatin1String("s")) {
        bool ok = false;
        const uint index = value.trimmed().toUInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("неверный номер общей строки «%1»").arg(value));
        cell.number = index;
        cell.kind = Kind::SharedString;
    } else if (type == QLatin1String("b")) {
        // Only "1" or "true" count as true.
        cell.number
            = value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true") ? 1 : 0;
        cell.kind = Kind::Boolean;
    } else if (type == QLatin1String("e")) {
        storeText(cell, value);
        cell.kind = Kind::ErrorValue;
    } else if (type == QLatin1String("d")) {
        storeText(cell, value.trimmed());
        cell.kind = Kind::IsoDate;
    } else {
        // Any other type reads as a number; an empty value leaves the cell blank, while text that
        // is not a number is an error.
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok && !value.trimmed().isEmpty())
            throw Error(QStringLiteral("неверное число «%1»").arg(value));
        if (ok) {
            cell.number = number;
            cell.kind = Kind::Number;
        }
    }
}

void XlsxSheet::readColumns(const XlsxNode &cols)
{
    for (const XlsxNode &col : cols.children) {
        if (col.isText() || col.localName() != QLatin1String("col"))
            continue;
        ColumnRange range;
        range.first = col.attribute(QStringLiteral("min")).toInt();
        range.last = col.attribute(QStringLiteral("max")).toInt();
        // Ranges outside the sheet or with min above max are left out.
        if (range.first < 1 || range.last < range.first || range.last > XlsxMaxColumn)
            continue;
        for (const auto &a : col.attributes) {
            if (a.first != QLatin1String("min") && a.first != QLatin1String("max"))
                range.attributes.append(a);
        }
        m_columns.append(range);
    }
    // Kept sorted by first column, the order setColumnAttributes and documentForWriting rely on.
    std::sort(m_columns.begin(), m_columns.end(),
        [](const ColumnRange &a, const ColumnRange &b) { return a.first < b.first; });
    // Counts changes to column formats; segments packed under another count are unpacked and
    // rewritten by write.
    ++m_columnFormats;
}

void XlsxSheet::readMerges(const XlsxNode &mergeCells)
{
    for (const XlsxNode &merge : mergeCells.children) {
        XlsxRange range;
        if (!merge.isText() && XlsxRange::tryParse(merge.attribute(QStringLiteral("ref")), &range))
            m_merges.append(range);
    }
}

XlsxSheet::Row &XlsxSheet::rowAt(int row)
{
    // The last row touched is cached, as cells are mostly read and written row by row.
    if (m_lastRow && m_lastRowNumber == row)
        return *m_lastRow;
    // A row past the last one is added with a hint at the end, the common case when a report grows
    // downward.
    const auto it = m_rows.empty() || row > m_rows.rbegin()->first
        ? m_rows.emplace_hint(m_rows.end(), row, Row {})
        : m_rows.try_emplace(row).first;
    m_lastRow = &it->second;
    m_lastRowNumber = row;
    return it->second;
}

XlsxSheet::Row *XlsxSheet::findRow(int row)
{
    if (m_lastRow && m_lastRowNumber == row)
        return m_lastRow;
    const auto it = m_rows.find(row);
    if (it == m_rows.end())
        return nullptr;
    m_lastRow = &it->second;
    m_lastRowNumber = row;
    return m_lastRow;
}

// hold brings back a packed row first; cells within a row are sorted by column, so a binary search
// finds one.
const XlsxSheet::Cell *XlsxSheet::cell(int row, int column)
{
    hold(row);
    const Row *r = findRow(row);
    if (!r)
        return nullptr;
    const std::vector<Cell> &cells = r->cells;
    const auto it = std::lower_bound(
        cells.begin(), cells.end(), column, [](const Cell &c, int col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

// Only meaningful for Text, ErrorValue and IsoDate cells; compactText moves texts, so offsets read
// earlier must not be reused after a write.
QString XlsxSheet::text(const Cell &cell) const
{
    return QString::fromUtf8(m_text.constData() + cell.textOffset, cell.textLength);
}

const XlsxNode *XlsxSheet::formulaCell(int row, int column)
{
    hold(row);
    return storedFormula(row, column);
}

// Reads m_formulas only; callers must already hold the row.
const XlsxNode *XlsxSheet::storedFormula(int row, int column) const
{
    const auto it = m_formulas.constFind(cellKey(row, column));
    return it == m_formulas.constEnd() ? nullptr : &it.value();
}

// The last held row with cells, or a later last used row recorded by a packed segment.
int XlsxSheet::lastUsedRow() const
{
    int last = 0;
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
        if (!it->second.cells.empty()) {
            last = it->first;
            break;
        }
    }
    for (const Segment &segment : m_segments)
        last = std::max(last, segment.lastUsedRow);
    return last;
}

XlsxSheet::Cell &XlsxSheet::cellAt(int row, int column)
{
    // hold is called before the row vector is touched; unpacking a segment fills rows.
    checkXlsxCell(row, column);
    hold(row);
    std::vector<Cell> &cells = rowAt(row).cells;
    // Cells written left to right are appended without a search.
    if (cells.empty() || cells.back().column < column) {
        Cell c;
        c.column = quint16(column);
        c.style = quint32(defaultStyle(row, column));
        cells.push_back(c);
        // m_heldCells counts the cells held in memory and drives keepWithinBudget.
        ++m_heldCells;
        return cells.back();
    }
    const auto it = std::lower_bound(
        cells.begin(), cells.end(), column, [](const Cell &c, int col) { return c.column < col; });
    if (it->column == column)
        return *it;
    Cell c;
    c.column = quint16(column);
    c.style = quint32(defaultStyle(row, column));
    ++m_heldCells;
    return *cells.insert(it, c);
}

XlsxSheet::Cell &XlsxSheet::cellForWrite(int row, int column)
{
    // The budget is checked before the cell is found, as sealing erases rows and would leave a
    // reference obtained earlier dangling.
    keepWithinBudget(row);
    return cellAt(row, column);
}

// A new cell takes the format of its row, else of its column.
int XlsxSheet::defaultStyle(int row, int column)
{
    // A row's s counts only with customFormat "1" or "true": s="4" customFormat="1" gives 4, and
    // without customFormat the column's style is used.
    if (const Row *r = findRow(row)) {
        bool custom = false;
        int style = 0;
        for (const auto &a : r->attributes) {
            if (a.first == QLatin1String("customFormat"))
                custom = a.second == QLatin1String("1") || a.second == QLatin1String("true");
            else if (a.first == QLatin1String("s"))
                style = a.second.toInt();
        }
        if (custom)
            return style;
    }
    return columnStyle(column);
}

// The first segment whose rows start after the row.
size_t XlsxSheet::segmentAfter(int row) const
{
    // First segment whose firstRow is above the row: with segments starting at rows 10 and 200,
    // row 150 gives 1 and row 5 gives 0.
    return size_t(std::upper_bound(m_segments.begin(), m_segments.end(), row, [](int r, const Segment &s) {
        return r < s.firstRow;
    }) - m_segments.begin());
}

// Brings back the rows packed with the row, so that it can be read or changed.
void XlsxSheet::hold(int row)
{
    // Cheap exit when the row lies outside every segment.
    if (m_segments.empty() || row > m_segments.back().lastRow || row < m_segments.front().firstRow)
        return;
    const size_t after = segmentAfter(row);
    // The row falls in a gap between segments.
    if (after == 0 || m_segments[after - 1].lastRow < row)
        return;
    // Unpacking adds cells, so the budget is checked first; sealing may insert segments before the
    // row, so the index is found again afterwards.
    keepWithinBudget(row);
    unseal(segmentAfter(row) - 1);
}

void XlsxSheet::unseal(size_t index)
{
    // Copied, and erased before reading, so the hold calls made while its rows are read find no
    // segment and return.
    const Segment segment = m_segments[index];
    m_segments.erase(m_segments.begin() + qsizetype(index));
    const QByteArray rows = m_store->load(segment.piece);
    // The rows are read inside a sheetData element declaring the sheet's
    // namespaces, as their prefixes need.
    QByteArray open = '<' + m_prefix.toUtf8() + "sheetData";
    for (const auto &[name, value] : m_root.attributes) {
        if (name.startsWith(QLatin1String("xmlns"))) {
            open += ' ' + name.toUtf8() + "=\"";
            appendEscapedAttribute(open, value.toUtf8());
            open += '"';
        }
    }
    QXmlStreamReader reader;
    // The rows are fed between an opening and a closing sheetData tag so that they form one
    // element.
    reader.addData(open + '>');
    reader.addData(rows);
    reader.addData("</" + m_prefix.toUtf8() + "sheetData>");
    // Positions the reader on the wrapping sheetData so that readSheetData reads its rows.
    reader.readNextStartElement();
    readSheetData(reader);
    if (reader.hasError())
        throw Error(
            QStringLiteral("Строки листа не читаются из временного файла: %1").arg(reader.errorString()));
}

void XlsxSheet::keepWithinBudget(int aroundRow)
{
    if (m_heldCells < m_sealAt)
        return;
    sealRowsAwayFrom(aroundRow);
    // The next threshold is at least twice what stays held: 70,000 cells with 20,000 left gives
    // 65,536, and 50,000 left gives 100,000, so sealing is not repeated on every write when most
    // cells sit near the row.
    m_sealAt = std::max(SealCells, 2 * m_heldCells);
}

// Packs the rows held farther than KeepRows from the row, in runs that
// neither pass a row kept nor a segment.
void XlsxSheet::sealRowsAwayFrom(int aroundRow)
{
    if (!m_store)
        m_store = std::make_unique<XlsxPieceStore>();
    // Computed once for every run packed in this pass.
    const std::vector<bool> styled = styledColumns();
    QList<Rows::iterator> run;
    qsizetype runCells = 0;
    size_t runLimit = 0; // the segment the run must stop before
    const auto closeRun = [&] {
        if (!run.isEmpty())
            sealRun(run, styled);
        run.clear();
        runCells = 0;
    };
    // closeRun erases only rows already in the run, never the current one, so it stays valid.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const int row = it->first;
        // Rows within KeepRows on either side are kept: around row 1000, rows 872 to 1128 stay.
        if (std::abs(row - aroundRow) <= KeepRows) {
            closeRun();
            continue;
        }
        // About 40 bytes of XML are assumed per cell, so a run closes near 13,108 counted cells.
        if (!run.isEmpty() && (segmentAfter(row) != runLimit || runCells * 40 >= PieceBytes))
            closeRun();
        runLimit = segmentAfter(row); // after the run closed, which adds a segment before the row
        run.append(it);
        // One is added per row so that rows holding only attributes count too.
        runCells += qsizetype(it->second.cells.size()) + 1;
    }
    closeRun();
    // The cached row may have been erased.
    m_lastRow = nullptr;
    // Drops the texts of the cells just packed.
    compactText();
}

void XlsxSheet::sealRun(const QList<Rows::iterator> &run, const std::vector<bool> &styled)
{
    Segment segment;
    segment.firstRow = run.first()->first;
    segment.lastRow = run.last()->first;
    // Starts at the largest column so that the minimum below works.
    segment.firstColumn = XlsxMaxColumn;
    // The column formats the rows were packed under; write compares this with the current count.
    segment.columnFormats = m_columnFormats;
    QByteArray xml;
    for (const Rows::iterator &it : run) {
        const int row = it->first;
        const std::vector<Cell> &cells = it->second.cells;
        appendRow(xml, row, it->second, styled);
        if (!cells.empty()) {
            // firstUsedRow stays 0 when no row has cells; rows holding only attributes do not
            // count as used.
            if (!segment.firstUsedRow)
                segment.firstUsedRow = row;
            segment.lastUsedRow = row;
            segment.firstColumn = std::min(segment.firstColumn, int(cells.front().column));
            segment.lastColumn = std::max(segment.lastColumn, int(cells.back().column));
        }
    }
    // The piece is stored before the rows are erased, so a failing store leaves them held.
    segment.piece = m_store->store(xml);
    for (const Rows::iterator &it : run) {
        for (const Cell &c : it->second.cells) {
            // The formulas travel in the piece's XML and come back through readCell when unpacked.
            if (c.kind == Kind::Formula)
                m_formulas.remove(cellKey(it->first, c.column));
        }
        m_heldCells -= qsizetype(it->second.cells.size());
        m_rows.erase(it);
    }
    // Inserted at its place by firstRow, keeping m_segments sorted with no overlaps.
    m_segments.insert(m_segments.begin() + qsizetype(segmentAfter(segment.firstRow)), segment);
}

// Keeps in the text store only the texts of the cells held.
void XlsxSheet::compactText()
{
    QByteArray kept;
    // Each held text cell gets its bytes copied into a new buffer and its offset moved to match.
    for (auto &[row, r] : m_rows) {
        for (Cell &c : r.cells) {
            if (c.kind != Kind::Text && c.kind != Kind::ErrorValue && c.kind != Kind::IsoDate)
                continue;
            const quint32 offset = quint32(kept.size());
            kept.append(m_text.constData() + c.textOffset, c.textLength);
            c.textOffset = offset;
        }
    }
    m_text = kept;
}

void XlsxSheet::storeText(Cell &cell, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // Offsets and lengths are 32-bit, so a sheet's text is capped at 4 GiB less one byte.
    if (quint64(m_text.size()) + quint64(utf8.size()) > 0xFFFFFFFFu)
        throw Error(QStringLiteral("Слишком много текста на одном листе"));
    cell.textOffset = quint32(m_text.size());
    cell.textLength = quint32(utf8.size());
    m_text.append(utf8);
}

void XlsxSheet::setText(int row, int column, QStringView text)
{
    Cell &cell = cellForWrite(row, column);
    // Removing the formula makes the value replace a formula cell.
    m_formulas.remove(cellKey(row, column));
    storeText(cell, text);
    cell.kind = Kind::Text;
}

void XlsxSheet::setNumber(int row, int column, double number)
{
    Cell &cell = cellForWrite(row, column);
    m_formulas.remove(cellKey(row, column));
    cell.number = number;
    cell.kind = Kind::Number;
}

void XlsxSheet::setBoolean(int row, int column, bool value)
{
    Cell &cell = cellForWrite(row, column);
    m_formulas.remove(cellKey(row, column));
    cell.number = value ? 1 : 0;
    cell.kind = Kind::Boolean;
}

void XlsxSheet::clearValue(int row, int column)
{
    checkXlsxCell(row, column);
    // A missing cell is not created; clearing keeps the cell's style.
    if (!cell(row, column))
        return;
    Cell &c = cellForWrite(row, column);
    m_formulas.remove(cellKey(row, column));
    c.kind = Kind::Blank;
}

int XlsxSheet::style(int row, int column)
{
    const Cell *c = cell(row, column);
    // For a missing cell, the style a new cell there would get.
    return c ? int(c->style) : defaultStyle(row, column);
}

void XlsxSheet::setStyle(int row, int column, int style)
{
    cellForWrite(row, column).style = quint32(std::max(style, 0));
}

// Makes every cell of the range, passing each one's current style, row and column to the callback;
// a negative result is stored as 0.
void XlsxSheet::restyle(const XlsxRange &range, const std::function<int(int, int, int)> &restyle)
{
    checkXlsxCell(range.firstRow, range.firstColumn);
    checkXlsxCell(range.lastRow, range.lastColumn);
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            Cell &c = cellForWrite(row, column);
            c.style = quint32(std::max(restyle(int(c.style), row, column), 0));
        }
    }
}

void XlsxSheet::setColumnWidth(int column, double width)
{
    // Width is kept in its shortest form, and customWidth is set along with it.
    setColumnAttributes(column,
        { { QStringLiteral("width"), formatWidth(width) },
            { QStringLiteral("customWidth"), QStringLiteral("1") } });
}

void XlsxSheet::setColumnStyle(int column, int style)
{
    setColumnAttributes(column, { { QStringLiteral("style"), QString::number(std::max(style, 0)) } });
    // Cells already packed chose s="0" under the old column styles, so the count tells write to
    // rewrite them.
    ++m_columnFormats;
}

int XlsxSheet::columnStyle(int column) const
{
    // The first range covering the column decides; 0 when none has a style.
    for (const ColumnRange &range : m_columns) {
        if (column >= range.first && column <= range.last) {
            for (const auto &a : range.attributes) {
                if (a.first == QLatin1String("style"))
                    return a.second.toInt();
            }
        }
    }
    return 0;
}

void XlsxSheet::setColumnAttributes(int column, const QList<QPair<QString, QString>> &changes)
{
    // Row 1 only lets checkXlsxCell validate the column.
    checkXlsxCell(1, column);
    QList<QPair<QString, QString>> attributes;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        ColumnRange range = m_columns.at(i);
        if (column < range.first || column > range.last)
            continue;
        // Split the range around the column; the column keeps its other settings.
        m_columns.removeAt(i);
        qsizetype at = i;
        if (range.first < column)
            m_columns.insert(at++, ColumnRange { range.first, column - 1, range.attributes });
        attributes = range.attributes;
        m_columns.insert(at++, ColumnRange { column, column, {} });
        if (column < range.last)
            m_columns.insert(at, ColumnRange { column + 1, range.last, range.attributes });
        break;
    }
    // A node is used for setAttribute, which replaces or adds a name in the copied attributes.
    XlsxNode holder;
    holder.attributes = attributes;
    for (const auto &[name, value] : changes)
        holder.setAttribute(name, value);
    for (ColumnRange &range : m_columns) {
        if (range.first == column) {
            range.attributes = holder.attributes;
            return;
        }
    }
    // No range covered the column: a new one-column range goes at its sorted place.
    const auto at = std::lower_bound(m_columns.begin(), m_columns.end(), column,
        [](const ColumnRange &r, int col) { return r.first < col; });
    m_columns.insert(at, ColumnRange { column, column, holder.attributes });
}

void XlsxSheet::setRowHeight(int row, double points)
{
    checkXlsxCell(row, 1);
    hold(row);
    Row &r = rowAt(row);
    // The row's attributes go through a node for its setAttribute, replacing ht and customHeight
    // when present.
    XlsxNode holder;
    holder.attributes = r.attributes;
    holder.setAttribute(QStringLiteral("ht"), formatWidth(points));
    holder.setAttribute(QStringLiteral("customHeight"), QStringLiteral("1"));
    r.attributes = holder.attributes;
}

double XlsxSheet::rowHeight(int row)
{
    // 0 when the row has no ht.
    hold(row);
    if (const Row *r = findRow(row)) {
        for (const auto &a : r->attributes) {
            if (a.first == QLatin1String("ht"))
                return a.second.toDouble();
        }
    }
    return 0;
}

double XlsxSheet::columnWidth(int column) const
{
    for (const ColumnRange &range : m_columns) {
        if (column >= range.first && column <= range.last) {
            for (const auto &a : range.attributes) {
                if (a.first == QLatin1String("width"))
                    return a.second.toDouble();
            }
        }
    }
    // 0 when no range covering the column has a width.
    return 0;
}

void XlsxSheet::setPageLayout(bool landscape, bool fitToWidth)
{
    // sheetPr, pageMargins and pageSetup are made only when absent, each at its place in the
    // element order.
    if (!m_root.child(QStringLiteral("sheetPr")))
        insertInOrder(m_root, XlsxNode::element(m_prefix + QStringLiteral("sheetPr")));
    XlsxNode &properties = *m_root.child(QStringLiteral("sheetPr"));
    properties.ensureChild(QStringLiteral("pageSetUpPr"))
        .setAttribute(QStringLiteral("fitToPage"), fitToWidth ? QStringLiteral("1") : QStringLiteral("0"));
    // Existing margins are kept; new ones get the inch values below.
    if (!m_root.child(QStringLiteral("pageMargins"))) {
        XlsxNode margins = XlsxNode::element(m_prefix + QStringLiteral("pageMargins"));
        for (const auto &[side, inches] : { std::pair { QStringLiteral("left"), QStringLiteral("0.5") },
                 std::pair { QStringLiteral("right"), QStringLiteral("0.5") },
                 std::pair { QStringLiteral("top"), QStringLiteral("0.6") },
                 std::pair { QStringLiteral("bottom"), QStringLiteral("0.6") },
                 std::pair { QStringLiteral("header"), QStringLiteral("0.3") },
                 std::pair { QStringLiteral("footer"), QStringLiteral("0.3") } })
            margins.setAttribute(side, inches);
        insertInOrder(m_root, margins);
    }
    if (!m_root.child(QStringLiteral("pageSetup")))
        insertInOrder(m_root, XlsxNode::element(m_prefix + QStringLiteral("pageSetup")));
    XlsxNode &setup = *m_root.child(QStringLiteral("pageSetup"));
    setup.setAttribute(QStringLiteral("paperSize"), QStringLiteral("9"));
    setup.setAttribute(
        QStringLiteral("orientation"), landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    setup.setAttribute(QStringLiteral("fitToWidth"), QStringLiteral("1"));
    setup.setAttribute(QStringLiteral("fitToHeight"), QStringLiteral("0"));
}

void XlsxSheet::merge(const XlsxRange &range)
{
    checkXlsxCell(range.firstRow, range.firstColumn);
    checkXlsxCell(range.lastRow, range.lastColumn);
    // Any merge that overlaps the new one is removed; a one-cell range only removes them.
    m_merges.removeIf([&](const XlsxRange &present) { return present.intersects(range); });
    if (range.firstRow != range.lastRow || range.firstColumn != range.lastColumn)
        m_merges.append(range);
}

XlsxNode XlsxSheet::documentForWriting() const
{
    // A copy, so the stored tree keeps an empty sheetData and no dimension, cols or mergeCells.
    XlsxNode root = m_root;
    int firstRow = 0, lastRow = 0, firstColumn = XlsxMaxColumn, lastColumn = 0;
    const auto extend = [&](int first, int last, int left, int right) {
        // firstRow 0 means nothing has been seen yet.
        firstRow = firstRow ? std::min(firstRow, first) : first;
        lastRow = std::max(lastRow, last);
        firstColumn = std::min(firstColumn, left);
        lastColumn = std::max(lastColumn, right);
    };
    for (const auto &[row, r] : m_rows) {
        if (!r.cells.empty())
            extend(row, row, r.cells.front().column, r.cells.back().column);
    }
    for (const Segment &segment : m_segments) {
        if (segment.firstUsedRow)
            extend(segment.firstUsedRow, segment.lastUsedRow, segment.firstColumn, segment.lastColumn);
    }
    XlsxNode dimension = XlsxNode::element(m_prefix + QStringLiteral("dimension"));
    // Rows 3 to 40 used in columns B to F give "B3:F40"; an empty sheet gives "A1".
    dimension.setAttribute(QStringLiteral("ref"),
        firstRow ? XlsxRange(firstRow, firstColumn, lastRow, lastColumn).toA1() : QStringLiteral("A1"));
    insertInOrder(root, dimension);
    if (!m_columns.isEmpty()) {
        XlsxNode cols = XlsxNode::element(m_prefix + QStringLiteral("cols"));
        for (const ColumnRange &range : m_columns) {
            XlsxNode col = XlsxNode::element(m_prefix + QStringLiteral("col"));
            col.setAttribute(QStringLiteral("min"), QString::number(range.first));
            col.setAttribute(QStringLiteral("max"), QString::number(range.last));
            col.attributes.append(range.attributes);
            cols.children.append(col);
        }
        insertInOrder(root, cols);
    }
    if (!m_merges.isEmpty()) {
        XlsxNode mergeCells = XlsxNode::element(m_prefix + QStringLiteral("mergeCells"));
        mergeCells.setAttribute(QStringLiteral("count"), QString::number(m_merges.size()));
        for (const XlsxRange &range : m_merges) {
            XlsxNode merge = XlsxNode::element(m_prefix + QStringLiteral("mergeCell"));
            merge.setAttribute(QStringLiteral("ref"), range.toA1());
            mergeCells.children.append(merge);
        }
        insertInOrder(root, mergeCells);
    }
    return root;
}

// Columns with a format of their own: a cell there without one of its own is
// written with s="0", as a reader may give a cell without the attribute its
// column's format.
std::vector<bool> XlsxSheet::styledColumns() const
{
    // Indexed by column number; index 0 is unused.
    std::vector<bool> styled(XlsxMaxColumn + 1, false);
    for (const ColumnRange &range : m_columns) {
        for (const auto &a : range.attributes) {
            if (a.first == QLatin1String("style") && a.second.toInt() != 0) {
                for (int column = range.first; column <= std::min(range.last, XlsxMaxColumn); ++column)
                    styled[size_t(column)] = true;
            }
        }
    }
    return styled;
}

bool XlsxSheet::write(XlsxDeflateWriter &out)
{
    // Rows packed before a column took a format are written anew.
    for (size_t i = m_segments.size(); i > 0; --i) {
        if (m_segments[i - 1].columnFormats != m_columnFormats)
            unseal(i - 1);
    }
    const QByteArray document = serializeXlsxPart(documentForWriting());
    const QByteArray sheetDataTag = '<' + m_prefix.toUtf8() + "sheetData/>";
    const qsizetype at = document.indexOf(sheetDataTag);
    // With no sheetData tag or nothing to put in it, the document goes out as it is.
    if (at < 0 || (m_rows.empty() && m_segments.empty()))
        return out.append(document) && out.finish();
    QByteArray buffer;
    // Extra room as the flush check runs only after a whole row is added.
    buffer.reserve(FlushSize + 64 * 1024);
    buffer.append(document.constData(), at);
    buffer.append('<' + m_prefix.toUtf8() + "sheetData>");
    const std::vector<bool> styled = styledColumns();
    auto segment = m_segments.cbegin();
    for (auto it = m_rows.cbegin();; ++it) {
        // Past the last held row, the sentinel lets every remaining segment out.
        const int nextRow = it == m_rows.cend() ? XlsxMaxRow + 1 : it->first;
        // Segments starting before the next held row go first; the buffer is written before each
        // piece so the bytes stay in row order.
        for (; segment != m_segments.cend() && segment->firstRow < nextRow; ++segment) {
            if (!out.append(buffer) || !out.appendPiece(*m_store, segment->piece))
                return false;
            buffer.clear();
        }
        if (it == m_rows.cend())
            break;
        appendRow(buffer, it->first, it->second, styled);
        if (buffer.size() >= FlushSize) {
            if (!out.append(buffer))
                return false;
            buffer.clear();
        }
    }
    buffer.append("</" + m_prefix.toUtf8() + "sheetData>");
    // The rest of the document after the empty sheetData tag.
    buffer.append(
        document.constData() + at + sheetDataTag.size(), document.size() - at - sheetDataTag.size());
    return out.append(buffer) && out.finish();
}

void XlsxSheet::appendRow(
    QByteArray &out, int row, const Row &r, const std::vector<bool> &styledColumns) const
{
    const std::vector<Cell> &cells = r.cells;
    const bool hasAttributes = !r.attributes.isEmpty();
    // A row with no cells and no attributes is left out entirely.
    if (cells.empty() && !hasAttributes)
        return;
    const QByteArray p = m_prefix.toUtf8();
    out.append('<').append(p).append("row r=\"");
    appendInteger(out, quint64(row));
    out.append('"');
    if (hasAttributes) {
        for (const auto &a : r.attributes) {
            out.append(' ').append(a.first.toUtf8()).append("=\"");
            appendEscapedAttribute(out, a.second.toUtf8());
            out.append('"');
        }
    }
    if (cells.empty()) {
        out.append("/>");
        return;
    }
    out.append('>');
    // A row with a format of its own: every cell is written with its format.
    const bool styledRow = std::any_of(r.attributes.begin(), r.attributes.end(),
        [](const auto &a) { return a.first == QLatin1String("customFormat"); });
    for (const Cell &c : cells) {
        out.append('<').append(p).append("c r=\"");
        char letters[4];
        out.append(letters, appendXlsxColumnName(letters, c.column));
        appendInteger(out, quint64(row));
        out.append('"');
        // s is also written as 0 in a styled row or column: with column C styled 5, a cell of
        // style 0 gets s="0" rather than inheriting 5.
        if (c.style || styledRow || styledColumns[c.column]) {
            out.append(" s=\"");
            appendInteger(out, c.style);
            out.append('"');
        }
        switch (c.kind) {
        case Kind::Blank:
            out.append("/>");
            continue;
        case Kind::Number:
            // Infinities and NaN have no number form in the format and are written as the #NUM!
            // error.
            if (std::isfinite(c.number)) {
                out.append("><").append(p).append("v>");
                appendNumber(out, c.number);
                out.append("</").append(p).append("v>");
            } else {
                out.append(" t=\"e\"><").append(p).append("v>#NUM!</").append(p).append("v>");
            }
            break;
        case Kind::Text:
            out.append(" t=\"inlineStr\"><").append(p).append("is><").append(p).append("t");
            // Text with a blank at either end needs xml:space="preserve", or readers drop the
            // blank.
            if (c.textLength
                && (isBlank(m_text.at(c.textOffset)) || isBlank(m_text.at(c.textOffset + c.textLength - 1))))
                out.append(" xml:space=\"preserve\"");
            out.append('>');
            appendEscapedCellText(out, m_text.constData() + c.textOffset, c.textLength);
            out.append("</").append(p).append("t></").append(p).append("is>");
            break;
        case Kind::SharedString:
            out.append(" t=\"s\"><").append(p).append("v>");
            appendInteger(out, quint64(c.number));
            out.append("</").append(p).append("v>");
            break;
        case Kind::Boolean:
            out.append(" t=\"b\"><").append(p).append("v>").append(c.number != 0 ? '1' : '0');
            out.append("</").append(p).append("v>");
            break;
        case Kind::ErrorValue:
        case Kind::IsoDate:
            out.append(c.kind == Kind::ErrorValue ? " t=\"e\"><" : " t=\"d\"><").append(p).append("v>");
            appendEscapedCellText(out, m_text.constData() + c.textOffset, c.textLength);
            out.append("</").append(p).append("v>");
            break;
        case Kind::Formula: {
            // Written from the stored node: its type attribute, then its children (f and cached
            // v); with no stored node the element is left empty.
            const XlsxNode *whole = storedFormula(row, c.column);
            const QString type = whole ? whole->attribute(QStringLiteral("t")) : QString();
            if (!type.isEmpty()) {
                out.append(" t=\"");
                appendEscapedAttribute(out, type.toUtf8());
                out.append('"');
            }
            out.append('>');
            if (whole)
                out.append(serializeXlsxFragment(whole->children));
            break;
        }
        }
        out.append("</").append(p).append("c>");
    }
    out.append("</").append(p).append("row>");
}
