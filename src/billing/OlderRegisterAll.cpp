#include "billing/OlderRegister.h"

#include "billing/CaseModeDocuments.h"
#include "billing/OlderRegisterNotes.h"
#include "billing/RegisterSelectionWalk.h"
#include "platform/Config.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

namespace {

// A line whose doctor is unknown has no specialty and so no licence.
const RegisterSelectionMode allInsurersMode {
    .linesOfUnknownDoctors = true, .insurerFirst = true, .ownColumns = { QStringLiteral("P.\"K_Mes\"") }
};

// The column group of the earlier pricing: at level Р the R column only
// with GS "1" and the S column only with GS "2".
std::optional<ColumnGroup> earlyColumnGroup(const QString &letter, const QString &gs)
{
    if (letter != QStringLiteral("Р"))
        return lineColumnGroup(letter, gs);
    if (gs == QLatin1String("1"))
        return ColumnGroup::R;
    if (gs == QLatin1String("2"))
        return ColumnGroup::S;
    return std::nullopt;
}

// A line as the earlier pricing takes it.
struct EarlyLine
{
    bool visitLine = false;     // its code begins with "B"
    bool ofDoctor = false;      // the tariff specialty is the performing doctor's
    std::optional<Money> price; // empty: no licence or the line's diagnosis is not payable
};

// The earlier pricing of a line: the licence must cover the date rendered, a
// visit line is licensed by its tariff's specialty and tested for the
// licence's age group, other lines by the doctor's specialty; no "i"
// columns and no emergency surcharge.
class EarlyLinePricer
{
public:
    EarlyLinePricer(const ClinicData &clinic, const TariffBook &tariffs, const LicenceBook &licences,
        const DiagnosisBook &diagnoses)
        : m_clinic(clinic)
        , m_tariffs(tariffs)
        , m_licences(licences)
        , m_diagnoses(diagnoses)
    {
    }

    // Empty when the line is not taken into the register at all.
    std::optional<EarlyLine> price(
        const ServiceLine &line, const QDate &rendered, const PatientVisit &patient) const
    {
        const QString code = line.serviceCode.trimmed();
        if (!serviceAdmitted(code, patient.mainDiagnosis, patient.sex, m_clinic.contract))
            return std::nullopt;
        const TariffRow *t = m_tariffs.find(code);
        if (!t)
            return std::nullopt;
        if (t->specialty == xraySpecialty && m_clinic.radiologyPerLine != 1 && line.stom != 1)
            return std::nullopt;
        EarlyLine e;
        e.visitLine = code.startsWith(QLatin1Char('B'));
        e.ofDoctor = t->specialty == line.doctorSpecialty;
        if (!t->isPriceable())
            return e;
        const QString letter = levelLetter(line.level);
        const QString licensed = e.visitLine ? t->specialty : line.doctorSpecialty;
        const std::optional<QString> ageGroup = m_licences.ageGroup(licensed, letter, rendered);
        if (!ageGroup || !m_diagnoses.MKB(line.diagnosis, patient.sex, patient.birth, patient.visitDate))
            return e;
        const bool adult = patient.isAdult();
        const std::optional<ColumnGroup> group = earlyColumnGroup(letter, m_clinic.gs);
        if (!group || (e.visitLine && !ageGroupCovers(*ageGroup, adult)))
            e.price = Money();
        else
            e.price = t->price(*group, !adult, false);
        return e;
    }

private:
    const ClinicData &m_clinic;
    const TariffBook &m_tariffs;
    const LicenceBook &m_licences;
    const DiagnosisBook &m_diagnoses;
};

// One visit of the earlier pricing: the first priced line that is no visit
// line sets its price, a visit line of the doctor's own specialty sets or
// replaces it.
class EarlyVisit
{
public:
    void add(const EarlyLine &line)
    {
        if (!line.price)
            return;
        if (line.visitLine ? line.ofDoctor : !m_price)
            m_price = line.price;
    }
    const std::optional<Money> &price() const { return m_price; }

private:
    std::optional<Money> m_price;
};

// Priced visits and their sum.
struct VisitCount
{
    int visits = 0;
    Money sum;

    void add(Money price)
    {
        ++visits;
        sum += price;
    }
};

struct AllInsurersCoupon
{
    WorkCoupon coupon;
    CouponNotes notes;
    Money sum; // of its priced visits
};

struct AllInsurersTotals
{
    QList<AllInsurersCoupon> coupons;
    VisitCount visits;
    VisitCount children; // younger than 18
    VisitCount infants;  // younger than 3
    VisitCount dentist;  // to doctors of a dental specialty
    VisitCount gynaecologist;
    int patients = 0; // changes of card number
};

class AllInsurersWalk
{
public:
    AllInsurersWalk(
        const EarlyLinePricer &pricer, SelectionCouponReader &reader, const PatientNotes &patients)
        : m_pricer(pricer)
        , m_reader(reader)
        , m_patients(patients)
    {
    }

