// Start of the desktop program and the structure upgrade on an up-to-date
// clinic database with a month of a large clinic (60,000 coupons, 240,000 lines).
#include "app/GlavMenP.h"
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "db/StructureUpgrade.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

namespace {

class SilentObserver : public UpgradeObserver
{
public:
    void showTitles(const QString &, const QString &) override { }
    void confirm(const QString &) override { }
    void hideTitles() override { }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir start;
    const QString dbDir = makeBenchStart(start.path());
    Config::recordStartDir(start.path());
    fillCouponMonth(*TableSet::open(dbDir), 60000, 4);

    printHeader();
    SilentObserver observer;
    const double upgrade = timeMs([&] { runStructureUpgrade([&] { return dbDir; }, observer); }, 5);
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
    return 0;
}
