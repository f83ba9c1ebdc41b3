#pragma once

#include "platform/Feedback.h"

#include <QString>

class TableSet;

// The search for coupons entered twice: runs of coupons of stat with the same
// card number, visit date and main diagnosis.
struct DoubleCouponsOutcome
{
    int doubles = 0;     // runs of two or more coupons
    QString caption;     // the button's caption after the run
    QString label;       // the result label's text
    QString listingPath; // "doubl.prn"
};

// The result label for a count of doubles.
QString doubleCouponsLabel(int doubles);

// Walks the whole of stat once in the order of its key index (card number
// and main diagnosis without regard to case, then visit date) and lists
// each run once in "doubl.prn" of the folder given: the line `Nub_k` " "
// `D_za` " " `D_os`, after the first line "Дата проверки " and today. The
// feedback follows the coupons walked; once cancelled the walk stops, keeping
// the lines listed so far.
DoubleCouponsOutcome findDoubleCoupons(
    const TableSet &db, const QString &listingDir, Feedback &feedback = Feedback::none());
