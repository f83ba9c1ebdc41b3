/*
 * Measures how long operators' saves wait beside a long job. longestSaveBeside starts one thread
 * per workstation, each with its own connection from open. Each thread saves coupons through
 * saveOneCoupon every 20 ms until the job returns, and the function reports the slowest save seen.
 */
#include "common/SaveWait.h"

#include "common/BenchReport.h"
#include "db/Catalogue.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"

#include <QDate>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void saveOneCoupon(TableSet &db, int workstation, int number)
{
    // The transaction names stat, the table that the save holds while it writes.
    WriteTransaction tx(db, { QStringLiteral("stat") });
    const QString card = QStringLiteral("S%1-%2").arg(workstation).arg(number);
    const QDate day(2019, 4, 1);
    const qint64 iden = RowInserter(db, Catalogue::table(QStringLiteral("stat")),
        { QStringLiteral("Nub_k"), QStringLiteral("Fam"), QStringLiteral("D_za"), QStringLiteral("D_zapol") })
                            .insertValues({ card, QStringLiteral("Сохранов"), day, day });
    RowInserter(db, Catalogue::table(QStringLiteral("usl_od")),
        { QStringLiteral("Iden"), QStringLiteral("Nub_k"), QStringLiteral("K_vr"), QStringLiteral("D_okaz"),
            QStringLiteral("Kol") })
        .insertValues({ iden, card, QStringLiteral("101"), day, 1 });
    tx.commit();
}

double longestSaveBeside(const OpenConnection &open, int workstations, const std::function<void()> &job)
{
    // This flag is shared by every saver; it is cleared once the job ends, so each loop stops
    // before join.
    std::atomic<bool> running { true };
    // Each thread writes only its own slot, so the slots need no lock; they are read only after
    // every thread has been joined.
    std::vector<double> longest(workstations, 0.0);
    std::vector<std::thread> savers;
    for (int w = 0; w < workstations; ++w) {
        // w is captured by value because the loop variable changes; everything else is captured by
        // reference and lives until the joins.
        savers.emplace_back([&, w] {
            const std::unique_ptr<TableSet> db = open();
            for (int n = 0; running.load(); ++n) {
                longest[w] = std::max(longest[w], timeMs([&] { saveOneCoupon(*db, w, n); }));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    job();
    running = false;
    for (std::thread &t : savers)
        t.join();
    return *std::max_element(longest.cbegin(), longest.cend());
}
