/*
 * Describes the insurer export as an ExportPlan and hands it to runExport. The plan names the
 * insurer's folder and the table layouts, plus three directories: licences, the period's tariffs
 * and ffiov. It also gives a parameterised coupon selection, the coupon tables with the fields
 * left empty, and the registry records reached through each coupon's card number.
 * exportInsurerData checks the request first and fills the outcome from the run.
 */
#include "exports/InsurerExport.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "exports/PeriodExport.h"
#include "platform/Config.h"
#include "platform/Period.h"
#include "platform/TableSet.h"

namespace {

ExportPlan insurerPlan(const Config &config, const InsurerExportRequest &request)
{
    ExportPlan plan;
    plan.folder = insurerExportFolder(config, request.insurer);
    plan.layouts = insurerExportLayouts();
    CopiedTable ffiov = exportedTable(plan.layouts, QStringLiteral("ffiov"));
    ffiov.empty = QStringList { QStringLiteral("SS") };
    plan.directories = { exportedTable(plan.layouts, QStringLiteral("licen")),
        tariffsOfPeriod(plan.layouts, request.from, request.to), ffiov };
    // A coupon goes when it was filled within the period or has VIB set, is paid by OMS, belongs
    // to the requested insurer and the local territory, and has a non-empty Mkod. The values below
    // follow the placeholders in order.
    plan.selection
        = QStringLiteral("((\"D_zapol\" >= ? AND \"D_zapol\" <= ?) OR \"VIB\" = TRUE) AND \"Vid_o\" = ? "
                         "AND \"Company\" = ? AND \"Terr\" = ? AND \"Mkod\" <> ''");
    plan.selectionValues = { Stored::date(request.from), Stored::date(request.to),
        QString::fromLatin1(CodedValues::paymentOms), request.insurer.trimmed(),
        QString::fromLatin1(CodedValues::localTerritory) };
    plan.couponTables = exportedCoupons(plan.layouts);
    // Unlike the directories, these copies blank chosen fields: S_zn in stat, and Zyb and YT in
    // usl_od.
    tableOf(plan.couponTables, QStringLiteral("stat")).empty = QStringList { QStringLiteral("S_zn") };
    CopiedTable &lines = tableOf(plan.couponTables, QStringLiteral("usl_od"));
    leaveAdditionalLines(lines);
    lines.empty = QStringList { QStringLiteral("Zyb"), QStringLiteral("YT") };
    // The registry records of each coupon's card, found through the
    // card-number index, carry the coupon's new key in their field Iden.
    CopiedTable registry = exportedTable(plan.layouts, QStringLiteral("registrat"));
    registry.through = QStringLiteral("s.\"NubKar\" = ") + TableSet::nocase(QStringLiteral("c.\"Nub_k\""));
    registry.keyField = QStringLiteral("Iden");
    plan.couponTables << registry;
    return plan;
}

} // namespace

const QList<TableLayout> &insurerExportLayouts()
{
    return Catalogue::insurerExportTables();
}

QString insurerExportFolder(const Config &config, const QString &insurer)
{
    return joinPath(joinPath(config.reportsDir(), QStringLiteral("Отчеты")), insurer.trimmed());
}

// The comparison is textual, so "2778" passes ('2' is after '1'), while "100" and "12" fail, since
// '0' and '2' come before '3'.
bool insurerExportCanStart(const InsurerExportRequest &request)
{
    return Period { request.from, request.to }.isComplete() && request.insurer > QLatin1String("13");
}

InsurerExportOutcome exportInsurerData(
    const TableSet &clinic, const Config &config, const InsurerExportRequest &request)
{
    InsurerExportOutcome outcome;
    // A refused request returns with ran false, the message set, and no folder.
    if (!insurerExportCanStart(request)) {
        outcome.message = missingConditionsMessage();
        return outcome;
    }
    outcome.ran = true;
    outcome.folder = insurerExportFolder(config, request.insurer);
    const ExportRun run = runExport(clinic, config, insurerPlan(config, request));
    outcome.folderCreated = run.folderCreated;
    outcome.coupons = run.rows;
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    // The dates are written as two-digit day and month and four-digit year.
    outcome.done = QStringLiteral("Выгрузка данных за период с ") + request.from.toString(dateFormat)
        + QStringLiteral("по ") + request.to.toString(dateFormat) + QStringLiteral(" по компании ")
        + request.insurer + QStringLiteral("завершена");
    return outcome;
}
