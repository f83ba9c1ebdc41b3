// Opens arbitrary bytes as a dBASE table and reads every field of every record.
#include "platform/Dbf.h"
#include "platform/Error.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // This is static, so one temporary directory serves every input and the file is overwritten
    // each time.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.dbf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Only Error is caught; any other exception escapes and ends the fuzzing run.
    try {
        const DbfTable table(path);
        const int fields = int(table.fields().size());
        QString text;
        table.forEach([&](const DbfRecord &r) {
            for (int i = 0; i < fields; ++i) {
                r.text(i, text);
                (void)r.date(i);
                (void)r.numeric(i);
                (void)r.logical(i);
                (void)r.displayText(i);
            }
            // Returning true keeps forEach going through every record.
            return true;
        });
        // This asks for the record numbered recordCount, so the reader's handling of that boundary
        // number is exercised.
        if (table.recordCount() > 0)
            (void)table.record(table.recordCount()).text(0);
        (void)table.fieldIndex(u"name");
    } catch (const Error &) {
    }
    return 0;
}
