// The insurer data export of a month beside one INSERT ... SELECT of the same
// coupons and service lines into a fresh set of the same tables.
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "db/ClinicDatabase.h"
#include "exports/InsurerExport.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The floor: the month's coupons and their lines copied under their own keys.
void copyOnce(const TableSet &clinic, const QString &dir)
{
    // The previous copy's file is removed, so each timed run creates fresh empty tables.
    QFile::remove(TableSet::filePath(dir));
    auto out = TableSet::create(dir);
    for (const TableLayout &layout : insurerExportLayouts())
        out->createTable(layout, false);
    // Attaching the clinic file by its path lets one connection copy with plain INSERT ... SELECT.
    out->exec(QStringLiteral("ATTACH DATABASE ? AS clinic"), { clinic.path() });
    // BEGIN and COMMIT put both copies into one transaction.
    out->exec(QStringLiteral("BEGIN"));
    // The subquery selects the month's coupons: filled 2019-03-01 to 2019-03-31, insurer 2778,
    // territory 1137, Vid_o 1 and a non-empty Mkod. Both INSERTs use it as their IN list.
    const QString coupons = QStringLiteral(
        "SELECT \"Iden\" FROM clinic.\"stat\" WHERE \"D_zapol\" >= '2019-03-01' AND \"D_zapol\" <= "
        "'2019-03-31' "
        "AND \"Company\" = '2778' AND \"Terr\" = '1137' AND \"Vid_o\" = '1' AND \"Mkod\" <> ''");
    out->exec(
        QStringLiteral("INSERT INTO main.\"stat\" (\"Iden\", \"Nub_k\", \"Fam\", \"D_za\", \"D_zapol\") "
                       "SELECT \"Iden\", \"Nub_k\", \"Fam\", \"D_za\", \"D_zapol\" FROM clinic.\"stat\" "
                       "WHERE \"Iden\" IN (%1)")
            .arg(coupons));
    out->exec(
        QStringLiteral("INSERT INTO main.\"usl_od\" (\"Iden\", \"O_s\", \"K_vr\", \"K_usl_mz\", \"D_okaz\") "
                       "SELECT \"Iden\", \"O_s\", \"K_vr\", \"K_usl_mz\", \"D_okaz\" FROM clinic.\"usl_od\" "
                       "WHERE \"Iden\" IN (%1)")
            .arg(coupons));
    out->exec(QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the coupon count, 30,000 if absent.
    const int coupons = argc > 1 ? QByteArray(argv[1]).toInt() : 30000;
    QTemporaryDir root;
    makeBenchStart(root.path());
    const Config config = Config::read(root.path());
    auto db = ClinicDatabase::open(config);
    fillCouponMonth(*db, coupons, 4);
    // Every coupon gets insurer 2778 and a non-empty Mkod, so those two conditions of the floor's
    // query hold for all rows.
    db->exec(QStringLiteral("UPDATE \"stat\" SET \"Company\" = '2778', \"Mkod\" = '110001'"));

    const QString floorDir = QDir(root.path()).filePath(QStringLiteral("floor"));
    QDir().mkpath(floorDir);
    const double floor = timeMs([&] { copyOnce(*db, floorDir); }, 3);
    // The request uses the same month and insurer as the floor's query.
    const InsurerExportRequest request { QDate(2019, 3, 1), QDate(2019, 3, 31), QStringLiteral("2778") };
    const double exportMs = timeMs([&] { exportInsurerData(*db, config, request); }, 3);

    printHeader();
    printRow(QStringLiteral("insurer export of %1 coupons").arg(coupons), exportMs,
        QStringLiteral("INSERT ... SELECT of the coupons and lines"), floor);
    return 0;
}
