#pragma once

#include "billing/ClinicData.h"
#include "billing/RegisterTotals.h"

#include <QDate>
#include <QList>

// The two workbooks of the non-resident register, "Реестрин.xlsx" and
// "Счет-фактин.xlsx", in the case mode and in the older modes.

// A coupon of the case mode and its cost: visits, case and dental work.
struct NonResidentCaseCoupon
{
    qsizetype coupon = 0; // in the work table
    Money cost;
};

// What the case mode counts: a row with labour units and a cost is dental
// work; a case row counts its Kol with the case's cost; any other row counts
// its Kol and cost as visits, priced or not.
struct NonResidentCaseTotals
{
    QList<NonResidentCaseCoupon> coupons;
    Amount visits; // visits and case visits with their visit and case cost
    Amount dental; // labour units
    Amount oncologyVisits;
    Amount oncologyDental;

    Money cost() const { return visits.cost + dental.cost; }
    Money oncologyCost() const { return oncologyVisits.cost + oncologyDental.cost; }
};
NonResidentCaseTotals summariseNonResidentCases(const WorkTable &table);

// A coupon of the older modes as its register row shows it.
struct NonResidentOlderCoupon
{
    WorkCoupon coupon;
    QString insurerName; // from compan, or "не известная"
    QString category;    // C_P
    Money cost;
    Quantity labourUnits;
};

// What the older modes count: visits (with the cost of the dental work
// paid by itself), of them children's and infants', and the dentist's.
struct NonResidentOlderTotals
{
    QList<NonResidentOlderCoupon> coupons;
    Amount visits;   // every visit; the cost is the whole cost
    Amount children; // younger than 18
    Amount infants;  // younger than 3
    Amount dentist;  // visits to doctors of a dental specialty and the dental work
    Quantity labourUnits;
    Money dentalWorkCost; // of the dental lines paid by themselves
};

struct NonResidentDocuments
{
    const ClinicData &clinic;
    QDate from;
    QDate to;
};

// Each returns the path written under the start directory's "Отчеты/Иногородние".
QString writeNonResidentCaseRegister(const QString &startDir, const NonResidentDocuments &documents,
    const WorkTable &table, const NonResidentCaseTotals &totals);
QString writeNonResidentCaseInvoice(
    const QString &startDir, const NonResidentDocuments &documents, const NonResidentCaseTotals &totals);
QString writeNonResidentOlderRegister(
    const QString &startDir, const NonResidentDocuments &documents, const NonResidentOlderTotals &totals);
QString writeNonResidentOlderInvoice(
    const QString &startDir, const NonResidentDocuments &documents, const NonResidentOlderTotals &totals);
