// The editable rows of the directory grids and the loads and searches of the
// plain directories, on the storage of the suite's engine.
#include "TariffFixture.h"
#include "WorkbookRows.h"
#include "db/Catalogue.h"
#include "directories/DirectoryLoads.h"
#include "platform/EditableRows.h"
#include "directories/PlainDirectories.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "reports/Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using tariffs::Record;
using tariffs::writeDbf;

namespace {

// Runs the action and returns the text of the Error it throws, or an empty string if none is
// thrown; other exceptions pass through. Tests take an empty result as success and otherwise look
// for parts of the text.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

QString dbFile(TestClinic &c, const QString &name)
{
    return c.dbDir() + QLatin1Char('/') + name;
}

// TERR.DBF as the territory load reads it: the name and the four-character code.
const QList<DbfField> terrFields = { { "NAIM", 'C', 30 }, { "KOD_T", 'C', 4 } };
// DS is the last field, so removeLast in badFilesChangeNothing writes a veterans file without it.
const QList<DbfField> veteranFields
    = { { "SERIA", 'C', 5 }, { "NUMBER", 'C', 7 }, { "FAM", 'C', 40 }, { "IM", 'C', 40 }, { "OT", 'C', 40 },
          { "W", 'C', 1 }, { "DR", 'D', 8 }, { "ADRES", 'C', 254 }, { "SS", 'C', 14 }, { "DS", 'D', 8 } };
// DR is a 10-character text field rather than a date, so a birth date such as 2024-13-01 can be
// written and must be refused by the load.
const QList<DbfField> workerFields = { { "ZA", 'C', 1 }, { "SS", 'C', 14 }, { "SN_POL", 'C', 25 },
    { "FAM", 'C', 40 }, { "IM", 'C', 40 }, { "OT", 'C', 40 }, { "W", 'C', 1 }, { "DR", 'C', 10 },
    { "PS_INN", 'C', 12 }, { "PS_KPP", 'C', 9 } };

// Veterans differ only by surname, birth date, death date and series. Date fields take eight
// digits, and an empty ds is written as eight blanks because writeDbf right-justifies the values
// of non-C fields.
Record veteran(const QString &fam, const QString &dr, const QString &ds = {}, const QString &series = "12345")
{
    return { { "SERIA", series }, { "NUMBER", "7654321" }, { "FAM", fam }, { "IM", "Иван" },
        { "OT", "Петрович" }, { "W", "М" }, { "DR", dr }, { "SS", "123-456-789 01" }, { "DS", ds } };
}

// Names come in lower case; the load stores them upper-cased, as ИВАНОВА and АННА.
Record worker(const QString &fam, const QString &policy, const QString &dr = "1970-05-06")
{
    return { { "SS", "111-222-333 44" }, { "SN_POL", policy }, { "FAM", fam }, { "IM", "анна" },
        { "OT", "ивановна" }, { "W", "Ж" }, { "DR", dr }, { "PS_INN", "123456789012" },
        { "PS_KPP", "123456789" } };
}

// Column k of the rows is fields[k] of the catalogue's table, so the tests' column indexes follow
// the given list.
std::unique_ptr<EditableRows> rowsOf(TestClinic &c, const QString &table, const QStringList &fields)
{
    QList<EditColumn> columns;
    for (const QString &f : fields)
        columns << EditColumn::of(f);
    return std::make_unique<EditableRows>(
        std::make_unique<TableRowSource>(c.db(), Catalogue::table(table)), columns);
}

} // namespace

class TestPlainDirectories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void equalRowsOfAKeylessTableChangeOneByOne();
    void typedValues_data();
    void typedValues();
    void typedRowIsStoredByTheContract();
    void refusedRowStaysInEditWithItsMessage();
    void dbaseRowsAreAppendedAndMarkedDeleted();
    void territoriesLoadedTwiceKeepOneCopy();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void veteransLoadedTwiceEditTheirRows();
    void workersSplitTheirPolicy();
    void registryPolicySearchPadsSeriesAndNumber();
    void nonResidentPoliciesAreRewrittenUnlessTheyCollide();
    void capitationShowsTheClinicsRowsOnly();
    void holidayTwiceIsRefusedNamingTheDay();
    void specialtiesPrintByNameFromRowSeven();
    void specialtiesLoadAppends();
};

