// The OMS period export of a month (listing included) beside one INSERT ...
// SELECT of the same coupons and lines into a fresh set plus a bare SELECT of
// the listed rows; the identification package beside an INSERT ... SELECT of
// its rows.
#include "common/BenchReport.h"
#include "common/ExportFloor.h"
#include "common/CouponMonth.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "exports/OmsPeriodExport.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const Period march { QDate(2019, 3, 1), QDate(2019, 3, 31) };

const QString exported = QStringLiteral(
    "\"D_zapol\" >= '2019-03-01' AND \"D_zapol\" <= '2019-03-31' AND \"Vid_o\" = '1' AND \"D_P_Usl\" >= "
    "'2019-01-20' AND ((\"Terr\" = '1137' AND \"Company\" IN ('2778', '2779', '2989')) OR \"Terr\" <> "
    "'1137')");
const QString identified = QStringLiteral(
    "\"D_zapol\" >= '2019-03-01' AND \"D_zapol\" <= '2019-03-31' AND \"Vid_o\" = '1' AND \"D_P_Usl\" >= "
    "'2019-01-20' AND ((\"Terr\" = '1137' AND trim(\"Mkod\") = '') OR (\"Terr\" <> '1137' AND "
    "trim(\"K_SUM\") = ''))");

// The rows the listing names, read and dropped.
void selectListed(const TableSet &clinic)
{
    QSqlQuery q = clinic.exec(QStringLiteral("SELECT \"Nub_k\", \"Sn_pol\", \"Fam\", \"Im\", \"Ot\", \"Dr\", "
                                             "\"D_os\", \"D_za\", \"D_P_Usl\" FROM \"stat\" WHERE NOT (%1) "
                                             "ORDER BY \"D_zapol\", \"Iden\"")
                                  .arg(exported));
    qint64 n = 0;
    while (q.next())
        n += q.value(0).toString().size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int coupons = argc > 1 ? QByteArray(argv[1]).toInt() : 60000;
    QTemporaryDir root;
    makeBenchStart(root.path());
    const Config config = Config::read(root.path());
    auto db = ClinicDatabase::open(config);
    fillCouponMonth(*db, coupons, 4);
    // One coupon in ten of insurer 1775 (listed), one in twenty without an attachment code (identified).
    db->exec(QStringLiteral(
        "UPDATE \"stat\" SET \"D_P_Usl\" = \"D_zapol\", \"Company\" = CASE WHEN \"Iden\" % 10 = 0 "
        "THEN '1775' ELSE '2778' END, \"Mkod\" = CASE WHEN \"Iden\" % 20 = 1 THEN '' ELSE "
        "'110001' END"));

    const QString floorDir = QDir(root.path()).filePath(QStringLiteral("floor"));
    QDir().mkpath(floorDir);
    printHeader();
    const double exportFloor = timeMs(
        [&] {
            insertSelect(*db, floorDir, exported, Catalogue::omsPeriodExportTables(), { QStringLiteral("stat"), QStringLiteral("usl_od") });
            selectListed(*db);
        },
        3);
    const double exportMs = timeMs([&] { exportOmsPeriod(*db, config, march, root.path()); }, 3);
    printRow(QStringLiteral("OMS period export of %1 coupons").arg(coupons), exportMs,
        QStringLiteral("INSERT..SELECT + SELECT of the listed"), exportFloor);

    const double packageFloor = timeMs(
        [&] {
            insertSelect(*db, floorDir, identified, Catalogue::omsPeriodExportTables(), { QStringLiteral("stat"), QStringLiteral("Family") });
        },
        3);
    const double packageMs = timeMs([&] { makeIdentificationPackage(*db, config, march); }, 3);
    printRow(QStringLiteral("identification package of %1 coupons").arg(coupons), packageMs,
        QStringLiteral("INSERT..SELECT of its rows"), packageFloor);
    return 0;
}
