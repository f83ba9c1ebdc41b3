#pragma once

#include "billing/ClinicData.h"
#include "billing/WorkRow.h"

#include <QList>

// Labour units counted as visits in the registers' totals: three units make a
// visit, shown to hundredths.
inline Quantity unitsAsVisits(Quantity units)
{
    return units.dividedToHundredths(3);
}

// A quantity (visits or labour units) and its cost.
struct Amount
{
    Quantity quantity;
    Money cost;

    void add(Quantity q, Money c)
    {
        quantity += q;
        cost += c;
    }
    Amount &operator+=(const Amount &o)
    {
        add(o.quantity, o.cost);
        return *this;
    }
};

// One coupon of the register: a run of work rows with the same coupon.
struct RegisterCoupon
{
    qsizetype coupon = 0; // in the work table
    qsizetype firstRow = 0;
    qsizetype rowCount = 0;
    bool attached = false;
    Money billed;         // for an attached coupon its items billed apart, else its full cost
    Money fullCost;       // visits, cases and dental work
    Quantity labourUnits; // of its paid dental rows
    bool hasCase = false;
    bool oncology = false; // its first row is of an oncology case
};

// The care given to patients attached to another clinic, by that clinic.
struct OtherClinicTotals
{
    QString code;
    QString name;  // NAME_S
    Amount visits; // visits and case visits with their visit and case cost
    Amount dental; // labour units
};

// The totals of a case-mode register, kept in memory for one run.
struct RegisterTotals
{
    QList<RegisterCoupon> coupons;

    // Attached population: the items billed apart from the per-head norm.
    Amount obstetricVisits; // visits not in a case
    Amount obstetricProphylactic;
    Amount obstetricEmergency;
    Amount obstetricCases; // case visits and case cost
    int obstetricCaseCount = 0;
    Amount xray;
    Amount emergencyOther; // emergency visits of other non-dental specialties
    Amount dental;         // labour units
    Amount dentalOncology;
    Amount dentalEmergency;
    Amount dentalProphylactic;
    Amount oncology;       // all oncology visits and case visits
    Amount oncologyBilled; // of them, those billed apart

    // Patients of other clinics, in order of first appearance.
    QList<OtherClinicTotals> clinics;
    Amount otherVisits;
    Amount otherDental;
    Amount otherOncologyVisits;
    Amount otherOncologyDental;
    int otherCoupons = 0;

    Money billedApart() const;
    Money otherCost() const { return otherVisits.cost + otherDental.cost; }
    Amount dentalDisease() const; // dental work less prophylactic and emergency
};

// Classifies the work rows of a register (in table order). A coupon is
// attached when the clinic is financed per head and the coupon's clinic is
// its own.
RegisterTotals summariseRegister(const WorkTable &table, const ClinicData &clinic);

// How one work row counts: a row with labour units is dental work, a row of
// a case a case visit, any other a visit; only dental work and visits with a
// cost count at all.
enum class RowKind { Dental, Visit, CaseVisit, None };
RowKind registerRowKind(const WorkRow &row);

// Emergency care: classes "ПН" and "Д", or "П1" on a round-the-clock line
// when the clinic has a round-the-clock reception.
bool isEmergencyRow(const WorkRow &row, const ClinicData &clinic);
