// The demo clinic: a start directory that the program and the command line
// work on, made from a seed alone, with directories that agree with each other
// and a population file that coupon entry can search.
#include "billing/FundFiles.h"
#include "checks/CheckText.h"
#include "db/Catalogue.h"
#include "db/PolisFile.h"
#include "demo/DemoClinic.h"
#include "entry/EntryDirectory.h"
#include "platform/Clock.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "testkit/TestKit.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// This is the fixed today for the whole run; the licence and tariff checks below write the same
// date, 2026-03-15, into their SQL.
const QDate demoDay(2026, 3, 15);
// This is the population size of the shared clinic and of each rebuilt copy that is compared with
// it byte for byte.
constexpr int persons = 3000;

DemoOptions options(int count, std::uint64_t seed)
{
    DemoOptions o;
    o.persons = count;
    o.seed = seed;
    // Templates come from the build tree, so every clinic made here draws on the same template
    // files.
    o.templatesDir = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");
    return o;
}

// Every file under a folder by its relative path, with the digest of its bytes.
QMap<QString, QByteArray> digests(const QString &root)
{
    QMap<QString, QByteArray> out;
    // Hidden files are included and keys are relative to root, so two clinic folders can be
    // compared path by path.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // A file that cannot be opened reads as empty and gets the digest of no bytes.
        out.insert(QDir(root).relativeFilePath(path),
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return out;
}

} // namespace

// initTestCase builds one clinic that most slots only read through m_db. Slots that make further
// clinics put them in other folders under m_root, and refusesAFolderInUse checks that the shared
// clinic survives.
class TestDemo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameSeedGivesTheSameFiles();
    void commandLineMakesTheSameClinic();
    void databaseHoldsTheCatalogue();
    void directoriesAreFilled_data();
    void directoriesAreFilled();
    void directoriesAgree_data();
    void directoriesAgree();
    void fundFilesAreReadable_data();
    void fundFilesAreReadable();
    void entryAndBillingReadTheDirectories();
    void populationFileHoldsEveryPerson();
    void policiesAreFoundByTheCommandLine();
    void refusesAFolderInUse_data();
    void refusesAFolderInUse();
    void removesTheStagingOfAKilledRun();

private:
    // The folder and everything in it are removed when the test object is destroyed.
    QTemporaryDir m_root;
    QString m_start;
    DemoSummary m_summary;
    // Stays open on the shared clinic's database from initTestCase until cleanupTestCase resets
    // it.
    std::unique_ptr<TableSet> m_db;
    QString dbDir() const { return m_start + QStringLiteral("/База"); }
};

void TestDemo::initTestCase()
{
    // This static setting is made before any database is opened here.
    TableSet::setBusyTimeout(200);
    // Fixing today makes the generated dates repeatable; the command-line run passes the same day
    // with --today.
    Clock::setToday(demoDay);
    m_start = m_root.filePath(QStringLiteral("clinic"));
    // Seed 7 with 3000 persons; the other slots compare their results against this clinic and its
    // summary.
    m_summary = makeDemoClinic(m_start, options(persons, 7));
    m_db = TableSet::open(dbDir());
}

void TestDemo::cleanupTestCase()
{
    m_db.reset();
    // A null date undoes the fixed today set in initTestCase.
    Clock::setToday(QDate());
}