void TestPlainDirectories::equalRowsOfAKeylessTableChangeOneByOne()
{
    TestClinic c;
    // Three identical rows in a table without a key: the edit and the delete below must each touch
    // exactly one of them.
    for (int i = 0; i < 3; ++i)
        c.insert("fysv", { { "Kod_usl", "A01" }, { "Nys", "Осмотр" }, { "Kod_sp", "001" }, { "St", 10.0 } });
    auto rows = rowsOf(c, "fysv", { "Kod_usl", "St" });
    QCOMPARE(rows->rowCount(), 3);

    // The comma is taken as the decimal separator, and the value keeps four decimals, which is
    // 123456 money units.
    QVERIFY(rows->setData(rows->index(0, 1), "12,3456"));
    QCOMPARE(rows->post(), 0);
    // Deleting row 1 removes one unchanged copy. Of the three 10.00 rows, one remains, one holds
    // 12.3456 and one is gone.
    rows->deleteRow(1);

    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->shown(0, 1), QStringLiteral("12.3456"));
    // An unchanged value shows with two decimals, and the edited one shows with the four it was
    // given.
    QCOMPARE(rows->shown(1, 1), QStringLiteral("10.00"));
    QCOMPARE(c.value("SELECT COUNT(*) FROM fysv WHERE St = 10").toInt(), 1);
    QCOMPARE(Stored::toMoney(c.value("SELECT St FROM fysv WHERE St <> 10")).units(), 123456);
}

void TestPlainDirectories::typedValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "NULL" for an absent value; "!" + part of the error
    // Dates are typed as dd.MM.yyyy and stored as ISO text; a blank stands for no date.
    QTest::newRow("date") << int(FieldType::Date) << 0 << "05.06.1970"
                          << "1970-06-05";
    QTest::newRow("empty date") << int(FieldType::Date) << 0 << " "
                                << "NULL";
    // 31 February does not exist, so the error must contain датой along with the field name.
    QTest::newRow("no such day") << int(FieldType::Date) << 0 << "31.02.2025"
                                 << "!датой";
    // Money takes a comma, keeps four decimals and is exact to 0.0001; text such as 12р is
    // refused.
    QTest::newRow("money") << int(FieldType::Money) << 0 << "1234,5"
                           << "1234.5000";
    QTest::newRow("money exact") << int(FieldType::Money) << 0 << "0.0001"
                                 << "0.0001";
    QTest::newRow("money text") << int(FieldType::Money) << 0 << "12р"
                                << "!суммой";
    QTest::newRow("empty number") << int(FieldType::Integer) << 0 << ""
                                  << "NULL";
    // Text is cut to the field's width (123456 becomes 1234 for width 4) and loses trailing
    // blanks, but a leading blank stays.
    QTest::newRow("long text") << int(FieldType::Text) << 4 << "123456 "
                               << "1234";
    QTest::newRow("text keeps a leading blank") << int(FieldType::Text) << 4 << " 12  "
                                                << " 12";
}

