// The period of the operation windows: complete only with both dates, and the
// month of its last day.
#include "platform/Error.h"
#include "platform/Period.h"

#include <QTest>

class TestPeriod : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requireComplete_data();
    void requireComplete();
    void endMonth_data();
    void endMonth();
};

// The rows show that completeness needs both dates to be valid but not in order: a last date
// before the first still counts as complete, while one invalid date makes it incomplete.
void TestPeriod::requireComplete_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("complete");
    QTest::newRow("both dates") << QDate(2019, 3, 1) << QDate(2019, 3, 31) << true;
    QTest::newRow("last before first") << QDate(2019, 3, 31) << QDate(2019, 3, 1) << true;
    QTest::newRow("no first date") << QDate() << QDate(2019, 3, 31) << false;
    QTest::newRow("no last date") << QDate(2019, 3, 1) << QDate() << false;
    QTest::newRow("none") << QDate() << QDate() << false;
}

void TestPeriod::requireComplete()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, complete);
    const Period period { from, to };
    QCOMPARE(period.isComplete(), complete);
    // requireComplete must throw exactly when isComplete is false. Returning normally on an
    // incomplete period fails at QVERIFY(complete), and a throw on a complete one fails at
    // QVERIFY(!complete) in the catch.
    try {
        period.requireComplete();
        QVERIFY(complete);
    } catch (const Error &e) {
        QVERIFY(!complete);
        QCOMPARE(e.text(), QStringLiteral("Заданы не все условия выбора"));
    }
}

void TestPeriod::endMonth_data()
{
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("February") << QDate(2019, 2, 10) << QDate(2019, 2, 1) << QDate(2019, 2, 28);
    QTest::newRow("February of a leap year") << QDate(2020, 2, 29) << QDate(2020, 2, 1) << QDate(2020, 2, 29);
    QTest::newRow("December") << QDate(2019, 12, 31) << QDate(2019, 12, 1) << QDate(2019, 12, 31);
    QTest::newRow("no last date") << QDate() << QDate() << QDate();
}

void TestPeriod::endMonth()
{
    QFETCH(QDate, to);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // The first date is 15 January 2019 in every row, so the result follows the last date alone:
    // 10 February 2019 gives 1 to 28 February 2019, and an invalid last date gives two invalid
    // dates.
    const Period month = Period { QDate(2019, 1, 15), to }.endMonth();
    QCOMPARE(month.from, first);
    QCOMPARE(month.to, last);
}

QTEST_GUILESS_MAIN(TestPeriod)
#include "tst_period.moc"
