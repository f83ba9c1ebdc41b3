/*
 * Prices the lines of the older registers and turns them into visit prices. EarlyLinePricer
 * decides whether a line is taken and what it costs, EarlyVisit keeps one price per visit, and
 * EarlyPricingWalk makes one forward pass. The pass splits the selection into coupons and, within
 * each coupon, into visits by SelKVr and date rendered. finishVisit then posts each visit's price
 * to its coupon and to the totals.
 */
#include "billing/EarlyPricing.h"

namespace {

// The column group of the earlier pricing: at level Р the R column only
// with GS "1" and the S column only with GS "2".
std::optional<ColumnGroup> earlyColumnGroup(const QString &letter, const QString &gs)
{
    // Only level Р differs from lineColumnGroup. There GS "1" picks R and "2" picks S, and any
    // other GS gives no group, which prices the line at 0.
    if (letter != QStringLiteral("Р"))
        return lineColumnGroup(letter, gs);
    if (gs == QLatin1String("1"))
        return ColumnGroup::R;
    if (gs == QLatin1String("2"))
        return ColumnGroup::S;
    return std::nullopt;
}

} // namespace

EarlyLinePricer::EarlyLinePricer(const ClinicData &clinic, const TariffBook &tariffs,
    const LicenceBook &licences, const DiagnosisBook &diagnoses, const EarlyPricingRules &rules)
    : m_clinic(clinic)
    , m_tariffs(tariffs)
    , m_licences(licences)
    , m_diagnoses(diagnoses)
    , m_rules(rules)
{
}

std::optional<EarlyLine> EarlyLinePricer::price(
    const ServiceLine &line, const QDate &rendered, const PatientVisit &patient) const
{
    const QString code = line.serviceCode.trimmed();
    // A nullopt return drops the line from the register. The later returns of e keep the line
    // taken but unpriced.
    if (m_rules.contractServices
        && !serviceAdmitted(code, patient.mainDiagnosis, patient.sex, m_clinic.contract))
        return std::nullopt;
    const TariffRow *t = m_tariffs.find(code);
    if (!t)
        return std::nullopt;
    if (m_rules.xrayRule && t->specialty == xraySpecialty && m_clinic.radiologyPerLine != 1 && line.stom != 1)
        return std::nullopt;
    EarlyLine e;
    e.visitLine = code.startsWith(m_rules.visitPrefix);
    e.ofDoctor = t->specialty == line.doctorSpecialty;
    e.dentalTariff = t->isDental();
    // The budget prices from every row of its tariff, OMS or not.
    if (m_rules.funding == Funding::Oms && !t->isPriceable())
        return e;
    // Such a line still lists its coupon in the walk, but with no price it never sets the visit's
    // price.
    if (m_rules.visitTariffsOnly && t->pos != QLatin1String("+"))
        return e;
    const QString letter = levelLetter(line.level);
    const QString licensed = e.visitLine ? t->specialty : line.doctorSpecialty;
    const QDate licenceDate
        = m_rules.licenceDate == EarlyPricingRules::LicenceDate::Rendered ? rendered : patient.filled;
    const std::optional<QString> ageGroup = m_licences.ageGroup(licensed, letter, licenceDate);
    if (!ageGroup || !m_diagnoses.MKB(line.diagnosis, patient.sex, patient.birth, patient.visitDate))
        return e;
    const bool adult = patient.isAdult();
    const std::optional<ColumnGroup> group = earlyColumnGroup(letter, m_clinic.gs);
    // A price of 0 is still a price, so a line priced at 0 can set the visit's price, and the
    // visit is then counted with a sum of 0.
    if (!group || (e.visitLine && !ageGroupCovers(*ageGroup, adult)))
        e.price = Money();
    else
        e.price = t->price(*group, !adult, m_rules.funding == Funding::Budget);
    return e;
}

void VisitCount::add(const EarlyCoupon &coupon)
{
    visits += coupon.visits;
    sum += coupon.sum;
}

bool EarlyVisit::add(const EarlyLine &line)
{
    if (!line.price)
        return false;
    // With m_anyFirstLine false, a first visit line of another specialty sets nothing, while a
    // priced non-visit line sets the price when none is set yet. A visit line of the doctor's own
    // specialty replaces any price.
    const bool setsFirst = !m_price && (m_anyFirstLine || !line.visitLine);
    if ((line.visitLine && line.ofDoctor) || setsFirst) {
        m_price = line.price;
        return true;
    }
    return false;
}

EarlyPricingWalk::EarlyPricingWalk(const EarlyLinePricer &pricer, SelectionCouponReader &reader)
    : m_pricer(pricer)
    , m_reader(reader)
    , m_visit(pricer.rules().anyFirstLineSetsVisit)
{
}

EarlyTotals EarlyPricingWalk::walk(RowCursor &cursor, const RegisterSelectionWalk::CouponTaken &taken)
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
            // The previous visit is posted before the coupon state resets, while its coupon is
            // still last in m_totals.coupons.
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
        // A coupon is listed only once one of its lines is taken, so a coupon whose lines are all
        // dropped never appears. The patient count rises when the card differs from the last
        // listed card, and patients == 0 always counts the first coupon.
        if (!listed) {
            m_totals.coupons << EarlyCoupon { m_reader.coupon(row), {} };
            listed = true;
            const WorkCoupon &c = m_totals.coupons.last().coupon;
            if (c.card != card || m_totals.patients == 0)
                ++m_totals.patients;
            card = c.card;
            if (taken)
                taken(row, c);
        }
        m_visitSpecialty = line.doctorSpecialty;
        m_visitDentalTariff = m_visitDentalTariff || priced->dentalTariff;
        m_visit.add(*priced);
    }
    finishVisit();
    return m_totals;
}

void EarlyPricingWalk::finishVisit()
{
    const EarlyPricingRules &rules = m_pricer.rules();
    const std::optional<Money> price = m_visit.price();
    const bool dentalTariff = m_visitDentalTariff;
    m_visit = EarlyVisit(rules.anyFirstLineSetsVisit);
    m_visitDentalTariff = false;
    if (!price)
        return;
    // A price exists only after a priced line, and that line listed its coupon first, so last() is
    // this visit's coupon.
    EarlyCoupon &coupon = m_totals.coupons.last();
    coupon.sum += *price;
    ++coupon.visits;
    m_totals.visits.add(*price);
    const int age = coupon.coupon.age;
    if (!isAdultAge(age))
        m_totals.children.add(*price);
    // The buckets overlap: with infantsUnder 3, a visit at age 2 counts among both children and
    // infants.
    if (age < rules.infantsUnder)
        m_totals.infants.add(*price);
    if (rules.dentalByTariff ? dentalTariff : isDentalSpecialty(m_visitSpecialty))
        m_totals.dentist.add(*price);
    if (m_visitSpecialty == obstetricsSpecialty)
        m_totals.gynaecologist.add(*price);
}