void TestPlainDirectories::typedValues()
{
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The field is named F1 so that each refusal can be checked for naming its field.
    const FieldDef field { "F1", FieldType(type), width };
    QVariant value;
    const QString error = errorOf([&] { value = typedValue(field, typed); });
    if (stored.startsWith('!')) {
        // An expected failure needs both the given part of the message and the field name; the
        // value is then not inspected.
        QVERIFY2(error.contains(stored.mid(1)) && error.contains("F1"), qPrintable(error));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Money is compared through Stored::toMoney, so the four-decimal text is checked rather than
    // the raw stored form.
    if (stored == "NULL")
        QVERIFY(value.isNull());
    else if (FieldType(type) == FieldType::Money)
        QCOMPARE(Stored::toMoney(value).toString(), stored);
    else
        QCOMPARE(value.toString(), stored);
}

void TestPlainDirectories::typedRowIsStoredByTheContract()
{
    TestClinic c;
    auto rows = rowsOf(c, "family", { "Fam", "Dr" });
    QCOMPARE(rows->insertRowAt(0), 0);
    // Fifty Ж characters go into Fam; the stored value holds the first 40.
    QVERIFY(rows->setData(rows->index(0, 0), QString(50, QChar(0x0416))));
    QVERIFY(rows->setData(rows->index(0, 1), "05.06.1970"));
    QCOMPARE(rows->post(), 0);
    QCOMPARE(Stored::toDate(c.value("SELECT Dr FROM family")), QDate(1970, 6, 5));
    // The date is stored so that a query with the ISO text 1970-06-05 finds it, and it shows back
    // in the typed form.
    QCOMPARE(c.value("SELECT COUNT(*) FROM family WHERE Dr = ?", { "1970-06-05" }).toInt(), 1);
    QCOMPARE(Stored::toText(c.value("SELECT Fam FROM family")), QString(40, QChar(0x0416)));
    QCOMPARE(rows->shown(0, 1), QStringLiteral("05.06.1970"));
}

void TestPlainDirectories::refusedRowStaysInEditWithItsMessage()
{
    TestClinic c;
    c.insert("Terr", { { "Kod", "1137" }, { "Name", "Нижнереченская обл." } });
    auto rows = rowsOf(c, "Terr", { "Kod", "Name" });
    // A new row at position 1 with the key 1137, which is already stored.
    rows->insertRowAt(1);
    QVERIFY(rows->setData(rows->index(1, 0), "1137"));
    QVERIFY(rows->setData(rows->index(1, 1), "Другая"));
    const QString error = errorOf([&] { rows->post(); });
    // The post fails with the duplicate-key message naming the table, the key field and the value.
    // The row stays in edit with both typed values.
    QCOMPARE(error, QStringLiteral("Таблица Terr: запись с ключом Kod = 1137 уже есть"));
    QVERIFY(rows->isEditing());
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->shown(1, 1), QStringLiteral("Другая"));

    QVERIFY(rows->setData(rows->index(1, 0), "1138"));
    // A free key 1138 lets the same row post; it lands after the 1137 row in code order.
    QCOMPARE(rows->post(), 1);
    QCOMPARE(c.joined("SELECT Name FROM Terr ORDER BY Kod"), QStringLiteral("Нижнереченская обл.,Другая"));

    // An edit of a stored row onto another row's key is refused the same way.
    QVERIFY(rows->setData(rows->index(1, 0), "1137"));
    QCOMPARE(
        errorOf([&] { rows->post(); }), QStringLiteral("Таблица Terr: запись с ключом Kod = 1137 уже есть"));
    // Cancel after the refusal restores the stored code 1138.
    rows->cancel();
    QCOMPARE(rows->shown(1, 0), QStringLiteral("1138"));
}

void TestPlainDirectories::dbaseRowsAreAppendedAndMarkedDeleted()
{
    // There is no database here: the rows edit a dBASE file directly through DbfRowSource.
    TestClinic c(TestClinic::WithoutDatabase);
    const QString path = c.startDir() + "/F_MES.DBF";
    writeDbf(path,
        { { "KOD_MES", 'C', 11 }, { "STOIM", 'N', 12, 2 }, { "D_NA", 'D', 8 }, { "D_KO", 'D', 8 } },
        { { { "KOD_MES", "10000000001" }, { "STOIM", "100.50" }, { "D_NA", "20250101" } },
            { { "KOD_MES", "10000000002" }, { "STOIM", "200.00" }, { "D_NA", "20250101" } } });
    // The size before the edits, used below to show that exactly one record was added.
    const qint64 before = QFileInfo(path).size();
    {
        EditableRows rows(std::make_unique<DbfRowSource>(path),
            { EditColumn::of("KOD_MES"), EditColumn::of("STOIM"), EditColumn::of("D_NA") });
        // Row 2 is a new record; 300,25 and 01.03.2025 are typed as an operator would type them.
        rows.insertRowAt(2);
        QVERIFY(rows.setData(rows.index(2, 0), "МЭС3"));
        QVERIFY(rows.setData(rows.index(2, 1), "300,25"));
        QVERIFY(rows.setData(rows.index(2, 2), "01.03.2025"));
        rows.post();
        // Row 1 is the second stored record, and its new value 250 is written in place.
        QVERIFY(rows.setData(rows.index(1, 1), "250"));
        rows.post();
        // Deleting row 0 hides it from the rows but keeps it in the file.
        rows.deleteRow(0);
        QCOMPARE(rows.rowCount(), 2);
    }
    // The rows object ends with the block before the file is read again. The file holds three
    // records and is one record longer than before, because the edit was rewritten in place and
    // the delete only marked. DbfTable counts records from 1.
    const DbfTable file(path);
    QCOMPARE(file.recordCount(), 3u);
    QCOMPARE(QFileInfo(path).size(), before + file.recordLength());
    QVERIFY(file.record(1).isDeleted());
    QCOMPARE(file.record(2).numeric(1).value(), 250.0);
    const DbfRecord added = file.record(3);
    QVERIFY(!added.isDeleted());
    QCOMPARE(added.text(0), QStringLiteral("МЭС3"));
    QCOMPARE(added.numeric(1).value(), 300.25);
    QCOMPARE(added.date(2), QDate(2025, 3, 1));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The file still ends with the 0x1A end-of-file byte of the dBASE format.
    QCOMPARE(raw.readAll().back(), '\x1A');
}