void TestDemo::sameSeedGivesTheSameFiles()
{
    const QString again = m_root.filePath(QStringLiteral("again"));
    // The same seed and count in a new folder must give byte-identical files, the SQLite database
    // included.
    makeDemoClinic(again, options(persons, 7));
    const auto first = digests(m_start), second = digests(again);
    QVERIFY(first.contains(QStringLiteral("База/veldora.sqlite")));
    QVERIFY(first.contains(QStringLiteral("Шаблоны/Реестр.xlsx")));
    // Both clinics must hold the same set of relative paths before each file's digest is compared.
    QCOMPARE(second.keys(), first.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QVERIFY2(second.value(it.key()) == it.value(), qPrintable(it.key()));

    const QString other = m_root.filePath(QStringLiteral("other-seed"));
    // Only the seed changes here, so the population file and the database must then differ.
    makeDemoClinic(other, options(persons, 8));
    const auto third = digests(other);
    QVERIFY(third.value(QStringLiteral("База/polis.dbf")) != first.value(QStringLiteral("База/polis.dbf")));
    QVERIFY(third.value(QStringLiteral("База/veldora.sqlite"))
        != first.value(QStringLiteral("База/veldora.sqlite")));
}

void TestDemo::commandLineMakesTheSameClinic()
{
    const QString dir = m_root.filePath(QStringLiteral("by-cli"));
    // Runs from m_root with the day in dd.MM.yyyy, the same persons and seed 7, into a folder of
    // its own.
    const CliRun run = runCli(m_root.path(),
        { QStringLiteral("--today"), demoDay.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("demo"),
            dir, QStringLiteral("--persons"), QString::number(persons), QStringLiteral("--seed"),
            QStringLiteral("7") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("Создан стартовый каталог")));
    // The printed summary names the first sample person's typed number.
    QVERIFY(run.out.contains(m_summary.samples.first().typedNumber));
    // Equality of the whole folder shows that the command line builds the same clinic as the
    // library call.
    QCOMPARE(digests(dir), digests(m_start));
}

void TestDemo::databaseHoldsTheCatalogue()
{
    for (const TableLayout &t : Catalogue::tables()) {
        QStringList expected;
        for (const FieldDef &f : t.fields)
            expected << f.name;
        // For every table, the column names must equal the catalogue's fields in the same order.
        QCOMPARE(m_db->columnNames(t.name), expected);
    }
    const CliRun run = runCli(m_start, { QStringLiteral("upgrade") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Running the upgrade on the fresh clinic must report zero steps, so its layout is already
    // current.
    QVERIFY2(run.out.contains(QStringLiteral("выполнено шагов 0")), qPrintable(run.out));
}

void TestDemo::directoriesAreFilled_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("atLeast");
    // Each entry gives the minimum row count of one directory table, and the data row is named
    // after the table.
    const std::pair<const char *, int> tables[] = { { "D_LPU", 1 }, { "spez", 20 }, { "ffiov", 90 },
        { "sp_polz", 2 }, { "m_work", 1 }, { "uchas", 10 }, { "fys", 100 }, { "fyspl", 50 }, { "fysb", 5 },
        { "fysv", 3 }, { "sp_obr", 10 }, { "f_tar", 1 }, { "nozolog", 80 }, { "amb_mes", 100 },
        { "licen", 20 }, { "Terr", 10 }, { "Compan", 10 }, { "D_str", 3 }, { "Prazd", 30 },
        { "period_ot", 12 }, { "socium", 5 }, { "inval_", 3 }, { "travma", 3 }, { "Kat_Lg", 5 },
        { "rez_poseh", 5 }, { "OKSM", 5 }, { "tip_street", 5 }, { "tip_delegat", 3 }, { "nas_punkt", 3 },
        { "mo_reestr", 5 } };
    for (const auto &[table, atLeast] : tables)
        QTest::newRow(table) << QString::fromLatin1(table) << atLeast;
}

void TestDemo::directoriesAreFilled()
{
    QFETCH(QString, table);
    QFETCH(int, atLeast);
    // Double quotes make the name an SQL identifier. The count must reach the minimum, and a
    // failure shows the actual count.
    const int rows = m_db->scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt();
    QVERIFY2(rows >= atLeast, qPrintable(QStringLiteral("%1 rows").arg(rows)));
}

void TestDemo::directoriesAgree_data()
{
    // Each query counts the rows that break one link between directories.
    QTest::addColumn<QString>("orphans");
    QTest::newRow("doctor's specialty")
        << "SELECT count(*) FROM ffiov WHERE Spez NOT IN (SELECT Sh_st FROM spez)";
    QTest::newRow("doctor's district")
        << "SELECT count(*) FROM ffiov WHERE Ny <> '' AND Ny NOT IN (SELECT Sh FROM uchas)";
    QTest::newRow("insurer's territory")
        << "SELECT count(*) FROM Compan WHERE Kod_ter NOT IN (SELECT Kod FROM Terr)";
    QTest::newRow("territory without insurer")
        << "SELECT count(*) FROM Terr WHERE Kod NOT IN (SELECT Kod_ter FROM Compan)";
    // Bank data and local insurers must match in both directions, but only for territory 1137;
    // insurers of other territories need no bank row.
    QTest::newRow("bank data of a local insurer") << "SELECT count(*) FROM D_str WHERE Kod_s NOT IN (SELECT "
                                                     "Kod_Kom FROM Compan WHERE Kod_ter = '1137')";
    QTest::newRow("local insurer without bank data")
        << "SELECT count(*) FROM Compan WHERE Kod_ter = '1137' AND Kod_Kom NOT IN (SELECT Kod_s FROM D_str)";
    QTest::newRow("tariff's specialty")
        << "SELECT count(*) FROM fys WHERE Kod_sp NOT IN (SELECT Sh_st FROM spez)";
    QTest::newRow("case cost's specialty")
        << "SELECT count(*) FROM sp_obr WHERE Kod_sp NOT IN (SELECT Sh_st FROM spez)";
    QTest::newRow("licence's specialty")
        << "SELECT count(*) FROM licen WHERE ShSp NOT IN (SELECT Sh_st FROM spez)";
    QTest::newRow("licence's clinic")
        << "SELECT count(*) FROM licen WHERE OGRN NOT IN (SELECT OGRN FROM mo_reestr)";
    QTest::newRow("standard's diagnosis")
        << "SELECT count(*) FROM amb_mes WHERE Mkb NOT IN (SELECT Code FROM nozolog)";
    // A standard's code must be 11 characters long, with characters 4 to 6 (substr counts from 1)
    // holding an existing specialty code.
    QTest::newRow("standard's specialty") << "SELECT count(*) FROM amb_mes WHERE length(Mes) <> 11 OR "
                                             "substr(Mes, 4, 3) NOT IN (SELECT Sh_st FROM spez)";
    QTest::newRow("clinic in the register")
        << "SELECT count(*) FROM D_LPU WHERE Mkod NOT IN (SELECT KOD_MO FROM mo_reestr) OR OGRN = ''";
    // Each doctor's specialty needs a licence that matches the clinic's OGRN and level, has Mz 1
    // or 3, and is in force on the fixed day.
    QTest::newRow("staff without a licence of the clinic")
        << "SELECT count(*) FROM ffiov f WHERE NOT EXISTS (SELECT 1 FROM licen l, D_LPU d WHERE l.OGRN = "
           "d.OGRN"
           " AND l.ShSp = f.Spez AND l.Urov = d.Urov AND l.Mz IN ('1', '3') AND l.D_na <= '2026-03-15'"
           " AND l.D_k >= '2026-03-15')";
    // coalesce turns a missing price into 0, so a current OMS tariff fails when any of its six
    // price columns is empty, zero or negative.
    QTest::newRow("current OMS tariff without a price")
        << "SELECT count(*) FROM fys WHERE Da_k IS NULL AND OMS = '+' AND (coalesce(Kd, 0) <= 0 OR"
           " coalesce(Gv, 0) <= 0 OR coalesce(Rvi, 0) <= 0 OR coalesce(Sd, 0) <= 0 OR coalesce(Hdi, 0) <= 0 "
           "OR"
           " coalesce(Dv, 0) <= 0)";
    QTest::newRow("specialty with visits but no current visit tariff")
        << "SELECT count(*) FROM sp_obr s WHERE NOT EXISTS (SELECT 1 FROM fys f WHERE f.Kod_sp = s.Kod_sp"
           " AND f.Pos = '+' AND f.Da_k IS NULL)";
    // A tariff may not start after the fixed day, and a closed tariff must have closed before the
    // fixed day's year began.
    QTest::newRow("tariff year not current") << "SELECT count(*) FROM fys WHERE Da_n > '2026-03-15' OR (Da_k "
                                                "IS NOT NULL AND Da_k >= '2026-01-01')";
    QTest::newRow("diagnosis without flags") << "SELECT count(*) FROM nozolog WHERE Oms NOT IN ('+', '-') OR "
                                                "M NOT IN ('+', '-') OR F NOT IN ('+', '-')";
}

void TestDemo::directoriesAgree()
{
    QFETCH(QString, orphans);
    QCOMPARE(m_db->scalar(orphans).toInt(), 0);
}

void TestDemo::fundFilesAreReadable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::newRow("outcomes") << "isx_le.dbf"
                              << "IZNAME";
    QTest::newRow("documents") << "docs.dbf"
                               << "NAIM_PFR";
    QTest::newRow("emergency tariff") << "neotl.dbf"
                                      << "TARIF";
    QTest::newRow("per-head norms") << "norm_pd.dbf"
                                    << "CHIS_2778";
    QTest::newRow("medical organisations") << "mo_reestr.dbf"
                                           << "NAME_S";
}

void TestDemo::fundFilesAreReadable()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    const DbfTable table(dbDir() + QLatin1Char('/') + file);
    // Every fund file must be written in code page 866.
    QCOMPARE(table.codePage(), CodePage::Cp866);
    const int f = table.requireField(field);
    int filled = 0;
    // A record counts as filled when its field is non-blank and holds no '?'. Every record must be
    // filled, and at least one record must exist.
    table.forEach([&](const DbfRecord &r) {
        filled += !r.displayText(f).trimmed().isEmpty() && !r.displayText(f).contains(u'?');
        return true;
    });
    QVERIFY(filled > 0);
    QCOMPARE(quint32(filled), table.recordCount());
}

