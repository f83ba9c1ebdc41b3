#pragma once

#include "demo/DemoClinic.h"
#include "platform/Feedback.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct DemoMonthSummary
{
    QDate from, to; // the month of the coupons
    int coupons = 0;
    int nonResident = 0;  // patients insured in other territories
    int otherClinics = 0; // local patients attached to other clinics
    int dental = 0;
    int emergency = 0;
    int repeatVisits = 0; // coupons of a case after its first visit
    int faults = 0;       // coupons with a policy the population does not hold
    int identified = 0;   // local coupons the fund's answer gives an attachment
    QStringList rmis;     // what the regional system and the fund sent: what to try
    QStringList lines() const;
};

// Enters coupons of the month before the clock's today into the demo clinic
// made in startDir with options (the same seed and persons): each coupon is
// entered field by field through the rules of coupon entry and saved by its
// writer. A coupon is made from the seed and its number alone; a few are
// visits of one case, a few carry a policy the checks will find wrong. The
// fund's identification answer is then recorded: the attachment (Mkod) of
// every local coupon whose policy the population holds. The feedback follows
// the coupons entered; cancelled, it stops keeping those saved.
DemoMonthSummary addDemoMonth(
    const QString &startDir, const DemoOptions &options, int coupons, Feedback &feedback = Feedback::none());