void TestPlainDirectories::territoriesLoadedTwiceKeepOneCopy()
{
    TestClinic c;
    writeDbf(dbFile(c, "TERR.DBF"), terrFields,
        { { { "NAIM", "Нижнереченская обл." }, { "KOD_T", "1137" } },
            { { "NAIM", "г. Москва" }, { "KOD_T", "1101" } } });
    // Each load reads both territories and returns 2, and the second load leaves one copy of each.
    QCOMPARE(loadTerritories(c.db(), c.dbDir()), 2);
    QCOMPARE(loadTerritories(c.db(), c.dbDir()), 2);
    QCOMPARE(c.joined("SELECT Kod FROM Terr ORDER BY Kod"), QStringLiteral("1101,1137"));
    // firstTerritory gives 1101, the lower code, though it is second in the file.
    QCOMPARE(firstTerritory(c.db()), QStringLiteral("1101"));
}

void TestPlainDirectories::badFilesChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("said"); // parts of the message
    // Each kind writes one bad source file. The list holds the parts the error must contain: the
    // file, the record and field at fault where there is one, and the value.
    QTest::newRow("two territories of one code") << "territories" << QStringList { "TERR.DBF", "1137" };
    QTest::newRow("worker born in month 13")
        << "workers" << QStringList { "work.dbf", "запись 2", "DR", "2024-13-01" };
    QTest::newRow("veterans without DS") << "veterans" << QStringList { "vov.dbf", "DS" };
    QTest::newRow("one veteran twice")
        << "veterans twice" << QStringList { "vov.dbf", "запись 2", "записи 1" };
}

void TestPlainDirectories::badFilesChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, said);
    TestClinic c;
    c.insert("Terr", { { "Kod", "1101" }, { "Name", "г. Москва" } });
    c.insert("rabot", { { "Fam", "ПРЕЖНИЙ" }, { "Dr", QDate(1960, 1, 1) } });
    c.insert("Nerpen", { { "FAm", "Прежний" }, { "Dr", QDate(1925, 1, 1) } });
    // One row is stored in each table the three loads fill, so the same text afterwards shows that
    // a refused load changed nothing.
    const QString before = c.joined("SELECT Kod FROM Terr") + c.joined("SELECT Fam FROM rabot")
        + c.joined("SELECT FAm FROM Nerpen");
    QString error;
    if (kind == "territories") {
        // Two territories with the same code 1137.
        writeDbf(dbFile(c, "TERR.DBF"), terrFields,
            { { { "NAIM", "А" }, { "KOD_T", "1137" } }, { { "NAIM", "Б" }, { "KOD_T", "1137" } } });
        error = errorOf([&] { loadTerritories(c.db(), c.dbDir()); });
    } else if (kind == "workers") {
        // The second worker's birth date has month 13, so record 2 is refused.
        writeDbf(dbFile(c, "work.dbf"), workerFields,
            { worker("ИВАНОВА", "АБ 1"), worker("ПЕТРОВА", "АБ 2", "2024-13-01") });
        error = errorOf([&] { loadWorkers(c.db(), dbFile(c, "work.dbf")); });
    } else {
        QList<DbfField> fields = veteranFields;
        // The veterans kind drops DS. The veterans twice kind keeps it and writes the same veteran
        // twice, which the error reports as record 2 repeating record 1.
        if (kind == "veterans")
            fields.removeLast();
        writeDbf(
            dbFile(c, "vov.dbf"), fields, { veteran("Иванов", "19250101"), veteran("Иванов", "19250101") });
        error = errorOf([&] { loadVeterans(c.db(), dbFile(c, "vov.dbf")); });
    }
    for (const QString &part : said)
        QVERIFY2(error.contains(part), qPrintable(error));
    QCOMPARE(c.joined("SELECT Kod FROM Terr") + c.joined("SELECT Fam FROM rabot")
            + c.joined("SELECT FAm FROM Nerpen"),
        before);
}

