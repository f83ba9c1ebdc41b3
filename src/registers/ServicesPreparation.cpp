/*
 * Gathers the period's coupon lines of doctors and then of nurses into one work table of priced
 * service rows, and writes that table into the local table temp_rus. Preparation::run loads the
 * clinic data, the diagnosis book, the pensioner and working-citizen lists and the specialty
 * names. It then runs the doctor pass, priced through LinePricer and VisitPricing, and after it
 * the nurse pass, priced by labour units, and finally forms cases over all rows. Both passes read
 * lines in the order servicesLineSelection gives and group them by card, visit date and main
 * diagnosis. RowExtra and the Kod_VS list run parallel to the rows, index for index, and
 * PreparedServices carries all three until store writes them.
 */
#include "registers/ServicesPreparation.h"

#include "billing/Calendar.h"
#include "billing/CaseTariffBook.h"
#include "billing/Cases.h"
#include "billing/ClinicData.h"
#include "billing/FundFiles.h"
#include "billing/LicenceBook.h"
#include "billing/Mkb.h"
#include "billing/TariffBook.h"
#include "billing/VisitPricing.h"
#include "billing/WorkRow.h"
#include "db/Catalogue.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/Listing.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QHash>
#include <QSet>

using namespace ServicesColumn;

// QString::arg with three arguments fills %1, %2 and %3 in order, so the staff column appears in
// every %1 slot. For example, doctors outside the budget read K_vr, add "W <> '' AND O_s <> '3'"
// and require Vid_o = '1'. The ORDER BY keeps each coupon group, and within it each staff member's
// day, contiguous, and the passes' group keys depend on that.
RegisterSelection servicesLineSelection(const ServicesPeriod &period, bool doctors, Funding funding)
{
    const bool budget = funding == Funding::Budget;
    const QString staff = doctors ? QStringLiteral("K_vr") : QStringLiteral("K_SS");
    const QString sql = QStringLiteral(
        "SELECT P.\"Terr\", P.\"Dr\", P.\"D_P_Usl\", P.\"W\", U.\"K_usl_mz\", P.\"D_os\", P.\"D_zapol\", U.\"Kol\","
        " U.\"Diag\", P.\"D_za\", P.\"Nub_k\", U.\"%1\", U.\"D_okaz\", P.\"Sn_pol\", P.\"Fam\", P.\"Im\", P.\"Ot\","
        " P.\"Iden\", U.\"Urov\", F.\"Spez\", P.\"Mkod\", U.\"pr_tr\", P.\"K_SUM\", U.\"Pr_stom\", FS.\"Spez\""
        " FROM \"stat\" P JOIN \"usl_od\" U ON P.\"Iden\" = U.\"Iden\""
        " JOIN \"ffiov\" F ON F.\"ShFiov\" = P.\"Sp1\""
        " LEFT JOIN \"ffiov\" FS ON FS.\"ShFiov\" = U.\"%1\""
        " WHERE P.\"D_zapol\" >= ? AND P.\"D_zapol\" <= ? AND U.\"%1\" <> '' AND P.\"Vid_o\" = '%3'"
        " AND U.\"Diag\" <> '' AND P.\"D_os\" <> ''%2"
        " ORDER BY P.\"Nub_k\", P.\"D_za\", P.\"D_os\", U.\"%1\", U.\"D_okaz\", U.\"K_usl_mz\"")
                            .arg(staff,
                                !doctors     ? QString()
                                    : budget ? QStringLiteral(" AND P.\"W\" <> ''")
                                             : QStringLiteral(" AND P.\"W\" <> '' AND U.\"O_s\" <> '3'"),
                                budget ? QStringLiteral("2") : QStringLiteral("1"));
    // Both bounds apply to D_zapol, the fill date, and are inclusive.
    return { sql, { Stored::date(period.from), Stored::date(period.to) } };
}

