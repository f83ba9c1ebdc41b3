/*
 * Builds the non-resident export as an ExportPlan for runExport. It reuses the insurer export's
 * table layouts and its three directories, but selects coupons of other territories by the content
 * of K_SUM. Each coupon is tied to the registry record of its policy and card. After the run, the
 * exported set's registrat is opened and counted, so the outcome reports both row counts and the
 * two message texts.
 */
#include "exports/NonResidentExport.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "exports/InsurerExport.h"
#include "exports/PeriodExport.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

namespace {

// The layouts, directories and usl_od treatment match the insurer export; only the folder, the
// selection, the registry link and stat's blanked fields differ.
ExportPlan nonResidentPlan(const Config &config, const Period &period)
{
    ExportPlan plan;
    plan.folder = nonResidentExportFolder(config);
    plan.layouts = insurerExportLayouts();
    CopiedTable ffiov = exportedTable(plan.layouts, QStringLiteral("ffiov"));
    ffiov.empty = QStringList { QStringLiteral("SS") };
    plan.directories = { exportedTable(plan.layouts, QStringLiteral("licen")),
        tariffsOfPeriod(plan.layouts, period.from, period.to), ffiov };
    // K_SUM carries no case-insensitive index, so LIKE compares it as written.
    plan.selection = QStringLiteral(
        "((\"D_zapol\" >= ? AND \"D_zapol\" <= ?) OR \"VIB\" = TRUE) AND \"Vid_o\" = ? AND \"Terr\" <> ?"
        " AND \"K_SUM\" LIKE ? AND \"K_SUM\" LIKE ?");
    // The two patterns require both a comma and a slash somewhere in K_SUM: "12,3/4" passes,
    // "123/4" fails the first LIKE.
    plan.selectionValues = { Stored::date(period.from), Stored::date(period.to),
        QString::fromLatin1(CodedValues::paymentOms), QString::fromLatin1(CodedValues::localTerritory),
        QStringLiteral("%,%"), QStringLiteral("%/%") };
    plan.couponTables = exportedCoupons(plan.layouts);
    // Vet is blanked here as well as S_zn, unlike the insurer export.
    tableOf(plan.couponTables, QStringLiteral("stat")).empty
        = QStringList { QStringLiteral("S_zn"), QStringLiteral("Vet") };
    CopiedTable &lines = tableOf(plan.couponTables, QStringLiteral("usl_od"));
    leaveAdditionalLines(lines);
    lines.empty = QStringList { QStringLiteral("Zyb"), QStringLiteral("YT") };
    // The registry record of the coupon's policy and card (its key: at most one), with the coupon's new key.
    CopiedTable registry = exportedTable(plan.layouts, QStringLiteral("registrat"));
    // Matching on both policy and card ties the record to the coupon's own policy, not only to the
    // card.
    registry.through = QStringLiteral("s.\"SNPOL\" = c.\"Sn_pol\" AND s.\"NubKar\" = c.\"Nub_k\"");
    registry.keyField = QStringLiteral("Iden");
    plan.couponTables << registry;
    return plan;
}

// Counts the rows of the set now in the export folder, that is, the set the run just put in place.
int registryRows(const Config &config)
{
    const std::unique_ptr<TableSet> set = TableSet::open(nonResidentExportFolder(config));
    return set->scalar(QStringLiteral("SELECT count(*) FROM \"registrat\"")).toInt();
}

} // namespace

QString nonResidentExportFolder(const Config &config)
{
    return joinPath(joinPath(config.reportsDir(), QStringLiteral("Отчеты")), QStringLiteral("Иногородние"));
}

NonResidentExportOutcome exportNonResidents(
    const TableSet &clinic, const Config &config, const Period &period, Feedback &feedback)
{
    // Throws before any plan is built or any folder is touched.
    period.requireComplete();
    NonResidentExportOutcome outcome;
    const ExportRun run = runExport(clinic, config, nonResidentPlan(config, period), feedback);
    outcome.coupons = run.rows;
    outcome.registry = registryRows(config);
    outcome.folder = nonResidentExportFolder(config);
    const QString format = QStringLiteral("dd.MM.yyyy");
    outcome.message = QStringLiteral("Выгрузка данных за период с ") + period.from.toString(format)
        + QStringLiteral("по ") + period.to.toString(format) + QStringLiteral(" по иногородним завершена");
    // For example, 120 coupons and 95 registry rows give "Статталонов записей-120 регистратуры
    // записей-95".
    outcome.result = QStringLiteral("Статталонов записей-") + QString::number(outcome.coupons)
        + QStringLiteral(" регистратуры записей-") + QString::number(outcome.registry);
    return outcome;
}
