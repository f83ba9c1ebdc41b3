/*
 * Prices the budget coupons of a period and writes either the register of treated patients or the
 * summary invoice into a copy of a template workbook. makeBudgetRegister checks the request, loads
 * the clinic, tariffs, licences, diagnoses and holidays, builds an EarlyLinePricer with
 * budgetRules, and walks the rows of budgetSelection through EarlyPricingWalk. The walk's totals
 * fill the EarlyTotals part of BudgetTotals, while its callback collects each coupon's policy and
 * MES code in notes. Only after the walk is one writer called, so a cancel during it leaves no
 * workbook.
 */
#include "billing/BudgetRegister.h"

#include "billing/CaseModeDocuments.h"
#include "billing/EarlyPricing.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

#include <QDir>

namespace {

const RegisterSelectionMode budgetMode { .anyTerritory = true,
    .paymentKind = QString::fromLatin1(CodedValues::paymentBudget),
    .linesOfUnknownDoctors = true,
    .billingAgainEnters = false,
    .additionalLinesOut = false,
    .order = SelectionOrder::ByCard,
    .ownColumns = { QStringLiteral("P.\"K_Mes\"") } };

// The budget's pricing: its licences on the date rendered, its "i" columns,
// any first priced line of a visit setting the price.
const EarlyPricingRules budgetRules { .licenceDate = EarlyPricingRules::LicenceDate::Rendered,
    .funding = Funding::Budget,
    .visitPrefix = u'B',
    .xrayRule = false,
    .anyFirstLineSetsVisit = true,
    .dentalByTariff = true };

const QString outputFolder = QStringLiteral("Бюджет");
const QString healthCentreDiagnosis = QStringLiteral("Z00.01");
// Coupons between two looks at the cancel.
constexpr int couponsPerCancelCheck = 256;

// What the register shows of a coupon beside the pricing's: the policy as
// stored and its MES code.
struct BudgetCouponNotes
{
    QString policy;
    QString mes;
};

// The register writer reads notes[i] beside coupons[i] of the inherited totals, so the walk
// callback must append exactly one note for each coupon the walk keeps.
struct BudgetTotals : EarlyTotals
{
    QList<BudgetCouponNotes> notes;
};

// An invalid date, such as a missing birth date, leaves the cell empty.
void setDate(Workbook &wb, int row, int column, const QDate &date)
{
    if (date.isValid())
        wb.setCell(row, column, date);
}

void writeTotalRow(Workbook &wb, int row, const QString &label, const VisitCount &v)
{
    wb.setCell(row, 1, label);
    wb.setCell(row, 3, v.visits);
    wb.setCell(row, 4, QStringLiteral("На сумму"));
    wb.setMoney(row, 5, v.sum.toDouble());
}

QString writeBudgetRegister(const QString &startDir, const ClinicData &clinic,
    const BudgetRegisterRequest &request, const BudgetTotals &t)
{
    Workbook wb = Workbook::fromTemplate(
        startDir, QStringLiteral("Реестр бюджет.xls"), outputFolder, QStringLiteral("БРеестр.xls"));
    writeRegisterTitle(
        wb, QStringLiteral("РЕЕСТР пролеченных больных по бюджету от "), request.from, request.to, clinic);
    wb.save();
    // Coupon rows start at row 6, below the template's heading; row advances together with i.
    int row = 6;
    for (qsizetype i = 0; i < t.coupons.size(); ++i, ++row) {
        const WorkCoupon &p = t.coupons[i].coupon;
        wb.setCell(row, 1, p.card);
        wb.setCell(row, 2, t.notes[i].policy);
        wb.setCell(row, 3, p.fam + QLatin1Char(' ') + p.im + QLatin1Char(' ') + p.ot);
        setDate(wb, row, 4, p.birth);
        wb.setCell(row, 5, p.mainDiagnosis);
        wb.setCell(row, 6, p.duration);
        wb.setMoney(row, 7, t.coupons[i].sum.toDouble());
        setDate(wb, row, 8, p.visitDate);
        wb.setCell(row, 9, p.age);
        setDate(wb, row, 10, p.filled);
        wb.setCell(row, 11, t.notes[i].mes);
        if (p.mainDiagnosis == healthCentreDiagnosis)
            wb.setCell(row, 12, QStringLiteral("центр здоровья"));
    }
    // One empty row separates coupons from totals. With three coupons in rows 6 to 8, row ends at
    // 9 and the totals fill 10 to 13; 14 stays empty, the patient count goes on 15 and the caption
    // on 17.
    const int first = row + 1;
    writeTotalRow(wb, first, QStringLiteral("Итого по реестру посещений"), t.visits);
    writeTotalRow(wb, first + 1, QStringLiteral("из них детей"), t.children);
    writeTotalRow(wb, first + 2, QStringLiteral("в т.ч. детей до 3-х лет"), t.infants);
    writeTotalRow(wb, first + 3, QStringLiteral("посещений к стоматологу"), t.dentist);
    wb.setCell(first + 5, 4, QStringLiteral("Пролеченных больных"));
    wb.setCell(first + 5, 5, t.patients);
    wb.setCell(first + 7, 5, mainWindowCaption());
    wb.setWrap(XlsxRange(first + 5, 4, first + 5, 4));
    wb.fitRowHeights(XlsxRange(first, 1, first + 5, 5));
    wb.save();
    return wb.outputPath();
}

QString writeBudgetInvoice(const QString &startDir, const ClinicData &clinic,
    const BudgetRegisterRequest &request, const BudgetTotals &t)
{
    Workbook wb = Workbook::fromTemplate(
        startDir, QStringLiteral("Счет-факт бюджет.xls"), outputFolder, QStringLiteral("БСчет-факт.xls"));
    wb.setCell(1, 1, invoiceTitle(request.to, QStringLiteral("СВОДНЫЙ РЕЕСТР №___________от  ")));
    wb.setCell(3, 2, clinic.shortName + QStringLiteral(" (АПП бюджет)"));
    wb.setCell(4, 2, clinic.address);
    wb.setCell(5, 2, clinic.inn);
    wb.setCell(5, 4, clinic.kpp);
    wb.setCell(6, 2, QStringLiteral(" он же "));
    // The payer's places stay blank: the budget authority fills them.
    const QString blank = QStringLiteral(" ");
    wb.setCell(9, 2, blank);
    wb.setCell(10, 2, blank);
    wb.setCell(11, 2, blank);
    wb.setCell(11, 4, blank);
    wb.setCell(
        16, 1, QStringLiteral("Оказанная медицинская помощь с ") + periodText(request.from, request.to));
    // The header rows are fitted and saved before row 16 receives the visit totals.
    wb.fitRowHeights(XlsxRange(1, 1, 15, 10));
    wb.save();
    wb.setCell(16, 2, QStringLiteral("посещ"));
    // The invoice uses only the total over all visits; the children, infant and dentist counts
    // appear in the register alone.
    wb.setCell(16, 3, t.visits.visits);
    wb.setMoney(16, 5, t.visits.sum.toDouble());
    wb.setMoney(16, 9, t.visits.sum.toDouble());
    wb.setBorders(QStringLiteral("A16:J16"));
    wb.setWrap(XlsxRange(16, 1, 16, 1));
    wb.fitRowHeights(XlsxRange(16, 1, 16, 10));
    // The accountant's label goes in column 7 and the name in column 10, so the label is merged
    // over columns 7 to 9.
    writeInvoiceSignatures(wb, 21, clinic, 7, 10);
    wb.setCell(23, 1, QStringLiteral("М.П."));
    wb.save();
    return wb.outputPath();
}

} // namespace

