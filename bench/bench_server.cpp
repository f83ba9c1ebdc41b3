// The clinic database on a PostgreSQL server beside the same demo month on a
// SQLite file (60,000 coupons with their service lines):
// - `migrate --to-postgres` of the month beside COPY of the same rows into the
//   same tables (psql's \copy), with the same indexes built after;
// - the local register in case mode (insurer 2778) on the server beside one SQL
//   pass over its joined rows there, and beside the same register on the file;
// - the OMS check "Проверить" on the server beside one SQL pass over the same
//   joined rows there, and beside the same check on the file;
// - the longest save of four workstations saving coupons while a fifth runs
//   the month's register and the OMS check, on each engine, beside one save
//   made alone.
//
//   bench_server [COUPONS]
// The cluster is the one VELDORA_TEST_SERVER names (scripts/bench starts one);
// without it the benchmark says so and measures nothing.
#include "billing/LocalRegister.h"
#include "checks/OmsCheck.h"
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/CheckFloor.h"
#include "common/SaveWait.h"
#include "common/SelectionPass.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/Migration.h"
#include "platform/Feedback.h"
#include "platform/Period.h"
#include "testkit/TestKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int Workstations = 4;

// Runs a psql script on the database; stops the benchmark when psql fails.
void runPsql(const QString &connection, const QString &scriptPath)
{
    QProcess psql;
    psql.start(QStringLiteral("psql"),
        { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-d"), connection, QStringLiteral("-f"), scriptPath });
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0)
        qFatal("psql: %s", psql.readAllStandardError().constData());
}

void writeScript(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// The catalogue's tables the source holds.
QList<TableLayout> heldTables(const TableSet &source)
{
    QList<TableLayout> held;
    for (const TableLayout &layout : Catalogue::tables()) {
        if (source.tableExists(layout.name))
            held << layout;
    }
    return held;
}

// The least work the migration needs: every table's rows written by COPY into
// the same empty tables of another database, then the same indexes built.
// The rows are taken out of the migrated database beforehand (not timed).
double copyFloor(const TableSet &source, const QString &migrated, const QString &dir)
{
    const QList<TableLayout> tables = heldTables(source);
    QStringList out, in;
    for (const TableLayout &t : tables) {
        const QString file = QDir(dir).filePath(t.name.toLower() + QStringLiteral(".copy"));
        out << QStringLiteral("\\copy %1 TO '%2'").arg(t.name.toLower(), file);
        in << QStringLiteral("\\copy %1 FROM '%2'").arg(t.name.toLower(), file);
    }
    writeScript(QDir(dir).filePath(QStringLiteral("out.sql")), out);
    writeScript(QDir(dir).filePath(QStringLiteral("in.sql")), in);
    runPsql(migrated, QDir(dir).filePath(QStringLiteral("out.sql")));

    TestServerDatabase floor;
    auto target = TableSet::connect(dir, floor.connection());
    target->setUpSchema();
    for (const TableLayout &t : tables)
        target->createTable(t, false);
    return timeMs([&] {
        runPsql(floor.connection(), QDir(dir).filePath(QStringLiteral("in.sql")));
        for (const TableLayout &t : tables)
            target->createIndexes(t, true);
    });
}

// A copy of the file clinic's start directory (its fund files, population,
// templates) whose database is the server's: veldora.ini names it.
Config serverStart(const Config &file, const QString &root, const QString &connection)
{
    if (QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), file.startDir(), root }) != 0)
        qFatal("cannot copy %s", qPrintable(file.startDir()));
    const QDir dir(root);
    QFile::remove(QDir(Config::read(root).dbDir()).filePath(TableSet::fileName()));
    QFile ini(dir.filePath(QStringLiteral("veldora.ini")));
    if (!ini.open(QIODevice::Append))
        qFatal("cannot write %s", qPrintable(ini.fileName()));
    ini.write("\r\n[Database]\r\nEngine=PostgreSQL\r\nConnection=" + connection.toUtf8() + "\r\n");
    ini.close();
    return Config::read(root);
}

void runCheck(const TableSet &db, const Config &config, const Period &month)
{
    OmsCheckRequest request;
    request.from = month.from;
    request.to = month.to;
    request.listingDir = config.startDir();
    runOmsCheck(db, config, request);
}

