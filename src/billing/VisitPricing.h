#pragma once

#include "billing/ClinicData.h"
#include "billing/LicenceBook.h"
#include "billing/Mkb.h"
#include "billing/TariffBook.h"
#include "billing/WorkRow.h"

#include <QList>
#include <optional>

// What the price of a service line depends on, of the line and its coupon.
struct ServiceLine
{
    QString serviceCode;     // K_Usl_mz
    int count = 0;           // Kol
    QString diagnosis;       // the line's Diag
    QString doctorSpecialty; // ffiov.Spez of the performing doctor
    QString level;           // Urov: "3", "4" or "5"
    int roundTheClock = 0;   // pr_tr
    int stom = 0;            // Pr_stom: 1 takes the "i" columns
};

struct PatientVisit
{
    QString sex; // "М" or "Ж"
    QDate birth;
    QDate visitDate; // D_za
    QDate filled;    // D_zapol: the licence must cover it
    QString mainDiagnosis;
    int age() const; // Vozr on the visit date
    bool isAdult() const;
};

// A line taken into the register, with what the visit rules need.
struct PricedLine
{
    const TariffRow *tariff = nullptr;
    Quantity rate;              // labour units per service: Vrss for a child, Vrvr for an adult
    bool visitTariff = false;   // a "B" code with a visit tariff
    bool dental = false;        // dental tariff specialty or Pr_stom 1
    bool xray = false;          // X-ray work paid per line (specialty "039" with rent 1)
    bool ofDoctor = false;      // the tariff specialty is the performing doctor's
    bool doctorDental = false;  // the doctor has a dental specialty
    std::optional<Money> price; // empty: no licence or the line's diagnosis is not payable
};

// Where a register's pricing departs from the bills' (the register of
// services and visits rendered); the defaults are the bills' rules.
struct PricingRules
{
    // X-ray lines are kept even when the clinic does not pay them per line.
    bool keepXray = false;
    // An X-ray line paid by itself carries its visit instead, at Kol x price.
    bool xrayCarriesVisit = false;
    // A dental line paid by itself is marked paid only when its labour units are above 0.
    bool dentalPaidWithUnits = false;
    // The emergency amount goes to every round-the-clock visit tariff whose
    // class is neither "ПН" nor "Д" (not to class "П1" alone).
    bool emergencyBesidesPnD = false;
    // Codes the service admission test is not applied to.
    QStringList admittedWithoutTest;
};

// The admission steps and the price of single lines.
class LinePricer
{
public:
    // emergency: the amount of a round-the-clock visit (used when the clinic
    // has one); none: such a visit keeps its tariff price.
    LinePricer(const ClinicData &clinic, const TariffBook &tariffs, const LicenceBook &licences,
        const DiagnosisBook &diagnoses, std::optional<Money> emergency, PricingRules rules = {});

    // Empty when the line is not taken into the register at all: the service
    // is not admitted, has no tariff row, or is X-ray work not paid per line.
    std::optional<PricedLine> price(const ServiceLine &line, const PatientVisit &patient) const;

private:
    bool isEmergency(const ServiceLine &line, const PricedLine &priced) const;

    const ClinicData &m_clinic;
    const TariffBook &m_tariffs;
    const LicenceBook &m_licences;
    const DiagnosisBook &m_diagnoses;
    std::optional<Money> m_emergency;
    PricingRules m_rules;
};

// One visit: the lines of a coupon with one visit date, main diagnosis,
// doctor and date rendered, fed in service-code order. The visit is paid
// once, on the row that carries it; dental and X-ray lines may be paid by
// themselves.
class VisitPricing
{
public:
    explicit VisitPricing(const PricingRules &rules = {})
        : m_rules(rules)
    {
    }
    // Prices the row of a line (rows[row]) or makes it the visit's.
    void addLine(QList<WorkRow> &rows, qsizetype row, const PricedLine &line);
    // Puts the visit's price on its carrier row and starts a new visit.
    void finish(QList<WorkRow> &rows);

private:
    Money m_price;
    Quantity m_units;
    bool m_priced = false;
    qsizetype m_carrier = -1;
    bool m_xrayCarrier = false;
    Money m_xrayPrice; // the price of an X-ray carrier's single service
    PricingRules m_rules;
};
