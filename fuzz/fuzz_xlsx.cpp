// Reads cells back from arbitrary bytes taken for a workbook: every failure
// must be an Error, never a crash, a hang or a runaway allocation.
#include "platform/Error.h"
#include "platform/XlsxWorkbook.h"

#include <QByteArray>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        XlsxWorkbook book = XlsxWorkbook::openBytes(bytes, QStringLiteral("fuzz.xlsx"));
        for (int sheet = 0; sheet < std::min(book.sheetCount(), 4); ++sheet) {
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
                book.value(sheet, 3, 1);
            } catch (const Error &) {
            }
        }
    } catch (const Error &) {
    }
    return 0;
}
