// The staff work coefficients over a demo month (60,000 coupons): the run
// beside one SQL pass over the same lines, ordered by their employee.
//
//   bench_coefficients [COUPONS]
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "stats/StaffCoefficients.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The floor: the lines of the run's query read once, every column touched.
qint64 passOverLines(const TableSet &db, const Period &period)
{
    // Joins stat and usl_od on Iden, for coupons filled within the period with Vid_o = '1'. Rows
    // are ordered by K_vr, the employee order the run is compared against.
    const auto line = db.cursor(
        QStringLiteral(
            "SELECT u.\"K_vr\", u.\"K_usl\", u.\"Kol\", p.\"Nub_k\" FROM \"stat\" p JOIN \"usl_od\" u ON"
            " p.\"Iden\" = u.\"Iden\" WHERE p.\"D_zapol\" >= ? AND p.\"D_zapol\" <= ? AND p.\"Vid_o\" = '1'"
            " ORDER BY u.\"K_vr\""),
        { Stored::date(period.from), Stored::date(period.to) });
    qint64 lines = 0, sum = 0;
    while (line->next()) {
        // Every column is used in the sum: the three text lengths plus Kol. This keeps each value
        // actually read.
        sum += line->text(0).size() + line->text(1).size() + line->integer(2) + line->text(3).size();
        ++lines;
    }
    // The line count is returned only when the sum is positive. A period with no matching lines,
    // or only empty values, gives 0.
    return sum > 0 ? lines : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const QString start = bench.start();
    TableSet &db = bench.db();
    const Period period = bench.period();
    qint64 lines = 0;
    // lines keeps the value from the last of the three runs, and it is printed as the OMS line
    // count.
    const double floor = timeMs([&] { lines = passOverLines(db, period); }, 3);
    StaffCoefficientsRun run;
    // The start directory is passed for both directory arguments, with no progress feedback. run
    // keeps the result of the last pass for the printout.
    const double job
        = timeMs([&] { run = staffCoefficients(db, start, start, period, Feedback::none()); }, 3);
    QTextStream(stdout) << QStringLiteral("%1 coupons, %2 OMS lines, %3 employees, %4 lines listed\n")
                               .arg(month.coupons)
                               .arg(lines)
                               .arg(run.employees)
                               .arg(run.listed);
    printHeader();
    printRow(QStringLiteral("staff work coefficients"), job,
        QStringLiteral("one SQL pass over the same lines ordered by employee"), floor);
    return 0;
}
