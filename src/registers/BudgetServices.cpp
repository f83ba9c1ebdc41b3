/*
 * Builds the work rows of the budget register of services. BudgetPreparation loads its books and
 * makes a doctors' pass and then a nurses' pass over the lines of the period. Both passes group
 * lines into coupons by card, visit date and the first seven characters of the main diagnosis, and
 * skip coupons whose diagnosis is not admitted. The doctors' pass also splits a coupon into visits
 * by staff and day rendered, and prices each line through EarlyLinePricer into an EarlyVisit. The
 * visit's price is then written onto a single carrier row. PreparedBudgetServices shares the
 * finished rows read-only and stores them into the temp_rus work table.
 */
#include "registers/BudgetServices.h"

#include "billing/Calendar.h"
#include "billing/ClinicData.h"
#include "billing/EarlyPricing.h"
#include "billing/LicenceBook.h"
#include "billing/Mkb.h"
#include "billing/TariffBook.h"
#include "billing/VisitPricing.h"
#include "db/Catalogue.h"
#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QHash>
#include <QSqlQuery>

using namespace ServicesColumn;

namespace {

// One row of the budget work table.
struct BudgetRow
{
    // count and cost start at zero and paid at false. Only a visit's carrier row is later given a
    // cost and marked paid.
    QString card, mainDiagnosis, staff, serviceCode, lineDiagnosis, pos, spez, doctorSpecialty,
        tariffSpecialty, name;
    QDate visitDate;
    int count = 0;
    Money cost;
    bool paid = false;
};

// The tariff rows valid for the whole period: a doctor's line takes the row
// of its code only when the code has exactly one, a nurse's the first.
struct BudgetTariffs
{
    TariffBook doctors;
    TariffBook nurses;

    // The nurses' book is loaded first, and its filter keeps every row while counting rows per
    // trimmed code. The doctors' filter then reads those counts, so this order is required. For
    // example, a code with two rows valid over the period appears in the nurses' book but not in
    // the doctors' book.
    static BudgetTariffs load(const TableSet &db, const ServicesPeriod &period)
    {
        QHash<QString, int> rowsOfCode;
        BudgetTariffs t;
        t.nurses = TariffBook::load(
            db, period.from, period.to, TariffBook::Key::FederalCode,
            [&rowsOfCode](const TariffRow &row) {
                ++rowsOfCode[row.code.trimmed()];
                return true;
            },
            TariffBook::Validity::WholePeriod, TariffBook::Rows::All);
        t.doctors = TariffBook::load(
            db, period.from, period.to, TariffBook::Key::FederalCode,
            [&rowsOfCode](const TariffRow &row) { return rowsOfCode.value(row.code.trimmed()) == 1; },
            TariffBook::Validity::WholePeriod, TariffBook::Rows::All);
        return t;
    }
};

// The fixed rule set handed to the pricer for budget funding.
EarlyPricingRules budgetRules()
{
    EarlyPricingRules rules;
    rules.funding = Funding::Budget;
    rules.licenceDate = EarlyPricingRules::LicenceDate::Rendered;
    rules.xrayRule = false;
    rules.contractServices = false;
    rules.visitTariffsOnly = true;
    return rules;
}

// State shared between the passes: m_visit collects the priced lines of the current visit, and
// m_carrier is the index of the row that will receive its price, or -1 when there is none. run
// moves m_rows out, so each object serves one run.
class BudgetPreparation
{
public:
    BudgetPreparation(const TableSet &db, const ServicesPeriod &period, Feedback &feedback)
        : m_db(db)
        , m_period(period)
        , m_feedback(feedback)
    {
    }

    QList<BudgetRow> run();

private:
    QString text(RowCursor &c, int column) const { return QString::fromUtf8(c.text(column)); }
    bool couponAdmitted(RowCursor &c, PatientVisit &patient) const;
    BudgetRow &addRow(RowCursor &c, const PatientVisit &patient, const TariffRow &t);
    void doctorPass(const EarlyLinePricer &pricer);
    void nursePass(const TariffBook &tariffs);
    void finishVisit();

