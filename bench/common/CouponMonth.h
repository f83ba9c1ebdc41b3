#pragma once

#include <QString>

class TableSet;

// Writes a month of made-up coupons (March 2019) with their service lines,
// companion diagnoses and referrals straight into a clinic database.
void fillCouponMonth(TableSet &db, int coupons, int linesPerCoupon);
// A temporary start directory's clinic database (IBDBase "db") for benchmarks.
QString makeBenchStart(const QString &root);
