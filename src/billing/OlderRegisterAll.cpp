/*
 * Builds older mode A, the register or the invoice of all local insurers together. The service
 * lines of the local OMS coupons of 2778, 2779 and 2989 are walked once through EarlyPricingWalk,
 * which prices them visit by visit with the earlier pricing. A callback collects each taken
 * coupon's notes in step with the walk. The books are loaded once from the connection, with
 * tariffs of the period's last month only. One of two writers then fills a template under
 * "Отчеты", depending on the mode, and the other path of the outcome stays empty.
 */
#include "billing/OlderRegister.h"

#include "billing/CaseModeDocuments.h"
#include "billing/EarlyPricing.h"
#include "billing/OlderRegisterNotes.h"
#include "billing/RegisterSelectionWalk.h"
#include "platform/Config.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

namespace {

// A line whose doctor is unknown has no specialty and so no licence.
const RegisterSelectionMode allInsurersMode { .linesOfUnknownDoctors = true,
    .order = SelectionOrder::ByInsurer,
    .ownColumns = { QStringLiteral("P.\"K_Mes\"") } };

// What the register of all insurers shows: the earlier pricing's totals and
// the notes of each coupon taken, in the same order.
struct AllInsurersTotals : EarlyTotals
{
    // One entry per coupon, added by the walk's callback, so notes[i] belongs to coupons[i]. The
    // register writer indexes both lists by the same i, so the callback must add exactly one entry
    // for each coupon the walk takes.
    QList<CouponNotes> notes;
};

// Both workbooks of this mode go to this folder under the start directory, with no per-insurer
// subfolder.
const QString outputFolder = QStringLiteral("Отчеты");

// Writes one row per coupon from row 6, then the totals block starting one row below the last
// coupon. For example, 3 coupons fill rows 6–8 and row ends at 9, so first is 10. The five totals
// then take rows 10–14, the patient count row 15, and the caption row 20.
QString writeAllInsurersRegister(const QString &startDir, const ClinicData &clinic,
    const LocalRegisterRequest &request, const AllInsurersTotals &t)
{
    Workbook wb = Workbook::fromTemplate(
        startDir, QStringLiteral("Реестр по всем.xls"), outputFolder, QStringLiteral("Реестр.xls"));
    writeRegisterTitle(
        wb, QStringLiteral("РЕЕСТР пролеченных больных по ОМС от "), request.from, request.to, clinic);
    int row = 6;
    for (qsizetype i = 0; i < t.coupons.size(); ++i) {
        const EarlyCoupon &c = t.coupons[i];
        const CouponNotes &notes = t.notes[i];
        const WorkCoupon &p = c.coupon;
        wb.setCell(row, 1, p.card);
        wb.setCell(row, 2, p.policy); // as stored: the "енп" prefix is the newer modes'
        wb.setCell(row, 3, p.fam + QLatin1Char(' ') + p.im + QLatin1Char(' ') + p.ot);
        // Invalid dates leave the cell blank instead of writing an empty date.
        if (p.birth.isValid())
            wb.setCell(row, 4, p.birth);
        wb.setCell(row, 5, p.mainDiagnosis);
        wb.setCell(row, 6, p.duration);
        wb.setMoney(row, 7, c.sum.toDouble());
        if (p.visitDate.isValid())
            wb.setCell(row, 8, p.visitDate);
        wb.setCell(row, 10, p.age);
        if (p.filled.isValid())
            wb.setCell(row, 11, p.filled);
        wb.setCell(row, 12, notes.mes);
        // Column 12 takes the coupon's MES note, and the remaining notes start at column 14.
        notes.write(wb, row, 14);
        ++row;
    }
    // The +1 leaves one blank row between the coupons and the totals.
    const int first = row + 1;
    const auto total = [&wb](int r, const QString &label, const VisitCount &v) {
        wb.setCell(r, 1, label);
        wb.setCell(r, 3, v.visits);
        wb.setCell(r, 4, QStringLiteral("На сумму"));
        wb.setMoney(r, 5, v.sum.toDouble());
    };
    total(first, QStringLiteral("Итого по реестру посещений"), t.visits);
    total(first + 1, QStringLiteral("из них детей"), t.children);
    total(first + 2, QStringLiteral("в т.ч. детей до 3-х лет"), t.infants);
    total(first + 3, QStringLiteral("посещений к стоматологу"), t.dentist);
    total(first + 4, QStringLiteral("посещений к гинекологу"), t.gynaecologist);
    wb.setCell(first + 5, 4, QStringLiteral("Пролеченных больных"));
    wb.setCell(first + 5, 5, t.patients);
    wb.setCell(first + 10, 5, mainWindowCaption());
    wb.setWrap(XlsxRange(first, 1, first + 5, 4));
    // Only column 4 of the totals block gets general alignment, where "На сумму" and "Пролеченных
    // больных" stand.
    wb.setHorizontal(XlsxRange(first, 4, first + 5, 4), QStringLiteral("general"));
    wb.fitRowHeights(XlsxRange(first, 1, first + 5, 5));
    wb.save();
    return wb.outputPath();
}

// Fills the invoice template at fixed cells: the clinic details in rows 3–7, the period text in
// row 16, and the visit totals in columns 3, 5 and 9 of rows 16 and 17. Signatures start at row
// 21.
QString writeAllInsurersInvoice(const QString &startDir, const ClinicData &clinic,
    const LocalRegisterRequest &request, const AllInsurersTotals &t)
{
    Workbook wb = Workbook::fromTemplate(
        startDir, QStringLiteral("Счет-факт по всем.xls"), outputFolder, QStringLiteral("Счет-факт.xls"));
    wb.setCell(1, 1, invoiceTitle(request.to));
    wb.setCell(3, 2, clinic.name + QStringLiteral(" (Амбулаторная помощь)"));
    wb.setCell(4, 2, clinic.address + QStringLiteral(", тел. ") + clinic.phone);
    wb.setCell(5, 2, clinic.inn);
    wb.setCell(5, 4, clinic.kpp);
    wb.setCell(6, 2, QStringLiteral("№ ") + clinic.account);
    wb.setCell(7, 2, QStringLiteral("_") + clinic.bik);
    // Row heights of the header are fitted after the clinic details, because their texts vary in
    // length.
    wb.fitRowHeights(XlsxRange(1, 1, 15, 9));
    wb.setCell(
        16, 1, QStringLiteral("Оказанная медицинская помощь с ") + periodText(request.from, request.to));
    const auto line = [&wb](int r, const QString &unit, const VisitCount &v) {
        wb.setCell(r, 2, unit);
        wb.setCell(r, 3, v.visits);
        wb.setMoney(r, 5, v.sum.toDouble());
        wb.setMoney(r, 9, v.sum.toDouble());
    };
    line(16, QStringLiteral("посещ"), t.visits);
    wb.setCell(17, 1, QStringLiteral(" в т.ч. к стоматологу "));
    // The dentist count is written under the unit "УЕТ", with its visits and sum as counted by the
    // earlier pricing.
    line(17, QStringLiteral("УЕТ"), t.dentist);
    wb.setBorders(QStringLiteral("A17:I18"));
    wb.fitRowHeights(XlsxRange(16, 1, 18, 9));
    writeInvoiceSignatures(wb, 21, clinic);
    wb.setCell(23, 1, QStringLiteral("М.П."));
    wb.save();
    return wb.outputPath();
}

} // namespace

