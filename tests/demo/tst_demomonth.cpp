// The demo months: coupons of the months before today entered into the demo
// clinic through the rules of coupon entry, with the answers that came back for
// them, the same for the same seed and day; the earlier months in the archive.
#include "demo/DemoClinic.h"
#include "demo/DemoMonth.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "testkit/TestKit.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixed today for every clinic built in this test; initTestCase hands it to Clock, so the month
// before it, February 2026, is the one whose coupons are entered.
const QDate demoDay(2026, 3, 15);
// Also passed on the command line in sameSeedAndDayGiveTheSameClinic, so the clinic built there
// and the one built in initTestCase come from the same options.
constexpr int persons = 3000;
constexpr int coupons = 600;

// Fills the generator's options from the shared constants. couponCount and months default to them,
// so options(7) is the main clinic, options(8, 20) has 20 coupons, and options(7, 80, 3) asks for
// 80 coupons over 3 months.
DemoOptions options(std::uint64_t seed, int couponCount = coupons, int months = 1)
{
    DemoOptions o;
    o.persons = persons;
    o.seed = seed;
    // VELDORA_BINARY_DIR is a string literal joined at compile time with the folder name, so the
    // templates are taken from the build tree.
    o.templatesDir = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");
    o.coupons = couponCount;
    o.months = months;
    return o;
}

// Written in the form QDir::relativeFilePath returns, so fileDigests can match it against each
// file's relative path with a plain string comparison.
const QString databaseFile = QStringLiteral("База/veldora.sqlite");

// Every file under a folder but the database, by its relative path, with the digest of its bytes.
QMap<QString, QByteArray> fileDigests(const QString &root)
{
    // A QMap keeps its keys sorted, so two maps built from different folders give key lists that
    // can be compared directly, whatever order the iterator walked in.
    QMap<QString, QByteArray> out;
    // Hidden files and every subfolder are included, so nothing the generator writes escapes the
    // comparison except the one skipped name.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (name == databaseFile)
            continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The whole file is read at once and reduced to a SHA-1 digest, so two files match when
        // their digests are equal.
        out.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return out;
}

