// The coupon browser on a month of a large clinic (60,000 coupons): opening
// the grid and searching, each beside a bare prepared SELECT of the same
// screen of rows.
#include "review/CouponColumns.h"
#include "review/CouponRows.h"
#include "review/CouponView.h"
#include "review/ui/PrStU.h"
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QApplication>
#include <QDir>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

// One screen is 40 rows. The bare floor and every grid screen read exactly this many, so each pair
// of timings covers the same amount of data.
constexpr int screenRows = 40;
// Used both to fill the month and to work out the card key searched below.
constexpr int coupons = 60000;

// Every value of a screen of rows from a bare statement: the floor.
void bareScreen(const TableSet &db, const QString &where, const QString &orderBy, const QVariantList &params)
{
    // The where and order clauses are pasted in as text, and only the values in params are bound.
    // With an empty where and order "s.Iden" the statement reads "SELECT * FROM stat s  ORDER BY
    // s.Iden LIMIT 40".
    QSqlQuery q = db.prepare(
        QStringLiteral("SELECT * FROM stat s %1 ORDER BY %2 LIMIT %3").arg(where, orderBy).arg(screenRows));
    for (const QVariant &p : params)
        q.addBindValue(p);
    TableSet::run(q);
    // The column count is read once, so the loop touches every value of every returned row. The
    // values are thrown away, because the reads are what is timed.
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            q.value(i);
    }
}

// Every cell of a screen of rows of the grid, from a row on.
void gridScreen(const CouponRows &rows, int first)
{
    // The screen ends at whichever comes first, first + 40 or the row count. With 60,000 rows and
    // first = 59,990, only 10 rows are read.
    for (int r = first; r < qMin(first + screenRows, rows.rowCount()); ++r) {
        for (int c = 0; c < rows.columnCount(); ++c)
            rows.data(rows.index(r, c));
    }
}

// "Искать" once the search order is chosen: the position, then the screen from it.
double searchMs(const TableSet &db, CouponRows &rows, CouponOrder order, const QVariant &key)
{
    // A fresh view with only the order set. It is applied before timing starts, so the timed part
    // covers only the position, the read and the screen.
    CouponView view;
    view.order = order;
    rows.setView(view);
    return timeMs(
        [&] {
            // If the key gives no position, the screen starts from row 0.
            const int row = view.position(db, key).value_or(0);
            rows.readFrom(row, key);
            gridScreen(rows, row);
        },
        5);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only when the caller has set no platform. It must be chosen before
    // QApplication is built, because the timings below create widgets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir start;
    const QString dir = makeBenchStart(start.path());
    auto db = TableSet::open(dir);
    fillCouponMonth(*db, coupons, 4);
    // Every twentieth coupon gets St_Mek = 100. That makes 60,000 / 20 = 3,000 refused coupons,
    // the count the MEK filter row reports, and the floor's St_Mek > 0 picks the same rows.
    db->exec(QStringLiteral("UPDATE stat SET St_Mek = 100 WHERE Iden % 20 = 0"));
    // TFPrSt is built below with no arguments, so the start directory is recorded and made current
    // before it opens.
    Config::recordStartDir(start.path());
    QDir::setCurrent(start.path());

    // Integer arithmetic: 60,000 * 9 / 10 = 54,000, so the key is "154000".
    const QString card = QString::number(100000 + coupons * 9 / 10); // deep in the card order
    const QVariant cardKey = card;
    // Iden comes last, so the order is total. The card floor uses this same ORDER BY, with the
    // same collation in its >= condition.
    const QString byCard
        = QStringLiteral("s.Nub_k COLLATE RU_NOCASE, s.D_za, s.D_os COLLATE RU_NOCASE, s.Iden");
    const QDate filled(2019, 3, 27); // the last filling date
    printHeader();

    const double openFloor = timeMs([&] { bareScreen(*db, {}, QStringLiteral("s.Iden"), {}); }, 5);
    CouponRows rows(*db, couponColumns());
    printRow(QStringLiteral("browser grid opened, 60k coupons"),
        timeMs(
            [&] {
                // Each run resets to a default view, so all five runs reload the grid instead of
                // reusing the last view.
                rows.setView(CouponView());
                gridScreen(rows, 0);
            },
            5),
        QStringLiteral("SELECT * first screen"), openFloor);
    printRow(QStringLiteral("TFPrSt opened and shown, 60k coupons"),
        timeMs(
            [] {
                // The window is built, shown and given one round of events inside the timed
                // lambda. Each of the three runs therefore includes construction and first
                // display.
                TFPrSt w;
                w.show();
                QApplication::processEvents();
            },
            3),
        QStringLiteral("SELECT * first screen"), openFloor);

    const double cardFloor = timeMs(
        [&] { bareScreen(*db, QStringLiteral("WHERE s.Nub_k COLLATE RU_NOCASE >= ?"), byCard, { cardKey }); },
        5);
    printRow(QStringLiteral("search by card, 90% deep"), searchMs(*db, rows, CouponOrder::ByCard, cardKey),
        QStringLiteral("SELECT * screen from the card"), cardFloor);

    const double dateFloor = timeMs(
        [&] {
            // The bound value is the date in its stored form, while the grid search below receives
            // the QDate itself.
            bareScreen(*db, QStringLiteral("WHERE s.D_zapol >= ?"), QStringLiteral("s.D_zapol, s.Iden"),
                { Stored::date(filled) });
        },
        5);
    printRow(QStringLiteral("search by filling date, last day"),
        searchMs(*db, rows, CouponOrder::ByFillingDate, filled),
        QStringLiteral("SELECT * screen from the date"), dateFloor);

    const double mekFloor = timeMs(
        [&] { bareScreen(*db, QStringLiteral("WHERE s.St_Mek > 0"), QStringLiteral("s.Iden"), {}); }, 5);
    printRow(QStringLiteral("MEK filter set (3,000 of 60k)"),
        timeMs(
            [&] {
                // A view with only the refused filter set, in the default order, read from row 0.
                CouponView view;
                view.refusedOnly = true;
                rows.setView(view);
                gridScreen(rows, 0);
            },
            5),
        QStringLiteral("SELECT * first refused screen"), mekFloor);
    return 0;
}
