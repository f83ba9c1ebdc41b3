#pragma once

#include "billing/RegisterSelectionWalk.h"

#include <QList>
#include <functional>
#include <optional>

// The earlier pricing of the older registers: a line priced from the plain
// (or the budget's "i") columns without labour units, emergency surcharge or
// cases, and one price per visit. The registers differ by these rules.
struct EarlyPricingRules
{
    enum class LicenceDate { Rendered, Filled };

    LicenceDate licenceDate = LicenceDate::Rendered; // the licence covers D_okaz or D_zapol
    Funding funding = Funding::Oms;                  // Budget takes the "i" columns
    QChar visitPrefix = u'B';                        // a visit line's code begins with it ("B" or "Б")
    bool xrayRule = true; // X-ray work is dropped unless paid per line or Pr_stom is 1
    // Any first priced line sets the visit's price; otherwise only a line
    // that is no visit line does (a visit line of the doctor's own specialty
    // always sets or replaces it).
    bool anyFirstLineSetsVisit = false;
    // A line whose tariff specialty is dental marks its visit as dental;
    // otherwise the doctor's dental specialty does.
    bool dentalByTariff = false;
    // Visits of patients younger than this count as visits of small children.
    int infantsUnder = 3;
    // The contract's services (B03.001.004 and the like) are tested.
    bool contractServices = true;
    // Only rows of a visit tariff (Pos "+") are priced; the others are taken unpriced.
    bool visitTariffsOnly = false;
};

// A line as the earlier pricing takes it.
struct EarlyLine
{
    bool visitLine = false;     // its code begins with the visit prefix
    bool ofDoctor = false;      // the tariff specialty is the performing doctor's
    bool dentalTariff = false;  // the tariff specialty is dental
    std::optional<Money> price; // empty: no licence or the line's diagnosis is not payable
};

// The earlier pricing of a line: a visit line is licensed by its tariff's
// specialty and tested for the licence's age group, other lines by the
// doctor's specialty.
class EarlyLinePricer
{
public:
    EarlyLinePricer(const ClinicData &clinic, const TariffBook &tariffs, const LicenceBook &licences,
        const DiagnosisBook &diagnoses, const EarlyPricingRules &rules = {});

    // Empty when the line is not taken into the register at all.
    std::optional<EarlyLine> price(
        const ServiceLine &line, const QDate &rendered, const PatientVisit &patient) const;

    const EarlyPricingRules &rules() const { return m_rules; }

private:
    const ClinicData &m_clinic;
    const TariffBook &m_tariffs;
    const LicenceBook &m_licences;
    const DiagnosisBook &m_diagnoses;
    EarlyPricingRules m_rules;
};

// One visit of the earlier pricing.
class EarlyVisit
{
public:
    explicit EarlyVisit(bool anyFirstLineSetsVisit = false)
        : m_anyFirstLine(anyFirstLineSetsVisit)
    {
    }
    // True when the line sets (or replaces) the visit's price.
    bool add(const EarlyLine &line);
    const std::optional<Money> &price() const { return m_price; }

private:
    bool m_anyFirstLine;
    std::optional<Money> m_price;
};

struct EarlyCoupon
{
    WorkCoupon coupon;
    Money sum;      // of its priced visits
    int visits = 0; // priced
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
    void add(const EarlyCoupon &coupon);
};

// What one pass of the earlier pricing counts.
struct EarlyTotals
{
    QList<EarlyCoupon> coupons;
    VisitCount visits;
    VisitCount children; // younger than 18
    VisitCount infants;  // younger than EarlyPricingRules::infantsUnder
    VisitCount dentist;  // dental: by the doctor or the tariff (EarlyPricingRules::dentalByTariff)
    VisitCount gynaecologist;
    int patients = 0; // changes of card number
};

// The one forward pass of an older register over a selection in the columns
// of RegisterSelectionColumn, ordered by coupon, doctor and date rendered.
class EarlyPricingWalk
{
public:
    EarlyPricingWalk(const EarlyLinePricer &pricer, SelectionCouponReader &reader);

    // taken: called once for each coupon taken, on its first taken line.
    EarlyTotals walk(RowCursor &cursor, const RegisterSelectionWalk::CouponTaken &taken = {});

private:
    void finishVisit();

    const EarlyLinePricer &m_pricer;
    SelectionCouponReader &m_reader;
    EarlyTotals m_totals;
    EarlyVisit m_visit;
    QString m_visitSpecialty;
    bool m_visitDentalTariff = false;
};
