// Opens arbitrary bytes as a Clipper index over a small table: walks it in
// key order and seeks keys through it.
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Ntx.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A table of 50 records whose SERIA+NUMBER keys an index may point at.
const DbfTable &table(const QString &dir)
{
    static const DbfTable t = [&] {
        const QString path = dir + QStringLiteral("/fuzz.dbf");
        DbfWriter w(path,
            { { QStringLiteral("SERIA"), 'C', 6, 0, 0 }, { QStringLiteral("NUMBER"), 'C', 16, 0, 0 } },
            CodePage::Cp866);
        for (int i = 0; i < 50; ++i) {
            w.setText(0, QStringLiteral("AB"));
            w.setText(1, QString::number(i * 7));
            w.appendRecord(i % 5 == 0);
        }
        w.commit();
        return DbfTable(path);
    }();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const DbfTable &t = table(dir.path());
    const QString path = dir.filePath(QStringLiteral("fuzz.ntx"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        const NtxIndex index(path);
        quint64 visited = 0;
        index.forEach([&](QByteArrayView, quint32) { return ++visited < 1000000; });
        (void)index.seek(t, QByteArray("AB    14"));
        (void)index.seekPrefix(t, QByteArray("A"), 100);
        (void)index.lowerBound(QByteArray(300, 'z')).atEnd();
    } catch (const Error &) {
    }
    return 0;
}
