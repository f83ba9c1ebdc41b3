// Extracts arbitrary bytes as a zip package: nothing may land outside the
// target folder, and a refused archive leaves the target empty.
#include "platform/Error.h"
#include "platform/Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

int entriesUnder(const QString &dir)
{
    int count = 0;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir root;
    const QString zip = root.filePath(QStringLiteral("h.zip"));
    const QString outer = root.filePath(QStringLiteral("a/b/c"));
    const QString target = outer + QStringLiteral("/out");
    QDir(root.path()).removeRecursively();
    QDir().mkpath(outer);
    {
        QFile file(zip);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        for (const QString &path : extractZip(zip, target)) {
            if (!path.startsWith(target + u'/') || !QFileInfo(path).isFile())
                std::abort();
        }
    } catch (const Error &) {
        if (entriesUnder(target) != 0)
            std::abort();
    }
    // Outside the target only the archive and the folders a/b/c may exist.
    const int targetItself = QFileInfo::exists(target) ? 1 : 0;
    if (entriesUnder(root.path()) - entriesUnder(target) - targetItself != 4)
        std::abort();
    return 0;
}