RegisterSelection allInsurersSelection(const Period &period)
{
    // The coupons of all three insurers are taken in one selection, ordered by insurer, whatever
    // their attachment clinic.
    return registerSelection(allInsurersMode, period,
        { InsurerCode(CodedValues::insurer2778), InsurerCode(CodedValues::insurer2779),
            InsurerCode(CodedValues::insurer2989) });
}

LocalRegisterOutcome makeAllInsurersRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request)
{
    const ClinicData clinic = ClinicData::load(db);
    const Period endMonth = request.period().endMonth();
    const TariffBook tariffs = TariffBook::load(db, endMonth.from, endMonth.to);
    const LicenceBook licences = LicenceBook::load(db, clinic.ogrn);
    const DiagnosisBook diagnoses = DiagnosisBook::load(db);
    const HolidayCalendar holidays = HolidayCalendar::load(db);
    const PatientNotes patients = PatientNotes::load(db);
    const EarlyLinePricer pricer(clinic, tariffs, licences, diagnoses);
    // The reader gets the billing cutoff derived from the period's start date.
    SelectionCouponReader reader(diagnoses, holidays, billingCutoff(request.from));
    const RegisterSelection selection = allInsurersSelection(request.period());
    AllInsurersTotals totals;
    // Assigning through the base reference replaces only the EarlyTotals part. The notes that the
    // callback filled during the walk therefore survive the assignment.
    static_cast<EarlyTotals &>(totals)
        = EarlyPricingWalk(pricer, reader)
              .walk(*db.cursor(selection.sql, selection.params),
                  [&](SelectionRow &row, const WorkCoupon &coupon) {
                      // SelFirstOwnColumn is K_Mes, the one own column of allInsurersMode.
                      totals.notes << patients.notesOf(coupon, row.code(SelFirstOwnColumn));
                  });

    LocalRegisterOutcome outcome;
    outcome.ran = true;
    // Any mode other than PatientRegister writes the invoice.
    if (request.mode == RegisterMode::PatientRegister)
        outcome.registerPath = writeAllInsurersRegister(config.startDir(), clinic, request, totals);
    else
        outcome.invoicePath = writeAllInsurersInvoice(config.startDir(), clinic, request, totals);
    outcome.coupons = int(totals.coupons.size());
    return outcome;
}
