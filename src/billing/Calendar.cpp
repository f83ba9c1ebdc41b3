/*
 * Date helpers for billing: age in whole years, month lengths, the clinic's holidays read from
 * table Prazd, working-day counts and the billing cutoff.
 */
#include "billing/Calendar.h"

#include "platform/TableSet.h"

quint16 Vozr(const QDate &birth, const QDate &onDate)
{
    int age = onDate.year() - birth.year();
    if (onDate.month() < birth.month())
        --age;
    if (onDate.day() < birth.day() && onDate.month() == birth.month())
        --age;
    return static_cast<quint16>(age);
}

int DaysPerMonth(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month == 2 && QDate::isLeapYear(year))
        return 29;
    return days[(month - 1) % 12];
}

HolidayCalendar HolidayCalendar::load(const TableSet &db)
{
    HolidayCalendar c;
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"DaPrazd\" FROM \"Prazd\" ORDER BY \"DaPrazd\""));
    while (q.next()) {
        const QDate d = Stored::toDate(q.value(0));
        if (d.isValid())
            c.m_days.insert(d);
    }
    return c;
}

int GetKD(const QDate &first, const QDate &last, const HolidayCalendar &holidays)
{
    if (first == last)
        return 1;
    int count = 0;
    // Each day adds one and then loses one for a Sunday and one for a holiday. A holiday Saturday
    // followed by a holiday Sunday gives 0, then -1, which is clamped to 0. A last date before the
    // first skips the loop.
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        ++count;
        if (d.dayOfWeek() == Qt::Sunday)
            --count;
        if (holidays.isHoliday(d))
            --count;
    }
    return count < 0 ? 0 : count;
}

QDate billingCutoff(const QDate &periodStart)
{
    // The cutoff is computed from the first of the month, so addMonths never clips the day. A
    // period starting in January gives 20 December of the year before.
    const QDate previousMonth = QDate(periodStart.year(), periodStart.month(), 1).addMonths(-1);
    return QDate(previousMonth.year(), previousMonth.month(), 20);
}