RegisterSelection budgetSelection(const Period &period)
{
    return registerSelection(budgetMode, period, {});
}

LocalRegisterOutcome makeBudgetRegister(
    TableSet &db, const Config &config, const BudgetRegisterRequest &request, Feedback &feedback)
{
    // Case mode is refused with the same message used for missing dates.
    if (request.mode == RegisterMode::Cases)
        throw Error(missingConditionsMessage());
    request.period().requireComplete();
    feedback.throwIfCancelled();
    feedback.setPhase(QStringLiteral("Считаем посещения"));
    // Opening and at once finishing the listing leaves an empty ошибкибюд.prn in the current
    // directory, so nothing from an earlier run remains.
    Listing(QDir::current().filePath(QStringLiteral("ошибкибюд.prn"))).finish();

    const ClinicData clinic = ClinicData::load(db);
    const TariffBook tariffs = TariffBook::load(db, request.from, request.to, TariffBook::Key::FederalCode,
        {}, TariffBook::Validity::WholePeriod, TariffBook::Rows::All);
    const LicenceBook licences = LicenceBook::load(db, clinic.ogrn, Funding::Budget);
    const DiagnosisBook diagnoses = DiagnosisBook::load(db, Funding::Budget);
    const HolidayCalendar holidays = HolidayCalendar::load(db);
    const EarlyLinePricer pricer(clinic, tariffs, licences, diagnoses, budgetRules);
    // The reader gets the cutoff of the period's first day, so coupons whose last service falls
    // before it are not priced.
    SelectionCouponReader reader(diagnoses, holidays, billingCutoff(request.from), false);
    const RegisterSelection selection = budgetSelection(request.period());
    BudgetTotals totals;
    // Only the EarlyTotals base is assigned, which keeps the notes the callback appended during
    // the walk.
    static_cast<EarlyTotals &>(totals)
        = EarlyPricingWalk(pricer, reader)
              .walk(*db.cursor(selection.sql, selection.params), [&](SelectionRow &row, const WorkCoupon &) {
                  // The check runs when the note count is 0, 256, 512 and so on: before the first
                  // coupon and then once every 256 coupons.
                  if (totals.notes.size() % couponsPerCancelCheck == 0)
                      feedback.throwIfCancelled();
                  // The MES code is read from K_Mes, which budgetMode adds as the first own
                  // column.
                  totals.notes << BudgetCouponNotes { row.text(SelSnPol).trimmed(),
                      row.code(SelFirstOwnColumn) };
              });

    feedback.throwIfCancelled();
    feedback.setPhase(QStringLiteral("Формируем реестр"));
    feedback.setProgress(50);
    LocalRegisterOutcome outcome;
    outcome.ran = true;
    // Any mode other than PatientRegister writes the invoice; only one of the two output paths is
    // ever set.
    if (request.mode == RegisterMode::PatientRegister)
        outcome.registerPath = writeBudgetRegister(config.startDir(), clinic, request, totals);
    else
        outcome.invoicePath = writeBudgetInvoice(config.startDir(), clinic, request, totals);
    outcome.coupons = int(totals.coupons.size());
    feedback.setProgress(100);
    return outcome;
}