namespace {

// What a work row of temp_rus holds beyond a bill's work row.
struct RowExtra
{
    // Shown in Naim, the tariff's service name.
    QString name;  // Naim
    // Shown in Spez: the specialty's name, or for doctors the bare code when no name is known.
    QString spez;  // Spez
    // Prp: 1 when the person is on the pensioner list.
    int prp = 0;
    // Prr: 1 when the person is on the working list and the obstetric exception does not apply.
    int prr = 0;
    int staffKind = 1; // prvrs: 1 doctor, 2 nurse
};

// The two flags are exclusive: categoryOf sets prr only when prp is not set.
struct Category
{
    int prp = 0;
    int prr = 0;
};

// A person of the lists as the lists store it.
QString personKey(const QString &fam, const QString &im, const QString &ot, const QDate &dr)
{
    // A date is part of the key, so two people with the same name but different birth dates stay
    // apart.
    return fam + QLatin1Char('|') + im + QLatin1Char('|') + ot + QLatin1Char('|') + dr.toString(Qt::ISODate);
}

// The persons of a list (surname, name, patronymic, birth date), read once.
QSet<QString> personList(const TableSet &db, const QString &sql)
{
    // A set, so duplicate list entries collapse into one key.
    QSet<QString> persons;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        const QDate dr = Stored::toDate(q.value(3));
        if (dr.isValid()) // as an equality, an empty date matches nothing
            persons.insert(personKey(Stored::toText(q.value(0)), Stored::toText(q.value(1)),
                Stored::toText(q.value(2)), dr));
    }
    return persons;
}

class Preparation
{
public:
    Preparation(const TableSet &db, const Config &config, const ServicesPeriod &period, Feedback &feedback)
        : m_db(db)
        , m_config(config)
        , m_period(period)
        , m_feedback(feedback)
    {
    }

    PreparedServices run();

private:
    QString text(RowCursor &c, int column) const { return QString::fromUtf8(c.text(column)); }
    Category categoryOf(RowCursor &c);
    bool couponAdmitted(RowCursor &c, PatientVisit &patient) const;
    void doctorPass(const LinePricer &pricer, const PricingRules &rules);
    void nursePass(const TariffBook &tariffs);
    void addCoupon(RowCursor &c, const PatientVisit &patient, bool doctor);
    WorkRow &addRow(RowCursor &c, const TariffRow &t, const Category &category, int staffKind);

    const TableSet &m_db;
    const Config &m_config;
    const ServicesPeriod &m_period;
    Feedback &m_feedback;
    ClinicData m_clinic;
    DiagnosisBook m_diagnoses;
    QHash<QString, QString> m_specialtyNames;
    QSet<QString> m_pensioners; // NERPEN, by personKey
    QSet<QString> m_working;    // rabot
    WorkTable m_table;
    QList<RowExtra> m_extra;
    QList<QString> m_staff; // Kod_VS of each row
};

// Pensioner membership wins over working membership. The coupon's names are trimmed and
// upper-cased before the lookup, while personList stores the list names as read.
Category Preparation::categoryOf(RowCursor &c)
{
    const QString fam = text(c, CFam).trimmed().toUpper();
    const QString im = text(c, CIm).trimmed().toUpper();
    const QString ot = text(c, COt).trimmed().toUpper();
    const QDate dr = c.date(CDr);
    const QString key = personKey(fam, im, ot, dr);
    Category found;
    if (m_pensioners.contains(key))
        found.prp = 1;
    else if (m_working.contains(key))
        found.prr = 1;
    // Obstetric care of a working woman is not counted as a working citizen's.
    if (found.prr == 1 && text(c, CFirstSpez) == obstetricsSpecialty) {
        const QString d = text(c, CDOs).trimmed();
        // These are plain string comparisons. "Z34.0" falls inside the Z range, while "Z39.9"
        // sorts after "Z39.2" and is left out.
        const bool z = d >= QStringLiteral("Z30") && d <= QStringLiteral("Z39.2");
        const bool o = d >= QStringLiteral("O00") && d <= QStringLiteral("O99.9");
        if (z || o)
            found.prr = 0;
    }
    return found;
}