    AllInsurersTotals walk(RowCursor &cursor)
    {
        SelectionRow row(cursor);
        qint64 coupon = -1;
        bool admitted = false;
        bool listed = false;
        QString card;
        QString doctor;
        QDate rendered;
        while (row.next()) {
            const qint64 iden = row.integer(SelIden);
            if (iden != coupon) {
                finishVisit();
                coupon = iden;
                admitted = m_reader.admit(row);
                listed = false;
                doctor.clear();
                rendered = QDate();
            }
            if (!admitted)
                continue;
            const QString lineDoctor = row.code(SelKVr);
            const QDate lineRendered = row.date(SelDOkaz);
            if (lineDoctor != doctor || lineRendered != rendered) {
                finishVisit();
                doctor = lineDoctor;
                rendered = lineRendered;
            }
            const ServiceLine line = serviceLineOf(row);
            const std::optional<EarlyLine> priced = m_pricer.price(line, rendered, m_reader.patient());
            if (!priced)
                continue;
            if (!listed) {
                const WorkCoupon c = m_reader.coupon(row);
                m_totals.coupons << AllInsurersCoupon { c, m_patients.notesOf(c, row.code(SelFirstOwnColumn)),
                    {} };
                listed = true;
                if (c.card != card || m_totals.patients == 0)
                    ++m_totals.patients;
                card = c.card;
            }
            m_visitSpecialty = line.doctorSpecialty;
            m_visit.add(*priced);
        }
        finishVisit();
        return m_totals;
    }

private:
    void finishVisit()
    {
        const std::optional<Money> price = m_visit.price();
        m_visit = EarlyVisit();
        if (!price)
            return;
        m_totals.coupons.last().sum += *price;
        m_totals.visits.add(*price);
        const int age = m_totals.coupons.last().coupon.age;
        if (!isAdultAge(age))
            m_totals.children.add(*price);
        if (age < 3)
            m_totals.infants.add(*price);
        if (isDentalSpecialty(m_visitSpecialty))
            m_totals.dentist.add(*price);
        if (m_visitSpecialty == obstetricsSpecialty)
            m_totals.gynaecologist.add(*price);
    }

    const EarlyLinePricer &m_pricer;
    SelectionCouponReader &m_reader;
    const PatientNotes &m_patients;
    AllInsurersTotals m_totals;
    EarlyVisit m_visit;
    QString m_visitSpecialty;
};

const QString outputFolder = QStringLiteral("Отчеты");

QString writeAllInsurersRegister(const QString &startDir, const ClinicData &clinic,
    const LocalRegisterRequest &request, const AllInsurersTotals &t)
{
    Workbook wb = Workbook::fromTemplate(
        startDir, QStringLiteral("Реестр по всем.xls"), outputFolder, QStringLiteral("Реестр.xls"));
    writeRegisterTitle(
        wb, QStringLiteral("РЕЕСТР пролеченных больных по ОМС от "), request.from, request.to, clinic);
    int row = 6;
    for (const AllInsurersCoupon &c : t.coupons) {
        const WorkCoupon &p = c.coupon;
        wb.setCell(row, 1, p.card);
        wb.setCell(row, 2, p.policy); // as stored: the "енп" prefix is the newer modes'
        wb.setCell(row, 3, p.fam + QLatin1Char(' ') + p.im + QLatin1Char(' ') + p.ot);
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
        wb.setCell(row, 12, c.notes.mes);
        c.notes.write(wb, row, 14);
        ++row;
    }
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
    wb.setHorizontal(XlsxRange(first, 4, first + 5, 4), QStringLiteral("general"));
    wb.fitRowHeights(XlsxRange(first, 1, first + 5, 5));
    wb.save();
    return wb.outputPath();
}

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
    SelectionCouponReader reader(diagnoses, holidays, billingCutoff(request.from));
    const RegisterSelection selection = allInsurersSelection(request.period());
    const AllInsurersTotals totals
        = AllInsurersWalk(pricer, reader, patients).walk(*db.cursor(selection.sql, selection.params));

    LocalRegisterOutcome outcome;
    outcome.ran = true;
    if (request.mode == RegisterMode::PatientRegister)
        outcome.registerPath = writeAllInsurersRegister(config.startDir(), clinic, request, totals);
    else
        outcome.invoicePath = writeAllInsurersInvoice(config.startDir(), clinic, request, totals);
    outcome.coupons = int(totals.coupons.size());
    return outcome;
}
