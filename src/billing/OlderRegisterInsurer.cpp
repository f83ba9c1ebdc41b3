/*
 * Builds older mode B for one billed insurer, with the coupons of 1775 billed under 2778. The
 * clinic, the books and, for a clinic financed per head, the per-head norm are loaded first.
 * RegisterSelectionWalk then fills a WorkTable while a callback collects each coupon's notes, and
 * summariseRegister reduces the table to RegisterTotals. classify adds the obstetrics and dental
 * splits that the common totals lack. The register writer prints the coupon rows, the per-clinic
 * rows of other clinics and the summary. Other modes reuse the case-mode invoice from the same
 * report. The outcome carries the counts and the attached and other totals.
 */
#include "billing/OlderRegister.h"

#include "billing/CaseModeDocuments.h"
#include "billing/OlderRegisterNotes.h"
#include "billing/RegisterSelectionWalk.h"
#include "platform/Config.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

namespace {

// Coupons whose first doctor or attachment clinic is unknown stay out; a
// line whose doctor is unknown has no specialty and so no licence.
const RegisterSelectionMode insurerMode { .attachmentClinic = true,
    .linesOfUnknownDoctors = true,
    .billingAgainNeedsMek = false,
    .ownColumns = { QStringLiteral("P.\"K_Mes\"") } };

// A choice of 1775 is billed as 2778, and a selection for 2778 also takes 1775's coupons.
const InsurerCode joinedInsurer(CodedValues::insurer2778);
const InsurerCode joinedWith(CodedValues::insurer1775);

// The tariff class must match one of the listed strings exactly.
bool hasClass(const WorkRow &row, std::initializer_list<const char16_t *> classes)
{
    for (const char16_t *c : classes) {
        if (row.tariffClass == QStringView(c))
            return true;
    }
    return false;
}

// Prophylactic care of the older register: classes "ПР", "ПД" and "ДПР".
bool isProphylactic(const WorkRow &row)
{
    return hasClass(row, { u"ПР", u"ПД", u"ДПР" });
}

// What the older register counts beyond the common totals: attached
// obstetrics visits split three ways, attached dental prophylaxis of its
// own classes, and the obstetrics visits of other clinics.
struct InsurerClassTotals
{
    Amount obstetricDisease;
    Amount obstetricProphylactic;
    Amount obstetricEmergency;
    Amount dentalProphylactic;
    Amount otherObstetrics;
};

// Walks each coupon's rows in the table, from firstRow for rowCount rows. Dental prophylaxis
// counts labour units and only for attached coupons. An obstetrics visit, meaning a Visit row of
// obstetricsSpecialty, goes to otherObstetrics when its coupon is not attached. Otherwise it goes
// to the first match among prophylactic, emergency and disease, so a prophylactic class wins over
// the emergency test.
InsurerClassTotals classify(const WorkTable &table, const RegisterTotals &totals, const ClinicData &clinic)
{
    InsurerClassTotals t;
    for (const RegisterCoupon &c : totals.coupons) {
        for (qsizetype i = c.firstRow; i < c.firstRow + c.rowCount; ++i) {
            const WorkRow &row = table.rows[i];
            const RowKind kind = registerRowKind(row);
            // A dental row is never counted twice, because its kind fails the Visit test below.
            if (kind == RowKind::Dental && c.attached && isProphylactic(row))
                t.dentalProphylactic.add(row.labourUnits, row.cost);
            if (kind != RowKind::Visit || row.doctorSpecialty != obstetricsSpecialty)
                continue;
            if (!c.attached)
                t.otherObstetrics.add(row.count, row.cost);
            else if (isProphylactic(row))
                t.obstetricProphylactic.add(row.count, row.cost);
            else if (isEmergencyRow(row, clinic))
                t.obstetricEmergency.add(row.count, row.cost);
            else
                t.obstetricDisease.add(row.count, row.cost);
        }
    }
    return t;
}

struct InsurerRegister
{
    const CaseModeReport &report;
    // Indexed by the coupon's index in the work table (c.coupon), not by its position in
    // totals.coupons.
    const QList<CouponNotes> &notes; // by coupon of the work table
    InsurerClassTotals classes;
};

// Two rows after the last coupon of another clinic: its visits and its labour units.
int writeClinicRows(Workbook &wb, int row, const OtherClinicTotals &clinic)
{
    const auto line = [&wb](int r, const QString &label, const QString &unit, const Amount &a) {
        wb.setCell(r, 1, label);
        wb.setCell(r, 2, unit);
        wb.setQuantity(r, 3, a.quantity.toDouble());
        wb.setMoney(r, 7, a.cost.toDouble());
        wb.setWrap(XlsxRange(r, 1, r, 1));
        wb.fitRowHeights(XlsxRange(r, 1, r, 7));
    };
    line(row++, QStringLiteral(" в т.ч. оплата за посещение: "), QStringLiteral("посещ"), clinic.visits);
    line(row++, QStringLiteral(" оплата за УЕТы: "), QStringLiteral("УЕТ"), clinic.dental);
    return row;
}

// Finds the totals of a clinic by its code, or returns nullptr when the clinic is absent.
const OtherClinicTotals *otherClinic(const RegisterTotals &totals, const QString &code)
{
    for (const OtherClinicTotals &c : totals.clinics) {
        if (c.code == code)
            return &c;
    }
    return nullptr;
}

// Writes one row per coupon from row 6. After the last of a run of coupons of a non-attached
// clinic, it inserts that clinic's two total rows, so each clinic's coupons must come together, as
// the selection's clinic order gives. Returns the last row written. For example, two non-attached
// coupons of one clinic fill rows 6–7 and its totals rows 8–9, so 9 is returned.
int writeCoupons(Workbook &wb, const InsurerRegister &r)
{
    const WorkTable &table = r.report.table;
    const QList<RegisterCoupon> &coupons = r.report.totals.coupons;
    int row = 6;
    for (qsizetype i = 0; i < coupons.size(); ++i) {
        const RegisterCoupon &c = coupons[i];
        writeRegisterCouponRow(wb, row, table, c);
        const CouponNotes &notes = r.notes[c.coupon];
        wb.setCell(row, 11, notes.mes);
        notes.write(wb, row, 17);
        ++row;
        const QString &clinic = table.coupons[c.coupon].clinic;
        const bool lastOfClinic
            = i + 1 == coupons.size() || table.coupons[coupons[i + 1].coupon].clinic != clinic;
        if (!c.attached && lastOfClinic)
            row = writeClinicRows(wb, row, *otherClinic(r.report.totals, clinic));
    }
    return row - 1;
}

// Writes the summary from the given row in a fixed sequence: per-head rows, the obstetrics split,
// dentistry, X-ray, other specialties, then the non-attached and grand totals, and last the counts
// row.
void writeSummary(Workbook &wb, int row, const InsurerRegister &r)
{
    const CaseModeReport &report = r.report;
    const RegisterTotals &t = report.totals;
    const InsurerClassTotals &k = r.classes;
    const QString visits = QStringLiteral("посещений");
    const QString units = QStringLiteral("УЕТ");
    const QString emergency = QStringLiteral("неотложная медицинская помощь");
    const QString disease = QStringLiteral("в связи с заболеванием");
    const QString prophylactic = QStringLiteral("с профилактическими и иными целями");
    RegisterSummaryWriter s(wb, row);
    s.perHeadRows(report);
    s.amount(QStringLiteral("акушерство-гинекология"), visits, t.obstetricVisits);
    s.amount(disease, visits, k.obstetricDisease);
    s.amount(prophylactic, visits, k.obstetricProphylactic);
    s.amount(emergency, visits, k.obstetricEmergency);
    s.amount(QStringLiteral("стоматология"), units, t.dental);
    // The disease amount of dentistry is the remainder. For example, 30 УЕТ with 8 prophylactic
    // and 2 emergency leaves 20.
    s.amount(disease, units,
        { t.dental.quantity - k.dentalProphylactic.quantity - t.dentalEmergency.quantity,
            t.dental.cost - k.dentalProphylactic.cost - t.dentalEmergency.cost });
    s.amount(prophylactic, units, k.dentalProphylactic);
    s.amount(emergency, units, t.dentalEmergency);
    s.amount(QStringLiteral("рентгенология"), visits, t.xray);
    // X-ray has no split here, so its three subrows are written as empty amounts.
    s.amount(disease, visits, {});
    s.amount(prophylactic, visits, {});
    s.amount(emergency, visits, {});
    s.amount(QStringLiteral("неотложная медицинская помощь(прочие специальности)"), visits, t.emergencyOther);

    s.boldCost(QStringLiteral("Неприкрепленному населению, всего"), t.otherCost(),
        t.otherVisits.quantity + unitsAsVisits(t.otherDental.quantity));
    s.label(QStringLiteral("из них"));
    s.amount(QStringLiteral("акушерство-гинекологоия"), visits, k.otherObstetrics);
    s.amount(QStringLiteral("стоматология"), units, t.otherDental);
    s.boldCost(QStringLiteral("ИТОГО"), report.attachedTotal() + t.otherCost());

    // The counts row is the row after the summary writer's last one.
    const int counts = s.row();
    wb.setCell(counts, 2, QStringLiteral("неприкрепленного населения"));
    wb.setCell(counts, 3, t.otherCoupons);
    wb.setCell(counts, 4, QStringLiteral("Пролеченных всего больных"));
    wb.setCell(counts, 5, int(t.coupons.size()));
    // The caption goes 13 rows below the counts row.
    wb.setCell(counts + 13, 5, mainWindowCaption());
    wb.setWrap(XlsxRange(row, 1, counts, 5));
    wb.setHorizontal(XlsxRange(row, 4, counts, 4), QStringLiteral("general"));
    wb.fitRowHeights(XlsxRange(row, 1, counts, 5));
}

QString writeInsurerRegister(const QString &startDir, const InsurerRegister &r)
{
    Workbook wb = Workbook::fromTemplate(startDir, QStringLiteral("Реестр.xls"), r.report.outputFolder());
    writeRegisterTitle(
        wb, QStringLiteral("РЕЕСТР пролеченных больных от "), r.report.from, r.report.to, r.report.clinic);
    // The summary starts two rows below the last written row, which leaves one blank row.
    writeSummary(wb, writeCoupons(wb, r) + 2, r);
    wb.save();
    return wb.outputPath();
}

} // namespace

