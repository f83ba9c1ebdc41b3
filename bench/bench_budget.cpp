// The budget's register and the register by sections over a demo month
// (60,000 coupons: budget coupons with budget licences and "i" prices, local
// patients by section), each beside one SQL pass over its own joined rows,
// the pricing walk and the workbook timed apart.
//
//   bench_budget [COUPONS]
#include "billing/BudgetRegister.h"
#include "billing/SectionRegister.h"
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/SelectionPass.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString floorName = QStringLiteral("one SQL pass over the joined rows");

// Best of three runs: the walk up to the workbook, the workbook, the whole.
void benchRun(const QString &name, const RegisterSelection &selection, const TableSet &db,
    const std::function<LocalRegisterOutcome(Feedback &)> &run)
{
    qint64 selected = 0;
    const Timing floor = selectionPass(db, selection, selected);
    double pricing = 1e300, documents = 1e300, whole = 1e300;
    LocalRegisterOutcome outcome;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        PhaseClock clock(t, QStringLiteral("Формируем реестр"));
        outcome = run(clock);
        const qint64 end = t.nsecsElapsed();
        pricing = qMin(pricing, clock.start / 1e6);
        documents = qMin(documents, (end - clock.start) / 1e6);
        whole = qMin(whole, end / 1e6);
    }
    QTextStream(stdout) << QStringLiteral("%1: %2 lines selected, %3 coupons in the register\n")
                               .arg(name)
                               .arg(selected)
                               .arg(outcome.coupons);
    printRow(name + QStringLiteral(": prices and visits"), pricing, floorName, floor.wall);
    printRow(name + QStringLiteral(": workbook"), documents, floorName, floor.wall);
    printRow(name + QStringLiteral(", whole run"), whole, floorName, floor.wall);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const Config &config = bench.config();
    TableSet &db = bench.db();
    QTextStream(stdout) << QStringLiteral("%1 coupons, %2 of the budget, %3 with a section\n")
                               .arg(month.coupons)
                               .arg(month.byPayment.value(QStringLiteral("2")))
                               .arg(month.withDistrict);
    const Period period = bench.period();
    printHeader();
    for (const RegisterMode mode : { RegisterMode::PatientRegister, RegisterMode::Invoice }) {
        const BudgetRegisterRequest request { mode, period.from, period.to };
        benchRun(mode == RegisterMode::Invoice ? QStringLiteral("budget invoice")
                                               : QStringLiteral("budget register"),
            budgetSelection(period), db,
            [&](Feedback &feedback) { return makeBudgetRegister(db, config, request, feedback); });
    }
    benchRun(QStringLiteral("register by sections"), sectionSelection(period), db,
        [&](Feedback &feedback) { return makeSectionRegister(db, config, period, feedback); });
    return 0;
}
