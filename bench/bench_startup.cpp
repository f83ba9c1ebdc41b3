// Start of the desktop program and the structure upgrade on an up-to-date
// clinic database with a month of a large clinic (60,000 coupons, 240,000 lines).
#include "app/GlavMenP.h"
#include "common/BenchReport.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/StructureUpgrade.h"
#include "platform/Config.h"
#include "platform/RowInserter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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

void fillMonth(const QString &dir, int coupons)
{
    auto db = ClinicDatabase::create(dir);
    WriteTransaction tx(*db);
    RowInserter stat(*db, Catalogue::table(QStringLiteral("stat")),
                     {QStringLiteral("Nub_k"), QStringLiteral("Fam"), QStringLiteral("D_za"), QStringLiteral("D_os"),
                      QStringLiteral("D_zapol"), QStringLiteral("Sn_pol")});
    RowInserter lines(*db, Catalogue::table(QStringLiteral("usl_od")),
                      {QStringLiteral("Iden"), QStringLiteral("O_s"), QStringLiteral("K_vr"), QStringLiteral("K_usl_mz"),
                       QStringLiteral("D_okaz"), QStringLiteral("Diag"), QStringLiteral("Kol")});
    const QDate month(2019, 3, 1);
    for (int i = 0; i < coupons; ++i) {
        const QDate d = month.addDays(i % 28);
        const qint64 iden = stat.insertValues({QString::number(i), QStringLiteral("Иванов"), d, QStringLiteral("J06.9"),
                                               d, QStringLiteral("1234567890123456")});
        for (int l = 0; l < 4; ++l)
            lines.insertValues({iden, QStringLiteral("1"), QString::number(100 + l),
                                QStringLiteral("B01.047.00%1").arg(l), d, QStringLiteral("J06.9"), 1});
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir start;
    QDir(start.path()).mkpath(QStringLiteral("db"));
    QFile ini(QDir(start.path()).filePath(QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Options]\nIBDBase=db\n");
    ini.close();
    Config::recordStartDir(start.path());
    const QString dbDir = Config::current().dbDir();
    fillMonth(dbDir, 60000);

    printHeader();
    SilentObserver observer;
    const double upgrade = timeMs([&] { runStructureUpgrade([&] { return dbDir; }, observer); }, 5);
    const double look = timeMs(
        [&] {
            auto db = TableSet::open(dbDir);
            db->fieldCount(QStringLiteral("stat"));
        },
        5);
    printRow(QStringLiteral("upgrade, up-to-date database"), upgrade, QStringLiteral("open + one field count"), look);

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
