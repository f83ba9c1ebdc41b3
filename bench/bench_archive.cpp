// A month of a large clinic (60,000 coupons, 240,000 service lines) into the
// archive and back, beside a plain INSERT ... SELECT of the same rows; and the
// longest wait of an operator's save made beside the move, beside the same
// save made alone.
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "common/SaveWait.h"
#include "db/Catalogue.h"
#include "platform/TableSet.h"
#include "service/Archive.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

const char *const tablePairs[][2]
    = { { "stat", "arxstat" }, { "soput", "arxsop" }, { "napr", "arx_napr" }, { "usl_od", "arxusl" } };

// The least work a move needs: the rows copied once by set statements and deleted, committed.
void plainCopy(TableSet &db, bool out)
{
    WriteTransaction tx(db);
    for (const auto &p : tablePairs) {
        const QLatin1String from(p[out ? 0 : 1]), to(p[out ? 1 : 0]);
        db.exec(QStringLiteral("INSERT INTO \"%1\" SELECT * FROM \"%2\"").arg(to, from));
        db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(from));
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir start;
    const QString dir = makeBenchStart(start.path());
    auto db = TableSet::open(dir);
    fillCouponMonth(*db, 60000, 4);
    const QDate from(2019, 3, 1), to(2019, 3, 31);

    printHeader();
    const double floor = timeMs([&] { plainCopy(*db, true); }, 1);
    plainCopy(*db, false);
    const double out = timeMs([&] { moveCoupons(*db, ArchiveDirection::Out, from, to); });
    printRow(QStringLiteral("archive out, 60k coupons, 240k lines"), out,
        QStringLiteral("INSERT..SELECT + DELETE"), floor);
    const double back = timeMs([&] { moveCoupons(*db, ArchiveDirection::Back, from, to); });
    printRow(QStringLiteral("archive back, 60k coupons, 240k lines"), back,
        QStringLiteral("INSERT..SELECT + DELETE"), floor);

    int alone = 0;
    const double saveAlone = timeMs([&] { saveOneCoupon(*db, 0, --alone); }, 20);
    const double longestSave = longestSaveBeside(
        [&] { return TableSet::open(dir); }, 1, [&] { moveCoupons(*db, ArchiveDirection::Out, from, to); });
    printRow(QStringLiteral("longest save beside archive out"), longestSave, QStringLiteral("one save alone"),
        saveAlone);
    return 0;
}
