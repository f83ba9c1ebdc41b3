/*
 * Builds the by-section register of local patients. The shared early-pricing walk goes over the
 * selection and prices each coupon, while a callback records the coupon's section, trimmed policy
 * and dispensary and pensioner marks. These records form a list kept parallel to the priced
 * coupons. The dispensary and pensioner totals are then summed from the two lists index by index.
 * The workbook writer groups consecutive coupons of one section into a block closed by that
 * section's row, which depends on the selection being ordered by section as sectionMode asks.
 */
#include "billing/SectionRegister.h"

#include "billing/CaseModeDocuments.h"
#include "billing/EarlyPricing.h"
#include "billing/OlderRegisterNotes.h"
#include "platform/Config.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QHash>

namespace {

// Ny and Disp_ra take the first two own-column positions, in the same order as the ownColumns of
// sectionMode.
enum SectionColumn { SelNy = SelFirstOwnColumn, SelDispRa };

const RegisterSelectionMode sectionMode { .anyFirstDoctor = true,
    .linesOfUnknownDoctors = true,
    .billingAgainEnters = false,
    .additionalLinesOut = false,
    .localServiceCode = true,
    .order = SelectionOrder::BySection,
    .ownColumns = { QStringLiteral("P.\"Ny\""), QStringLiteral("P.\"Disp_ra\"") } };

// The older pricing by local codes: a visit line's code begins with "Б";
// children up to 3 years old included among the small ones.
const EarlyPricingRules sectionRules { .licenceDate = EarlyPricingRules::LicenceDate::Rendered,
    .funding = Funding::Oms,
    .visitPrefix = u'Б',
    .xrayRule = false,
    .anyFirstLineSetsVisit = false,
    .dentalByTariff = false,
    .infantsUnder = 4 };

// Cancel is checked once per 256 coupons rather than on every row.
constexpr int couponsPerCancelCheck = 256;

struct SectionCouponNotes
{
    QString section; // Ny
    QString policy;  // as stored, trimmed
    bool dispensary = false;
    bool pensioner = false;
};

struct SectionTotals : EarlyTotals
{
    QList<SectionCouponNotes> notes;
    VisitCount dispensary;
    VisitCount pensioners;
};

// Maps each section code to its name, both trimmed; a later row with the same code replaces an
// earlier one in the hash.
QHash<QString, QString> sectionNames(const TableSet &db)
{
    QHash<QString, QString> names;
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Sh\", \"Name\" FROM \"uchas\""));
    while (q.next())
        names.insert(Stored::toText(q.value(0)).trimmed(), Stored::toText(q.value(1)).trimmed());
    return names;
}

// An invalid date, such as a missing birth date, leaves the cell blank instead of writing a null
// date.
void setDate(Workbook &wb, int row, int column, const QDate &date)
{
    if (date.isValid())
        wb.setCell(row, column, date);
}

void writeCouponRow(Workbook &wb, int row, const EarlyCoupon &c, const SectionCouponNotes &notes)
{
    const WorkCoupon &p = c.coupon;
    wb.setCell(row, 1, p.card);
    wb.setCell(row, 2, notes.policy);
    // The name parts are joined with single spaces even when one is empty, so a missing patronymic
    // leaves a trailing space.
    wb.setCell(row, 3, QStringList { p.fam, p.im, p.ot }.join(QLatin1Char(' ')));
    setDate(wb, row, 4, p.birth);
    wb.setCell(row, 5, p.mainDiagnosis);
    wb.setCell(row, 6, p.duration);
    wb.setMoney(row, 7, c.sum.toDouble());
    setDate(wb, row, 8, p.visitDate);
    wb.setCell(row, 9, p.age);
    setDate(wb, row, 10, p.filled);
    if (notes.dispensary)
        wb.setCell(row, 11, QStringLiteral("диспан"));
    if (notes.pensioner)
        wb.setCell(row, 12, QStringLiteral("нераб.пенсионер"));
}

// A section with no name in uchas gets only its code in the section row.
void writeSectionRow(Workbook &wb, int row, const QString &section, const QString &name, const VisitCount &v)
{
    wb.setCell(row, 2, section);
    if (!name.isEmpty())
        wb.setCell(row, 3, name);
    wb.setCell(row, 4, QStringLiteral("Посещения"));
    wb.setCell(row, 5, v.visits);
    wb.setCell(row, 6, QStringLiteral("Сумма"));
    wb.setMoney(row, 7, v.sum.toDouble());
    wb.setBold(XlsxRange(row, 1, row, 7));
}

void writeTotalRow(Workbook &wb, int row, const QString &label, const VisitCount &v)
{
    wb.setCell(row, 1, label);
    wb.setCell(row, 3, v.visits);
    wb.setCell(row, 4, QStringLiteral("На сумму"));
    wb.setMoney(row, 5, v.sum.toDouble());
}

