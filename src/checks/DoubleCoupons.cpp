/*
 * Finds coupons of stat entered more than once with the same card number, visit date and main
 * diagnosis. It reads stat once, in a sort order that puts such coupons side by side, and writes
 * each run to doubl.prn. Card and diagnosis ignore case both in the ORDER BY and in
 * CouponKey::sameAs, which keeps equal keys adjacent. The outcome carries the count of runs and
 * the texts the caller shows.
 */
#include "checks/DoubleCoupons.h"

#include "checks/CheckSelection.h"
#include "checks/CheckText.h"
#include "platform/Config.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

namespace {

// The key a coupon is entered once by (the stat index Amk_Da).
struct CouponKey
{
    QString card;      // Nub_k
    QDate visit;       // D_za
    QString diagnosis; // D_os

    bool sameAs(const CouponKey &o) const
    {
        return visit == o.visit && card.compare(o.card, Qt::CaseInsensitive) == 0
            && diagnosis.compare(o.diagnosis, Qt::CaseInsensitive) == 0;
    }
};

} // namespace

QString doubleCouponsLabel(int doubles)
{
    if (doubles == 0)
        return QStringLiteral("Двойников не обнаружено ");
    return QStringLiteral("Двойников обнаружено %1. Результат проверки в файле doubl.prn").arg(doubles);
}

DoubleCouponsOutcome findDoubleCoupons(const TableSet &db, const QString &listingDir, Feedback &feedback)
{
    DoubleCouponsOutcome outcome;
    outcome.listingPath = joinPath(listingDir, QStringLiteral("doubl.prn"));
    Listing listing(outcome.listingPath, Listing::datedLine(QStringLiteral("Дата проверки ")));
    // The total is counted separately, only to scale the progress.
    const qint64 total = db.scalar(QStringLiteral("SELECT count(*) FROM \"stat\"")).toLongLong();
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT \"Nub_k\", \"D_za\", \"D_os\" FROM \"stat\" ORDER BY %1, \"D_za\", %2")
            .arg(
                TableSet::nocase(QStringLiteral("\"Nub_k\"")), TableSet::nocase(QStringLiteral("\"D_os\""))));
    feedback.setProgress(0, total);
    CouponKey previous;
    qint64 done = 0;
    int run = 0; // coupons in the current run
    while (q.next()) {
        CouponKey key { Stored::toText(q.value(0)), Stored::toDate(q.value(1)), Stored::toText(q.value(2)) };
        // `done > 0` keeps the first row from matching the default-constructed previous key. `run`
        // counts the coupons of the current run: 1 at its start, then 2, 3 and so on.
        run = done > 0 && key.sameAs(previous) ? run + 1 : 1;
        // Only the step to 2 writes, so a run of three or more coupons is counted and listed once.
        if (run == 2) {
            ++outcome.doubles;
            listing.writeLine(previous.card + QLatin1Char(' ') + CheckText::date(previous.visit)
                + QLatin1Char(' ') + previous.diagnosis);
        }
        // `previous` changes only when a run starts, so later rows are compared with the run's
        // first row, and the written line shows that row's spelling of card and diagnosis.
        if (run == 1)
            previous = std::move(key);
        ++done;
        feedback.setProgress(done, total);
        // Checked after each row, so a cancel ends the walk right after the row just counted.
        feedback.throwIfCancelled();
    }
    listing.finish();
    outcome.caption = QStringLiteral("Проверка закончена");
    outcome.label = doubleCouponsLabel(outcome.doubles);
    return outcome;
}
