// Age, month lengths and working days, which every register and check uses.
#include "billing/Calendar.h"
#include "testkit/TestKit.h"

#include <QTest>

class TestCalendar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void age_data();
    void age();
    void daysPerMonth();
    void workingDays_data();
    void workingDays();
    void holidaysComeFromTheClinicTable();
};

void TestCalendar::age_data()
{
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("on");
    QTest::addColumn<int>("years");
    QTest::newRow("day before 18th birthday") << QDate(2001, 3, 15) << QDate(2019, 3, 14) << 17;
    QTest::newRow("18th birthday") << QDate(2001, 3, 15) << QDate(2019, 3, 15) << 18;
    QTest::newRow("later month, earlier day") << QDate(2001, 3, 15) << QDate(2019, 4, 1) << 18;
    QTest::newRow("newborn") << QDate(2019, 3, 1) << QDate(2019, 3, 20) << 0;
    QTest::newRow("29 February on 28 February") << QDate(2016, 2, 29) << QDate(2019, 2, 28) << 2;
    QTest::newRow("visit before birth wraps to an adult") << QDate(2019, 5, 1) << QDate(2019, 4, 1) << 65535;
}

void TestCalendar::age()
{
    QFETCH(QDate, birth);
    QFETCH(QDate, on);
    QFETCH(int, years);
    // QCOMPARE needs both sides of one type, so the age is cast to int before it is compared with
    // the expected years.
    QCOMPARE(int(Vozr(birth, on)), years);
}

void TestCalendar::daysPerMonth()
{
    QCOMPARE(DaysPerMonth(2019, 2), 28);
    QCOMPARE(DaysPerMonth(2020, 2), 29);
    // 1900 and 2000 check the century rule: a year divisible by 100 is a leap year only when it is
    // also divisible by 400.
    QCOMPARE(DaysPerMonth(1900, 2), 28);
    QCOMPARE(DaysPerMonth(2000, 2), 29);
    QCOMPARE(DaysPerMonth(2019, 4), 30);
    QCOMPARE(DaysPerMonth(2019, 12), 31);
}

void TestCalendar::workingDays_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("days");
    // 2019-03-03 is a Sunday, 2019-03-02 a Saturday; 2019-03-10 a Sunday holiday
    QTest::newRow("same day, even a Sunday") << QDate(2019, 3, 3) << QDate(2019, 3, 3) << 1;
    // Saturday is counted and Sunday is skipped, so 2, 3 and 4 March give 2 days.
    QTest::newRow("Saturday to Monday") << QDate(2019, 3, 2) << QDate(2019, 3, 4) << 2;
    QTest::newRow("holiday on a weekday") << QDate(2019, 3, 7) << QDate(2019, 3, 9) << 2;
    // From 9 to 11 March, Saturday and Monday alone would give 2, but the Sunday holiday on the
    // 10th takes one more day away, leaving 1.
    QTest::newRow("holiday on a Sunday takes two") << QDate(2019, 3, 9) << QDate(2019, 3, 11) << 1;
    QTest::newRow("last before first") << QDate(2019, 3, 5) << QDate(2019, 3, 4) << 0;
    // A one-day range counts 1 whatever that day is, as in the first row.
    QTest::newRow("only a Sunday holiday and Sunday") << QDate(2019, 3, 10) << QDate(2019, 3, 10) << 1;
}

void TestCalendar::workingDays()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, days);
    TestClinic clinic;
    // The Prazd table gets a Friday holiday on 8 March and a Sunday holiday on 10 March, and
    // HolidayCalendar::load reads both.
    clinic.insert("Prazd", { { "DaPrazd", QDate(2019, 3, 8) } });
    clinic.insert("Prazd", { { "DaPrazd", QDate(2019, 3, 10) } });
    QCOMPARE(GetKD(first, last, HolidayCalendar::load(clinic.db())), days);
}

void TestCalendar::holidaysComeFromTheClinicTable()
{
    TestClinic clinic;
    // With no Prazd rows, 7 to 9 March count all three days. A default HolidayCalendar gives the
    // same count, so an empty table and no table agree.
    QCOMPARE(GetKD(QDate(2019, 3, 7), QDate(2019, 3, 9), HolidayCalendar::load(clinic.db())), 3);
    QCOMPARE(GetKD(QDate(2019, 3, 7), QDate(2019, 3, 9), HolidayCalendar()), 3);
}

QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