// The patient fields are filled even when the coupon is rejected. A coupon passes only when its
// last-service date is valid and not before billingCutoff of the period start, and the diagnosis
// book accepts its main diagnosis for the patient's sex, birth date and visit date.
bool Preparation::couponAdmitted(RowCursor &c, PatientVisit &patient) const
{
    patient.sex = text(c, CW);
    patient.birth = c.date(CDr);
    patient.visitDate = c.date(CDZa);
    patient.filled = c.date(CDZapol);
    patient.mainDiagnosis = text(c, CDOs).trimmed();
    const QDate last = c.date(CDPUsl);
    if (!last.isValid() || last < billingCutoff(m_period.from))
        return false;
    return m_diagnoses.MKB(patient.mainDiagnosis, patient.sex, patient.birth, patient.visitDate);
}

// Nurse coupons get id 0, age 0 and no policy, and store later writes nulls for their Id_st and
// Vozr. The policy is cut to 25 characters and the main diagnosis to 7.
void Preparation::addCoupon(RowCursor &c, const PatientVisit &patient, bool doctor)
{
    WorkCoupon w;
    w.id = doctor ? c.integer(CIden) : 0;
    w.card = text(c, CNubK).trimmed();
    w.mainDiagnosis = patient.mainDiagnosis.left(7);
    w.clinic = text(c, CMkod).trimmed();
    w.birth = patient.birth;
    w.age = doctor ? patient.age() : 0;
    w.filled = patient.filled;
    w.policy = doctor ? text(c, CSnPol).trimmed().left(25) : QString();
    w.visitDate = patient.visitDate;
    w.sex = patient.sex;
    m_table.coupons << w;
}

// The new row points at the last coupon appended, so addCoupon must run before the first row of
// each coupon. The extra data and the staff code are appended in step with the row, keeping the
// three lists index-aligned.
WorkRow &Preparation::addRow(RowCursor &c, const TariffRow &t, const Category &category, int staffKind)
{
    WorkRow &r = m_table.rows.emplace_back();
    r.coupon = m_table.coupons.size() - 1;
    r.dateRendered = c.date(CDOkaz);
    r.serviceCode = text(c, CKUslMz).trimmed();
    r.count = int(c.integer(CKol));
    r.lineDiagnosis = text(c, CDiag).trimmed().left(6);
    r.doctorSpecialty = text(c, CStaffSpez).trimmed();
    r.tariffSpecialty = t.specialty;
    r.roundTheClock = int(c.integer(CPrTr));
    r.tariffClass = t.mkr.left(5);
    r.level = text(c, CUrov).trimmed();
    RowExtra extra;
    extra.name = t.name;
    // The first name per specialty code is kept. An unnamed code leaves Spez empty for a nurse
    // row.
    const auto name = m_specialtyNames.constFind(r.doctorSpecialty);
    if (name != m_specialtyNames.constEnd())
        extra.spez = name.value();
    else if (staffKind == 1)
        extra.spez = r.doctorSpecialty;
    extra.prp = category.prp;
    extra.prr = category.prr;
    extra.staffKind = staffKind;
    m_extra << extra;
    m_staff << text(c, CStaff).trimmed();
    return r;
}

