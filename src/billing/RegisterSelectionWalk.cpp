#include "billing/RegisterSelectionWalk.h"

#include "platform/TableSet.h"

namespace {

// A text as the work table keeps it: cut to its width, no trailing blanks.
QString fitted(const QString &text, int width)
{
    return Stored::text(text, width).toString();
}

} // namespace

SelectionCouponReader::SelectionCouponReader(
    const DiagnosisBook &diagnoses, const HolidayCalendar &holidays, const QDate &cutoff)
    : m_diagnoses(diagnoses)
    , m_holidays(holidays)
    , m_cutoff(cutoff)
{
}

bool SelectionCouponReader::admit(const QSqlQuery &q)
{
    m_patient.sex = Stored::toText(q.value(SelSex));
    m_patient.birth = Stored::toDate(q.value(SelDr));
    m_patient.visitDate = Stored::toDate(q.value(SelDZa));
    m_patient.filled = Stored::toDate(q.value(SelDZapol));
    m_patient.mainDiagnosis = Stored::toText(q.value(SelDOs));
    const QDate lastService = Stored::toDate(q.value(SelDPUsl));
    const bool late = !lastService.isValid() || lastService < m_cutoff;
    if (late && !Stored::toLogical(q.value(SelVib)))
        return false;
    return m_diagnoses.MKB(m_patient.mainDiagnosis, m_patient.sex, m_patient.birth, m_patient.visitDate);
}

WorkCoupon SelectionCouponReader::coupon(const QSqlQuery &q) const
{
    WorkCoupon c;
    c.id = q.value(SelIden).toLongLong();
    c.card = Stored::toText(q.value(SelNubK));
    c.mainDiagnosis = m_patient.mainDiagnosis;
    c.clinic = Stored::toText(q.value(SelMkod));
    c.fam = Stored::toText(q.value(SelFam));
    c.im = Stored::toText(q.value(SelIm));
    c.ot = Stored::toText(q.value(SelOt));
    c.birth = m_patient.birth;
    c.age = m_patient.age();
    c.duration = GetKD(m_patient.visitDate, Stored::toDate(q.value(SelDPUsl)), m_holidays);
    c.filled = m_patient.filled;
    c.policy = fitted(Stored::toText(q.value(SelSnPol)), 16);
    c.visitDate = m_patient.visitDate;
    c.caseKind = Stored::toText(q.value(SelSl));
    c.clinicName = Stored::toText(q.value(SelNameS));
    return c;
}

ServiceLine serviceLineOf(const QSqlQuery &q)
{
    ServiceLine line;
    line.serviceCode = Stored::toText(q.value(SelKUslMz));
    line.count = q.value(SelKol).toInt();
    line.diagnosis = Stored::toText(q.value(SelDiag));
    line.doctorSpecialty = Stored::toText(q.value(SelDoctorSpez));
    line.level = Stored::toText(q.value(SelUrov));
    line.roundTheClock = q.value(SelPrTr).toInt();
    line.stom = q.value(SelPrStom).toInt();
    return line;
}

RegisterSelectionWalk::RegisterSelectionWalk(
    const LinePricer &pricer, SelectionCouponReader &coupons, WorkTable &table)
    : m_pricer(pricer)
    , m_coupons(coupons)
    , m_table(table)
{
}

void RegisterSelectionWalk::walk(QSqlQuery &q, const CouponTaken &taken)
{
    VisitPricing visit;
    qint64 coupon = -1;
    bool couponAdmitted = false;
    bool couponListed = false;
    QString visitDoctor;
    QDate visitRendered;
    while (q.next()) {
        const qint64 iden = q.value(SelIden).toLongLong();
        if (iden != coupon) {
            visit.finish(m_table.rows);
            coupon = iden;
            couponAdmitted = m_coupons.admit(q);
            couponListed = false;
            visitDoctor.clear();
            visitRendered = QDate();
        }
        if (!couponAdmitted)
            continue;
        const QString doctor = Stored::toText(q.value(SelKVr));
        const QDate rendered = Stored::toDate(q.value(SelDOkaz));
        if (doctor != visitDoctor || rendered != visitRendered) {
            visit.finish(m_table.rows);
            visitDoctor = doctor;
            visitRendered = rendered;
        }
        const std::optional<PricedLine> priced = m_pricer.price(serviceLineOf(q), m_coupons.patient());
        if (!priced)
            continue;
        if (!couponListed) {
            m_table.coupons << m_coupons.coupon(q);
            couponListed = true;
            if (taken)
                taken(q, m_table.coupons.last());
        }
        m_table.rows << rowOf(q, *priced);
        visit.addLine(m_table.rows, m_table.rows.size() - 1, *priced);
    }
    visit.finish(m_table.rows);
}

WorkRow RegisterSelectionWalk::rowOf(const QSqlQuery &q, const PricedLine &priced)
{
    const TariffRow &t = *priced.tariff;
    WorkRow r;
    r.coupon = m_table.coupons.size() - 1;
    r.dateRendered = Stored::toDate(q.value(SelDOkaz));
    r.doctor = m_pool(Stored::toText(q.value(SelKVr)).trimmed());
    r.serviceCode = m_pool(Stored::toText(q.value(SelKUslMz)));
    r.count = q.value(SelKol).toInt();
    const QString diagnosis = Stored::toText(q.value(SelDiag));
    if (diagnosis != m_coupons.patient().mainDiagnosis)
        r.lineDiagnosis = m_pool(fitted(diagnosis, 6));
    r.visitPos = priced.visitTariff && !t.isDental();
    r.doctorSpecialty = m_pool(Stored::toText(q.value(SelDoctorSpez)));
    r.tariffSpecialty = t.specialty;
    r.roundTheClock = q.value(SelPrTr).toInt();
    r.tariffClass = fitted(t.mkr, 3);
    r.level = m_pool(Stored::toText(q.value(SelUrov)));
    return r;
}