// Every table of a clinic database, row by row in a fixed order.
QStringList tableRows(const QString &dbDir)
{
    // The folder, not the database file, is opened; the callers pass the clinic folder plus the
    // database subfolder.
    const std::unique_ptr<TableSet> db = TableSet::open(dbDir);
    QStringList rows;
    QStringList tables = db->tableNames();
    // Sorting makes the result independent of the order tableNames returns the tables in.
    tables.sort();
    for (const QString &table : tables) {
        const QStringList columns = db->columnNames(table);
        // ORDER BY rowid lists rows in the order they were stored, so two databases filled the
        // same way give the same list even when their file bytes differ.
        QSqlQuery q = db->exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (q.next()) {
            QStringList values;
            // Every value is turned into text, so a NULL and an empty string give the same entry.
            for (int c = 0; c < columns.size(); ++c)
                values << q.value(c).toString();
            // Each row becomes "table:v1|v2|…"; the "stat:" prefix is what
            // sameSeedAndDayGiveTheSameClinic filters on to pick out the coupons.
            rows << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

} // namespace

// initTestCase builds one clinic and keeps its month summary and an open database; most slots only
// read these. sameSeedAndDayGiveTheSameClinic and earlierMonthsGoToTheArchive build further
// clinics of their own under the same temporary root.
class TestDemoMonth : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameSeedAndDayGiveTheSameClinic();
    void couponsAreOfLastMonthWithTheirLines();
    void kindsHaveTheirShares_data();
    void kindsHaveTheirShares();
    void fieldsReferToRowsThatExist_data();
    void fieldsReferToRowsThatExist();
    void casesHoldTheVisitsOfOneIllness();
    void earlierMonthsGoToTheArchive();

private:
    // Every clinic built by the test lives under this folder, which goes away with the test
    // object.
    QTemporaryDir m_root;
    QString m_start;
    DemoMonthSummary m_month;
    // Opened on the main clinic's database in initTestCase and reset in cleanupTestCase, before
    // the temporary folder is removed.
    std::unique_ptr<TableSet> m_db;
    // Returns the first column of the first row, or an invalid QVariant when the query gives no
    // row; toInt of that is 0.
    QVariant value(const QString &sql) const
    {
        QSqlQuery q = m_db->exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }
};

void TestDemoMonth::initTestCase()
{
    TableSet::setBusyTimeout(200);
    // Must come before makeDemoClinic, because the months generated are counted back from this
    // day.
    Clock::setToday(demoDay);
    m_start = m_root.filePath(QStringLiteral("clinic"));
    // Seed 7, 3000 persons, one month asking for 600 coupons.
    const DemoSummary clinic = makeDemoClinic(m_start, options(7));
    // A failed comparison in initTestCase stops the whole test, since every other slot depends on
    // this month.
    QCOMPARE(clinic.months.size(), 1);
    m_month = clinic.months.first();
    m_db = TableSet::open(m_start + QStringLiteral("/База"));
}

void TestDemoMonth::cleanupTestCase()
{
    // The shared connection is closed first; Clock is then given a null date in place of the demo
    // day.
    m_db.reset();
    Clock::setToday(QDate());
}

// The database file differs in the two counters of write transactions in its
// header (the coupons go in batches of half a second): it is compared table by table.
void TestDemoMonth::sameSeedAndDayGiveTheSameClinic()
{
    // A second clinic made by the command-line program with the same day, persons, seed and coupon
    // count, in a folder beside the first.
    const QString dir = m_root.filePath(QStringLiteral("by-cli"));
    // The day is passed as dd.MM.yyyy; the run starts in the temporary root.
    const CliRun run = runCli(m_root.path(),
        { QStringLiteral("--today"), demoDay.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("demo"),
            dir, QStringLiteral("--persons"), QString::number(persons), QStringLiteral("--seed"),
            QStringLiteral("7"), QStringLiteral("--coupons"), QString::number(coupons) });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Each line of the library's month summary must appear in what the program printed.
    for (const QString &line : m_month.lines())
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
    const auto first = fileDigests(m_start), second = fileDigests(dir);
    // The note must exist, so the later check of its text is not reading a file that was never
    // written.
    QVERIFY(first.contains(demoNoteName()));
    // Equal key lists first, so the loop below covers every file of both clinics.
    QCOMPARE(second.keys(), first.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QVERIFY2(second.value(it.key()) == it.value(), qPrintable(it.key()));
    const QStringList rows = tableRows(m_start + QStringLiteral("/База"));
    QCOMPARE(tableRows(dir + QStringLiteral("/База")), rows);

    // The note holds what the command line printed, in UTF-8.
    QFile note(QDir(m_start).filePath(demoNoteName()));
    QVERIFY(note.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(note.readAll());
    for (const QString &line : m_month.lines())
        QVERIFY2(text.contains(line), qPrintable(line));

    // A clinic with seed 8 and only 20 coupons; if seeds were ignored, its coupons would repeat
    // the first ones of seed 7.
    const QString other = m_root.filePath(QStringLiteral("other-seed"));
    makeDemoClinic(other, options(8, 20));
    const QStringList otherCoupons
        = tableRows(other + QStringLiteral("/База")).filter(QStringLiteral("stat:"));
    QVERIFY(!otherCoupons.isEmpty());
    // mid takes as many seed-7 coupon rows as the seed-8 clinic has, e.g. its first 20, so the two
    // lists have the same length.
    QVERIFY(otherCoupons != rows.filter(QStringLiteral("stat:")).mid(0, otherCoupons.size()));
}

void TestDemoMonth::couponsAreOfLastMonthWithTheirLines()
{
    // Today is 15 March 2026, so the month entered runs from 1 to 28 February; 2026 is not a leap
    // year.
    QCOMPARE(m_month.from, QDate(2026, 2, 1));
    QCOMPARE(m_month.to, QDate(2026, 2, 28));
    // With 600 asked for, more than 540 (600 * 9 / 10) must go in; some coupons may be lost to the
    // entry rules.
    QVERIFY(m_month.coupons > coupons * 9 / 10);
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat")).toInt(), m_month.coupons);
    QCOMPARE(value(QStringLiteral(
                       "SELECT count(*) FROM stat WHERE D_za NOT BETWEEN '2026-02-01' AND '2026-02-28'"))
                 .toInt(),
        0);
    // strftime('%w') gives '0' for Sunday: no coupon is dated on a Sunday.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE strftime('%w', D_za) = '0'")).toInt(), 0);
    // Each coupon has at least one service row in usl_od.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE Iden NOT IN (SELECT Iden FROM usl_od)"))
                 .toInt(),
        0);
    // A service may not precede its coupon's date or fall after the end of the month.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM usl_od WHERE D_okaz < (SELECT D_za FROM stat s "
                                  "WHERE s.Iden = usl_od.Iden) OR D_okaz > '2026-02-28'"))
                 .toInt(),
        0);
    // IS NOT compares NULL safely, so a missing D_zapol on a dated coupon is also counted.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM stat WHERE D_zapol IS NOT D_za")).toInt(), 0);
}

