// The insured population base: the rebuild from the insurers' files and what
// a failed one leaves, the searches, the attached list and the attachment act.
#include "LibreOffice.h"
#include "PopulationFiles.h"
#include "WorkbookRows.h"
#include "directories/PopulationAct.h"
#include "directories/PopulationRebuild.h"
#include "directories/PopulationView.h"
#include "platform/Error.h"
#include "reports/Workbook.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace population;

namespace {

// Runs the action and returns the text of the Error it throws, or an empty string when it returns
// normally; exceptions of other types pass through, so an empty result always means the action
// finished.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

// The population table and its two index files; a failed or refused rebuild must leave these byte
// for byte as they were.
const QStringList populationFiles = { "polis.dbf", "SnPol.ntx", "Fio.ntx" };

// Two of the three share the family Мартынова, so name searches must choose between first names
// (Анна sorts before Оксана).
QList<Person> insurer2778()
{
    return { person("Маслов", "Алексей", "0000101"), person("Мартынова", "Оксана", "0000102", "Ж"),
        person("Мартынова", "Анна", "0000103", "Ж") };
}

// The rebuild counts five persons from the three files built by writeOldPopulationAndInsurers, so
// the first record here, written with the extra arguments true and { 0 }, is left out. The second
// keeps its 16-digit number without padding.
QList<Person> insurer2779()
{
    return { person("Удалённый", "Иван", "0000201"), person("Щукин", "Пётр", "4501230000000201") };
}

// The only person with a series, used to check that a series and a short number are matched
// together.
QList<Person> insurer2989()
{
    return { withSeries(person("Аксенова", "Мария", "0000301", "Ж"), QStringLiteral("АБ")) };
}

} // namespace

// Qt runs each private slot as a test, calling init before each one, so every test starts from an
// empty "db" folder of its own.
class TestPopulation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Replacing m_dir destroys the previous temporary directory and its files, so nothing written
    // by one test is seen by the next.
    void init();

    void rebuildJoinsTheInsurersFilesByFieldName();
    void rebuiltFileReadsBackInAnotherReader();
    // Each _data slot fills a table whose rows QTest feeds one by one to the slot of the same name
    // without the suffix.
    void failedRebuildKeepsEverything_data();
    void failedRebuildKeepsEverything();
    void rebuildWithoutInsurersFilesIsRefused();

    void searchLetters_data();
    void searchLetters();
    void nameSearchPadsTheFamilyName_data();
    void nameSearchPadsTheFamilyName();
    void policySearchPadsSeriesAndNumber_data();
    void policySearchPadsSeriesAndNumber();
    void gridShowsTheHeadingsAndTexts();

    void birthdayRepairs_data();
    void birthdayRepairs();
    void ageSexGroups_data();
    void ageSexGroups();
    void actCountsTheAttachedPersons();
    void actFallsBackToTheStartDirectory();
    void actStopsAtAnUnreadableYear();
    void actIsCancelled();

    void listChangesSheetEveryLimit();
    void workbooksOpenInLibreOffice();