    const TableSet &m_db;
    const ServicesPeriod &m_period;
    Feedback &m_feedback;
    DiagnosisBook m_diagnoses;
    QHash<QString, QString> m_specialtyNames;
    QList<BudgetRow> m_rows;
    BudgetTariffs m_tariffs;
    EarlyVisit m_visit;
    qsizetype m_carrier = -1;
};

// Fills the patient from the coupon's columns. It returns the diagnosis book's MKB answer for the
// trimmed main diagnosis, sex, birth date and visit date, and that answer decides whether the
// coupon's lines are used.
bool BudgetPreparation::couponAdmitted(RowCursor &c, PatientVisit &patient) const
{
    patient.sex = text(c, CW);
    patient.birth = c.date(CDr);
    patient.visitDate = c.date(CDZa);
    patient.filled = c.date(CDZapol);
    patient.mainDiagnosis = text(c, CDOs).trimmed();
    return m_diagnoses.MKB(patient.mainDiagnosis, patient.sex, patient.birth, patient.visitDate);
}

// Appends a row and returns a reference that holds only until the next append. The main diagnosis
// is cut to 7 characters and the line diagnosis to 6. spez stays empty when the specialty code has
// no name.
BudgetRow &BudgetPreparation::addRow(RowCursor &c, const PatientVisit &patient, const TariffRow &t)
{
    BudgetRow &r = m_rows.emplace_back();
    r.card = text(c, CNubK).trimmed();
    r.mainDiagnosis = patient.mainDiagnosis.left(7);
    r.visitDate = patient.visitDate;
    r.staff = text(c, CStaff).trimmed();
    r.serviceCode = text(c, CKUslMz).trimmed();
    r.count = int(c.integer(CKol));
    r.lineDiagnosis = text(c, CDiag).trimmed().left(6);
    r.doctorSpecialty = text(c, CStaffSpez).trimmed();
    r.tariffSpecialty = t.specialty;
    r.name = t.name;
    r.spez = m_specialtyNames.value(r.doctorSpecialty);
    return r;
}

// Writes the visit's price onto its carrier row: a positive price gives count 1, and an absent or
// zero price gives cost zero and count 0. Calling it with no carrier only resets the state, so
// repeated calls are harmless.
void BudgetPreparation::finishVisit()
{
    if (m_carrier >= 0) {
        BudgetRow &carrier = m_rows[m_carrier];
        const Money price = m_visit.price().value_or(Money());
        carrier.count = price > Money() ? 1 : 0;
        carrier.cost = price;
        carrier.paid = true;
    }
    m_visit = EarlyVisit();
    m_carrier = -1;
}

void BudgetPreparation::doctorPass(const EarlyLinePricer &pricer)
{
    // Grouping relies on the lines of one coupon, and of one visit within it, arriving next to
    // each other in the cursor.
    const RegisterSelection lines = servicesLineSelection(m_period, true, Funding::Budget);
    auto cursor = m_db.cursor(lines.sql, lines.params);
    RowCursor &c = *cursor;
    QString group;
    QString visitKey;
    bool admitted = false;
    PatientVisit patient;
    while (c.next()) {
        const QString key = text(c, CNubK) + QLatin1Char('|') + c.date(CDZa).toString(Qt::ISODate)
            + QLatin1Char('|') + text(c, CDOs).left(7);
        if (key != group) {
            // The previous visit is closed before the patient is refilled for the new coupon.
            finishVisit();
            group = key;
            visitKey.clear();
            admitted = couponAdmitted(c, patient);
        }
        if (!admitted)
            continue;
        const QDate rendered = c.date(CDOkaz);
        // A change of staff member or of day rendered within a coupon starts a new visit.
        const QString thisVisit
            = text(c, CStaff).trimmed() + QLatin1Char('|') + rendered.toString(Qt::ISODate);
        if (thisVisit != visitKey) {
            finishVisit();
            visitKey = thisVisit;
        }
        ServiceLine line;
        line.serviceCode = text(c, CKUslMz).trimmed();
        line.count = int(c.integer(CKol));
        line.diagnosis = text(c, CDiag).trimmed();
        line.doctorSpecialty = text(c, CStaffSpez).trimmed();
        line.level = text(c, CUrov).trimmed();
        const std::optional<EarlyLine> priced = pricer.price(line, rendered, patient);
        // A line the pricer rejects adds no row and leaves the visit unchanged.
        if (!priced)
            continue;
        // The doctors' tariff row of the code supplies the specialty, name and pos mark of the
        // row.
        const TariffRow &t = *m_tariffs.doctors.find(line.serviceCode);
        BudgetRow &r = addRow(c, patient, t);
        if (t.pos == QLatin1String("+"))
            r.pos = QStringLiteral("П");
        // When add answers true, this newly added row becomes the visit's carrier, replacing any
        // earlier one.
        if (m_visit.add(*priced))
            m_carrier = m_rows.size() - 1;
    }
    // Closes the last visit, which no group change follows.
    finishVisit();
}

// Uses the same coupon grouping and admission but no pricing: each line whose code is in the
// nurses' book gets a row at zero cost, unpaid.
void BudgetPreparation::nursePass(const TariffBook &tariffs)
{
    const RegisterSelection lines = servicesLineSelection(m_period, false, Funding::Budget);
    auto cursor = m_db.cursor(lines.sql, lines.params);
    RowCursor &c = *cursor;
    QString group;
    bool admitted = false;
    PatientVisit patient;
    while (c.next()) {
        const QString key = text(c, CNubK) + QLatin1Char('|') + c.date(CDZa).toString(Qt::ISODate)
            + QLatin1Char('|') + text(c, CDOs).left(7);
        if (key != group) {
            group = key;
            admitted = couponAdmitted(c, patient);
        }
        if (!admitted)
            continue;
        if (const TariffRow *t = tariffs.find(text(c, CKUslMz)))
            addRow(c, patient, *t);
    }
}

// Checks for cancellation, then loads clinic data, diagnoses, specialty names, tariffs and
// licences, and builds the pricer from them. Progress reaches 60 after the doctors' pass and 100
// after the nurses' pass.
QList<BudgetRow> BudgetPreparation::run()
{
    m_feedback.throwIfCancelled();
    const ClinicData clinic = ClinicData::load(m_db);
    m_diagnoses = DiagnosisBook::load(m_db, Funding::Budget, 2);
    QSqlQuery names = m_db.exec(QStringLiteral("SELECT \"Sh_st\", \"Vr_sp\" FROM \"spez\""));
    while (names.next()) {
        const QString code = Stored::toText(names.value(0)).trimmed();
        // The first name met for a trimmed specialty code is kept.
        if (!m_specialtyNames.contains(code))
            m_specialtyNames.insert(code, Stored::toText(names.value(1)).trimmed());
    }
    m_tariffs = BudgetTariffs::load(m_db, m_period);
    const LicenceBook licences = LicenceBook::load(m_db, clinic.ogrn, Funding::Budget);
    const EarlyLinePricer pricer(clinic, m_tariffs.doctors, licences, m_diagnoses, budgetRules());
    doctorPass(pricer);
    m_feedback.throwIfCancelled();
    m_feedback.setProgress(60);
    nursePass(m_tariffs.nurses);
    m_feedback.throwIfCancelled();
    m_feedback.setPhase(QStringLiteral("Подготовка закончена"));
    m_feedback.setProgress(100);
    return std::move(m_rows);
}

} // namespace