void TestDemoMonth::kindsHaveTheirShares_data()
{
    // Each row counts one kind of coupon in the database; the month's summary
    // counts the same, and where the kind has a planned share, it holds it.
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("counted");
    QTest::addColumn<int>("perMille");
    QTest::addColumn<int>("tolerance");
    const DemoMonthSummary &m = m_month;
    // perMille -1 means no planned share: such a row only checks the count against the summary and
    // that the kind occurs at all.
    auto row = [](const char *name, const char *where, int counted, int perMille = -1, int tolerance = 0) {
        QTest::newRow(name) << QString::fromLatin1(where) << counted << perMille << tolerance;
    };
    // 850 per mille within 40 allows 810 to 890; with 600 coupons, 510 OMS coupons give 850.
    row("OMS", "Vid_o = '1'", m.byPayment.value(QStringLiteral("1")), 850, 40);
    row("budget", "Vid_o = '2'", m.byPayment.value(QStringLiteral("2")), 40, 20);
    row("paid", "Vid_o = '3'", m.byPayment.value(QStringLiteral("3")), 35, 20);
    row("voluntary insurance", "Vid_o = '4'", m.byPayment.value(QStringLiteral("4")), 30, 20);
    row("other payment", "Vid_o = '5'", m.byPayment.value(QStringLiteral("5")), 35, 20);
    // coalesce makes a NULL and an empty Vid_o both count as having no payment kind.
    row("no payment kind", "coalesce(Vid_o, '') = ''", m.byPayment.value(QString()), 10, 10);
    row("non-resident", "Terr <> '1137'", m.nonResident, 60, 30);
    // K_SUM holds territory, company and "/0", the same form fieldsReferToRowsThatExist checks
    // against Compan.
    row("identified non-resident", "K_SUM = Terr || ',' || Company || '/0'", m.nonResidentIdentified);
    row("local, identified", "Mkod <> ''", m.identified);
    row("with district", "Ny <> ''", m.withDistrict);
    row("emergency", "Cel_p = '1'", m.emergency);
    row("night reception", "Iden IN (SELECT Iden FROM usl_od WHERE pr_tr = 1)", m.night);
    row("refused by MEK", "St_Mek > 0", m.refused);
    row("billed again", "St_Mek > 0 AND VIB = 1", m.resubmitted);
    row("from the regional system", "length(Id_RMIS) = 36", m.fromRmis);
    row("war veteran", "Vet = 1 AND Soc = '9'", m.veterans);
    row("paid with a place of work", "Vid_o = '3' AND Vet > 0 AND Soc IS NOT '9'", m.paidWithWorkPlace);
    // Names are compared under the RU_NOCASE collation, the date of birth exactly.
    row("working citizen",
        "EXISTS (SELECT 1 FROM rabot r WHERE r.Fam = stat.Fam COLLATE RU_NOCASE AND r.Im = stat.Im COLLATE"
        " RU_NOCASE AND r.Ot = stat.Ot COLLATE RU_NOCASE AND r.Dr = stat.Dr)",
        m.workers);
}

