// Times the demo generator: a start directory with its directories and a
// population of 200,000 persons (or the count given as the first argument),
// beside a copy of the same files, the least work that puts those bytes on disk.
// Then makes sure that the large clinic the benchmarks share exists (made once).
#include "common/BenchReport.h"
#include "common/LargeClinic.h"
#include "demo/DemoClinic.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

qint64 copyFiles(const QString &from, const QString &to)
{
    qint64 bytes = 0;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
        bytes += QFileInfo(path).size();
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int persons = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    QTemporaryDir tmp;
    DemoOptions options;
    options.persons = persons;
    options.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны");

    printHeader();
    int run = 0;
    const double make
        = timeMs([&] { makeDemoClinic(tmp.filePath(QStringLiteral("demo%1").arg(++run)), options); }, 2);
    qint64 bytes = 0;
    run = 0;
    const double copy = timeMs(
        [&] {
            bytes = copyFiles(
                tmp.filePath(QStringLiteral("demo1")), tmp.filePath(QStringLiteral("copy%1").arg(++run)));
        },
        2);
    printRow(QStringLiteral("demo clinic, %1 persons").arg(persons), make,
        QStringLiteral("copy of its %1 MB").arg(bytes / 1048576.0, 0, 'f', 1), copy);

    QTextStream(stdout) << "large clinic: " << largeClinicStart() << "\n";
    return 0;
}
