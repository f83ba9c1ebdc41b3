// Reads cells back from arbitrary bytes taken for a workbook: every failure
// must be an Error, never a crash, a hang or a runaway allocation.
//
// An input starting like a zip file is the whole workbook. Any other input is
// one part of a small fixed workbook, chosen by its first character ('0' the
// sheet, '1' the style table, '2' the shared strings), so that the XML readers
// see the mutations directly instead of through the compression.
#include "platform/Error.h"
#include "platform/XlsxWorkbook.h"

#include <QByteArray>
#include <QMap>
#include <algorithm>
#include <zip.h>

namespace {

// This is the relationship type prefix shared by the package's relationship entries below.
const QByteArray Relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Builds a minimal workbook: one sheet whose A1 takes shared string 0 and whose B1 has style 1, a
// style table whose second format is numFmtId 14 (a built-in date format in SpreadsheetML), and
// one shared string. Each input may replace one of the last three parts.
QMap<QString, QByteArray> fixedParts()
{
    QMap<QString, QByteArray> parts;
    parts.insert(QStringLiteral("[Content_Types].xml"),
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    parts.insert(QStringLiteral("_rels/.rels"),
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + Relations + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    parts.insert(QStringLiteral("xl/workbook.xml"),
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + Relations
            + "\"><sheets><sheet name=\"Счет\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + Relations
            + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\""
            + Relations
            + "/styles\" Target=\"styles.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\""
            + Relations + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45292</v></c></row>"
        "</sheetData></worksheet>");
    parts.insert(QStringLiteral("xl/styles.xml"),
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    parts.insert(QStringLiteral("xl/sharedStrings.xml"),
        "<sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Иванов</t></si></sst>");
    return parts;
}

// The parts packed without compression into a zip file in memory.
QByteArray pack(const QMap<QString, QByteArray> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // Creates an empty, growable buffer source. zip_source_keep adds a reference, so the buffer
    // survives zip_close and the finished archive can be read back from it.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        zip_source_t *src
            = zip_source_buffer(zip, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        const zip_int64_t index = zip_file_add(zip, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive is written into the kept buffer here.
    zip_close(zip);
    QByteArray bytes;
    // The size is found by seeking to the end, and the whole buffer is then read from the start.
    // If opening fails, an empty array is returned.
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        bytes.resize(qsizetype(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(buffer);
    }
    // Drops the reference taken by zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

void readBack(const QByteArray &bytes)
{
    XlsxWorkbook book = XlsxWorkbook::openBytes(bytes, QStringLiteral("fuzz.xlsx"));
    // At most four sheets, 64 rows and 16 columns are read, so a file claiming huge dimensions
    // cannot make one input run long.
    for (int sheet = 0; sheet < std::min(book.sheetCount(), 4); ++sheet) {
        // The try is per sheet, so a failing sheet does not stop the others. An Error from
        // openBytes is not caught here and reaches the caller.
        try {
            const int last = std::min(book.lastRow(sheet), 64);
            for (int row = 1; row <= last; ++row) {
                for (int column = 1; column <= 16; ++column)
                    book.value(sheet, row, column);
            }
            // Formats derived from whatever style table the file has.
            book.setBold(sheet, XlsxRange(1, 1, 2, 2));
            book.setDate(sheet, 3, 1, QDate(2024, 1, 1));
            book.setBorders(sheet, XlsxRange(1, 1, 2, 2), { XlsxEdge::Left, XlsxEdge::InsideHorizontal });
            // Reads back the cell that setDate has just written, through whatever style the file's
            // own table produced.
            book.value(sheet, 3, 1);
        } catch (const Error &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The parts are built once and copied for each input, so every mutation starts from the same
    // fixed workbook.
    static const QMap<QString, QByteArray> parts = fixedParts();
    static const QString partByChoice[] = { QStringLiteral("xl/worksheets/sheet1.xml"),
        QStringLiteral("xl/styles.xml"), QStringLiteral("xl/sharedStrings.xml") };
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        // An empty input has no first byte to choose a part, so it too goes straight to the
        // workbook reader.
        if (input.startsWith("PK") || input.isEmpty()) {
            readBack(input);
        } else {
            QMap<QString, QByteArray> changed = parts;
            // The first byte picks the part modulo 3; for example, '1' (49) gives 49 % 3 = 1, the
            // style table. The rest of the input replaces that part.
            changed[partByChoice[uint8_t(input.at(0)) % 3]] = input.mid(1);
            readBack(pack(changed));
        }
    } catch (const Error &) {
    }
    return 0;
}