void TestPlainDirectories::veteransLoadedTwiceEditTheirRows()
{
    TestClinic c;
    const QString file = dbFile(c, "vov.dbf");
    writeDbf(
        file, veteranFields, { veteran("Иванов", "19250101", "20200202"), veteran("Петров", "19260303") });
    // The first load stores both veterans; Иванов has a death date and Петров none.
    QCOMPARE(loadVeterans(c.db(), file), 2);
    writeDbf(file, veteranFields,
        { veteran("Иванов", "19250101", "", "99999"), veteran("Петров", "19260303", "20210404", "88888") });
    // The second load changes both rows rather than adding any: there are still two rows, now with
    // the new series.
    QCOMPARE(loadVeterans(c.db(), file), 2);
    // Ordered by surname, Иванов's series 99999 comes first.
    QCOMPARE(c.joined("SELECT S_pol FROM Nerpen ORDER BY FAm"), QStringLiteral("99999,88888"));
    // A death date not given keeps the one stored.
    QCOMPARE(Stored::toDate(c.value("SELECT D_obnov FROM Nerpen WHERE FAm = 'Иванов'")), QDate(2020, 2, 2));
    // Петров's death date, absent before, comes from the second file.
    QCOMPARE(Stored::toDate(c.value("SELECT D_obnov FROM Nerpen WHERE FAm = 'Петров'")), QDate(2021, 4, 4));
    // The count text reads N записей, or справочник пустой once clearVeterans has emptied the
    // table.
    QCOMPARE(veteransCountText(c.db()), QStringLiteral("2 записей"));
    clearVeterans(c.db());
    QCOMPARE(veteransCountText(c.db()), QStringLiteral("справочник пустой"));
}

void TestPlainDirectories::workersSplitTheirPolicy()
{
    TestClinic c;
    const QString file = dbFile(c, "work.dbf");
    // The policies split as follows: 1234567890, with its blanks trimmed, has no series, and АБ
    // 123 45 gives series АБ and number 123 45.
    writeDbf(file, workerFields, { worker("иванова", "  1234567890 "), worker("петрова", "АБ 123 45") });
    QCOMPARE(workersCountText(c.db()), QStringLiteral("справочник пустой"));
    QCOMPARE(loadWorkers(c.db(), file), 2);
    QCOMPARE(c.joined("SELECT S_pol || '|' || N_pol || '|' || Fam || '|' || Im FROM rabot ORDER BY Fam"),
        QStringLiteral("|1234567890|ИВАНОВА|АННА,АБ|123 45|ПЕТРОВА|АННА"));
    // DR given as the text 1970-05-06 becomes the date 6 May 1970.
    QCOMPARE(Stored::toDate(c.value("SELECT Dr FROM rabot WHERE Fam = 'ИВАНОВА'")), QDate(1970, 5, 6));
    const QString date = QFileInfo(file).lastModified().date().toString("dd.MM.yyyy");
    // After a load, the text names the source file's modification date, then two blanks and the
    // count.
    QCOMPARE(workersCountText(c.db()), QStringLiteral("загружен файл от %1  2 записей").arg(date));
    // The list is emptied before each load.
    QCOMPARE(loadWorkers(c.db(), file), 2);
    QCOMPARE(c.value("SELECT COUNT(*) FROM rabot").toInt(), 2);
    // leaveName prepares the typed part of the surname before find. find returns the row identity
    // of ПЕТРОВА, which is checked through the engine's row identity column.
    const auto found = WorkerSearch::find(c.db(), { SearchBy::Name, WorkerSearch::leaveName("петр"), "" });
    QVERIFY(found);
    QCOMPARE(Stored::toText(c.value(
                 QStringLiteral("SELECT Fam FROM rabot WHERE %1 = ?").arg(c.db().rowIdentity()), { *found })),
        QStringLiteral("ПЕТРОВА"));
}

