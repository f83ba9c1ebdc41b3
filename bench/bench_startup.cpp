// Start of the desktop program and the structure upgrade on an up-to-date
// clinic database with a month of a large clinic (60,000 coupons, 240,000 lines):
// in this process, and as a whole process beside the command line's help.
#include "app/GlavMenP.h"
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "db/StructureUpgrade.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Every override is empty, so the upgrade's titles and confirmations do nothing during timing.
class SilentObserver : public UpgradeObserver
{
public:
    void showTitles(const QString &, const QString &) override { }
    void confirm(const QString &) override { }
    void hideTitles() override { }
};

// Runs a program of the build in the start folder to its end.
void runProgram(const QString &name, const QStringList &args, const QString &startDir)
{
    QProcess p;
    p.setWorkingDirectory(startDir);
    // The program is looked up in the parent of this bench's directory and runs in the start
    // folder.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name, args);
    // Stops the bench with the program's stderr if it does not finish within 60000 ms or exits
    // with a nonzero code.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s did not end well: %s", qPrintable(name), p.readAllStandardError().constData());
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed so that windows can be shown without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir start;
    const QString dbDir = makeBenchStart(start.path());
    // The upgrade takes its config from Config::current() on each call, so the start folder is
    // recorded before it runs.
    Config::recordStartDir(start.path());
    // The opened TableSet is temporary and serves only to fill the month.
    fillCouponMonth(*TableSet::open(dbDir), 60000, 4);

    printHeader();
    SilentObserver observer;
    // Runs on a database that is already filled. The floor is opening the database plus one field
    // count on stat.
    const double upgrade = timeMs([&] { runStructureUpgrade([] { return Config::current(); }, observer); }, 5);
    const double look = timeMs(
        [&] {
            auto db = TableSet::open(dbDir);
            db->fieldCount(QStringLiteral("stat"));
        },
        5);
    printRow(QStringLiteral("upgrade, up-to-date database"), upgrade,
        QStringLiteral("open + one field count"), look);

    const double mainWindow = timeMs(
        [&] {
            // Shows the main window, runs its startup upgrade and processes events. This is
            // compared with an empty 661×451 QMainWindow shown the same way.
            TFGlavMen w;
            w.show();
            w.runStartupUpgrade();
            QApplication::processEvents();
        },
        5);
    const double bare = timeMs(
        [&] {
            QMainWindow w;
            w.resize(661, 451);
            w.show();
            QApplication::processEvents();
        },
        5);
    printRow(QStringLiteral("main window up, upgrade done (60k coupons)"), mainWindow,
        QStringLiteral("an empty main window shown"), bare);

    // Times the whole desktop process with --quit-when-shown against a veldora-cli help process,
    // both started in the same folder.
    const double desktop = timeMs(
        [&] { runProgram(QStringLiteral("veldora"), { QStringLiteral("--quit-when-shown") }, start.path()); },
        5);
    const double help = timeMs(
        [&] { runProgram(QStringLiteral("veldora-cli"), { QStringLiteral("help") }, start.path()); }, 5);
    printRow(QStringLiteral("veldora process, window up (60k coupons)"), desktop,
        QStringLiteral("veldora-cli help process"), help);
    return 0;
}
