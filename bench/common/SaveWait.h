#pragma once

#include <functional>
#include <memory>

class TableSet;

// Operators saving coupons beside a long job: each workstation has its own
// connection and saves a coupon every 20 ms, as a save writes it (a write
// transaction that holds the coupon table), until the job ends.
using OpenConnection = std::function<std::unique_ptr<TableSet>()>;

// One coupon with a service line, saved by the workstation as its number-th.
void saveOneCoupon(TableSet &db, int workstation, int number);
// The longest save in milliseconds made by the workstations while the job ran.
double longestSaveBeside(const OpenConnection &open, int workstations, const std::function<void()> &job);