private:
    // polis.dbf with its indexes (one person) and the insurers' files of the persons given.
    void writeOldPopulationAndInsurers(const QList<Person> &second);
    // Maps each file name to its bytes in the db folder, so a whole set of files can be compared
    // before and after a call.
    QMap<QString, QByteArray> snapshot(const QStringList &names) const;
    QString db() const { return m_dir->filePath(QStringLiteral("db")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPopulation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The population writers and the rebuild work inside this folder and need it to exist.
    QDir().mkpath(db());
}

void TestPopulation::writeOldPopulationAndInsurers(const QList<Person> &second)
{
    // The old base holds a single person found in no insurer's file, so a finished rebuild must
    // have replaced it rather than added to it.
    writeIndexedPopulation(db(), { person("Старый", "Житель", "0009999") });
    writePopulation(joinPath(db(), QStringLiteral("polis2778.dbf")), insurer2778());
    writePopulation(joinPath(db(), QStringLiteral("polis2779.dbf")), second, true, { 0 });
    // The upper-case name checks that the rebuild still finds and loads this file; the captions
    // below expect "2989 загружен".
    writePopulation(joinPath(db(), QStringLiteral("POLIS2989.DBF")), insurer2989());
}

QMap<QString, QByteArray> TestPopulation::snapshot(const QStringList &names) const
{
    // QMap keeps names sorted, so two snapshots compare equal exactly when the same names map to
    // the same bytes.
    QMap<QString, QByteArray> files;
    for (const QString &name : names)
        files.insert(name, bytesOf(joinPath(db(), name)));
    return files;
}

void TestPopulation::rebuildJoinsTheInsurersFilesByFieldName()
{
    writeOldPopulationAndInsurers(insurer2779());
    // The distinct phase texts in the order the rebuild reported them.
    QStringList phases;
    struct Phases : Feedback
    {
        QStringList *seen;
        void changed() override
        {
            // Only a change of phase is recorded; repeated calls during one phase (for example
            // progress updates) would otherwise list it several times.
            if (seen->isEmpty() || seen->last() != phase())
                *seen << phase();
        }
    } feedback;
    feedback.seen = &phases;

    // Insurers are loaded in numeric order of their codes, each with a caption, then the finishing
    // caption.
    const PopulationRebuild done = rebuildPopulation(db(), feedback);
    const QStringList captions = { "2778 загружен", "2779 загружен", "2989 загружен", "Закончено" };
    QCOMPARE(done.captions, captions);
    // Keeps only the "загружен" phases and appends the final one, so the feedback must have shown
    // the same sequence as the returned captions.
    QCOMPARE(phases.filter(QStringLiteral(" загружен")) << phases.last(), captions);
    // 5 = 3 from 2778 + 1 from 2779 (its first record left out) + 1 from 2989; the old resident is
    // gone.
    QCOMPARE(done.persons, 5u);
    // After success only the new polis.dbf remains; both patterns are given so upper-case insurer
    // files are checked too.
    QCOMPARE(QDir(db()).entryList({ "*.dbf", "*.DBF" }, QDir::Files), QStringList { "polis.dbf" });
    // Hidden files are listed as well, so no temporary file whose name contains a tilde may be
    // left behind.
    QCOMPARE(QDir(db()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("~")), QStringList());

    PopulationView view(db());
    QCOMPARE(view.rowCount(), 5);
    const DbfTable &t = view.table();
    QStringList families;
    // Records come in file order and, within a file, in record order; SHCOMPANY carries the code
    // of the insurer file each person came from.
    t.forEach([&](const DbfRecord &r) {
        families << r.text(t.requireField(u"FAMILY")) + QLatin1Char('/')
                + r.text(t.requireField(u"SHCOMPANY"));
        return true;
    });
    QCOMPARE(families,
        QStringList({ "Маслов/2778", "Мартынова/2778", "Мартынова/2778", "Щукин/2779", "Аксенова/2989" }));
    // The stored number is 0000301 and the typed one is 301, so the policy search pads the number
    // before it looks.
    QVERIFY(view.findPolicy(QStringLiteral("АБ"), QStringLiteral("301")));
    QVERIFY(view.findName(QStringLiteral("Щукин"), QString()));
}

void TestPopulation::rebuiltFileReadsBackInAnotherReader()
{
    // The rebuilt file is checked with an independent DBF reader; the test is skipped when the
    // interpreter or the module is missing.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, { QStringLiteral("-c"), QStringLiteral("import dbfread") });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("python3-dbfread is not installed (scripts/install-deps installs it)");
    writeOldPopulationAndInsurers(insurer2779());
    rebuildPopulation(db());

    QProcess p;
    // The script prints the encoding, the field names and selected fields of every record as JSON;
    // ensure_ascii=False keeps the Cyrillic text literal for the comparison.
    p.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import sys, json, dbfread\n"
                           "t = dbfread.DBF(sys.argv[1])\n"
                           "print(json.dumps({'encoding': t.encoding, 'fields': [f.name for f in t.fields],\n"
                           "  'records': [[r['SERIA'], r['NUMBER'], r['FAMILY'], r['NAME'], r['SHCOMPANY'],\n"
                           "  str(r['DATE_PRIK'])] for r in t]}, ensure_ascii=False))\n"),
            joinPath(db(), QStringLiteral("polis.dbf")) });
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // No encoding is passed to the reader, so cp866 must come from the file header itself.
    QCOMPARE(o.value(QStringLiteral("encoding")).toString(), QStringLiteral("cp866"));
    QStringList names;
    for (const DbfField &f : PolisLayout::fields())
        names << f.name;
    // The field names and their order must match PolisLayout exactly.
    QCOMPARE(o.value(QStringLiteral("fields")).toVariant().toStringList(), names);
    QStringList records;
    for (const QJsonValue &r : o.value(QStringLiteral("records")).toArray())
        records << r.toVariant().toStringList().join(QLatin1Char('|'));
    // Numbers are right-aligned in 16 characters and series in 6 with leading blanks. The 16-digit
    // unified number fills its field, and every record reads back the same attachment date.
    QCOMPARE(records,
        QStringList({ "|         0000101|Маслов|Алексей|2778|2023-01-10",
            "|         0000102|Мартынова|Оксана|2778|2023-01-10",
            "|         0000103|Мартынова|Анна|2778|2023-01-10",
            "|4501230000000201|Щукин|Пётр|2779|2023-01-10",
            "    АБ|         0000301|Аксенова|Мария|2989|2023-01-10" }));
}