void TestPlainDirectories::registryPolicySearchPadsSeriesAndNumber()
{
    TestClinic c;
    c.insert("registrat", { { "SNPOL", "00012 0034567" }, { "NubKar", "77" }, { "Family", "Ёлкина" } });
    c.insert("registrat", { { "SNPOL", "12 34567" }, { "NubKar", "78" }, { "Family", "Другая" } });
    // The number is padded first and then passed to leaveSeries with the first field. 34567
    // becomes 0034567 plus three blanks, and 12 becomes 00012 plus a blank.
    const QString number = RegistrySearch::leaveSecond(SearchBy::Policy, "34567");
    const QString series
        = RegistrySearch::leaveSeries(RegistrySearch::leaveFirst(SearchBy::Policy, "12"), number);
    QCOMPARE(series, QStringLiteral("00012 "));
    QCOMPARE(number, QStringLiteral("0034567   "));
    // With no number, ab is right-justified to five with blanks, not zeros, and gets a trailing
    // blank.
    QCOMPARE(RegistrySearch::leaveSeries("ab", {}), QStringLiteral("   ab "));
    // Policy and name fields change case differently. xюц becomes xюЦ as a policy series, a first
    // name field stays as typed, and a second name field gets a capital first letter.
    QCOMPARE(RegistrySearch::leaveFirst(SearchBy::Policy, "xюц"), QStringLiteral("xюЦ"));
    QCOMPARE(RegistrySearch::leaveFirst(SearchBy::Name, "юля"), QStringLiteral("юля"));
    QCOMPARE(RegistrySearch::leaveSecond(SearchBy::Name, "юля"), QStringLiteral("Юля"));
    // The padded fields find 00012 0034567 (card 77), not 12 34567, and card 79 finds nothing.
    const auto found = RegistrySearch::find(c.db(), { SearchBy::Policy, series, number });
    QVERIFY(found);
    QCOMPARE(Stored::toText(c.value(
                 QStringLiteral("SELECT NubKar FROM registrat WHERE %1 = ?").arg(c.db().rowIdentity()),
                 { *found })),
        QStringLiteral("77"));
    QVERIFY(!RegistrySearch::find(c.db(), { SearchBy::Card, "79", {} }));

    // The command line leaves the fields as the window does.
    const CliRun run
        = runCli(c.startDir(), { "directory", "registry", "find", "--series", "12", "--number", "34567" });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("полис 00012 0034567 Ёлкина"), qPrintable(run.out + run.err));
}

void TestPlainDirectories::nonResidentPoliciesAreRewrittenUnlessTheyCollide()
{
    TestClinic c;
    c.insert("registrat", { { "SNPOL", "0012 034567" }, { "NubKar", "1" }, { "ShTerr", "1101" } });
    c.insert("registrat", { { "SNPOL", "00007 0001" }, { "NubKar", "2" }, { "ShTerr", "1137" } });
    c.insert("registrat", { { "SNPOL", "12 34567" }, { "NubKar", "1" }, { "ShTerr", "1101" } });
    // Two rows with card 1 at territory 1101 hold 0012 034567 and 12 34567. The first would become
    // the second, so the call throws naming both and changes no row.
    const QString error = errorOf([&] { fixNonResidentPolicies(c.db()); });
    QVERIFY2(error.contains("\"0012 034567\"") && error.contains("\"12 34567\""), qPrintable(error));
    QCOMPARE(c.joined("SELECT SNPOL FROM registrat ORDER BY NubKar, SNPOL"),
        QStringLiteral("0012 034567,12 34567,00007 0001"));

    // Moving the other 12 34567 to card 3 removes the clash. A fourth row is then added with
    // territory 1102 written with a leading blank.
    c.db().exec("UPDATE registrat SET NubKar = '3' WHERE SNPOL = '12 34567'");
    c.insert("registrat", { { "SNPOL", "000123" }, { "NubKar", "4" }, { "ShTerr", " 1102" } });
    // Two policies are rewritten: 0012 034567 becomes 12 34567 and 000123 becomes 123, while the
    // 1137 row keeps 00007 0001.
    QCOMPARE(fixNonResidentPolicies(c.db()), 2);
    QCOMPARE(c.joined("SELECT SNPOL FROM registrat ORDER BY NubKar"),
        QStringLiteral("12 34567,00007 0001,12 34567,123"));
}