void TestDemo::entryAndBillingReadTheDirectories()
{
    const EntryDirectory entry(*m_db, dbDir());
    // Entry must read clinic level 4, citizenship 643 and document type 14, and that type's series
    // mask must contain a '9'.
    QCOMPARE(entry.clinicLevel(), 4);
    QVERIFY(!entry.users().isEmpty());
    QCOMPARE(entry.defaultCitizenship(), QStringLiteral("643"));
    QCOMPARE(entry.defaultDocumentType(), std::optional<int>(14));
    QVERIFY(entry.documentType(14)->seriesMask.contains(u'9'));
    QVERIFY(entry.outcomes().size() >= 5);
    QVERIFY(entry.tariffByCurrentCode(QStringLiteral("B01.047.001")).has_value());
    QVERIFY(entry.insurerExists(QStringLiteral("1137"), QStringLiteral("2778")));

    const QString ogrn = entry.clinicOgrn();
    // The emergency tariff over March 2026 must be non-zero.
    QVERIFY(!readEmergencyTariff(dbDir(), QDate(2026, 3, 1), QDate(2026, 3, 31)).isZero());
    // The norms for insurer 2778 and for another code must carry the populations the summary gives
    // for 2778 and for all other insurers, and both must be non-zero.
    const PerHeadNorm norm2778 = readPerHeadNorm(dbDir(), ogrn, QDate(2026, 3, 1), InsurerCode("2778"));
    const PerHeadNorm normOthers = readPerHeadNorm(dbDir(), ogrn, QDate(2026, 3, 1), InsurerCode("2779"));
    QCOMPARE(norm2778.population, qint64(m_summary.population.attachedTo2778));
    QCOMPARE(normOthers.population, qint64(m_summary.population.attachedToOthers));
    QVERIFY(!norm2778.rate.isZero());
    QVERIFY(norm2778.population > 0 && normOthers.population > 0);
}

