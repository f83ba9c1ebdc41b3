/*
 * Builds and runs the three payment-kind period exports. paymentPlan puts together an ExportPlan:
 * the folder for the kind, the catalogue's table layouts, the directories copied before the
 * coupons, the coupon selection, and the coupon tables with per-kind changes. exportPaymentPeriod
 * checks the period, passes the plan to runExport, and turns the run's row count and folder into
 * the outcome. Nothing is kept between calls; each export builds its plan anew.
 */
#include "exports/PaymentPeriodExport.h"

#include "billing/Calendar.h"
#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

namespace {

// CodedValues constants are plain C strings; Latin-1 turns them into QString placeholder values
// without any code-page lookup.
QString code(const char *value)
{
    return QString::fromLatin1(value);
}

// AllPayments breaks out of the switch so that every path ends in a return; paymentExportFolder
// uses the same shape.
const QList<TableLayout> &layoutsOf(PaymentExport kind)
{
    switch (kind) {
    case PaymentExport::Budget:
        return Catalogue::budgetPeriodExportTables();
    case PaymentExport::OtherPayments:
        return Catalogue::otherPaymentPeriodExportTables();
    case PaymentExport::AllPayments:
        break;
    }
    return Catalogue::allPaymentPeriodExportTables();
}

// The licences the set's payer needs: the budget's (2) and the shared ones (3), or all.
QList<CopiedTable> licences(PaymentExport kind, const QList<TableLayout> &layouts)
{
    // The other-payments set carries no licence table at all.
    if (kind == PaymentExport::OtherPayments)
        return {};
    CopiedTable licen = exportedTable(layouts, QStringLiteral("licen"));
    // Budget keeps only licences whose Mz is "2" or "3"; AllPayments copies the whole table with
    // no filter.
    if (kind == PaymentExport::Budget) {
        licen.filter = QStringLiteral("s.\"Mz\" IN (?, ?)");
        licen.values = { QStringLiteral("2"), QStringLiteral("3") };
    }
    return { licen };
}

// Coupons filled in the period, of the export's payment kinds.
void selectCoupons(ExportPlan &plan, PaymentExport kind, const Period &period)
{
    // The trailing AND leaves room for exactly one condition from the switch below. The
    // placeholders stay in the same order as selectionValues: the two period bounds first, then
    // the kind's codes or cutoff.
    plan.selection = QStringLiteral("\"D_zapol\" >= ? AND \"D_zapol\" <= ? AND ");
    plan.selectionValues = { Stored::date(period.from), Stored::date(period.to) };
    switch (kind) {
    case PaymentExport::Budget:
        plan.selection += QStringLiteral("\"Vid_o\" = ?");
        plan.selectionValues << code(CodedValues::paymentBudget);
        break;
    case PaymentExport::OtherPayments:
        plan.selection += QStringLiteral("\"Vid_o\" NOT IN (?, ?)");
        plan.selectionValues << code(CodedValues::paymentOms) << code(CodedValues::paymentBudget);
        break;
    case PaymentExport::AllPayments:
        // AllPayments does not filter on Vid_o. It keeps coupons whose last service falls on or
        // after billingCutoff of the period's first day.
        plan.selection += QStringLiteral("\"D_P_Usl\" >= ?");
        plan.selectionValues << Stored::date(billingCutoff(period.from));
        break;
    }
}

ExportPlan paymentPlan(const Config &config, PaymentExport kind, const Period &period)
{
    ExportPlan plan;
    plan.folder = paymentExportFolder(config, kind);
    plan.layouts = layoutsOf(kind);
    // Directories are copied in list order: the licences (possibly none), then the period's
    // tariffs, then ffiov.
    plan.directories = licences(kind, plan.layouts)
        + QList<CopiedTable> { tariffsOfPeriod(plan.layouts, period.from, period.to),
              exportedTable(plan.layouts, QStringLiteral("ffiov")) };
    selectCoupons(plan, kind, period);
    // With the oncology tables when the set has them.
    plan.couponTables = exportedCoupons(plan.layouts);
    // tableOf returns a reference into couponTables, so the edits below change the plan itself. It
    // throws Error when the kind's layouts lack usl_od.
    CopiedTable &lines = tableOf(plan.couponTables, QStringLiteral("usl_od"));
    if (kind == PaymentExport::AllPayments)
        leaveAdditionalLines(lines);
    lines.empty = QStringList { QStringLiteral("Zyb"), QStringLiteral("YT") };
    // The registry goes last, after every coupon table that exportedCoupons returned.
    CopiedTable registry = couponRegistry(plan.layouts);
    if (kind == PaymentExport::AllPayments) {
        // One record per policy, the later coupon's overwriting; the records
        // without a policy stay one per card.
        registry.mergeOn = QStringLiteral("SNPOL");
        registry.mergeBlankBy = QStringLiteral("NubKar");
    }
    plan.couponTables << registry;
    return plan;
}

} // namespace

QString paymentExportFolder(const Config &config, PaymentExport kind)
{
    switch (kind) {
    case PaymentExport::Budget:
        return joinPath(config.reportsDir(), QStringLiteral("Бюджет"));
    case PaymentExport::OtherPayments:
        return joinPath(config.reportsDir(), QStringLiteral("Выгрузка не ОМС"));
    case PaymentExport::AllPayments:
        break;
    }
    return joinPath(config.reportsDir(), QStringLiteral("Все"));
}

PeriodExportOutcome exportPaymentPeriod(const TableSet &clinic, const Config &config, PaymentExport kind,
    const Period &period, Feedback &feedback)
{
    // A period with a missing date is refused here, before any folder or file is touched.
    period.requireComplete();
    const ExportPlan plan = paymentPlan(config, kind, period);
    const ExportRun run = runExport(clinic, config, plan, feedback);
    PeriodExportOutcome outcome;
    outcome.rows = run.rows;
    outcome.folder = plan.folder;
    // The label is built from the period alone; the row count is kept only in outcome.rows.
    outcome.label = periodExportDoneText(period.from, period.to);
    return outcome;
}
