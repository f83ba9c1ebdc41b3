// The demo month: coupons of the month before today entered into the demo
// clinic through the rules of coupon entry, the same for the same seed and day.
#include "demo/DemoClinic.h"
#include "demo/DemoMonth.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "testkit/TestKit.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate demoDay(2026, 3, 15);
constexpr int persons = 3000;
constexpr int coupons = 400;

DemoOptions options(std::uint64_t seed)
{
    DemoOptions o;
    o.persons = persons;
    o.seed = seed;
    o.templatesDir = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");
    return o;
}

// The coupon tables of a clinic database, row by row in a fixed order.
QStringList couponRows(const QString &dbDir)
{
    const std::unique_ptr<TableSet> db = TableSet::open(dbDir);
    QStringList rows;
    for (const QString &table : { QStringLiteral("stat"), QStringLiteral("usl_od"), QStringLiteral("soput"),
             QStringLiteral("registrat") }) {
        const QStringList columns = db->columnNames(table);
        QSqlQuery q = db->exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < columns.size(); ++c)
                values << q.value(c).toString();
            rows << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

} // namespace

class TestDemoMonth : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameSeedAndDayGiveTheSameCoupons();
    void couponsAreOfLastMonthWithTheirLines();
    void monthHasTheMix();
    void casesJoinVisitsOfOnePatient();

private:
    QTemporaryDir m_root;
    QString m_start;
    DemoMonthSummary m_month;
    std::unique_ptr<TableSet> m_db;
    QVariant value(const QString &sql) const
    {
        QSqlQuery q = m_db->exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }
};

void TestDemoMonth::initTestCase()
{
    TableSet::setBusyTimeout(200);
    Clock::setToday(demoDay);
    m_start = m_root.filePath(QStringLiteral("clinic"));
    const DemoSummary clinic = makeDemoClinic(m_start, options(7));
    m_month = addDemoMonth(clinic.startDir, options(7), coupons);
    m_db = TableSet::open(m_start + QStringLiteral("/База"));
}

void TestDemoMonth::cleanupTestCase()
{
    m_db.reset();
    Clock::setToday(QDate());
}

void TestDemoMonth::sameSeedAndDayGiveTheSameCoupons()
{
    const QString dir = m_root.filePath(QStringLiteral("by-cli"));
    const CliRun run = runCli(m_root.path(),
        { QStringLiteral("--today"), demoDay.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("demo"),
            dir, QStringLiteral("--persons"), QString::number(persons),
            QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--coupons"),
            QString::number(coupons) });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    for (const QString &line : m_month.lines())
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
    const QStringList first = couponRows(m_start + QStringLiteral("/База"));
    QCOMPARE(couponRows(dir + QStringLiteral("/База")), first);

    Clock::setToday(demoDay);
    const QString other = m_root.filePath(QStringLiteral("other-seed"));
    addDemoMonth(makeDemoClinic(other, options(8)).startDir, options(8), 20);
    QVERIFY(couponRows(other + QStringLiteral("/База")).mid(0, 20) != first.mid(0, 20));
}

void TestDemoMonth::couponsAreOfLastMonthWithTheirLines()
{
    QCOMPARE(m_month.from, QDate(2026, 2, 1));
    QCOMPARE(m_month.to, QDate(2026, 2, 28));
    QVERIFY(m_month.coupons > coupons * 9 / 10);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat")).toInt(), m_month.coupons);
    QCOMPARE(value(QStringLiteral(
                       "SELECT count(*) FROM stat WHERE D_za NOT BETWEEN '2026-02-01' AND '2026-02-28'"))
                 .toInt(),
        0);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE strftime('%w', D_za) = '0'")).toInt(), 0);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE Iden NOT IN (SELECT Iden FROM usl_od)"))
                 .toInt(),
        0);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM usl_od WHERE D_okaz < (SELECT D_za FROM stat s "
                                  "WHERE s.Iden = usl_od.Iden)"))
                 .toInt(),
        0);
}

void TestDemoMonth::monthHasTheMix()
{
    QVERIFY(m_month.nonResident > 0);
    QVERIFY(m_month.otherClinics > 0);
    QVERIFY(m_month.dental > 0);
    QVERIFY(m_month.emergency > 0);
    QVERIFY(m_month.repeatVisits > 0);
    QVERIFY(m_month.faults > 0);
    QVERIFY(m_month.nonResident < m_month.coupons / 5);
    QCOMPARE(
        value(QStringLiteral("SELECT count(*) FROM stat WHERE Terr <> '1137'")).toInt(), m_month.nonResident);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE Cel_p = '1'")).toInt(), m_month.emergency);
    // filled on the visit day; the fund identifies every local coupon but those of a mistyped policy
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE D_zapol IS NOT D_za")).toInt(), 0);
    QCOMPARE(m_month.identified, m_month.coupons - m_month.nonResident - m_month.faults);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE Mkod <> ''")).toInt(), m_month.identified);
    QCOMPARE(
        value(QStringLiteral("SELECT count(*) FROM stat WHERE Mkod <> '' AND Terr <> '1137'")).toInt(), 0);
    QVERIFY(value(QStringLiteral("SELECT count(DISTINCT K_usl_mz) FROM usl_od WHERE K_usl_mz LIKE 'A16.07%'"))
                .toInt()
        > 0);
}

void TestDemoMonth::casesJoinVisitsOfOnePatient()
{
    // Repeat visits carry the case's diagnosis and patient on a later day.
    const int joined
        = value(QStringLiteral("SELECT count(*) FROM stat r WHERE r.Xar_z = '3' AND EXISTS ("
                               "SELECT 1 FROM stat f WHERE f.Sn_pol = r.Sn_pol AND f.D_os = r.D_os"
                               " AND f.D_za < r.D_za)"))
              .toInt();
    QVERIFY2(joined >= m_month.repeatVisits * 8 / 10, qPrintable(QString::number(joined)));
}

QTEST_GUILESS_MAIN(TestDemoMonth)
#include "tst_demomonth.moc"
