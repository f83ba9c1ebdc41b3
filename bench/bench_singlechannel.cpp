// The figures of the single-channel tariff over a demo month (60,000
// coupons): valuing every coupon and replacing the period's rasch_odn rows,
// beside one SQL pass over the joined lines it reads.
//
//   bench_singlechannel [COUPONS]
#include "billing/RegisterSelectionWalk.h"
#include "billing/SingleChannelTariff.h"
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/SelectionPass.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The floor: the selection's rows read once through a cursor, every column touched.
qint64 passOverLines(const TableSet &db, const Period &period)
{
    // The floor reads the same SQL and parameters that singleChannelSelection returns.
    const RegisterSelection selection = singleChannelSelection(period);
    const auto row = db.cursor(selection.sql, selection.params);
    qint64 lines = 0, sum = 0;
    while (row->next()) {
        // Reads every column from 0 through SelFirstOwnColumn inclusive. A text column adds its
        // length and any other column adds its integer value, so each value is actually fetched.
        for (int c = 0; c <= SelFirstOwnColumn; ++c)
            sum += row->isText(c) ? row->text(c).size() : row->integer(c);
        ++lines;
    }
    // Returns the line count only when sum is positive, so the summed values count toward the
    // result.
    return sum > 0 ? lines : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const QString start = bench.start();
    const Config &config = bench.config();
    TableSet &db = bench.db();
    const Period period = bench.period();
    qint64 lines = 0;
    // Each Timing records wall and cpu time. The floor is measured before the job, which is given
    // the database directory from the config and the start folder.
    Timing floor;
    floor.measure([&] { lines = passOverLines(db, period); });
    SingleChannelCollectRun run;
    Timing job;
    job.measure([&] { run = collectSingleChannel(db, config.dbDir(), start, period, Feedback::none()); });
    // The table count is taken after the job, so it can be set beside run.coupons, the number of
    // rows written.
    const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"rasch_odn\"")).toLongLong();
    QTextStream(stdout) << QStringLiteral("%1 coupons, %2 lines selected, %3 rows written (%4 in the table),"
                                          " %5 not identified\n")
                               .arg(month.coupons)
                               .arg(lines)
                               .arg(run.coupons)
                               .arg(rows)
                               .arg(run.unidentified);
    printHeader();
    // Prints two rows, the first comparing wall time and the second comparing cpu time.
    printRow(QStringLiteral("single-channel figures (wall)"), job.wall,
        QStringLiteral("one SQL pass over the joined lines"), floor.wall);
    printRow(QStringLiteral("single-channel figures (cpu)"), job.cpu,
        QStringLiteral("one SQL pass over the joined lines"), floor.cpu);
    return 0;
}
