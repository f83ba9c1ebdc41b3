// The budget, other-payment and all-payment period exports of a demo month
// (60,000 coupons of mixed payment kinds), each beside one INSERT ... SELECT
// of the same coupons and their lines into a fresh set.
//
//   bench_periodexport_payments [COUPONS]
#include "billing/Calendar.h"
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/ExportFloor.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "exports/PaymentPeriodExport.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// One measured export: the kind passed to exportPaymentPeriod, the label printed for it, the
// floor's extra condition, and the layouts the floor copies into.
struct Measured
{
    PaymentExport kind;
    const char *name;
    QString condition; // the coupons it takes, beside the period
    const QList<TableLayout> &layouts;
};

// The ISO form makes text comparisons on the date columns in SQL order the same way as the dates.
QString isoDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const Config &config = bench.config();
    TableSet &db = bench.db();
    QTextStream out(stdout);
    out << month.coupons << " coupons by payment kind:";
    for (auto it = month.byPayment.cbegin(); it != month.byPayment.cend(); ++it)
        out << " '" << it.key() << "' " << it.value();
    out << "\n";
    out.flush();
    const Period period = bench.period();
    // The string ends with " AND " so that each kind's condition can be appended directly. For
    // budget, the floor's condition becomes the two D_zapol bounds AND "Vid_o" = '2'.
    const QString inPeriod = QStringLiteral("\"D_zapol\" >= '%1' AND \"D_zapol\" <= '%2' AND ")
                                 .arg(isoDate(period.from), isoDate(period.to));
    const QList<Measured> measured {
        { PaymentExport::Budget, "budget", QStringLiteral("\"Vid_o\" = '2'"),
            Catalogue::budgetPeriodExportTables() },
        { PaymentExport::OtherPayments, "other payments", QStringLiteral("\"Vid_o\" NOT IN ('1', '2')"),
            Catalogue::otherPaymentPeriodExportTables() },
        { PaymentExport::AllPayments, "all payments",
            QStringLiteral("\"D_P_Usl\" >= '%1'").arg(isoDate(billingCutoff(period.from))),
            Catalogue::allPaymentPeriodExportTables() },
    };
    const QString floorDir = bench.folder(QStringLiteral("floor"));
    printHeader();
    for (const Measured &m : measured) {
        // Each kind's floor is timed just before its own job, over the same coupons and the stat
        // and usl_od tables.
        const double floor = timeMs(
            [&] {
                insertSelect(db, floorDir, inPeriod + m.condition, m.layouts,
                    { QStringLiteral("stat"), QStringLiteral("usl_od") });
            },
            3);
        int rows = 0;
        // rows is overwritten on each of the three runs, so the count in the label comes from the
        // last one.
        const double job = timeMs([&] { rows = exportPaymentPeriod(db, config, m.kind, period).rows; }, 3);
        printRow(QStringLiteral("%1 period export of %2 coupons").arg(QLatin1String(m.name)).arg(rows), job,
            QStringLiteral("INSERT..SELECT of the coupons and lines"), floor);
    }
    return 0;
}