QString writeSectionRegister(const QString &startDir, const ClinicData &clinic, const Period &period,
    const QHash<QString, QString> &names, const SectionTotals &t)
{
    Workbook wb = Workbook::fromTemplate(startDir, QStringLiteral("Реестр по участкам.xls"),
        QStringLiteral("Отчеты"), QStringLiteral("Реестр.xls"));
    writeRegisterTitle(wb, QStringLiteral("РЕЕСТР пролеченных больных от "), period.from, period.to, clinic);
    wb.save();
    int row = 6;
    qsizetype i = 0;
    // Walks the coupons in runs of equal section: the inner loop writes each coupon and adds it to
    // the section's count, then the section row follows the run. E.g. sections 1, 1, 2 give coupon
    // rows 6 and 7, the row of section 1 at 8, coupon row 9 and the row of section 2 at 10.
    while (i < t.coupons.size()) {
        const QString section = t.notes[i].section;
        VisitCount sectionVisits;
        for (; i < t.coupons.size() && t.notes[i].section == section; ++i, ++row) {
            writeCouponRow(wb, row, t.coupons[i], t.notes[i]);
            sectionVisits.add(t.coupons[i]);
        }
        writeSectionRow(wb, row++, section, names.value(section), sectionVisits);
    }
    // The totals start two rows below the next free row; in the example above the next free row is
    // 11, so the totals start at 13, after two blank rows.
    const int first = row + 2;
    writeTotalRow(wb, first, QStringLiteral("Итого по реестру посещений"), t.visits);
    writeTotalRow(wb, first + 1, QStringLiteral("из них детей"), t.children);
    writeTotalRow(wb, first + 2, QStringLiteral("в т.ч. детей до 3-х лет"), t.infants);
    writeTotalRow(wb, first + 3, QStringLiteral("посещений к стоматологу"), t.dentist);
    writeTotalRow(wb, first + 4, QStringLiteral("из них допол. диспан."), t.dispensary);
    writeTotalRow(wb, first + 5, QStringLiteral("из них нераб.пенсионеров"), t.pensioners);
    // The caption goes two rows below the last of the six totals, leaving one blank row between
    // them.
    wb.setCell(first + 7, 5, mainWindowCaption());
    wb.fitRowHeights(XlsxRange(first, 1, first + 5, 5));
    wb.save();
    return wb.outputPath();
}

} // namespace

RegisterSelection sectionSelection(const Period &period)
{
    return registerSelection(sectionMode, period, {});
}

LocalRegisterOutcome makeSectionRegister(
    TableSet &db, const Config &config, const Period &period, Feedback &feedback)
{
    // Checked before anything is read, so a cancel raised early costs no work.
    feedback.throwIfCancelled();
    feedback.setPhase(QStringLiteral("Считаем посещения"));
    Listing(QDir::current().filePath(QStringLiteral("ошибки.prn"))).finish();

    const ClinicData clinic = ClinicData::load(db);
    // Only OMS visit rows keyed by local code and valid over the whole period are loaded, matching
    // the local codes the selection puts in place of federal ones.
    const TariffBook tariffs = TariffBook::load(db, period.from, period.to, TariffBook::Key::LocalCode, {},
        TariffBook::Validity::WholePeriod, TariffBook::Rows::OmsVisits);
    const LicenceBook licences = LicenceBook::load(db, clinic.ogrn);
    const DiagnosisBook diagnoses = DiagnosisBook::load(db);
    const HolidayCalendar holidays = HolidayCalendar::load(db);
    const PatientNotes patients = PatientNotes::load(db);
    const EarlyLinePricer pricer(clinic, tariffs, licences, diagnoses, sectionRules);
    SelectionCouponReader reader(diagnoses, holidays, billingCutoff(period.from), false);
    const RegisterSelection selection = sectionSelection(period);
    SectionTotals totals;
    // The walk's result is assigned to the EarlyTotals part only, so the notes the callback
    // appended during the walk survive the assignment.
    static_cast<EarlyTotals &>(totals)
        = EarlyPricingWalk(pricer, reader)
              .walk(*db.cursor(selection.sql, selection.params), [&](SelectionRow &row, const WorkCoupon &) {
                  // The note count is zero for the first coupon, so the check also runs before any
                  // coupon is noted.
                  if (totals.notes.size() % couponsPerCancelCheck == 0)
                      feedback.throwIfCancelled();
                  const QString policy = row.text(SelSnPol).trimmed();
                  // The callback adds one note per coupon the walk keeps, so notes and coupons
                  // stay the same length; the loop below and the workbook writer both read them
                  // with one index. A coupon counts as dispensary only when Disp_ra is exactly
                  // "1".
                  totals.notes << SectionCouponNotes { row.code(SelNy).trimmed(), policy,
                      row.code(SelDispRa) == QLatin1String("1"), patients.isNonWorkingPensioner(policy) };
              });
    // The dispensary and pensioner totals are subsets of the visit totals, added from the same
    // priced coupons.
    for (qsizetype i = 0; i < totals.coupons.size(); ++i) {
        if (totals.notes[i].dispensary)
            totals.dispensary.add(totals.coupons[i]);
        if (totals.notes[i].pensioner)
            totals.pensioners.add(totals.coupons[i]);
    }

    feedback.throwIfCancelled();
    feedback.setPhase(QStringLiteral("Формируем реестр"));
    // Progress jumps straight to 50 here, because the walk above reports none.
    feedback.setProgress(50);
    LocalRegisterOutcome outcome;
    outcome.ran = true;
    outcome.registerPath = writeSectionRegister(config.startDir(), clinic, period, sectionNames(db), totals);
    outcome.coupons = int(totals.coupons.size());
    feedback.setProgress(100);
    return outcome;
}
