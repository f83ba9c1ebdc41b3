/*
 * Holds two exports of the period's billable OMS coupons, which share one selection and its bound
 * values. The period export copies licences, tariffs, ffiov, the coupons with their dependent rows
 * and one registry record each into the reports folder, and writes a listing file. The
 * identification export copies only stat and Family for the coupons that lack identification data,
 * fills in blank documents from the registry and names a zip package after the clinic's Mkod. Both
 * check the period, build their plan, pass it to runExport and turn the run into the same kind of
 * outcome.
 */
#include "exports/OmsPeriodExport.h"

#include "billing/Calendar.h"
#include "billing/ClinicData.h"
#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "exports/PeriodExport.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

namespace {

// Turns a CodedValues constant into the QString used as a bound value.
QString code(const char *value)
{
    return QString::fromLatin1(value);
}

// OMS coupons filled in the period whose last service is not before the billing cutoff.
QString billableCoupons()
{
    return QStringLiteral("\"D_zapol\" >= ? AND \"D_zapol\" <= ? AND \"Vid_o\" = ? AND \"D_P_Usl\" >= ?");
}

// The four values follow billableCoupons' placeholders in order; the last is the cutoff derived
// from the period's start.
QVariantList billableValues(const Period &period)
{
    return { Stored::date(period.from), Stored::date(period.to), code(CodedValues::paymentOms),
        Stored::date(billingCutoff(period.from)) };
}

ExportPlan periodPlan(const Config &config, const Period &period, const QString &listingDir)
{
    ExportPlan plan;
    plan.folder = omsPeriodExportFolder(config);
    plan.layouts = Catalogue::omsPeriodExportTables();
    CopiedTable licences = exportedTable(plan.layouts, QStringLiteral("licen"));
    // Only licence rows whose Mz is "1" or "3" are copied; the other directories are copied whole.
    licences.filter = QStringLiteral("s.\"Mz\" IN (?, ?)");
    licences.values = { QStringLiteral("1"), QStringLiteral("3") };
    plan.directories = { licences, tariffsOfPeriod(plan.layouts, period.from, period.to),
        exportedTable(plan.layouts, QStringLiteral("ffiov")) };
    // The billing circle: every non-resident, and the local patients of
    // 2778, 2779 and 2989 (not those of 1775, whom the registers bill with 2778).
    plan.selection = billableCoupons()
        + QStringLiteral(" AND ((\"Terr\" = ? AND \"Company\" IN (?, ?, ?)) OR \"Terr\" <> ?)");
    // The appended values follow the new placeholders: the local territory, the three insurers,
    // then the local territory again for the "<>" test.
    plan.selectionValues = billableValues(period)
        + QVariantList { code(CodedValues::localTerritory), code(CodedValues::insurer2778),
              code(CodedValues::insurer2779), code(CodedValues::insurer2989),
              code(CodedValues::localTerritory) };
    plan.couponTables = exportedCoupons(plan.layouts);
    CopiedTable &lines = tableOf(plan.couponTables, QStringLiteral("usl_od"));
    leaveAdditionalLines(lines);
    lines.empty = QStringList { QStringLiteral("Zyb"), QStringLiteral("YT") };
    // The registry records of the coupon's policy and card, once per coupon.
    plan.couponTables << couponRegistry(plan.layouts);
    // The listing goes to the caller's directory, not to the export folder.
    plan.listingPath = joinPath(listingDir, QStringLiteral("выгрузка.prn"));
    return plan;
}

// A non-resident's blank document is taken from the registry record of the
// same card, policy, name and birth date.
QString identificationDocument(const TableSet &clinic)
{
    // coalesce gives '' when no registry row matches. Ordering by the clinic set's row identity
    // makes the same registry row win each time several match.
    return QStringLiteral(
        "CASE WHEN s.\"Terr\" <> ? AND trim(s.\"Sn_dok\") = '' THEN coalesce((SELECT r.\"Pasp\" FROM "
        "\"registrat\" r WHERE r.\"NubKar\" = s.\"Nub_k\" AND r.\"SNPOL\" = s.\"Sn_pol\" AND r.\"Family\" = "
        "s.\"Fam\" AND r.\"Name\" = s.\"Im\" AND r.\"Father\" = s.\"Ot\" AND r.\"Dr\" = s.\"Dr\" ORDER BY "
        "r.%1 "
        "LIMIT 1), '') ELSE s.\"Sn_dok\" END")
        .arg(clinic.rowIdentity());
}

// Selects billable coupons that lack identification: local ones with a blank Mkod, or
// non-residents with a blank K_SUM.
ExportPlan identificationPlan(const TableSet &clinic, const Config &config, const Period &period)
{
    ExportPlan plan;
    plan.folder = identificationFolder(config);
    for (const QString &name : { QStringLiteral("stat"), QStringLiteral("Family") })
        plan.layouts << exportLayout(Catalogue::omsPeriodExportTables(), name);
    plan.selection = billableCoupons()
        + QStringLiteral(
            " AND ((\"Terr\" = ? AND trim(\"Mkod\") = '') OR (\"Terr\" <> ? AND trim(\"K_SUM\") = ''))");
    plan.selectionValues = billableValues(period)
        + QVariantList { code(CodedValues::localTerritory), code(CodedValues::localTerritory) };
    plan.couponTables = exportedCoupons(plan.layouts);
    CopiedTable &coupon = tableOf(plan.couponTables, QStringLiteral("stat"));
    // The stat copy is limited to these fields, split on single spaces into names.
    coupon.fields = QStringLiteral(
        "Ogrn Nub_k Ss Sn_pol CKatl Ny Fam Im Ot W Dr C_p Sn_dok Adres Gs Soc Inval Sn_inv D_za Sp1 Sp2 "
        "Vid_o "
        "M_obsl Cel_p Rez_ob D_os Xar_z D_uch Zab_G Travma D_ra Data_d_ra Db_za Db_ot Bl Pric_bl BL_ux_p "
        "Bl_ux_vz Terr Company D_P_Usl D_zapol Disp_ra Dop K_Mes S_zn Pol Vet dost")
                        .split(u' ');
    // Each computed expression holds one placeholder for the local territory, and coupon.values
    // supplies one such value for each.
    coupon.computed = { { QStringLiteral("Sn_dok"), identificationDocument(clinic) },
        // The insurer of a local patient is what the package asks.
        { QStringLiteral("Company"),
            QStringLiteral("CASE WHEN s.\"Terr\" = ? THEN '' ELSE s.\"Company\" END") } };
    coupon.values = { code(CodedValues::localTerritory), code(CodedValues::localTerritory) };
    // The package is "pol" plus the clinic's trimmed Mkod plus ".zip", inside the identification
    // folder.
    plan.packagePath = joinPath(plan.folder,
        QStringLiteral("pol") + ClinicData::load(clinic).mkod.trimmed() + QStringLiteral(".zip"));
    return plan;
}

PeriodExportOutcome outcomeOf(const ExportPlan &plan, const ExportRun &run, const Period &period)
{
    PeriodExportOutcome outcome;
    outcome.rows = run.rows;
    outcome.folder = plan.folder;
    // For example, a run of 42 rows appends ". Выгружено 42 записей." to the period's done text.
    outcome.label = periodExportDoneText(period.from, period.to) + QStringLiteral(". Выгружено ")
        + QString::number(run.rows) + QStringLiteral(" записей.");
    return outcome;
}

} // namespace

QString omsPeriodExportFolder(const Config &config)
{
    return joinPath(config.reportsDir(), QStringLiteral("Отчеты"));
}

QString identificationFolder(const Config &config)
{
    return joinPath(config.reportsDir(), QStringLiteral("Идентификация"));
}

PeriodExportOutcome exportOmsPeriod(const TableSet &clinic, const Config &config, const Period &period,
    const QString &listingDir, Feedback &feedback)
{
    // Throws before the plan is built, so an incomplete period touches no folder.
    period.requireComplete();
    const ExportPlan plan = periodPlan(config, period, listingDir);
    return outcomeOf(plan, runExport(clinic, config, plan, feedback), period);
}

PeriodExportOutcome makeIdentificationPackage(
    const TableSet &clinic, const Config &config, const Period &period, Feedback &feedback)
{
    // Same check as the period export, made before ClinicData is read for the package name.
    period.requireComplete();
    const ExportPlan plan = identificationPlan(clinic, config, period);
    return outcomeOf(plan, runExport(clinic, config, plan, feedback), period);
}