InsurerCode billedInsurer(const InsurerCode &insurer)
{
    return insurer == joinedWith ? joinedInsurer : insurer;
}

RegisterSelection insurerRegisterSelection(const Period &period, const InsurerCode &billed)
{
    QList<InsurerCode> insurers = { billed };
    // Only 2778 gets a second insurer. Any other code is selected alone.
    if (billed == joinedInsurer)
        insurers << joinedWith;
    return registerSelection(insurerMode, period, insurers);
}

LocalRegisterOutcome makeInsurerRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request)
{
    const InsurerCode insurer = billedInsurer(request.insurer);
    const ClinicData clinic = ClinicData::load(db);
    const Period endMonth = request.period().endMonth();
    PerHeadNorm norm;
    // The norm stays default-constructed when the clinic is not financed per head.
    if (clinic.financedPerHead())
        norm = readPerHeadNorm(config.dbDir(), clinic.ogrn, endMonth.from, insurer);
    const TariffBook tariffs = TariffBook::load(db, endMonth.from, endMonth.to);
    const LicenceBook licences = LicenceBook::load(db, clinic.ogrn);
    const DiagnosisBook diagnoses = DiagnosisBook::load(db);
    const HolidayCalendar holidays = HolidayCalendar::load(db);
    const PatientNotes patients = PatientNotes::load(db);

    const LinePricer pricer(clinic, tariffs, licences, diagnoses, std::nullopt);
    SelectionCouponReader reader(diagnoses, holidays, billingCutoff(request.from));
    WorkTable table;
    QList<CouponNotes> notes;
    const RegisterSelection selection = insurerRegisterSelection(request.period(), insurer);
    // The callback adds one notes entry per coupon, in the table's coupon order, which
    // writeCoupons relies on when it reads notes[c.coupon].
    RegisterSelectionWalk(pricer, reader, table)
        .walk(*db.cursor(selection.sql, selection.params), [&](SelectionRow &row, const WorkCoupon &coupon) {
            notes << patients.notesOf(coupon, row.code(SelFirstOwnColumn));
        });

    const RegisterTotals totals = summariseRegister(table, clinic);
    const CaseModeReport report { clinic, table, totals, norm, request.from, request.to, insurer.text(),
        PayerData::load(db, insurer.text()) };
    LocalRegisterOutcome outcome;
    outcome.ran = true;
    // Any other mode writes the case-mode invoice from the same report, and classify runs only for
    // the register.
    if (request.mode == RegisterMode::PatientRegister)
        outcome.registerPath
            = writeInsurerRegister(config.startDir(), { report, notes, classify(table, totals, clinic) });
    else
        outcome.invoicePath = writeCaseModeInvoice(config.startDir(), report);
    outcome.coupons = int(totals.coupons.size());
    outcome.workRows = int(table.rows.size());
    // Both totals are reported for either mode, since they come from the report, not from a
    // workbook.
    outcome.attachedTotal = report.attachedTotal();
    outcome.otherTotal = totals.otherCost();
    return outcome;
}
