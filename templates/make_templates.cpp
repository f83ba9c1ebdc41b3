// Turns the readable template sources (<name>.json) into workbooks
// <name>.xlsx in each output folder.
//
// A source lists the sheets in order; each sheet may give
//   "cells":   {"A1": "text" or number, ...}
//   "fonts":   [{"range": "A1:H3", "name": "Times New Roman", "size": 10, "bold": true}]
//   "bold":    ["A5:T5"]
//   "borders": ["A5:T5"]        thin lines on every edge of the range
//   "merge":   ["A1:H1"]
//   "wrap":    ["A5:T5"]        long texts wrap within their columns
//   "widths":  {"A": 12.5, ...} in characters
//   "heights": {"5": 39, ...}   row heights in points (room for wrapped lines)
//   "columnFormats": {"D:I": "#,##0.00"}   number format of cells filled later
//   "columnWrap": ["A:A"]      cells filled later in these columns wrap
//   "columnCenter": ["D:D"]    cells filled later in these columns are centered
//   "columnIndent": {"M:M": 1} cells filled later in these columns are left
//                              aligned this many steps in, apart from the
//                              right-aligned numbers of the column before
//   "top":     ["A3:H11"]      values sit at the top of their rows
//   "page":    {"landscape": true, "fitToWidth": true,   printing on A4
//               "area": "A1:T5",       print area (stretched down when filled)
//               "titleRows": "5:5"}    rows printed at the top of every page
// applied in that order.
//
// Usage: veldora_make_templates OUTDIR... -- SOURCE.json...

#include "platform/Error.h"
#include "platform/XlsxWorkbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

QJsonObject readSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        throw Error(QStringLiteral("%1: %2 (offset %3)").arg(path, error.errorString()).arg(error.offset));
    return document.object();
}

int columnOf(const QString &letters)
{
    int row = 0, column = 0;
    if (!parseXlsxCellRef(letters + QStringLiteral("1"), &row, &column))
        throw Error(QStringLiteral("bad column «%1»").arg(letters));
    return column;
}

// The columns of "D:I".
QList<int> columnsOf(const QString &span)
{
    const QStringList ends = span.split(QLatin1Char(':'));
    QList<int> columns;
    for (int column = columnOf(ends.first()); column <= columnOf(ends.last()); ++column)
        columns.append(column);
    return columns;
}

int rowOf(const QString &digits)
{
    bool ok = false;
    const int row = digits.toInt(&ok);
    if (!ok || row < 1 || row > XlsxMaxRow)
        throw Error(QStringLiteral("bad row «%1»").arg(digits));
    return row;
}

void setUpPage(XlsxWorkbook &book, int sheet, const QJsonObject &page)
{
    book.setPageLayout(sheet, page.value(QStringLiteral("landscape")).toBool(),
        page.value(QStringLiteral("fitToWidth")).toBool());
    if (page.contains(QStringLiteral("area")))
        book.setPrintArea(sheet, XlsxRange::parse(page.value(QStringLiteral("area")).toString()));
    if (page.contains(QStringLiteral("titleRows"))) {
        const QStringList rows = page.value(QStringLiteral("titleRows")).toString().split(QLatin1Char(':'));
        book.setPrintTitleRows(sheet, rowOf(rows.first()), rowOf(rows.last()));
    }
}

