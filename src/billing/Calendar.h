#pragma once

#include <QDate>
#include <QSet>

class TableSet;

// Age in whole years on a date. A date before the birth wraps round to a
// large number, which every form counts as an adult.
quint16 Vozr(const QDate &birth, const QDate &onDate);

// Days in a month: 28 to 31.
int DaysPerMonth(int year, int month);

// The public holidays of the clinic (table Prazd), read once.
class HolidayCalendar
{
public:
    HolidayCalendar() = default; // no holidays
    static HolidayCalendar load(const TableSet &db);
    bool isHoliday(const QDate &date) const { return m_days.contains(date); }

private:
    QSet<QDate> m_days;
};

// Working days from the first date to the last, both included: Sundays and
// holidays are taken away (a holiday on a Sunday takes away two); equal dates
// give 1; a last date before the first, or a negative count, gives 0.
int GetKD(const QDate &first, const QDate &last, const HolidayCalendar &holidays);

// The billing cutoff of a period: the 20th of the month before the month of
// its first day. Coupons whose last service was before it are no longer billed.
QDate billingCutoff(const QDate &periodStart);