void TestPopulation::failedRebuildKeepsEverything_data()
{
    // Each row names a way to damage polis2779.dbf and a text the rebuild's error must contain.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("field of another width") << "width"
                                            << "поле NUMBER";
    QTest::newRow("file cut short") << "cut"
                                    << "polis2779.dbf";
}

void TestPopulation::failedRebuildKeepsEverything()
{
    QFETCH(QString, damage);
    QFETCH(QString, expected);
    writeOldPopulationAndInsurers(insurer2779());
    const QString second = joinPath(db(), QStringLiteral("polis2779.dbf"));
    if (damage == QLatin1String("width")) {
        // Field 1 is NUMBER, so this file no longer matches the layout the rebuild expects, and
        // the error names that field.
        QList<DbfField> fields = PolisLayout::fields();
        fields[1].length = 12;
        DbfWriter w(second, fields, CodePage::Cp866);
        w.setText(1, u"123");
        w.appendRecord();
        w.commit();
    } else {
        QFile f(second);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Cutting 400 bytes off the end leaves records incomplete; the error names the file.
        QVERIFY(f.resize(f.size() - 400));
    }
    const QStringList names
        = populationFiles + QStringList { "polis2778.dbf", "polis2779.dbf", "POLIS2989.DBF" };
    // Taken after the damage, so only the rebuild's own effect is compared.
    const auto before = snapshot(names);

    const QString error = errorOf([&] { rebuildPopulation(db()); });
    QVERIFY2(error.contains(expected), qPrintable(error));
    // A failed rebuild changes none of the six files.
    QCOMPARE(snapshot(names), before);
    // It also leaves no extra file, such as a half-written table.
    QCOMPARE(QDir(db()).entryList(QDir::Files).size(), names.size());
}

void TestPopulation::rebuildWithoutInsurersFilesIsRefused()
{
    writeIndexedPopulation(db(), { person("Старый", "Житель", "0009999") });
    const auto before = snapshot(populationFiles);
    const QString error = errorOf([&] { rebuildPopulation(db()); });
    // The refusal names every insurer file it expected, and the existing base stays untouched.
    for (const QString &name : PolisLayout::insurerFileNames())
        QVERIFY2(error.contains(name), qPrintable(error));
    QCOMPARE(snapshot(populationFiles), before);
}

