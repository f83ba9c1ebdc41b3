// Times the demo generator: a start directory with its directories and a
// population of 200,000 persons (or the count given as the first argument),
// beside a copy of the same files, the least work that puts those bytes on disk;
// then a month of 60,000 coupons entered by the entry rules (or the count given
// as the second argument), beside the same rows copied in one transaction.
// Then makes sure that the large clinic the benchmarks share exists (made once).
#include "common/BenchReport.h"
#include "common/LargeClinic.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "demo/DemoClinic.h"
#include "demo/DemoMonth.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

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

// The least work that writes a month's coupon rows: each coupon table copied
// into its archive twin by one INSERT ... SELECT, in one transaction (rolled back).
void copyMonthRows(const QString &startDir)
{
    auto db = ClinicDatabase::open(Config::read(startDir));
    WriteTransaction tx(*db);
    for (const Catalogue::CouponTable &t : Catalogue::couponTables())
        db->exec(
            QStringLiteral("INSERT INTO %1 SELECT * FROM %2")
                .arg(quotedName(QString::fromLatin1(t.archive)), quotedName(QString::fromLatin1(t.work))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int persons = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    const int coupons = argc > 2 ? QByteArray(argv[2]).toInt() : 60000;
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

    const QString monthStart = tmp.filePath(QStringLiteral("demo1"));
    const double month = timeMs([&] { addDemoMonth(monthStart, options, coupons); });
    const double monthFloor = timeMs([&] { copyMonthRows(monthStart); });
    printRow(QStringLiteral("demo month, %1 coupons").arg(coupons), month,
        QStringLiteral("its rows copied in one transaction"), monthFloor);

    QTextStream(stdout) << "large clinic: " << largeClinicStart() << "\n";
    return 0;
}
