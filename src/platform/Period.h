#pragma once

#include <QDate>
#include <QString>

// "Заданы не все условия выбора": what an operation says when a condition of
// its selection (a date of the period, a choice of the form) is not given.
QString missingConditionsMessage();

// The period an operation selects by, as the two date fields give it: the
// first and the last day, both included. A date left empty is invalid.
struct Period
{
    QDate from;
    QDate to;

    bool isComplete() const { return from.isValid() && to.isValid(); }
    // Throws Error with missingConditionsMessage() unless both dates are given.
    void requireComplete() const;
    // The month of the last day, from its first day to its last.
    Period endMonth() const;
};
