// The budget register of services and the listing of paid services by
// doctors over a demo month: the budget preparation beside one SQL pass over
// its doctor lines and one over its nurse lines; the listing by doctors beside
// one SQL pass over its doctor lines and one over its nurse lines.
//
//   bench_services_budget [COUPONS]
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/SelectionPass.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/TableSet.h"
#include "registers/BudgetServices.h"
#include "registers/PaidListings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

void benchBudget(const TableSet &db, const ServicesPeriod &period)
{
    qint64 doctorLines = 0, nurseLines = 0;
    const Timing doctors
        = selectionPass(db, servicesLineSelection(period, true, Funding::Budget), doctorLines);
    const Timing nurses
        = selectionPass(db, servicesLineSelection(period, false, Funding::Budget), nurseLines);
    qsizetype rows = 0;
    const double job = timeMs([&] { rows = collectBudgetServices(db, period, Feedback::none()).rows(); }, 3);
    QTextStream(stdout) << QStringLiteral("budget: %1 doctor lines, %2 nurse lines, %3 work rows\n")
                               .arg(doctorLines)
                               .arg(nurseLines)
                               .arg(rows);
    printRow(QStringLiteral("budget preparation"), job,
        QStringLiteral("one SQL pass over the doctor lines and one over the nurse lines"),
        doctors.wall + nurses.wall);
}

void benchByDoctors(const TableSet &db, const QString &startDir, const ServicesPeriod &period)
{
    PaidListingRequest request;
    request.from = period.from;
    request.to = period.to;
    request.payment = QStringLiteral("3");
    request.listing = int(PaidListingKind::ByDoctors);
    qint64 doctorLines = 0, nurseLines = 0;
    const Timing doctors = selectionPass(db, paidStaffLineSelection(request, true), doctorLines);
    const Timing nurses = selectionPass(db, paidStaffLineSelection(request, false), nurseLines);
    const double job = timeMs([&] { writePaidListing(db, startDir, request, Feedback::none()); }, 3);
    QTextStream(stdout)
        << QStringLiteral("paid: %1 doctor lines, %2 nurse lines\n").arg(doctorLines).arg(nurseLines);
    printRow(QStringLiteral("paid listing by doctors"), job,
        QStringLiteral("one SQL pass over the doctor lines and one over the nurse lines"),
        doctors.wall + nurses.wall);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const QString start = bench.start();
    TableSet &db = bench.db();
    const ServicesPeriod period { month.from, month.to };
    QTextStream(stdout) << QStringLiteral("%1 coupons\n").arg(month.coupons);
    printHeader();
    benchBudget(db, period);
    benchByDoctors(db, start, period);
    return 0;
}
