// The documents of the non-resident patients over a demo month (60,000
// coupons, one in six of another territory, most of them identified): the
// case mode beside one SQL pass selecting the same joined rows, its workbooks
// timed apart; the non-resident export beside an INSERT ... SELECT of the
// same coupons' rows.
//
//   bench_nonresident [COUPONS]
#include "billing/NonResidentRegister.h"
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/ExportFloor.h"
#include "common/SelectionPass.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "exports/InsurerExport.h"
#include "exports/NonResidentExport.h"
#include "platform/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Label shared by the three case-mode rows; each of them is compared against the wall time of the
// selection pass over nonResidentCaseSelection.
const QString floorName = QStringLiteral("one SQL pass over the joined rows");

// The coupons the export takes, as a condition on stat.
QString exportedCoupons(const Period &period)
{
    // The period's dates are rendered as yyyy-MM-dd so that the text comparison on D_zapol orders
    // them the same way as the dates themselves.
    const QString format = QStringLiteral("yyyy-MM-dd");
    // A coupon qualifies if its D_zapol lies inside the period or its VIB is 1. It must also have
    // Vid_o '1', a Terr other than '1137', and a K_SUM that contains both a comma and a slash.
    return QStringLiteral(
        "((\"D_zapol\" >= '%1' AND \"D_zapol\" <= '%2') OR \"VIB\" = 1) AND \"Vid_o\" = '1' "
        "AND \"Terr\" <> '1137' AND \"K_SUM\" LIKE '%,%' AND \"K_SUM\" LIKE '%/%'")
        .arg(period.from.toString(format), period.to.toString(format));
}

// The set's tables that hold coupon rows under the coupon's key.
QStringList couponRowTables()
{
    QStringList tables;
    // A coupon table is kept only when its working name matches one of the insurer export's
    // layouts, ignoring case, and its link column is Iden. A table that matches no layout is
    // dropped.
    for (const Catalogue::CouponTable &t : Catalogue::couponTables()) {
        const QString name = QString::fromLatin1(t.work);
        for (const TableLayout &l : insurerExportLayouts()) {
            if (l.name.compare(name, Qt::CaseInsensitive) == 0 && QLatin1String(t.link) == "Iden")
                tables << name;
        }
    }
    return tables;
}

void benchCaseMode(TableSet &db, const Config &config, const Period &period)
{
    qint64 selected = 0;
    // The floor runs once, before the job's three runs, and its wall time is the baseline for all
    // three rows printed below.
    const Timing floor = selectionPass(db, nonResidentCaseSelection(period), selected);
    NonResidentRequest request;
    request.from = period.from;
    request.to = period.to;
    // Each phase starts at 1e300 so that the first qMin takes the first run. Each phase then keeps
    // its own minimum over three runs, so the three printed figures can come from different runs.
    double pricing = 1e300, documents = 1e300, whole = 1e300;
    NonResidentOutcome outcome;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        // clock.start is read as the nanoseconds on t at which the phase named here began. The
        // time before that mark is reported as pricing; the time after it is reported as the
        // register and invoice.
        PhaseClock clock(t, QStringLiteral("Формируем реестр"));
        // outcome is overwritten on every run, so the counts printed below come from the third
        // run.
        outcome = makeNonResidentRegister(db, config, request, QDir::currentPath(), clock);
        const qint64 end = t.nsecsElapsed();
        pricing = qMin(pricing, clock.start / 1e6);
        documents = qMin(documents, (end - clock.start) / 1e6);
        whole = qMin(whole, end / 1e6);
    }
    QTextStream(stdout) << QStringLiteral("case mode: %1 lines selected, %2 work rows, %3 coupons\n")
                               .arg(selected)
                               .arg(outcome.workRows)
                               .arg(outcome.coupons);
    printRow(
        QStringLiteral("non-resident case mode: prices, cases, work table"), pricing, floorName, floor.wall);
    printRow(
        QStringLiteral("non-resident case mode: register and invoice"), documents, floorName, floor.wall);
    printRow(QStringLiteral("non-resident case mode, whole run"), whole, floorName, floor.wall);
}

void benchExport(const TableSet &db, const Config &config, const Period &period, const QString &floorDir)
{
    // The floor copies the qualifying coupons' rows with INSERT ... SELECT into floorDir, but only
    // for the tables that couponRowTables keeps. timeMs runs it three times.
    const double floor = timeMs(
        [&] {
            insertSelect(db, floorDir, exportedCoupons(period), insurerExportLayouts(), couponRowTables());
        },
        3);
    NonResidentExportOutcome outcome;
    // As with the floor, timeMs runs the export three times; the coupon count and the result text
    // come from the last call.
    const double job = timeMs([&] { outcome = exportNonResidents(db, config, period); }, 3);
    QTextStream(stdout) << outcome.result << "\n";
    printRow(QStringLiteral("non-resident export of %1 coupons").arg(outcome.coupons), job,
        QStringLiteral("INSERT..SELECT of their rows"), floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const Config &config = bench.config();
    TableSet &db = bench.db();
    QTextStream(stdout) << QStringLiteral("%1 coupons, %2 non-resident, %3 of them identified\n")
                               .arg(month.coupons)
                               .arg(month.nonResident)
                               .arg(month.nonResidentIdentified);
    const Period period = bench.period();
    const QString floorDir = bench.folder(QStringLiteral("floor"));
    printHeader();
    benchCaseMode(db, config, period);
    benchExport(db, config, period, floorDir);
    return 0;
}
