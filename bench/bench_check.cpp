// The OMS error check on a month of a large clinic (60,000 coupons, 250,000
// service lines): "Проверить" beside one SQL pass over the same joined rows,
// and the search for archived doubles in a year of arxstat beside the same
// join counted in SQL.
#include "checks/OmsCheck.h"
#include "common/BenchReport.h"
#include "common/CheckFloor.h"
#include "common/CouponMonth.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/TableSet.h"
#include "platform/XlsxWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

const QDate monthStart(2019, 3, 1), monthEnd(2019, 3, 31);

// Directories the made-up month refers to, and coupon fields it leaves empty:
// 20,000 patients with three coupons each, visit services of seven doctors.
void completeMonth(TableSet &db)
{
    WriteTransaction tx(db);
    db.exec(QStringLiteral("UPDATE \"D_LPU\" SET \"Urov\" = 'Г'"));
    db.exec(QStringLiteral("INSERT INTO \"sp_polz\" (\"Polz\") VALUES ('Оператор')"));
    for (int doctor = 100; doctor < 107; ++doctor)
        db.exec(
            QStringLiteral("INSERT INTO \"ffiov\" (\"ShFiov\", \"Grypp\", \"Spez\") VALUES (?, '1', '027')"),
            { QString::number(doctor) });
    for (int code = 0; code < 5; ++code)
        db.exec(QStringLiteral(
                    "INSERT INTO \"fys\" (\"Kod_us_mz\", \"Kod_usl\", \"Da_n\", \"Kod_sp\", \"OMS\", \"Pos\")"
                    " VALUES (?, ?, '2019-01-01', '027', '+', '+')"),
            { QStringLiteral("B01.047.00%1").arg(code), QString::number(1000 + code) });
    db.exec(
        QStringLiteral("INSERT INTO \"nozolog\" (\"Code\", \"Oms\") VALUES ('J06.9', '+'), ('K02.1', '+')"));
    db.exec(
        QStringLiteral("UPDATE \"stat\" SET \"Fam\" = 'Иванов' || (\"Iden\" % 20000), \"Ot\" = 'Иванович',"
                       " \"Dr\" = date('1950-01-01', '+' || (\"Iden\" % 20000) || ' days'), \"W\" = 'М',"
                       " \"D_P_Usl\" = \"D_za\", \"Pol\" = 1, \"Sp1\" = '100', \"Company\" = '2778'"));
    db.exec(QStringLiteral("UPDATE \"usl_od\" SET \"Urov\" = '4'"));
    // A fifth line for every sixth coupon: 250,000 lines in all.
    db.exec(QStringLiteral(
        "INSERT INTO \"usl_od\" (\"Iden\", \"O_s\", \"K_vr\", \"K_usl_mz\", \"D_okaz\", \"Diag\","
        " \"Kol\", \"Sn_pol\", \"Nub_k\", \"Urov\") SELECT \"Iden\", '1', '106', 'B01.047.004',"
        " \"D_za\", 'J06.9', 1, ' 1234567890123456', \"Nub_k\", '4' FROM \"stat\""
        " WHERE \"Iden\" % 6 = 0"));
    tx.commit();
}

// A year of archive before the month: the month's coupons shifted back by 1
// to 12 months, and one in a hundred of them with the month's own dates.
void fillArchiveYear(TableSet &db)
{
    const QString columns = QStringLiteral("\"Nub_k\", \"Fam\", \"Im\", \"Ot\", \"Dr\", \"D_os\", \"Sn_pol\","
                                           " \"Vid_o\", \"Terr\", \"Company\"");
    WriteTransaction tx(db);
    for (int months = 0; months <= 12; ++months) {
        db.exec(
            QStringLiteral("INSERT INTO \"arxstat\" (%1, \"D_za\", \"D_zapol\") SELECT %1,"
                           " date(\"D_za\", '-%2 months'), date(\"D_zapol\", '-%2 months') FROM \"stat\"%3")
                .arg(columns)
                .arg(months)
                .arg(months == 0 ? QStringLiteral(" WHERE \"Iden\" % 100 = 0") : QString()));
    }
    tx.commit();
}

// The least work the search needs: the same probes of the archive's key
// index by every coupon, counted in SQL.
void archiveJoinCount(const TableSet &db)
{
    const QVariant hits
        = db.scalar(QStringLiteral("SELECT count(*) FROM \"stat\" s JOIN \"arxstat\" a ON a.\"Nub_k\" = %1"
                                   " AND a.\"D_za\" = s.\"D_za\" AND a.\"D_os\" = %2")
                        .arg(TableSet::nocase(QStringLiteral("s.\"Nub_k\"")),
                            TableSet::nocase(QStringLiteral("s.\"D_os\""))));
    if (hits.toInt() == 0)
        qFatal("no archived doubles");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir start;
    const QString dbDir = makeBenchStart(start.path());
    XlsxWorkbook::create({ QStringLiteral("Лист1") })
        .saveAs(QDir(start.path()).filePath(QStringLiteral("Шаблоны/ошибки.xlsx")));
    Clock::setToday(QDate(2019, 4, 10));
    auto db = TableSet::open(dbDir);
    fillCouponMonth(*db, 60000, 4);
    completeMonth(*db);
    fillArchiveYear(*db);
    const Config config = Config::read(start.path());
    const auto run = [&](OmsCheck check) {
        OmsCheckRequest request;
        request.check = check;
        request.from = monthStart;
        request.to = monthEnd;
        request.listingDir = start.path();
        runOmsCheck(*db, config, request);
    };

    printHeader();
    const double joined = timeMs([&] { omsCheckFloor(*db, monthStart, monthEnd); }, 3);
    const double coupons = timeMs([&] { run(OmsCheck::Coupons); }, 3);
    printRow(QStringLiteral("Проверить, 60k coupons, 250k lines"), coupons,
        QStringLiteral("one SQL pass over the joined rows"), joined);
    const double archive = timeMs([&] { archiveJoinCount(*db); }, 3);
    const double doubles = timeMs([&] { run(OmsCheck::ArchiveDoubles); }, 3);
    printRow(QStringLiteral("archive doubles, 60k coupons, 720k archived"), doubles,
        QStringLiteral("the same join counted in SQL"), archive);
    return 0;
}