void TestDemo::populationFileHoldsEveryPerson()
{
    const DbfTable polis(dbDir() + QStringLiteral("/polis.dbf"));
    PolisLayout::check(polis);
    QCOMPARE(polis.recordCount(), quint32(persons));
    const int seria = polis.requireField(u"SERIA"), number = polis.requireField(u"NUMBER"),
              card = polis.requireField(u"NUMBERA"), type = polis.requireField(u"TYPE_POLIS"),
              insurer = polis.requireField(u"SHCOMPANY");
    QSet<QByteArray> keys;
    QSet<QString> cards;
    int live = 0, badEnp = 0;
    // forEach goes on while the callback returns true, so live must reach the number of persons.
    polis.forEach([&](const DbfRecord &r) {
        ++live;
        // Series and number joined as raw bytes form the key, and 3000 distinct keys mean no two
        // persons share a policy.
        keys.insert(r.raw(seria).toByteArray() + r.raw(number).toByteArray());
        if (!r.text(card).isEmpty())
            cards.insert(r.text(card));
        // Records with TYPE_POLIS 3 must carry a number that passes passesEnpTest.
        if (r.numeric(type) == 3.0 && !passesEnpTest(r.text(number)))
            ++badEnp;
        return true;
    });
    QCOMPARE(live, persons);
    QCOMPARE(keys.size(), persons);
    QCOMPARE(badEnp, 0);
    QVERIFY(!cards.isEmpty());

    // The insurers' files split the same persons, each holding only its own.
    int inFiles = 0;
    for (const QString &file : PolisLayout::insurerFileNames()) {
        const DbfTable t(dbDir() + QLatin1Char('/') + file);
        PolisLayout::check(t);
        // Characters 5 to 8 of the file name, counted from 0, are taken as the insurer code, which
        // is used both for the summary count and for the record filter.
        const QString code = file.mid(5, 4);
        QCOMPARE(int(t.recordCount()), m_summary.population.byInsurer.value(code));
        // No record in the file may belong to another insurer.
        QVERIFY(t.select([&](const DbfRecord &r) { return r.text(insurer) != code; }).isEmpty());
        inFiles += int(t.recordCount());
    }
    // The record counts of the insurer files must add up to the population size.
    QCOMPARE(inFiles, persons);
    // The policy index file must use the expression that PolisLayout gives for it.
    QCOMPARE(
        NtxIndex(dbDir() + QStringLiteral("/SnPol.ntx")).expression(), PolisLayout::policyIndexExpression());
}

