// The browser's commands: coupon find, set, delete, resubmit, line and diagnosis add/delete,
// and the archive browser's search.
#include "BrowserFixture.h"

#include <QTest>

// Runs the command-line program against a clinic freshly filled by BrowserFixture::fill, then
// checks its exit code, its output and the rows left in the database.
class TestBrowserCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before every test function and data row, so each one starts from the same
    // four coupons; assigning the new TestClinic destroys the previous one.
    void init();
    void find_data();
    void find();
    void setEmptiesIdentification();
    void refusals_data();
    void refusals();
    void deleteRemovesEveryRow();
    void resubmit();
    void lineAddAndDelete();
    void companionAndReferralDelete();
    void companionAdd();
    void archiveFind_data();
    void archiveFind();

private:
    CliRun run(const QStringList &args) { return runCli(m_clinic->startDir(), args); }
    // Binds iden as the only query parameter and returns the result rows joined into one string.
    QString stored(const QString &sql, qint64 iden) { return m_clinic->joined(sql, { iden }); }

    std::unique_ptr<TestClinic> m_clinic;
    BrowserFixture::Coupons m_coupons;
};

void TestBrowserCli::init()
{
    m_clinic = std::make_unique<TestClinic>();
    m_coupons = BrowserFixture::fill(*m_clinic);
}

void TestBrowserCli::find_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("firstFields"); // Iden and card of each line
    // Idens follow the fixture's insert order: local 1, refused 2, paid 3, unfilled 4. Card "100"
    // therefore lists local and paid in Iden order.
    QTest::newRow("card") << QStringList { "--card", "100" } << QStringList { "1\t100", "3\t100" };
    // The card search ignores case: "КА12" finds the refused coupon's "ка12".
    QTest::newRow("card in other case") << QStringList { "--card", "КА12" } << QStringList { "2\tка12" };
    QTest::newRow("policy") << QStringList { "--policy", "АБ 654321" } << QStringList { "3\t100" };
    QTest::newRow("filling date") << QStringList { "--filled", "05.03.2024" } << QStringList { "1\t100" };
    // A search that finds nothing still exits with 0 and prints no lines.
    QTest::newRow("nothing found") << QStringList { "--card", "999" } << QStringList {};
}

void TestBrowserCli::find()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, firstFields);
    const CliRun r = run(QStringList { "coupon", "find" } + args);
    QCOMPARE(r.exitCode, 0);
    QStringList found;
    for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
        found << line.section('\t', 0, 1);
    QCOMPARE(found, firstFields);
}

void TestBrowserCli::setEmptiesIdentification()
{
    const qint64 iden = m_coupons.local;
    // Changing Xar_z and D_P_Usl prints "идентифицирован" and leaves Mkod empty, as the stored row
    // checked below shows; the second set, of the surname only, prints nothing.
    CliRun r = run({ "coupon", "set", "--iden", QString::number(iden), "Xar_z=2", "D_P_Usl=07.03.2024" });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.trimmed(), QStringLiteral("идентифицирован"));
    r = run({ "coupon", "set", "--iden", QString::number(iden), "Fam=Иваненко" });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.trimmed(), QString());
    QCOMPARE(
        stored("SELECT Fam || '|' || Mkod || '|' || Xar_z || '|' || D_P_Usl FROM stat WHERE Iden = ?", iden),
        QStringLiteral("Иваненко||2|2024-03-07"));
}

void TestBrowserCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("find without a key") << QStringList { "coupon", "find" } << "Не заданы условия поиска";
    // A card of blanks counts as no search key at all.
    QTest::newRow("find with an empty card")
        << QStringList { "coupon", "find", "--card", " " } << "Не заданы условия поиска";
    QTest::newRow("set a bad date") << QStringList { "coupon", "set", "--iden", "1", "D_za=30.02.2024" }
                                    << "Неверная дата: 30.02.2024";
    QTest::newRow("set without a value")
        << QStringList { "coupon", "set", "--iden", "1", "Fam" } << "Ожидается ПОЛЕ=ЗНАЧЕНИЕ: Fam";
    QTest::newRow("delete a missing coupon")
        << QStringList { "coupon", "delete", "--iden", "77" } << "Статталон 77 не найден в базе статталонов";
    QTest::newRow("line under a missing companion") << QStringList { "coupon", "line", "add", "--iden", "1",
        "--diag", "Z00.0", "--date", "02.03.2024", "--doctor", "101", "--code", "B01.047.001" }
                                                    << "Сопутствующий диагноз Z00.0 не найден у статталона 1";
    QTest::newRow("companion not in the directory") << QStringList { "coupon", "diagnosis", "add", "--iden",
        "1", "--diag", "Z99.9", "--date", "06.03.2024", "--doctor", "101", "--code", "B01.047.001" }
                                                    << "Диагноз Z99.9 не найден в справочнике диагнозов";
    QTest::newRow("companion character not in its list") << QStringList { "coupon", "diagnosis", "add",
        "--iden", "1", "--diag", "K02.1", "--character", "7", "--date", "06.03.2024", "--doctor", "101",
        "--code", "B01.047.001" } << "Поле --character: недопустимый код \"7\"";
    QTest::newRow("archive find without a key")
        << QStringList { "archive", "find" } << "Не заданы условия поиска";
}

void TestBrowserCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Snapshot of surname, filling date and Mkod for every coupon, used to prove that a refused
    // command changed nothing.
    const QString before = stored("SELECT Fam || D_za || Mkod FROM stat WHERE Iden >= ? ORDER BY Iden", 0);
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 1);
    // The message may come on standard output or on standard error.
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
    QCOMPARE(stored("SELECT Fam || D_za || Mkod FROM stat WHERE Iden >= ? ORDER BY Iden", 0), before);
}

void TestBrowserCli::deleteRemovesEveryRow()
{
    const CliRun r = run({ "coupon", "delete", "--iden", QString::number(m_coupons.local) });
    QCOMPARE(r.exitCode, 0);
    // rowsOf counts stat and every dependent table, so 0 means nothing is left of the local
    // coupon, while the refused coupon keeps its rows.
    QCOMPARE(BrowserFixture::rowsOf(*m_clinic, m_coupons.local), 0);
    QVERIFY(BrowserFixture::rowsOf(*m_clinic, m_coupons.refused) > 0);
}

void TestBrowserCli::resubmit()
{
    const QString refused = QString::number(m_coupons.refused);
    const CliRun r = run({ "coupon", "resubmit", "--iden", refused });
    QCOMPARE(r.exitCode, 0);
    // Each field as its type shows it: dates dd.MM.yyyy, money and flags as stored.
    QCOMPARE(r.out,
        refused
            + QStringLiteral("\tка12\tВГ 777\tПетров\tПётр\t\t20.02.2024\tJ06.9\t02.03.2024\t20.02.2024\t\t"
                             "4501-77\t150\t1\n"));
    // The CASE turns the stored flag into "1" or "0"; resubmitting sets VIB, and "--off" clears it
    // again.
    QCOMPARE(stored("SELECT CASE WHEN VIB THEN 1 ELSE 0 END FROM stat WHERE Iden = ?", m_coupons.refused), QStringLiteral("1"));
    QCOMPARE(run({ "coupon", "resubmit", "--iden", refused, "--off" }).exitCode, 0);
    QCOMPARE(stored("SELECT CASE WHEN VIB THEN 1 ELSE 0 END FROM stat WHERE Iden = ?", m_coupons.refused), QStringLiteral("0"));
    QCOMPARE(run({ "coupon", "resubmit", "--iden", QString::number(m_coupons.local) }).exitCode, 0);
    // The local coupon has no refusal fields such as St_Mek; its resubmit still exits with 0, but
    // VIB stays NULL.
    QVERIFY(m_clinic->value("SELECT VIB FROM stat WHERE Iden = ?", { m_coupons.local }).isNull());
}