void TestPopulation::searchLetters_data()
{
    QTest::addColumn<QString>("typedFamily");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("typedSeries");
    QTest::addColumn<QString>("series");
    // A letter is raised to upper case only if it is among the row's set; a family name is raised
    // only at its first letter, while a series is raised throughout.
    QTest::newRow("one of the 27") << "мартынова"
                                   << "Мартынова"
                                   << "аб"
                                   << "АБ";
    // х is not in the set, so the family stays as typed; ж, ю, э, х and ъ in the series stay lower
    // case as well.
    QTest::newRow("not among them") << "хлебников"
                                    << "хлебников"
                                    << "жюэхъ"
                                    << "жюэхъ";
    // Letters after the first in a family name are kept, even after a hyphen; Latin letters in a
    // series are left alone while ь is raised.
    QTest::newRow("only the first letter") << "иванова-петрова"
                                           << "Иванова-петрова"
                                           << "iv-ь"
                                           << "iv-Ь";
}

void TestPopulation::searchLetters()
{
    QFETCH(QString, typedFamily);
    QFETCH(QString, typedSeries);
    QTEST(PopulationSearch::family(typedFamily), "family");
    QTEST(PopulationSearch::series(typedSeries), "series");
}

void TestPopulation::nameSearchPadsTheFamilyName_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    QTest::newRow("family and first name") << "Мартынова"
                                           << "Оксана"
                                           << "Мартынова Оксана";
    // With no first name the search stops at the first person of that family in name order, Анна
    // before Оксана.
    QTest::newRow("family alone") << "Мартынова"
                                  << ""
                                  << "Мартынова Анна";
    // "Б" sorts between Анна and Оксана, so the nearest following record is chosen.
    QTest::newRow("nearest first name") << "Мартынова"
                                        << "Б"
                                        << "Мартынова Оксана";
    // "Мас" sorts after Мартынова, since р comes before с, and before Маслов, so the first family
    // at or after the typed text is found.
    QTest::newRow("nearest family") << "Мас"
                                    << ""
                                    << "Маслов Алексей";
}

void TestPopulation::nameSearchPadsTheFamilyName()
{
    QFETCH(QString, family);
    QFETCH(QString, name);
    QFETCH(QString, found);
    writeIndexedPopulation(db(), insurer2778() + insurer2779());
    PopulationView view(db());
    // Searching by name switches the view to name order; the returned row is a position in that
    // order.
    const std::optional<int> row = view.findName(family, name);
    QVERIFY(row);
    QCOMPARE(view.order(), PopulationView::Order::Name);
    const QStringList values = view.row(*row);
    // Columns 3 and 4 of a grid row are the family and the first name.
    QCOMPARE(values[3] + QLatin1Char(' ') + values[4], found);
    // "Яяя" sorts after every family; the search reports nothing instead of falling back to the
    // last record.
    QVERIFY(!view.findName(QStringLiteral("Яяя"), QString()));
}

void TestPopulation::policySearchPadsSeriesAndNumber_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("family"); // empty: not found
    // The typed 123 is padded with zeros to seven digits and with blanks to 16 characters, the
    // stored form shown below.
    QTest::newRow("seven digits typed as 123") << ""
                                               << "123"
                                               << "Петров";
    QTest::newRow("series and short number") << "АБ"
                                             << "301"
                                             << "Аксенова";
    QTest::newRow("unified number") << ""
                                    << "4501230000000201"
                                    << "Щукин";
    // The same number under another series does not match.
    QTest::newRow("another series") << "АВ"
                                    << "301"
                                    << "";
}

void TestPopulation::policySearchPadsSeriesAndNumber()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, family);
    Person p = person("Петров", "Иван", "0000123");
    QCOMPARE(p.number, QStringLiteral("         0000123"));
    writeIndexedPopulation(db(), insurer2779() + insurer2989() + QList<Person> { p });
    PopulationView view(db());
    // Switching to name order first checks that findPolicy switches the order back itself.
    view.findName(QStringLiteral("А"), QString());
    const std::optional<int> row = view.findPolicy(series, number);
    QCOMPARE(view.order(), PopulationView::Order::Policy);
    QCOMPARE(row ? view.row(*row)[3] : QString(), family);
}

