/*
 * Decides whether a coupon's service line enters a register and at what price, then spreads the
 * prices of one visit over its rows. LinePricer::price runs the admission test, the tariff lookup
 * and the X-ray rule, then the licence, diagnosis and column checks, and produces a PricedLine.
 * VisitPricing::addLine takes those lines of one visit and either prices a row by itself or
 * records the visit price and the row that will carry it. finish writes that price onto the
 * carrier and resets for the next visit, so row indexes held between the two calls must stay valid
 * in rows.
 */
#include "billing/VisitPricing.h"

#include "billing/Calendar.h"

int PatientVisit::age() const
{
    return Vozr(birth, visitDate);
}

bool PatientVisit::isAdult() const
{
    return isAdultAge(Vozr(birth, visitDate));
}

LinePricer::LinePricer(const ClinicData &clinic, const TariffBook &tariffs, const LicenceBook &licences,
    const DiagnosisBook &diagnoses, std::optional<Money> emergency, PricingRules rules)
    : m_clinic(clinic)
    , m_tariffs(tariffs)
    , m_licences(licences)
    , m_diagnoses(diagnoses)
    , m_emergency(emergency)
    , m_rules(std::move(rules))
{
}

bool LinePricer::isEmergency(const ServiceLine &line, const PricedLine &priced) const
{
    if (!m_emergency || !m_clinic.hasEmergencyReception() || !priced.visitTariff || line.roundTheClock != 1)
        return false;
    const QString &mkr = priced.tariff->mkr;
    if (m_rules.emergencyBesidesPnD)
        return mkr != QStringLiteral("ПН") && mkr != QStringLiteral("Д");
    return mkr == QStringLiteral("П1");
}

std::optional<PricedLine> LinePricer::price(const ServiceLine &line, const PatientVisit &patient) const
{
    const QString code = line.serviceCode.trimmed();
    if (!m_rules.admittedWithoutTest.contains(code)
        && !serviceAdmitted(code, patient.mainDiagnosis, patient.sex, m_clinic.contract))
        return std::nullopt;
    PricedLine p;
    p.tariff = m_tariffs.find(code);
    if (!p.tariff)
        return std::nullopt;
    const TariffRow &t = *p.tariff;
    if (!m_rules.keepXray && t.specialty == xraySpecialty && m_clinic.radiologyPerLine != 1 && line.stom != 1)
        return std::nullopt;

    const bool adult = patient.isAdult();
    p.rate = t.labourUnits(!adult);
    p.visitTariff = code.startsWith(QLatin1Char('B')) && t.pos == QLatin1String("+");
    p.dental = t.isDental() || line.stom == 1;
    p.xray = t.specialty == xraySpecialty && m_clinic.radiologyPerLine == 1;
    p.ofDoctor = t.specialty == line.doctorSpecialty;
    p.doctorDental = isDentalSpecialty(line.doctorSpecialty);
    // A row that is not priceable is still taken in but keeps an empty price.
    if (!t.isPriceable())
        return p;

    const QString letter = levelLetter(line.level);
    // A visit tariff with no labour units is licensed under the tariff's specialty; any other line
    // is licensed under the performing doctor's.
    const QString licensed = p.visitTariff && p.rate <= 0 ? t.specialty : line.doctorSpecialty;
    const std::optional<QString> ageGroup = m_licences.ageGroup(licensed, letter, patient.filled);
    // Without a licence age group or a payable diagnosis, the line stays in the register with no
    // price.
    if (!ageGroup || !m_diagnoses.MKB(line.diagnosis, patient.sex, patient.birth, patient.visitDate))
        return p;
    const std::optional<ColumnGroup> group = lineColumnGroup(letter, m_clinic.gs);
    // No column group for the level, or an age group that excludes the patient, gives a price of
    // zero rather than none, so addLine still handles the line.
    if (!group || !ageGroupCovers(*ageGroup, adult))
        p.price = Money();
    else if (isEmergency(line, p))
        p.price = *m_emergency;
    else
        p.price = t.price(*group, !adult, line.stom == 1);
    return p;
}

void VisitPricing::addLine(QList<WorkRow> &rows, qsizetype row, const PricedLine &line)
{
    if (!line.price)
        return;
    const Money p = *line.price;
    WorkRow &r = rows[row];
    if (!line.visitTariff) {
        if (line.dental && (line.ofDoctor || line.doctorDental)) {
            // Paid by itself: a rate of 1.5 and Kol 2 give 3 labour units. m_units keeps them, and
            // finish later writes them on the carrier row.
            r.cost = p * r.count;
            r.labourUnits = line.rate * r.count;
            r.paid = !m_rules.dentalPaidWithUnits || r.labourUnits > Quantity();
            m_units = r.labourUnits;
        } else if (line.xray && line.ofDoctor && m_rules.xrayCarriesVisit) {
            m_price = p * r.count;
            m_priced = true;
            m_carrier = row;
            m_xrayCarrier = true;
            m_xrayPrice = p;
        } else if (line.xray && line.ofDoctor) {
            r.cost = p * r.count;
            r.paid = true;
        } else if (!m_priced && line.tariff->specialty != xraySpecialty) {
            m_price = p;
            m_priced = true;
            m_carrier = row;
        }
        return;
    }
    // A visit tariff of the doctor's own specialty prices the visit (the last
    // one wins); any other one carries a visit already priced.
    if (line.ofDoctor || (line.dental && line.doctorDental)) {
        m_price = p;
        m_priced = true;
        if (line.dental)
            m_units = line.rate;
        m_carrier = row;
        m_xrayCarrier = false;
    } else if (m_priced) {
        m_carrier = row;
        m_xrayCarrier = false;
    }
}

void VisitPricing::finish(QList<WorkRow> &rows)
{
    if (m_carrier >= 0) {
        WorkRow &r = rows[m_carrier];
        // An X-ray carrier of no price or of class "ПН" keeps its own quantity.
        if (!(m_xrayCarrier && (m_xrayPrice == Money() || r.tariffClass == QStringLiteral("ПН"))))
            r.count = 1;
        r.cost = m_price;
        r.paid = true;
        r.labourUnits = m_units;
    }
    *this = VisitPricing(m_rules);
}