void TestDemoMonth::kindsHaveTheirShares()
{
    QFETCH(QString, where);
    QFETCH(int, counted);
    QFETCH(int, perMille);
    QFETCH(int, tolerance);
    // The data row's condition is appended to a count over stat.
    const int rows = value(QStringLiteral("SELECT count(*) FROM stat WHERE ") + where).toInt();
    QCOMPARE(rows, counted);
    // Every kind must occur at least once among the month's coupons.
    QVERIFY(rows > 0);
    if (perMille >= 0) {
        // Integer division truncates: 512 rows of 600 give 853 per mille.
        const int share = rows * 1000 / m_month.coupons;
        QVERIFY2(qAbs(share - perMille) <= tolerance, qPrintable(QStringLiteral("%1 per mille").arg(share)));
    }
}

void TestDemoMonth::fieldsReferToRowsThatExist_data()
{
    // Each query counts the coupons whose field names something that is not there.
    QTest::addColumn<QString>("orphans");
    QTest::newRow("district")
        << "SELECT count(*) FROM stat WHERE Ny <> '' AND Ny NOT IN (SELECT Sh FROM uchas)";
    // Only local coupons may carry a district.
    QTest::newRow("district of a non-resident")
        << "SELECT count(*) FROM stat WHERE Ny <> '' AND Terr <> '1137'";
    QTest::newRow("place of work")
        << "SELECT count(*) FROM stat WHERE Vid_o = '3' AND Vet > 0 AND Soc IS NOT '9'"
           " AND Vet NOT IN (SELECT Sh FROM m_work)";
    QTest::newRow("identified insurer")
        << "SELECT count(*) FROM stat WHERE K_SUM <> '' AND NOT EXISTS (SELECT 1 FROM Compan c"
           " WHERE K_SUM = c.Kod_ter || ',' || c.Kod_Kom || '/0')";
    // Only coupons with Vid_o '1' may carry the fund's answers; IS NOT also catches a NULL Vid_o.
    QTest::newRow("answers to coupons not sent to the fund")
        << "SELECT count(*) FROM stat WHERE Vid_o IS NOT '1' AND (Mkod <> '' OR K_SUM <> '' OR St_Mek > 0"
           " OR Id_RMIS <> '')";
    QTest::newRow("attachment of a non-resident")
        << "SELECT count(*) FROM stat WHERE Mkod <> '' AND Terr <> '1137'";
    QTest::newRow("attachment unknown to the register")
        << "SELECT count(*) FROM stat WHERE Mkod <> '' AND Mkod NOT IN (SELECT KOD_MO FROM mo_reestr)";
    QTest::newRow("war veteran not in the list")
        << "SELECT count(*) FROM stat WHERE Vet = 1 AND Soc = '9' AND NOT EXISTS (SELECT 1 FROM Nerpen n"
           " WHERE n.FAm = stat.Fam AND n.Im = stat.Im AND n.Ot = stat.Ot AND n.Dr = stat.Dr)";
    // An employer needs an INN of 10 characters and a KPP of 9.
    QTest::newRow("working citizen without an employer")
        << "SELECT count(*) FROM rabot WHERE length(S_inn) <> 10 OR length(S_kpp) <> 9";
    // The doctor in Sp1 leads to a specialty, which needs a licence row with Mz '2' or '3'.
    QTest::newRow("budget visit without a budget licence")
        << "SELECT count(*) FROM stat s JOIN ffiov f ON f.ShFiov = s.Sp1 WHERE s.Vid_o = '2' AND NOT EXISTS"
           " (SELECT 1 FROM licen l WHERE l.ShSp = f.Spez AND l.Mz IN ('2', '3'))";
    QTest::newRow("budget tariff without minutes")
        << "SELECT count(*) FROM fysb WHERE coalesce(Vrvr, 0) <= 0 OR coalesce(Vrss, 0) <= 0";
    // Only rows whose Da_k is NULL are checked.
    QTest::newRow("budget tariff without the i columns")
        << "SELECT count(*) FROM fys WHERE Da_k IS NULL AND (coalesce(Gvi, 0) <= 0 OR coalesce(Gdi, 0) <= 0)";
}

void TestDemoMonth::fieldsReferToRowsThatExist()
{
    QFETCH(QString, orphans);
    // Every query of the data table must find no orphans.
    QCOMPARE(value(orphans).toInt(), 0);
}