void TestPopulation::gridShowsTheHeadingsAndTexts()
{
    writeIndexedPopulation(db(), insurer2778());
    // A register without KOD_MO makes the view constructor throw an error naming that field.
    writePopulation(joinPath(db(), QStringLiteral("mo_reestr.dbf")), {}); // no KOD_MO: refused below
    QVERIFY(errorOf([&] { PopulationView view(db()); }).contains(QStringLiteral("KOD_MO")));
    {
        // The register now maps medical organisation codes to short names; the persons written by
        // person() are attached to 110001, as the act tests show.
        DbfWriter w(joinPath(db(), QStringLiteral("mo_reestr.dbf")),
            { { "KOD_MO", 'C', 9, 0, 0 }, { "NAME_S", 'C', 75, 0, 0 } }, CodePage::Cp866);
        w.setText(0, u"110001");
        w.setText(1, u"ГП № 1");
        w.appendRecord();
        w.commit();
    }
    PopulationView view(db());
    QCOMPARE(PopulationView::headings().size(), 23);
    QCOMPARE(PopulationView::headings().at(18), QStringLiteral("ЛПУ прикр."));
    QCOMPARE(view.rowCount(), 3);
    // Column 1 is the stored 16-character number, column 8 the social status text, and columns 18
    // and 19 the organisation's name and code from the register. Column 20 is the attachment date
    // as dd.MM.yyyy.
    const QStringList first = view.row(0); // SnPol order: the smallest number first
    QCOMPARE(first[1], QStringLiteral("         0000101"));
    QCOMPARE(first[8], QStringLiteral("Пенсионер"));
    QCOMPARE(first[18], QStringLiteral("ГП № 1"));
    QCOMPARE(first[19], QStringLiteral("110001"));
    QCOMPARE(first[20], QStringLiteral("10.01.2023"));
    QCOMPARE(PopulationView::socialStatusText(QStringLiteral("11")), QStringLiteral("Адвокат"));
    // A status code with no text yields an empty string.
    QCOMPARE(PopulationView::socialStatusText(QStringLiteral("12")), QString());
}

void TestPopulation::birthdayRepairs_data()
{
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("read"); // empty: stops the act
    // Each row pairs a stored birthday with the date repairedBirthDate reads from it, as
    // dd.MM.yyyy.
    QTest::newRow("as it should be") << "05.03.1950"
                                     << "05.03.1950";
    // A blank or zero day or month becomes 1, while the year must be four readable digits.
    QTest::newRow("day and month blank") << "  .  .1950"
                                         << "01.01.1950";
    QTest::newRow("day blank") << "  .07.1950"
                               << "01.07.1950";
    QTest::newRow("blanks before digits") << " 5. 3.1950"
                                          << "05.03.1950";
    QTest::newRow("blanks after digits") << "5 .3 .1950"
                                         << "05.03.1950";
    // These two days past the month's end are moved to its last day, while 31 April gives no date.
    QTest::newRow("31 September") << "31.09.1950"
                                  << "30.09.1950";
    QTest::newRow("29 February of a common year") << "29.02.1951"
                                                  << "28.02.1951";
    QTest::newRow("29 February of a leap year") << "29.02.1952"
                                                << "29.02.1952";
    QTest::newRow("zeros") << "00.00.1950"
                           << "01.01.1950";
    QTest::newRow("blank in the year") << "05.03.19 0"
                                       << "";
    QTest::newRow("year cut short") << "05.03.195"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("31 April") << "31.04.1950"
                              << "";
}

void TestPopulation::birthdayRepairs()
{
    QFETCH(QString, birthday);
    QFETCH(QString, read);
    const std::optional<QDate> d = repairedBirthDate(birthday);
    // Comparing text lets a missing date and an empty expectation meet as an empty string.
    QCOMPARE(d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString(), read);
}

