/*
 * Tests Money, a fixed-point amount counted in ten-thousandths: parsing text with a dot or a
 * comma, printing with four decimals, and a surcharge cut down to kopecks.
 */
#include "platform/Money.h"

#include <QTest>

class TestMoney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesAndPrints_data();
    void parsesAndPrints();
    void surchargeTruncatesToKopecks();
};

void TestMoney::parsesAndPrints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("units");
    QTest::addColumn<QString>("printed");
    // Units are ten-thousandths: 123.45 is 1234500, printed back with four decimals.
    QTest::newRow("plain") << "123.45" << 1234500LL << "123.4500";
    QTest::newRow("comma") << "0,5" << 5000LL << "0.5000";
    QTest::newRow("negative") << "-1.0001" << -10001LL << "-1.0001";
    // A fifth decimal of 5 raises the fourth: 1.00005 becomes 10001.
    QTest::newRow("fifth decimal rounds") << "1.00005" << 10001LL << "1.0001";
    QTest::newRow("whole") << "42" << 420000LL << "42.0000";
}

void TestMoney::parsesAndPrints()
{
    QFETCH(QString, text);
    QFETCH(qlonglong, units);
    QFETCH(QString, printed);
    bool ok = false;
    const Money m = Money::fromString(text, &ok);
    QVERIFY(ok);
    QCOMPARE(m.units(), units);
    QCOMPARE(m.toString(), printed);
}

void TestMoney::surchargeTruncatesToKopecks()
{
    // 333.35 with a tenth on top is 366.685: cut to kopecks, not rounded up.
    const Money tariff = Money::fromDouble(333.35);
    // truncatedToKopecks drops everything below a kopeck, so the last two of the four printed
    // decimals are zero.
    QCOMPARE(tariff.multipliedBy(1.1).truncatedToKopecks().toString(), QStringLiteral("366.6800"));
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet it comes out as 3000 units.
    QCOMPARE(Money::fromDouble(0.1 + 0.2).toString(), QStringLiteral("0.3000"));
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