// Rows of a coupon that is not admitted, not identified, or not priced are skipped. A coupon entry
// is written only once its first priced line appears, so a coupon without priced lines leaves no
// trace.
void Preparation::doctorPass(const LinePricer &pricer, const PricingRules &rules)
{
    const RegisterSelection lines = servicesLineSelection(m_period, true);
    auto cursor = m_db.cursor(lines.sql, lines.params);
    RowCursor &c = *cursor;
    VisitPricing visit(rules);
    QString group;
    bool admitted = false;
    Category category;
    PatientVisit patient;
    qint64 coupon = -1;
    QString visitKey;
    while (c.next()) {
        const QString key = text(c, CNubK) + QLatin1Char('|') + c.date(CDZa).toString(Qt::ISODate)
            + QLatin1Char('|') + text(c, CDOs).left(7);
        if (key != group) {
            // The previous coupon's last visit must be closed before any state is reset for the
            // new group.
            visit.finish(m_table.rows);
            group = key;
            visitKey.clear();
            coupon = -1;
            admitted = couponAdmitted(c, patient);
            if (admitted)
                category = categoryOf(c);
        }
        if (!admitted)
            continue;
        if (m_period.identifiedOnly) {
            // With identifiedOnly, a line under territory "1137" needs a non-empty Mkod, and any
            // other line needs a non-empty K_SUM.
            const bool local = text(c, CTerr).trimmed() == QStringLiteral("1137");
            if (text(c, local ? CMkod : CKSum).trimmed().isEmpty())
                continue;
        }
        // A visit is one staff member on one service date. Each change closes VisitPricing's
        // pending visit before lines of the next are added.
        const QString thisVisit = text(c, CStaff).trimmed() + QLatin1Char('|') + c.date(CDOkaz).toString(Qt::ISODate);
        if (thisVisit != visitKey) {
            visit.finish(m_table.rows);
            visitKey = thisVisit;
        }
        ServiceLine line;
        line.serviceCode = text(c, CKUslMz).trimmed();
        line.count = int(c.integer(CKol));
        line.diagnosis = text(c, CDiag).trimmed();
        line.doctorSpecialty = text(c, CStaffSpez).trimmed();
        line.level = text(c, CUrov).trimmed();
        line.roundTheClock = int(c.integer(CPrTr));
        line.stom = int(c.integer(CPrStom));
        const std::optional<PricedLine> priced = pricer.price(line, patient);
        if (!priced)
            continue;
        // One group can span several stat rows (Iden). A new coupon entry starts whenever the Iden
        // changes between priced lines.
        if (c.integer(CIden) != coupon) {
            coupon = c.integer(CIden);
            addCoupon(c, patient, true);
        }
        WorkRow &r = addRow(c, *priced->tariff, category, 1);
        r.visitPos = priced->visitTariff && !priced->tariff->isDental();
        // The index passed is that of the row addRow has just appended.
        visit.addLine(m_table.rows, m_table.rows.size() - 1, *priced);
    }
    // Closes the visit left open by the last line read.
    visit.finish(m_table.rows);
}

// No VisitPricing is used here, so nurse rows are priced only by labour units, the tariff's vrvr
// times the count. The tariff lookup uses the service code untrimmed.
void Preparation::nursePass(const TariffBook &tariffs)
{
    const RegisterSelection lines = servicesLineSelection(m_period, false);
    auto cursor = m_db.cursor(lines.sql, lines.params);
    RowCursor &c = *cursor;
    QString group;
    bool admitted = false;
    bool listed = false;
    Category category;
    PatientVisit patient;
    while (c.next()) {
        const QString key = text(c, CNubK) + QLatin1Char('|') + c.date(CDZa).toString(Qt::ISODate)
            + QLatin1Char('|') + text(c, CDOs).left(7);
        if (key != group) {
            group = key;
            listed = false;
            admitted = couponAdmitted(c, patient);
            if (admitted)
                category = categoryOf(c);
        }
        if (!admitted)
            continue;
        const TariffRow *t = tariffs.find(text(c, CKUslMz));
        if (!t)
            continue;
        // One coupon entry per group, whatever its Iden, and only once the group has a line with a
        // known tariff.
        if (!listed) {
            addCoupon(c, patient, false);
            listed = true;
        }
        WorkRow &r = addRow(c, *t, category, 2);
        r.labourUnits = t->vrvr * r.count;
    }
}

} // namespace

// Holds extra and staff index-aligned with table.rows, as store reads them by the same index.
struct PreparedServices::Rows
{
    WorkTable table;
    QList<RowExtra> extra;
    QList<QString> staff; // Kod_VS of each row
};