// Defined here so the header need not know BudgetRow.
struct PreparedBudgetServices::Rows
{
    QList<BudgetRow> rows;
};

PreparedBudgetServices::PreparedBudgetServices() = default;
PreparedBudgetServices::PreparedBudgetServices(std::shared_ptr<const Rows> rows)
    : m_rows(std::move(rows))
{
}

// A default-constructed object has no rows and reports 0.
qsizetype PreparedBudgetServices::rows() const
{
    return m_rows ? m_rows->rows.size() : 0;
}

// The table takes the layout of temp_rusb under the name temp_rus and is created even when there
// are no rows, leaving it empty. All inserts run in one transaction. The remaining columns get
// fixed literals, and text is cut to the lengths shown. Opl is "+" only on carrier rows.
void PreparedBudgetServices::store(const TableSet &db) const
{
    const TableLayout layout
        = Catalogue::workTable(QStringLiteral("temp_rusb")).renamed(QStringLiteral("temp_rus"));
    db.createLocalTable(layout);
    if (!m_rows)
        return;
    db.exec(QStringLiteral("BEGIN"));
    auto insert = db.boundStatement(QStringLiteral(
        "INSERT INTO %1 (Nub_k, Diag_os, Data_ok, Kod_VS, Kod_usl, Kod_usl_mz, Kol, Diag_S, Pos, Vrem, Spez,"
        " Kd_sp, Kd_sp_usl, Stoim, Naim, Opl, Prp, Prr, Pos_m, St_m, St_ych, YET, Mkod, Pr_tr)"
        " VALUES (?, ?, ?, ?, '', ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, '', 0)")
                                        .arg(quotedName(layout.name)));
    BoundStatement &s = *insert;
    for (const BudgetRow &r : m_rows->rows) {
        s.bindText(0, r.card);
        s.bindText(1, r.mainDiagnosis);
        s.bindDate(2, r.visitDate);
        s.bindText(3, r.staff.left(5));
        s.bindText(4, r.serviceCode);
        s.bindInteger(5, r.count);
        s.bindText(6, r.lineDiagnosis);
        s.bindText(7, r.pos);
        s.bindText(8, r.spez.left(40));
        s.bindText(9, r.doctorSpecialty);
        s.bindText(10, r.tariffSpecialty);
        s.bindReal(11, r.cost.toDouble());
        s.bindText(12, r.name.left(120));
        s.bindText(13, r.paid ? u"+" : u"");
        s.run();
    }
    db.exec(QStringLiteral("COMMIT"));
}

PreparedBudgetServices collectBudgetServices(
    const TableSet &db, const ServicesPeriod &period, Feedback &feedback)
{
    auto rows = std::make_shared<PreparedBudgetServices::Rows>();
    rows->rows = BudgetPreparation(db, period, feedback).run();
    return PreparedBudgetServices(std::move(rows));
}

QString writeBudgetServicesRegister(
    const TableSet &db, const QString &startDir, const ServicesRegisterRequest &request)
{
    // The request is copied with the budget flag set and passed to the common register writer.
    ServicesRegisterRequest budget = request;
    budget.budget = true;
    return writeServicesRegister(db, startDir, budget);
}