void TestPopulation::ageSexGroups_data()
{
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<int>("group"); // index in the act's nine counts; 0: the total alone
    // Relative to 15 March 2024, a person whose 5th birthday falls that very day still counts in
    // the younger group, and one day older moves up.
    QTest::newRow("born exactly 5 years before") << QDate(2019, 3, 15) << "М" << 1;
    QTest::newRow("a day later") << QDate(2019, 3, 16) << "Ж" << 2;
    QTest::newRow("a day earlier") << QDate(2019, 3, 14) << "М" << 3;
    QTest::newRow("girl of 17") << QDate(2006, 3, 16) << "Ж" << 4;
    // The same holds at 18, and at 55 for Ж and 60 for М, as the following rows show.
    QTest::newRow("born exactly 18 years before") << QDate(2006, 3, 15) << "Ж" << 4;
    QTest::newRow("a day earlier still") << QDate(2006, 3, 14) << "Ж" << 6;
    QTest::newRow("man of 57") << QDate(1967, 1, 1) << "М" << 5;
    QTest::newRow("woman of 57") << QDate(1967, 1, 1) << "Ж" << 8;
    QTest::newRow("woman exactly 55") << QDate(1969, 3, 15) << "Ж" << 6;
    QTest::newRow("woman a day past 55") << QDate(1969, 3, 14) << "Ж" << 8;
    QTest::newRow("man exactly 60") << QDate(1964, 3, 15) << "М" << 5;
    QTest::newRow("man a day past 60") << QDate(1964, 3, 14) << "М" << 7;
    // The sex is read without regard to case.
    QTest::newRow("lower-case sex") << QDate(2020, 1, 1) << "м" << 1;
    // With no sex given, a person under 18 still falls in group 4, but an adult counts only in the
    // total.
    QTest::newRow("empty sex under 18") << QDate(2010, 1, 1) << "" << 4;
    QTest::newRow("empty sex adult") << QDate(1980, 1, 1) << "" << 0;
}

void TestPopulation::ageSexGroups()
{
    QFETCH(QDate, born);
    QFETCH(QString, sex);
    QFETCH(int, group);
    // All ages are measured against this date.
    ActGroups groups(QDate(2024, 3, 15));
    groups.count(born, actSexOf(sex));
    ActCounts expected {};
    // Every counted person adds one to the total at index 0.
    expected[0] = 1;
    if (group > 0)
        expected[size_t(group)] = 1;
    QCOMPARE(groups.counts(), expected);
}

void TestPopulation::actCountsTheAttachedPersons()
{
    QVERIFY(provideActTemplate());
    QList<Person> persons
        = { person("А", "", "1", "М", "15.03.2019"), person("Б", "", "2", "Ж", " 5. 3.2015"),
              person("В", "", "3", "", "  .  .2010"), person("Г", "", "4", "Ж", "31.09.1967"),
              person("Д", "", "5", "М", "01.01.1967"), person("Е", "", "6", "М", "01.01.1950") };
    // Its birthday has a blank in the year, which would stop the act if this person were read.
    persons.append(person("Чужой", "", "7", "М", "05.03.19 0"));
    persons.last().mcod = QStringLiteral("999999"); // not attached: its birthday is never read
    writeIndexedPopulation(db(), persons);
    const QString program = m_dir->filePath(QStringLiteral("program"));

    const AttachmentAct act = makeAttachmentAct(
        db(), m_dir->path(), QStringLiteral("110001"), QDate(2024, 3, 15), Feedback::none(), program);
    // А, exactly 5, goes to 1. Б and В, aged 9 and 14, go to 4. Г (31.09 read as 30.09.1967, Ж,
    // 56) goes to 8, Д (М, 57) to 5 and Е (М, 74) to 7, for a total of 6.
    QCOMPARE(act.counts, (ActCounts { 6, 1, 0, 0, 2, 1, 0, 1, 1 }));
    // The act goes to the Отчеты folder under the program folder, named by the organisation code
    // and the date.
    QCOMPARE(act.path, program + QStringLiteral("/Отчеты/akt_110001_15.03.2024.xlsx"));
    QCOMPARE(act.message,
        QStringLiteral("Акт успешно сформирован и сохранены в папку\n") + program
            + QStringLiteral("/Отчеты/"));
    Workbook book = Workbook::openExisting(act.path);
    QCOMPARE(book.cellText(3, 1), QStringLiteral("по состоянию на 15 марта 2024"));
    QCOMPARE(book.cellText(5, 1), QStringLiteral("по состоянию на 15 марта 2024"));
    // The nine counts fill row 11 in index order.
    QCOMPARE(rowTexts(book, 11, 9), QStringList({ "6", "1", "0", "0", "2", "1", "0", "1", "1" }));
    // The day has no leading zero and the month is written as a word.
    QCOMPARE(actDateText(QDate(2025, 12, 1)), QStringLiteral("по состоянию на 1 декабря 2025"));
}