void TestBrowserCli::lineAddAndDelete()
{
    const QString iden = QString::number(m_coupons.local);
    auto last = [&] { return stored("SELECT D_P_Usl FROM stat WHERE Iden = ?", m_coupons.local); };
    CliRun r = run({ "coupon", "line", "add", "--iden", iden, "--date", "08.03.2024", "--doctor", "101",
        "--code", "B01.047.001" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(last(), QStringLiteral("2024-03-08"));
    // The line goes under the main diagnosis: K_usl 1001, Diag J06.9, O_s 1, Urov 4, which
    // concatenate to "1001J06.914".
    QCOMPARE(
        stored("SELECT K_usl || Diag || O_s || Urov FROM usl_od WHERE Iden = ? AND D_okaz = '2024-03-08'",
            m_coupons.local),
        QStringLiteral("1001J06.914"));

    // The dialog's rules: a date before the visit is refused.
    r = run({ "coupon", "line", "add", "--iden", iden, "--date", "29.02.2024", "--doctor", "101", "--code",
        "B01.047.001" });
    QCOMPARE(r.exitCode, 1);

    r = run({ "coupon", "line", "add", "--iden", iden, "--diag", "K05.0", "--date", "09.03.2024", "--doctor",
        "101", "--code", "B01.047.001" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(last(), QStringLiteral("2024-03-09"));

    r = run({ "coupon", "line", "delete", "--iden", iden, "--diag", "K05.0", "--date", "09.03.2024",
        "--doctor", "101", "--code", "B01.047.001", "--older", "1001" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(last(), QStringLiteral("2024-03-08"));
    r = run({ "coupon", "line", "delete", "--iden", iden, "--date", "08.03.2024", "--doctor", "101", "--code",
        "B01.047.001", "--older", "1001" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // D_P_Usl falls back to the latest remaining line: the fixture's lines are dated 01.03, 03.03,
    // 04.03 and 02.03, so it becomes 2024-03-04, the date of a companion line.
    QCOMPARE(last(), QStringLiteral("2024-03-04"));
}

void TestBrowserCli::companionAndReferralDelete()
{
    const QString iden = QString::number(m_coupons.local);
    auto companionRows = [&] {
        return stored("SELECT count(*) FROM soput WHERE Iden = ? AND Diag = 'K05.0'", m_coupons.local) + '/'
            + stored("SELECT count(*) FROM usl_od WHERE Iden = ? AND O_s = '2' AND Diag = 'K05.0'",
                m_coupons.local);
    };
    QVERIFY(companionRows() != QStringLiteral("0/0"));
    CliRun r = run({ "coupon", "diagnosis", "delete", "--iden", iden, "--diag", "K05.0" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(companionRows(), QStringLiteral("0/0"));
    // Only K05.0 goes: its soput row and the usl_od lines with O_s 2 under it, while K02.1's soput
    // row stays, leaving a count of 1.
    QCOMPARE(stored("SELECT count(*) FROM soput WHERE Iden = ?", m_coupons.local), QStringLiteral("1"));
    r = run({ "coupon", "diagnosis", "delete", "--iden", iden, "--diag", "K05.0" });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Сопутствующий диагноз K05.0 не найден")), qPrintable(r.err));

    // A referral is picked by its kind and date, matching the fixture's referral(1, 01.03.2024).
    r = run({ "coupon", "referral", "delete", "--iden", iden, "--kind", "1", "--date", "01.03.2024" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(stored("SELECT count(*) FROM napr WHERE IDENT = ?", m_coupons.local), QStringLiteral("0"));
}

void TestBrowserCli::companionAdd()
{
    // I10 must first be added to the nozolog directory, since a diagnosis missing there is
    // refused, as the Z99.9 row of refusals shows.
    m_clinic->insert(
        QStringLiteral("nozolog"), { { "Code", "I10" }, { "Name", "Гипертензия" }, { "Oms", "+" } });
    const CliRun r = run({ "coupon", "diagnosis", "add", "--iden", QString::number(m_coupons.local), "--diag",
        "i10", "--character", "2", "--dispensary", "1", "--first-this-year", "-", "--date", "06.03.2024",
        "--doctor", "101", "--code", "B01.047.001" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The lower-case "i10" is stored as "I10", with Xar_z 2, D_uch 1 and Zab_G "-", which gives
    // "21-".
    QCOMPARE(
        stored("SELECT Xar_z || D_uch || Zab_G FROM soput WHERE Iden = ? AND Diag = 'I10'", m_coupons.local),
        QStringLiteral("21-"));
    QCOMPARE(stored("SELECT O_s || K_usl FROM usl_od WHERE Iden = ? AND Diag = 'I10'", m_coupons.local),
        QStringLiteral("21001"));
    // The new line of 06.03 is later than every fixture line, so D_P_Usl moves to it.
    QCOMPARE(
        stored("SELECT D_P_Usl FROM stat WHERE Iden = ?", m_coupons.local), QStringLiteral("2024-03-06"));
}

void TestBrowserCli::archiveFind_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("firstFields"); // Iden and card of each line
    // The archive numbers its coupons anew in the order of their filling dates.
    QTest::newRow("surname in other case, then name and birth")
        << QStringList { "--surname", "иванов" } << QStringList { "2\t100", "3\t100" };
    QTest::newRow("card in other case") << QStringList { "--card", "КА12" } << QStringList { "1\tка12" };
    QTest::newRow("not archived") << QStringList { "--surname", "Сидорова" } << QStringList {};
}

void TestBrowserCli::archiveFind()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, firstFields);
    // Each data row gets a fresh clinic from init, so March is archived exactly once before each
    // search.
    QCOMPARE(run({ "archive", "out", "--from", "01.03.2024", "--to", "31.03.2024" }).exitCode, 0);
    const CliRun r = run(QStringList { "archive", "find" } + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QStringList found;
    for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
        found << line.section('\t', 0, 1);
    QCOMPARE(found, firstFields);
}

// Provides main with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestBrowserCli)
#include "tst_browsercli.moc"