void fillSheet(XlsxWorkbook &book, int sheet, const QJsonObject &source)
{
    const QJsonObject cells = source.value(QStringLiteral("cells")).toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const XlsxRange at = XlsxRange::parse(it.key());
        if (it.value().isDouble())
            book.setNumber(sheet, at.firstRow, at.firstColumn, it.value().toDouble());
        else
            book.setText(sheet, at.firstRow, at.firstColumn, it.value().toString());
    }
    for (const QJsonValue &f : source.value(QStringLiteral("fonts")).toArray()) {
        const QJsonObject font = f.toObject();
        book.setFont(sheet, XlsxRange::parse(font.value(QStringLiteral("range")).toString()),
            XlsxFontSpec { font.value(QStringLiteral("name")).toString(),
                font.value(QStringLiteral("size")).toDouble(10), font.value(QStringLiteral("bold")).toBool(),
                font.value(QStringLiteral("italic")).toBool() });
    }
    for (const QJsonValue &range : source.value(QStringLiteral("bold")).toArray())
        book.setBold(sheet, XlsxRange::parse(range.toString()));
    const QList<XlsxEdge> allEdges { XlsxEdge::Left, XlsxEdge::Top, XlsxEdge::Bottom, XlsxEdge::Right,
        XlsxEdge::InsideVertical, XlsxEdge::InsideHorizontal };
    for (const QJsonValue &range : source.value(QStringLiteral("borders")).toArray())
        book.setBorders(sheet, XlsxRange::parse(range.toString()), allEdges);
    for (const QJsonValue &range : source.value(QStringLiteral("merge")).toArray())
        book.merge(sheet, XlsxRange::parse(range.toString()));
    for (const QJsonValue &range : source.value(QStringLiteral("wrap")).toArray())
        book.setWrap(sheet, XlsxRange::parse(range.toString()));
    const QJsonObject widths = source.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        book.setColumnWidth(sheet, columnOf(it.key()), it.value().toDouble());
    const QJsonObject heights = source.value(QStringLiteral("heights")).toObject();
    for (auto it = heights.begin(); it != heights.end(); ++it)
        book.setRowHeight(sheet, rowOf(it.key()), it.value().toDouble());
    const QJsonObject columnFormats = source.value(QStringLiteral("columnFormats")).toObject();
    for (auto it = columnFormats.begin(); it != columnFormats.end(); ++it) {
        for (const int column : columnsOf(it.key()))
            book.setColumnNumberFormat(sheet, column, it.value().toString());
    }
    for (const QJsonValue &span : source.value(QStringLiteral("columnWrap")).toArray()) {
        for (const int column : columnsOf(span.toString()))
            book.setColumnWrap(sheet, column);
    }
    for (const QJsonValue &span : source.value(QStringLiteral("columnCenter")).toArray()) {
        for (const int column : columnsOf(span.toString()))
            book.setColumnHorizontal(sheet, column, QStringLiteral("center"));
    }
    const QJsonObject columnIndents = source.value(QStringLiteral("columnIndent")).toObject();
    for (auto it = columnIndents.begin(); it != columnIndents.end(); ++it) {
        for (const int column : columnsOf(it.key()))
            book.setColumnIndent(sheet, column, QStringLiteral("left"), it.value().toInt(1));
    }
    for (const QJsonValue &range : source.value(QStringLiteral("top")).toArray())
        book.setVertical(sheet, XlsxRange::parse(range.toString()), QStringLiteral("top"));
    if (source.contains(QStringLiteral("page")))
        setUpPage(book, sheet, source.value(QStringLiteral("page")).toObject());
}

XlsxWorkbook makeTemplate(const QJsonObject &source)
{
    const QJsonArray sheets = source.value(QStringLiteral("sheets")).toArray();
    QStringList names;
    for (const QJsonValue &sheet : sheets)
        names.append(sheet.toObject().value(QStringLiteral("name")).toString());
    XlsxWorkbook book = XlsxWorkbook::create(names);
    for (qsizetype i = 0; i < sheets.size(); ++i)
        fillSheet(book, int(i), sheets.at(i).toObject());
    return book;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const qsizetype split = args.indexOf(QStringLiteral("--"));
    if (split < 1) {
        std::fprintf(stderr, "usage: veldora_make_templates OUTDIR... -- SOURCE.json...\n");
        return 2;
    }
    const QStringList outputDirs = args.mid(0, split);
    const QStringList sources = args.mid(split + 1);
    try {
        for (const QString &source : sources) {
            XlsxWorkbook book = makeTemplate(readSource(source));
            const QString name = QFileInfo(source).completeBaseName() + QStringLiteral(".xlsx");
            for (const QString &dir : outputDirs)
                book.saveAs(dir + QLatin1Char('/') + name);
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "veldora_make_templates: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