void TestPopulation::actFallsBackToTheStartDirectory()
{
    QVERIFY(provideActTemplate());
    writeIndexedPopulation(db(), insurer2778());
    const QString program = m_dir->filePath(QStringLiteral("program"));
    // A plain file at the program's path makes creating its Отчеты folder impossible.
    QFile blocker(program); // a file where the program's folder would take "Отчеты"
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const AttachmentAct act = makeAttachmentAct(
        db(), m_dir->path(), QStringLiteral("110001"), QDate(2024, 1, 5), Feedback::none(), program);
    const QString folder = m_dir->filePath(QStringLiteral("Отчеты"));
    // The act then goes into Отчеты under the start directory, the second argument.
    QCOMPARE(act.path, folder + QStringLiteral("/akt_110001_05.01.2024.xlsx"));
    QVERIFY(QFileInfo::exists(act.path));
    QVERIFY(act.message.endsWith(QLatin1Char('\n') + folder + QLatin1Char('/')));
}

void TestPopulation::actStopsAtAnUnreadableYear()
{
    QVERIFY(provideActTemplate());
    QList<Person> persons = insurer2778();
    persons.append(withSeries(person("Ошибкин", "", "0000123", "М", "05.03.19 0"), QStringLiteral("АБ")));
    writeIndexedPopulation(db(), persons);
    const QString program = m_dir->filePath(QStringLiteral("program"));
    const QString error = errorOf([&] {
        makeAttachmentAct(
            db(), m_dir->path(), QStringLiteral("110001"), QDate(2024, 3, 15), Feedback::none(), program);
    });
    // The message quotes the birthday as stored and the person's padded series and number.
    QCOMPARE(error, QStringLiteral("Ошибка в годе рождения 05.03.19 0 у     АБ          0000123"));
    // Stopping leaves no act behind: the report folder is either absent or empty.
    QVERIFY(!QDir(program + QStringLiteral("/Отчеты")).exists()
        || QDir(program + QStringLiteral("/Отчеты")).isEmpty());
}

void TestPopulation::actIsCancelled()
{
    QVERIFY(provideActTemplate());
    QList<Person> persons;
    // Enough persons for progress to be reported more than once.
    for (int i = 0; i < 2500; ++i)
        persons << person(QStringLiteral("Ф%1").arg(i), "", QString::number(i + 1));
    writeIndexedPopulation(db(), persons);
    struct CancelAt : Feedback
    {
        void changed() override
        {
            // Cancels at the first report with a non-zero percent.
            if (percent() > 0)
                cancel();
        }
    } feedback;
    const QString error = errorOf([&] {
        makeAttachmentAct(db(), m_dir->path(), QStringLiteral("110001"), QDate(2024, 3, 15), feedback,
            m_dir->filePath(QStringLiteral("program")));
    });
    QCOMPARE(error, Feedback::cancelledText());
    // The phase in force when cancelling was "1000", and none followed it, so the act stopped
    // without reporting further.
    QCOMPARE(feedback.phase(), QStringLiteral("1000"));
}

