// The search for coupons entered twice over a year of coupons (720,000 in
// stat, one in a hundred of them entered twice) beside one ordered SQL pass
// over the same rows, and beside the doubles counted by SQL alone.
#include "checks/DoubleCoupons.h"
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "platform/Clock.h"
#include "platform/TableSet.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

const QString columns
    = QStringLiteral("\"Nub_k\", \"Fam\", \"Im\", \"D_os\", \"Sn_pol\", \"Vid_o\", \"Terr\"");

// The month of coupons copied back over the eleven months before it, and one
// coupon in a hundred of the year entered a second time.
void fillYear(TableSet &db)
{
    fillCouponMonth(db, 60000, 1);
    WriteTransaction tx(db);
    for (int months = 1; months < 12; ++months)
        db.exec(QStringLiteral("INSERT INTO \"stat\" (%1, \"D_za\", \"D_zapol\") SELECT %1,"
                               " date(\"D_za\", '-%2 months'), date(\"D_zapol\", '-%2 months') FROM \"stat\""
                               " WHERE \"D_za\" >= '2019-03-01'")
                    .arg(columns)
                    .arg(months));
    db.exec(QStringLiteral("INSERT INTO \"stat\" (%1, \"D_za\", \"D_zapol\") SELECT %1, \"D_za\", \"D_zapol\""
                           " FROM \"stat\" WHERE \"Iden\" % 100 = 0")
                .arg(columns));
    tx.commit();
}

QString keyOrder()
{
    return QStringLiteral(" ORDER BY %1, \"D_za\", %2")
        .arg(TableSet::nocase(QStringLiteral("\"Nub_k\"")), TableSet::nocase(QStringLiteral("\"D_os\"")));
}

// The least work the search needs: the keys of stat read once in the order of its index.
void orderedPass(const TableSet &db)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Nub_k\", \"D_za\", \"D_os\" FROM \"stat\"") + keyOrder());
    qint64 rows = 0;
    while (q.next()) {
        for (int i = 0; i < 3; ++i)
            q.value(i);
        ++rows;
    }
    if (rows == 0)
        qFatal("no coupons");
}

int doublesInSql(const TableSet &db)
{
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM \"stat\" GROUP BY %1, \"D_za\", %2"
                               " HAVING count(*) > 1)")
                    .arg(TableSet::nocase(QStringLiteral("\"Nub_k\"")),
                        TableSet::nocase(QStringLiteral("\"D_os\""))))
        .toInt();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir start;
    const QString dbDir = makeBenchStart(start.path());
    Clock::setToday(QDate(2019, 4, 10));
    auto db = TableSet::open(dbDir);
    fillYear(*db);
    const int expected = doublesInSql(*db);

    printHeader();
    const double pass = timeMs([&] { orderedPass(*db); }, 3);
    int found = 0;
    int percent = 0;
    const double search = timeMs(
        [&] {
            Feedback feedback;
            found = findDoubleCoupons(*db, start.path(), feedback).doubles;
            percent = feedback.percent();
        },
        3);
    if (found != expected || percent != 100)
        qFatal("the search found %d doubles, SQL %d", found, expected);
    printRow(QStringLiteral("check doubles, 720k coupons, 7.2k doubles"), search,
        QStringLiteral("one ordered SQL pass over the keys"), pass);
    const double grouped = timeMs([&] { doublesInSql(*db); }, 3);
    printRow(QStringLiteral("check doubles, 720k coupons, 7.2k doubles"), search,
        QStringLiteral("the doubles counted by SQL GROUP BY"), grouped);
    return 0;
}