PreparedServices::PreparedServices() = default;
PreparedServices::PreparedServices(std::shared_ptr<const Rows> rows)
    : m_rows(std::move(rows))
{
}

qsizetype PreparedServices::rows() const
{
    // A default-constructed PreparedServices has no rows and reports 0.
    return m_rows ? m_rows->table.rows.size() : 0;
}

// The table temp_rus is created even when there are no rows, so an empty result still leaves an
// empty table. All inserts run inside a single BEGIN/COMMIT transaction.
void PreparedServices::store(const TableSet &db) const
{
    const TableLayout &layout = Catalogue::workTable(QStringLiteral("temp_rus"));
    db.createLocalTable(layout);
    if (!m_rows)
        return;
    const WorkTable &table = m_rows->table;
    db.exec(QStringLiteral("BEGIN"));
    // Vrem, Pos_m, St_m and St_ych are written as 0 and Kod_usl as empty. The remaining 27
    // placeholders take bind indices 0 to 26 in column order.
    auto insert = db.boundStatement(QStringLiteral(
        "INSERT INTO %1 (Id_st, Nub_k, Diag_os, Data_ok, Kod_usl_mz, Kol, Diag_S, Pos, Vrem, Spez, Kd_sp,"
        " Kd_sp_usl, Stoim, Naim, Opl, Prp, Prr, Pos_m, St_m, St_ych, YET, Mkod, Pr_tr, prvrs, Mkr_U, POLIS,"
        " Kod_VS, Obrac, St_ob, Urov, Vozr, Kod_usl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?,"
        " 0, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')")
                                                  .arg(quotedName(layout.name)));
    BoundStatement &s = *insert;
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const WorkRow &r = table.rows[i];
        const WorkCoupon &w = table.couponOf(r);
        const RowExtra &x = m_rows->extra[i];
        const bool doctor = x.staffKind == 1;
        if (doctor)
            s.bindInteger(0, w.id);
        else
            s.bindNull(0);
        s.bindText(1, w.card);
        s.bindText(2, w.mainDiagnosis);
        s.bindDate(3, w.visitDate);
        s.bindText(4, r.serviceCode);
        s.bindInteger(5, r.count);
        s.bindText(6, r.lineDiagnosis);
        // Pos is "П" for a row that carries a visit, and Opl is "+" for a paid row.
        s.bindText(7, r.visitPos ? u"П" : u"");
        s.bindText(8, x.spez.left(40));
        s.bindText(9, r.doctorSpecialty);
        s.bindText(10, r.tariffSpecialty);
        s.bindReal(11, r.cost.toDouble());
        s.bindText(12, x.name.left(254));
        s.bindText(13, r.paid ? u"+" : u"");
        s.bindInteger(14, x.prp);
        s.bindInteger(15, x.prr);
        s.bindReal(16, r.labourUnits.toDouble());
        s.bindText(17, w.clinic.left(6));
        s.bindInteger(18, r.roundTheClock);
        s.bindInteger(19, x.staffKind);
        s.bindText(20, r.tariffClass);
        s.bindText(21, w.policy);
        s.bindText(22, m_rows->staff[i].left(10));
        // Obrac is written as null unless formCases gave the row a positive case number.
        if (r.caseNumber > 0)
            s.bindInteger(23, r.caseNumber);
        else
            s.bindNull(23);
        s.bindReal(24, r.caseCost.toDouble());
        s.bindText(25, r.level.left(1));
        if (doctor)
            s.bindInteger(26, w.age);
        else
            s.bindNull(26);
        s.run();
    }
    db.exec(QStringLiteral("COMMIT"));
}