void runRegister(TableSet &db, const Config &config, const Period &month)
{
    LocalRegisterRequest request;
    request.scope = InsurerScope::One;
    request.from = month.from;
    request.to = month.to;
    request.insurer = InsurerCode("2778");
    makeLocalRegister(db, config, request);
}

struct EngineFigures
{
    double caseMode = 0;
    double caseModeFloor = 0;
    double check = 0;
    double checkFloor = 0;
    double saveAlone = 0;
    double longestSave = 0;
};

EngineFigures measureEngine(const Config &config, const Period &month)
{
    QDir::setCurrent(config.startDir());
    EngineFigures f;
    auto db = ClinicDatabase::open(config);
    qint64 selected = 0;
    f.caseModeFloor = selectionPass(*db, caseModeSelection(month, InsurerCode("2778")), selected).wall;
    f.caseMode = timeMs([&] { runRegister(*db, config, month); }, 3);
    f.checkFloor = timeMs([&] { omsCheckFloor(*db, month.from, month.to); }, 3);
    f.check = timeMs([&] { runCheck(*db, config, month); }, 3);
    int alone = 0;
    f.saveAlone = timeMs([&] { saveOneCoupon(*db, Workstations, ++alone); }, 20);
    f.longestSave = longestSaveBeside([&] { return ClinicDatabase::open(config); }, Workstations,
        [&] {
            runRegister(*db, config, month);
            runCheck(*db, config, month);
        });
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!TestServerDatabase::available()) {
        QTextStream(stdout)
            << "bench_server: no PostgreSQL cluster (VELDORA_TEST_SERVER is empty); nothing measured\n";
        return 0;
    }
    QTemporaryDir root;
    const DemoSummary demo = makeBenchDemo(root.filePath(QStringLiteral("file")), argc, argv);
    const Period month { demo.months.last().from, demo.months.last().to };
    const Config fileConfig = Config::read(root.filePath(QStringLiteral("file")));
    TestServerDatabase migrated;
    const Config serverConfig
        = serverStart(fileConfig, root.filePath(QStringLiteral("server")), migrated.connection());
    QTextStream(stdout) << QStringLiteral("demo month %1: %2 coupons\n")
                               .arg(month.from.toString(QStringLiteral("MM.yyyy")))
                               .arg(demo.months.last().coupons);

    printHeader();
    double migration = 0;
    {
        auto source = ClinicDatabase::open(fileConfig);
        auto target = TableSet::connect(serverConfig.dbDir(), migrated.connection());
        migration = timeMs([&] { migrateClinicDatabase(*source, *target, Feedback::none()); });
        const QString copies = root.filePath(QStringLiteral("copies"));
        QDir().mkpath(copies);
        const double floor = copyFloor(*source, migrated.connection(), copies);
        printRow(QStringLiteral("migrate --to-postgres, demo month"), migration,
            QStringLiteral("COPY of the same rows + indexes"), floor);
    }
    const EngineFigures file = measureEngine(fileConfig, month);
    const EngineFigures server = measureEngine(serverConfig, month);
    printRow(QStringLiteral("case mode on the server"), server.caseMode,
        QStringLiteral("one SQL pass over its joined rows there"), server.caseModeFloor);
    printRow(QStringLiteral("case mode on the server"), server.caseMode,
        QStringLiteral("case mode on the file"), file.caseMode);
    printRow(QStringLiteral("case mode on the file"), file.caseMode,
        QStringLiteral("one SQL pass over its joined rows there"), file.caseModeFloor);
    printRow(QStringLiteral("Проверить on the server"), server.check,
        QStringLiteral("one SQL pass over the joined rows there"), server.checkFloor);
    printRow(QStringLiteral("Проверить on the server"), server.check, QStringLiteral("Проверить on the file"),
        file.check);
    printRow(QStringLiteral("Проверить on the file"), file.check,
        QStringLiteral("one SQL pass over the joined rows there"), file.checkFloor);
    printRow(QStringLiteral("longest of 4 saves beside register+check, server"), server.longestSave,
        QStringLiteral("one save alone on the server"), server.saveAlone);
    printRow(QStringLiteral("longest of 4 saves beside register+check, file"), file.longestSave,
        QStringLiteral("one save alone on the file"), file.saveAlone);
    return 0;
}