void TestDemo::policiesAreFoundByTheCommandLine()
{
    // Exactly three sample persons are expected. Each is searched by typed number, and the series
    // is added only when it is non-empty.
    QCOMPARE(m_summary.samples.size(), 3);
    for (const DemoPerson &p : m_summary.samples) {
        QStringList args { QStringLiteral("polis"), QStringLiteral("find"), QStringLiteral("--number"),
            p.typedNumber };
        if (!p.typedSeries.isEmpty())
            args << QStringLiteral("--series") << p.typedSeries;
        const CliRun run = runCli(m_start, args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("FAMILY: ") + p.family), qPrintable(run.out));
        // Each output must also carry MCOD 450012, the same for all three samples.
        QVERIFY(run.out.contains(QStringLiteral("MCOD: 450012")));
    }
}

void TestDemo::refusesAFolderInUse_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("persons");
    // An existing start directory and a folder with zero persons must both be refused.
    QTest::newRow("a start directory") << QStringLiteral("clinic") << 10;
    QTest::newRow("no persons") << QStringLiteral("empty") << 0;
}

void TestDemo::refusesAFolderInUse()
{
    QFETCH(QString, folder);
    QFETCH(int, persons);
    // The listing of m_root taken here and compared after the call shows that a refused run leaves
    // no folder or file behind.
    const QStringList before
        = QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY_THROWS_EXCEPTION(Error, makeDemoClinic(m_root.filePath(folder), options(persons, 1)));
    QCOMPARE(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // The shared clinic's population file is still in place after the refusals.
    QVERIFY(QFile::exists(dbDir() + QStringLiteral("/polis.dbf")));
}

void TestDemo::removesTheStagingOfAKilledRun()
{
    // A run killed half-way leaves its marked staging folder beside the target;
    // a folder of the same pattern without the mark is not the demo's.
    const QString left = m_root.filePath(QStringLiteral(".after-kill-a1B2c3"));
    // This folder follows the same name pattern but has no mark, so it must survive.
    const QString foreign = m_root.filePath(QStringLiteral(".after-kill-zzzzzz"));
    QVERIFY(QDir().mkpath(left + QStringLiteral("/База")) && QDir().mkpath(foreign));
    for (const QString &file : { demoStagingMarkName(), QStringLiteral("База/veldora.sqlite") }) {
        QFile f(QDir(left).filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Making a new clinic in the same parent removes the marked staging folder, keeps the unmarked
    // one and leaves no mark in the finished start directory.
    const DemoSummary summary = makeDemoClinic(m_root.filePath(QStringLiteral("after-kill")), options(10, 1));
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFile::exists(summary.startDir + QStringLiteral("/База/polis.dbf")));
    QVERIFY(!QFile::exists(QDir(summary.startDir).filePath(demoStagingMarkName())));
}

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
