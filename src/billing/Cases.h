#pragma once

#include "billing/CaseTariffBook.h"
#include "billing/WorkRow.h"

#include <QList>

// Forms the cases (обращения) of priced work rows: within one coupon, two or
// more paid visits of a non-dental visit tariff to doctors of one specialty
// (classes П1, П2, П, ДА, ПУ, not round-the-clock, main diagnosis not "Z...")
// make a case. Cases are numbered from 1 within the coupon on every row of
// the case; the case's cost stands on its first row (by date rendered).
void formCases(WorkTable &table, const CaseTariffBook &tariffs, const QString &gs);

// Whether a work row is a visit that counts towards a case.
bool countsTowardsCase(const WorkRow &row, const WorkCoupon &coupon);