void TestDemoMonth::casesHoldTheVisitsOfOneIllness()
{
    // A case: one coupon with visits of one specialty a week apart, the first
    // visit then the repeated ones; the register counts it as an appeal.
    const int cases = value(
        QStringLiteral("SELECT count(*) FROM (SELECT u.Iden FROM usl_od u JOIN ffiov f ON f.ShFiov = u.K_vr"
                       " WHERE u.K_usl_mz LIKE 'B01.%' GROUP BY u.Iden, f.Spez"
                       " HAVING count(DISTINCT u.D_okaz) >= 2 AND julianday(max(u.D_okaz)) - "
                       "julianday(min(u.D_okaz)) >= 7)"))
                          .toInt();
    QCOMPARE(cases, m_month.cases);
    // Some repeated visits stay separate coupons of the case's patient and diagnosis.
    const int joined
        = value(QStringLiteral("SELECT count(*) FROM stat r WHERE r.Xar_z = '3' AND EXISTS ("
                               "SELECT 1 FROM stat f WHERE f.Sn_pol = r.Sn_pol AND f.D_os = r.D_os"
                               " AND f.D_za < r.D_za)"))
              .toInt();
    QVERIFY(m_month.repeatVisits > 0);
    // At least 80% of the repeat visits in the summary must be found, e.g. 50 repeat visits need
    // 40.
    QVERIFY2(joined >= m_month.repeatVisits * 8 / 10, qPrintable(QString::number(joined)));
}

void TestDemoMonth::earlierMonthsGoToTheArchive()
{
    const QString dir = m_root.filePath(QStringLiteral("months"));
    // Three months of 80 coupons: the last stays in stat, the two before go to the archive tables.
    const DemoSummary clinic = makeDemoClinic(dir, options(7, 80, 3));
    QCOMPARE(clinic.months.size(), 3);
    const DemoMonthSummary &last = clinic.months.last();
    QCOMPARE(last.from, QDate(2026, 2, 1));
    QVERIFY(!last.archived);
    const std::unique_ptr<TableSet> db = TableSet::open(dir + QStringLiteral("/База"));
    int archived = 0;
    for (int i = 0; i < 2; ++i) {
        const DemoMonthSummary &month = clinic.months.at(i);
        QVERIFY(month.archived);
        // The archived months are December 2025 and January 2026.
        QCOMPARE(month.from, QDate(2025, 12, 1).addMonths(i));
        // Archived coupons are counted by D_zapol with bound parameters, one month at a time.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM arxstat WHERE D_zapol BETWEEN ? AND ?"),
                       { month.from.toString(Qt::ISODate), month.to.toString(Qt::ISODate) })
                     .toInt(),
            month.coupons);
        archived += month.coupons;
    }
    // The archive holds those two months and nothing else.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM arxstat")).toInt(), archived);
    // Each archived coupon keeps its service rows in arxusl.
    QCOMPARE(
        db->scalar(QStringLiteral("SELECT count(*) FROM arxstat WHERE Iden NOT IN (SELECT Iden FROM arxusl)"))
            .toInt(),
        0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM stat")).toInt(), last.coupons);
    // Nothing older than February remains in the current table.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM stat WHERE D_zapol < '2026-02-01'")).toInt(), 0);
    // The earlier months are other coupons than the last, not copies of it.
    QVERIFY(db->scalar(QStringLiteral("SELECT count(*) FROM arxstat a JOIN stat s ON s.Nub_k = a.Nub_k"
                                      " AND s.D_os = a.D_os AND substr(s.D_za, 9) = substr(a.D_za, 9)"))
                .toInt()
        < last.coupons / 4);
    // The program's archive search is run for the card of the first archived coupon by Iden, and
    // must succeed and print something.
    const CliRun find = runCli(dir,
        { QStringLiteral("archive"), QStringLiteral("find"), QStringLiteral("--card"),
            db->scalar(QStringLiteral("SELECT Nub_k FROM arxstat ORDER BY Iden")).toString() });
    QVERIFY2(find.exitCode == 0 && !find.out.trimmed().isEmpty(), qPrintable(find.out + find.err));
}

QTEST_GUILESS_MAIN(TestDemoMonth)
#include "tst_demomonth.moc"