namespace {

PreparedServices Preparation::run()
{
    m_feedback.throwIfCancelled();
    {
        // The scope closes Osrend.prn, holding only its dated heading line, before the data are
        // loaded.
        Listing osrend(QDir::current().filePath(QStringLiteral("Osrend.prn")),
            Listing::datedLine(QStringLiteral("Дата формирования")));
        osrend.finish();
    }
    m_clinic = ClinicData::load(m_db);
    m_diagnoses = DiagnosisBook::load(m_db);
    m_pensioners = personList(m_db, QStringLiteral("SELECT \"FAm\", \"Im\", \"Ot\", \"Dr\" FROM \"Nerpen\""));
    m_working = personList(m_db, QStringLiteral("SELECT \"Fam\", \"Im\", \"Ot\", \"Dr\" FROM \"rabot\""));
    QSqlQuery names = m_db.exec(QStringLiteral("SELECT \"Sh_st\", \"Vr_sp\" FROM \"spez\""));
    while (names.next()) {
        const QString code = Stored::toText(names.value(0)).trimmed();
        // Only the first name seen for a trimmed specialty code is kept.
        if (!m_specialtyNames.contains(code))
            m_specialtyNames.insert(code, Stored::toText(names.value(1)).trimmed());
    }
    // The emergency tariff file is read only by a clinic with round-the-clock reception.
    const std::optional<Money> emergency = m_clinic.hasEmergencyReception()
        ? std::optional<Money>(emergencyAmount(readEmergencyTariff(m_config.dbDir(), m_period.from, m_period.to)))
        : std::nullopt;
    PricingRules rules;
    rules.keepXray = true;
    rules.xrayCarriesVisit = true;
    rules.dentalPaidWithUnits = true;
    rules.emergencyBesidesPnD = true;
    rules.admittedWithoutTest = { QStringLiteral("A12.05.006.001") };
    // Doctor tariffs cover the whole period, with rows valid on any day in it. Nurse tariffs below
    // are loaded for the period start alone and must be valid for the whole period.
    const TariffBook doctorTariffs = TariffBook::load(m_db, m_period.from, m_period.to,
        TariffBook::Key::FederalCode, {}, TariffBook::Validity::AnyDay, TariffBook::Rows::AllOms);
    const LicenceBook licences = LicenceBook::load(m_db, m_clinic.ogrn);
    const LinePricer pricer(m_clinic, doctorTariffs, licences, m_diagnoses, emergency, rules);
    // The doctor pass must run first: its rows, then the nurse rows, are appended to the same
    // table that formCases groups.
    doctorPass(pricer, rules);
    m_feedback.throwIfCancelled();
    const TariffBook nurseTariffs = TariffBook::load(m_db, m_period.from, m_period.from,
        TariffBook::Key::FederalCode, {}, TariffBook::Validity::WholePeriod, TariffBook::Rows::AllOms);
    nursePass(nurseTariffs);

    m_feedback.throwIfCancelled();
    m_feedback.setPhase(QStringLiteral("Собираем обращения"));
    // Cases are formed over doctor and nurse rows together, using the case tariffs of the period
    // and the clinic's gs.
    formCases(m_table, CaseTariffBook::load(m_db, m_period.from, m_period.to), m_clinic.gs);
    auto rows = std::make_shared<PreparedServices::Rows>();
    // The members are moved out, so a Preparation runs only once. collectServices builds a fresh
    // object for each call.
    rows->table = std::move(m_table);
    rows->extra = std::move(m_extra);
    rows->staff = std::move(m_staff);
    m_feedback.setPhase(QStringLiteral("Подготовка закончена"));
    m_feedback.setProgress(100);
    return PreparedServices(std::move(rows));
}

} // namespace

QString servicesMissingDatesMessage()
{
    return QStringLiteral("Заданы не все условия выбора");
}

PreparedServices collectServices(
    const TableSet &db, const Config &config, const ServicesPeriod &period, Feedback &feedback)
{
    return Preparation(db, config, period, feedback).run();
}

// Returns the number of rows stored. A cancellation throws from run before anything is stored.
qsizetype prepareServices(
    const TableSet &db, const Config &config, const ServicesPeriod &period, Feedback &feedback)
{
    const PreparedServices prepared = collectServices(db, config, period, feedback);
    prepared.store(db);
    return prepared.rows();
}