void TestPlainDirectories::capitationShowsTheClinicsRowsOnly()
{
    TestClinic c;
    // The clinic's OGRN selects its row of norm_pd.dbf.
    c.db().exec("UPDATE D_LPU SET OGRN = '1021100000001'");
    writeDbf(dbFile(c, "norm_pd.dbf"),
        { { "OGRN", 'C', 15 }, { "D_N", 'D', 8 }, { "CHIS_2778", 'N', 8 }, { "CHIS_2779", 'N', 8 },
            { "TAR", 'N', 10, 2 } },
        { { { "OGRN", "1021100000001" }, { "D_N", "20250101" }, { "CHIS_2778", "10" }, { "TAR", "183.61" } },
            { { "OGRN", "1021100000002" }, { "D_N", "20250101" }, { "CHIS_2778", "20" },
                { "TAR", "200" } } });
    auto rows = openDirectoryRows(c.db(), c.dbDir(), "TFNPD_Fin");
    // Only the clinic's row shows: the date, 10 for 2778, an empty 2779 count and the tariff. The
    // rows cannot be edited.
    QCOMPARE(rows->shownRows(), (QList<QStringList> { { "01.01.2025", "10", "", "183.61" } }));
    QVERIFY(rows->isReadOnly());
}

void TestPlainDirectories::holidayTwiceIsRefusedNamingTheDay()
{
    TestClinic c;
    addHoliday(c.db(), QDate(2025, 5, 12));
    // A second add of 12.05.2025 throws the duplicate-key message; deleting the day afterwards
    // leaves the table empty.
    QCOMPARE(errorOf([&] { addHoliday(c.db(), QDate(2025, 5, 12)); }),
        QStringLiteral("Таблица Prazd: запись с ключом DaPrazd = 12.05.2025 уже есть"));
    deleteHoliday(c.db(), QDate(2025, 5, 12));
    QCOMPARE(c.value("SELECT COUNT(*) FROM Prazd").toInt(), 0);
}

void TestPlainDirectories::specialtiesPrintByNameFromRowSeven()
{
    TestClinic c;
    // The print needs the templates copied into the clinic.
    c.copyTemplates();
    c.insert("spez",
        { { "Sh_st", "027" }, { "Name_st", "терапия" }, { "K_V14", "27" }, { "Name_mz", "Терапия" },
            { "Vr_sp", "врач-терапевт" }, { "Vr_dop", 1.5 }, { "SS_dop", 2.0 } });
    c.insert("spez", { { "Sh_st", "001" }, { "Name_st", "Акушерство" }, { "K_V14", "1" } });
    // printSpecialties returns the path of the written workbook, named спец.xlsx.
    const QString path = printSpecialties(c.db(), c.startDir());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("спец.xlsx"));
    Workbook wb = Workbook::openExisting(path);
    // Rows start at 7 and go by name, so Акушерство (001) comes before терапия (027); the empty
    // fields of 001 print as empty cells.
    QCOMPARE(rowTexts(wb, 7, 6), (QStringList { "Акушерство", "001", "", "", "", "" }));
    QCOMPARE(rowTexts(wb, 8, 6), (QStringList { "терапия", "027", "Терапия", "врач-терапевт", "1.5", "2" }));
    // Vr_dop 1.5 stays a number in its cell, not text.
    QCOMPARE(wb.cell(8, 5).typeId(), QMetaType::Double);
}

void TestPlainDirectories::specialtiesLoadAppends()
{
    TestClinic c;
    c.insert("spez", { { "Sh_st", "027" }, { "Name_st", "терапия" }, { "K_V14", "27" } });
    writeDbf(c.startDir() + "/sp_new.dbf",
        { { "O_KOD", 'C', 5 }, { "O_NAME", 'C', 35 }, { "N_KOD", 'C', 15 }, { "N_NAME", 'C', 47 },
            { "V015_CODE", 'C', 9 } },
        { { { "O_KOD", "001" }, { "O_NAME", "акушерство" }, { "N_KOD", "1" },
            { "N_NAME", "Акушерство и гинекология" }, { "V015_CODE", "2" } } });
    // The load appends one row: Sh_st and Kod_vr come from O_KOD 001, K_V14 from N_KOD and K_V15
    // from V015_CODE. The stored 027 row keeps its empty Kod_vr and K_V15.
    QCOMPARE(loadSpecialties(c.db(), c.startDir()), 1);
    QCOMPARE(
        c.joined("SELECT Sh_st || '/' || Kod_vr || '/' || K_V14 || '/' || K_V15 FROM spez ORDER BY Sh_st"),
        QStringLiteral("001/001/1/2,027//27/"));
}

// No widgets are shown in this suite, so it runs with QCoreApplication.
QTEST_GUILESS_MAIN(TestPlainDirectories)
#include "tst_plaindirectories.moc"
