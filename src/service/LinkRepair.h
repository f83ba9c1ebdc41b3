#pragma once

#include "platform/Feedback.h"

#include <QString>

class TableSet;

// Repairs of the links between coupons (stat) and their dependent rows, tools
// of the support staff. Each runs in one write transaction with stat, soput,
// recepr and usl_od locked: a repair that fails, a key collision included
// (named with its table and key), leaves the database as it was.

struct RepairRun
{
    int repaired = 0; // coupons whose main service line was found; lines changed (second repair)
    int walked = 0;   // coupons walked
    QString caption;  // what the button shows
};

// "Восстановить". Companion diagnoses (soput) and prescriptions (recepr) whose
// key names no coupon of their card, date and policy go to the last coupon of
// that card, date and policy; rows linked to such a coupon keep their link.
// For each coupon in key order, its main service line (O_s "1", diagnosis the
// coupon's D_os, of its card, date and policy) is found, and every line of that
// card, date and policy under the same key as the found line takes the
// coupon's key. The caption: coupons whose main line was found + " из " +
// coupons walked.
RepairRun relinkCoupons(TableSet &db, Feedback &feedback = Feedback::none());

// "Восстановить 2". From the first service line under the key firstKey on, in
// table order, each line whose (Nub_k, D_za, Diag) is a coupon's (Nub_k, D_za,
// D_os) takes that coupon's key (the first coupon in that order). The caption:
// the count of lines whose key changed; 0 when no line has the key firstKey.
RepairRun relinkLinesByDiagnosis(TableSet &db, qint64 firstKey, Feedback &feedback = Feedback::none());

inline constexpr qint64 SecondRepairFirstKey = 248325;
