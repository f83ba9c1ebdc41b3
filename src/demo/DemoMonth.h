#pragma once

#include "demo/DemoClinic.h"
#include "platform/Feedback.h"

#include <QList>
#include <QString>

// Enters coupons of the month before the clock's today into the demo clinic
// made in startDir with options (the same seed and persons): each coupon is
// entered field by field through the rules of coupon entry and saved by its
// writer, in batches. A coupon is made from the seed, its month and its number
// alone. The month mixes payment kinds (mostly OMS), local patients with their
// districts, non-residents, working citizens and war veterans, dental,
// emergency and night visits, paid coupons with the patient's place of
// work, repeated visits of one illness (a few as separate coupons, most as one
// coupon of several visits: a case) and a few policies the checks will find
// wrong. Then the answers that come back for an OMS month are recorded: the
// fund's identification (Mkod of local coupons, K_SUM of identified
// non-residents), the insurers' MEK refusals (St_Mek, some marked VIB for
// billing again) and the regional system's case identifiers (Id_RMIS). The
// feedback follows the coupons entered; cancelled, it stops keeping those saved.
DemoMonthSummary addDemoMonth(
    const QString &startDir, const DemoOptions &options, int coupons, Feedback &feedback = Feedback::none());

// options.months of options.coupons each, the earliest first: the months
// before the last one are entered as addDemoMonth enters it and moved to the
// archive by the archive mover, then the last month is entered.
QList<DemoMonthSummary> addDemoMonths(
    const QString &startDir, const DemoOptions &options, Feedback &feedback = Feedback::none());