void TestPopulation::listChangesSheetEveryLimit()
{
    QList<Person> persons;
    for (int i = 0; i < 8; ++i)
        persons << person(QStringLiteral("Ф%1").arg(i), QStringLiteral("И"), QString::number(i + 1));
    // Person 0 gets a unified number and person 1 a series; person 5 is attached elsewhere.
    persons[0].number = QStringLiteral("4501230000000201");
    persons[1] = withSeries(persons[1], QStringLiteral("АБ"));
    persons[5].mcod = QStringLiteral("999999");
    writeIndexedPopulation(db(), persons);
    QDir().mkpath(m_dir->filePath(QStringLiteral("Шаблоны")));
    QVERIFY(QFile::copy(QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны/прикрепление.xlsx"),
        m_dir->filePath(QStringLiteral("Шаблоны/прикрепление.xlsx"))));

    const DbfTable polis(joinPath(db(), QStringLiteral("polis.dbf")), CodePage::Cp866);
    // Blanks around the code are ignored: 7 of the 8 persons carry 110001.
    const QList<quint32> attached = attachedPersons(polis, QStringLiteral(" 110001 "));
    QCOMPARE(attached.size(), 7);
    QCOMPARE(attachedCountText(attached.size()), QStringLiteral("7 человек прикреплено к ЛПУ"));
    // With a limit of 3 rows per sheet, the 7 persons fill Лист1 and Лист2 with three each and
    // Лист3 with one, starting at row 3.
    const QString path = writeAttachedList(m_dir->path(), polis, attached, Feedback::none(), 3);
    QCOMPARE(path, m_dir->filePath(QStringLiteral("Отчеты/прикрепление.xlsx")));

    Workbook book = Workbook::openExisting(path);
    book.selectSheet(QStringLiteral("Лист1"));
    // Column 6 prefixes a unified number with "енп. "; a policy with a series shows series and
    // number as stored, as the next line shows.
    QCOMPARE(rowTexts(book, 3, 14),
        QStringList({ "1", "Ф0", "И", "", "01.02.1980", "енп. 4501230000000201", "Сыктывкар", "", "", "", "",
            "", "10.01.2023", "М" }));
    QCOMPARE(book.cellText(4, 6), QStringLiteral("    АБ                2"));
    QCOMPARE(book.cellText(5, 1), QStringLiteral("3"));
    QCOMPARE(book.cellText(6, 1), QString());
    book.selectSheet(QStringLiteral("Лист2"));
    QCOMPARE(book.cellText(3, 1), QStringLiteral("4"));
    // Лист2 holds the 4th to 6th persons, Ф3, Ф4 and Ф6, because Ф5 is not attached; numbering in
    // column 1 continues across sheets.
    QCOMPARE(book.cellText(5, 2), QStringLiteral("Ф6")); // the unattached Ф5 left out
    book.selectSheet(QStringLiteral("Лист3"));
    QCOMPARE(book.cellText(3, 1), QStringLiteral("7"));
    QCOMPARE(book.cellText(4, 1), QString());
}

void TestPopulation::workbooksOpenInLibreOffice()
{
    // LibreOffice re-saves both workbooks and the copies are read back, so files it cannot read
    // fail here; the test is skipped when it is absent.
    LibreOffice office;
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    QVERIFY(provideActTemplate());
    writeIndexedPopulation(db(), insurer2778() + insurer2779());
    QDir().mkpath(m_dir->filePath(QStringLiteral("Шаблоны")));
    QVERIFY(QFile::copy(QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны/прикрепление.xlsx"),
        m_dir->filePath(QStringLiteral("Шаблоны/прикрепление.xlsx"))));
    const DbfTable polis(joinPath(db(), QStringLiteral("polis.dbf")), CodePage::Cp866);
    const QString list
        = writeAttachedList(m_dir->path(), polis, attachedPersons(polis, QStringLiteral("110001")));
    const QString act = makeAttachmentAct(db(), m_dir->path(), QStringLiteral("110001"), QDate(2024, 3, 15),
        Feedback::none(), m_dir->filePath(QStringLiteral("program")))
                            .path;
    const QString out = m_dir->filePath(QStringLiteral("resaved"));
    QVERIFY2(office.resaveAsXlsx({ list, act }, out), office.errors().constData());
    Workbook listBack = Workbook::openExisting(out + QStringLiteral("/прикрепление.xlsx"));
    // All five persons are attached and the default limit keeps them on one sheet, so the fifth
    // record, Щукин, lands on row 7.
    QCOMPARE(listBack.cellText(7, 2), QStringLiteral("Щукин"));
    Workbook actBack = Workbook::openExisting(out + QStringLiteral("/akt_110001_15.03.2024.xlsx"));
    // The act's total counts the same five persons.
    QCOMPARE(actBack.cellText(11, 1), QStringLiteral("5"));
    QCOMPARE(actBack.cellText(3, 1), QStringLiteral("по состоянию на 15 марта 2024"));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPopulation)
#include "tst_population.moc"
