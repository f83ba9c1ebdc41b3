#pragma once

#include "platform/Feedback.h"

#include <QDate>
#include <QString>

class TableSet;

// Moving coupons with their dependent rows between the working tables and
// their archive twins. A coupon moves whole or not at all; every move gives the
// coupon a new key in the target and carries it into every dependent row.
enum class ArchiveDirection {
    Out, // working tables to the archive ("Убрать в архив")
    Back // the archive back to the working tables ("Добавить из архива")
};

struct ArchiveRun
{
    int coupons = 0; // coupons moved
    QString label;   // what the window shows after the run
};

// "Данных за период с " + from + "по " + to + "в архив убраны" / "добавлены из архива".
QString archiveLabel(ArchiveDirection direction, const QDate &from, const QDate &to);

// Moves the coupons of the period (by filling date, both ends included; on the
// way out also every coupon refused by MEK and not marked for re-submission),
// in batches of whole coupons, each batch in a short transaction of its own
// (sized to last about half a second, at most batchSize coupons) with a pause after
// it for the other workstations' saves.
// Throws Error with missingConditionsMessage() when a date is not given, and
// with the storage's message when a move fails: coupons moved before it stay moved.
// The feedback follows the coupons moved; cancelled, the run stops before the
// next batch with "Прервано", the batches moved staying moved.
ArchiveRun moveCoupons(TableSet &db, ArchiveDirection direction, const QDate &from, const QDate &to,
    Feedback &feedback = Feedback::none(), int batchSize = 10000);
