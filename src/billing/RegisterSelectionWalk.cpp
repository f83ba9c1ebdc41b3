/*
 * Turns the rows of a register selection into a work table in one forward pass. walk reads rows
 * through SelectionRow and asks SelectionCouponReader once per coupon whether it is admitted.
 * Admission also stores the patient that pricing and coupon use. Each line is priced by
 * LinePricer. The coupon is appended on its first priced line, and one WorkRow is added per priced
 * line. VisitPricing groups the rows of one doctor and date, and is finished at each change of
 * coupon, doctor or date and at the end.
 */
#include "billing/RegisterSelectionWalk.h"

#include "platform/TableSet.h"

namespace {

// A text as the work table keeps it: cut to its width, no trailing blanks.
QString fitted(const QString &text, int width)
{
    return Stored::text(text, width).toString();
}

} // namespace

SelectionCouponReader::SelectionCouponReader(const DiagnosisBook &diagnoses, const HolidayCalendar &holidays,
    const QDate &cutoff, bool billingAgainExempt)
    : m_diagnoses(diagnoses)
    , m_holidays(holidays)
    , m_cutoff(cutoff)
    , m_billingAgainExempt(billingAgainExempt)
{
}

bool SelectionCouponReader::admit(SelectionRow &row)
{
    // The own test runs before the patient is read, so a refused coupon leaves the previous
    // patient in place. walk reads the patient only for admitted coupons.
    if (m_test && !m_test(row))
        return false;
    m_patient.sex = row.code(SelSex);
    m_patient.birth = row.date(SelDr);
    m_patient.visitDate = row.date(SelDZa);
    m_patient.filled = row.date(SelDZapol);
    m_patient.mainDiagnosis = row.code(SelDOs);
    const QDate lastService = row.date(SelDPUsl);
    // An invalid last-service date counts as late. A last service on the cutoff day itself is not
    // late.
    const bool late = !lastService.isValid() || lastService < m_cutoff;
    if (late && !(m_billingAgainExempt && row.logical(SelVib)))
        return false;
    return m_diagnoses.MKB(m_patient.mainDiagnosis, m_patient.sex, m_patient.birth, m_patient.visitDate);
}

WorkCoupon SelectionCouponReader::coupon(SelectionRow &row) const
{
    WorkCoupon c;
    // Main diagnosis, sex, birth and dates come from the patient that admit stored, so this must
    // follow admit for the same coupon.
    c.id = row.integer(SelIden);
    c.card = row.text(SelNubK);
    c.mainDiagnosis = m_patient.mainDiagnosis;
    c.clinic = row.code(SelMkod);
    c.fam = row.code(SelFam);
    c.im = row.code(SelIm);
    c.ot = row.code(SelOt);
    c.birth = m_patient.birth;
    c.age = m_patient.age();
    c.duration = GetKD(m_patient.visitDate, row.date(SelDPUsl), m_holidays);
    c.filled = m_patient.filled;
    // The widths 16, 11 and 100 cut the texts to the work table's fields.
    c.policy = fitted(row.text(SelSnPol), 16);
    c.visitDate = m_patient.visitDate;
    c.caseKind = row.code(SelSl);
    c.clinicName = row.code(SelNameS);
    c.sex = m_patient.sex;
    c.document = fitted(row.text(SelSnDok), 11);
    c.address = fitted(row.text(SelAdres), 100);
    c.territory = row.code(SelTerr);
    return c;
}

ServiceLine serviceLineOf(SelectionRow &row)
{
    ServiceLine line;
    line.serviceCode = row.code(SelKUslMz);
    // The count, the round-the-clock mark and the dental mark are narrowed to int.
    line.count = int(row.integer(SelKol));
    line.diagnosis = row.code(SelDiag);
    line.doctorSpecialty = row.code(SelDoctorSpez);
    line.level = row.code(SelUrov);
    line.roundTheClock = int(row.integer(SelPrTr));
    line.stom = int(row.integer(SelPrStom));
    return line;
}

RegisterSelectionWalk::RegisterSelectionWalk(
    const LinePricer &pricer, SelectionCouponReader &coupons, WorkTable &table)
    : m_pricer(pricer)
    , m_coupons(coupons)
    , m_table(table)
{
}

void RegisterSelectionWalk::walk(RowCursor &cursor, const CouponTaken &taken)
{
    SelectionRow row(cursor);
    VisitPricing visit;
    // Starting at -1 makes the first row open a coupon, as long as no identifier is -1.
    qint64 coupon = -1;
    bool couponAdmitted = false;
    bool couponListed = false;
    QString visitDoctor;
    QDate visitRendered;
    while (row.next()) {
        const qint64 iden = row.integer(SelIden);
        if (iden != coupon) {
            // The previous coupon's last visit is closed before its state is reset.
            visit.finish(m_table.rows);
            coupon = iden;
            couponAdmitted = m_coupons.admit(row);
            couponListed = false;
            visitDoctor.clear();
            visitRendered = QDate();
        }
        if (!couponAdmitted)
            continue;
        const QString doctor = row.code(SelKVr);
        const QDate rendered = row.date(SelDOkaz);
        // Comparing the raw doctor code and the date, any change closes the current visit. The
        // reset above makes the first line of each coupon start a visit.
        if (doctor != visitDoctor || rendered != visitRendered) {
            visit.finish(m_table.rows);
            visitDoctor = doctor;
            visitRendered = rendered;
        }
        const ServiceLine line = serviceLineOf(row);
        const std::optional<PricedLine> priced = m_pricer.price(line, m_coupons.patient());
        // An unpriced line neither closes the visit nor lists the coupon, so a coupon with no
        // priced line never enters the table.
        if (!priced)
            continue;
        if (!couponListed) {
            // The coupon is appended before its first row, so addRow can take the last coupon
            // index. The callback receives the stored copy.
            m_table.coupons << m_coupons.coupon(row);
            couponListed = true;
            if (taken)
                taken(row, m_table.coupons.last());
        }
        addRow(line, doctor, rendered, *priced, visit);
    }
    // Closes the last visit of the pass.
    visit.finish(m_table.rows);
}

void RegisterSelectionWalk::addRow(const ServiceLine &line, const QString &doctor, const QDate &rendered,
    const PricedLine &priced, VisitPricing &visit)
{
    const TariffRow &t = *priced.tariff;
    WorkRow &r = m_table.rows.emplace_back();
    r.coupon = m_table.coupons.size() - 1;
    r.dateRendered = rendered;
    r.doctor = doctor.trimmed();
    r.serviceCode = line.serviceCode;
    r.count = line.count;
    // A line diagnosis is kept, cut to 6 characters, only when it differs from the main diagnosis.
    if (line.diagnosis != m_coupons.patient().mainDiagnosis)
        r.lineDiagnosis = fitted(line.diagnosis, 6);
    // Only visit tariffs whose tariff row is not dental mark a visit position.
    r.visitPos = priced.visitTariff && !t.isDental();
    r.doctorSpecialty = line.doctorSpecialty;
    r.tariffSpecialty = t.specialty;
    r.roundTheClock = line.roundTheClock;
    r.tariffClass = fitted(t.mkr, 3);
    r.level = line.level;
    // Passes the table and the new row's index, so the visit can refer to its rows.
    visit.addLine(m_table.rows, m_table.rows.size() - 1, priced);
}
