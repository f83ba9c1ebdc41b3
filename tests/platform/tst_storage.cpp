// The storage contract of table sets: stored forms of values, the case-folding
// collation, the file-level operations and clear errors for bad folders and files.
#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/NocaseCollation.h"
#include "platform/RowInserter.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QTest>
#include <optional>

// Each case that runs on both engines: the veldora.sqlite of a folder and,
// when the tests are given a PostgreSQL cluster, a database on it.
void storages()
{
    // The engine is stored as an int. storage() reads it back, so every test that calls storage()
    // needs a _data slot that calls storages().
    QTest::addColumn<int>("storage");
    QTest::newRow("file") << int(TestClinic::InFile);
    // The server row is added only when a server database is available; without one, each case
    // runs on the file alone.
    if (TestServerDatabase::available())
        QTest::newRow("server") << int(TestClinic::OnServer);
}

TestClinic::Storage storage()
{
    // QFETCH reads the current row of the running test, so this works only inside a test whose
    // data slot is storages().
    QFETCH(int, storage);
    return TestClinic::Storage(storage);
}

class TestStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void nocaseComparesCyrillicAndLatin_data();
    void nocaseComparesCyrillicAndLatin();
    void textsLoseTrailingBlanksOnlyAndAreCut_data() { storages(); }
    void textsLoseTrailingBlanksOnlyAndAreCut();
    void moneyAndDatesKeepTheirStoredForms_data() { storages(); }
    void moneyAndDatesKeepTheirStoredForms();
    void duplicateCouponKeyFoldsCase_data() { storages(); }
    void duplicateCouponKeyFoldsCase();
    void tableOperations_data() { storages(); }
    void tableOperations();
    void namesAreQuotedWhole_data() { storages(); }
    void namesAreQuotedWhole();
    void copyTableIntoAnotherSet_data() { storages(); }
    void copyTableIntoAnotherSet();
    void badFolderAndFileAreNamed();
    void engineFailuresNameTheFileAndWhatToDo_data();
    void engineFailuresNameTheFileAndWhatToDo();
    void writeTransactionRollsBackUnlessCommitted_data() { storages(); }
    void writeTransactionRollsBackUnlessCommitted();
    void unreachableServerIsNamed();
    void countersOnBothEngines_data() { storages(); }
    void countersOnBothEngines();
};

void TestStorage::nocaseComparesCyrillicAndLatin_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // sign is the expected result of compareNocase(a, b). Case differences in Cyrillic, Latin and
    // ё give 0. Order is taken after folding: "а" before "Б", the shorter prefix first, ASCII
    // before Cyrillic, and "J06.9" after "j06.8".
    QTest::addColumn<int>("sign");
    QTest::newRow("cyrillic case") << "12п"
                                   << "12П" << 0;
    QTest::newRow("latin case") << "abc"
                                << "ABC" << 0;
    QTest::newRow("mixed word") << "Иванов"
                                << "иВАНОВ" << 0;
    QTest::newRow("yo") << "ёж"
                        << "ЁЖ" << 0;
    QTest::newRow("prefix shorter") << "Ив"
                                    << "иван" << -1;
    QTest::newRow("order after folding") << "а"
                                         << "Б" << -1;
    QTest::newRow("ascii before cyrillic") << "z"
                                           << "а" << -1;
    QTest::newRow("different") << "J06.9"
                               << "j06.8" << 1;
}

void TestStorage::nocaseComparesCyrillicAndLatin()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // compareNocase takes UTF-8 bytes with explicit lengths, so both strings are converted first.
    // The swapped call must return the opposite sign.
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    QCOMPARE(compareNocase(ua.constData(), int(ua.size()), ub.constData(), int(ub.size())), sign);
    QCOMPARE(compareNocase(ub.constData(), int(ub.size()), ua.constData(), int(ua.size())), -sign);
}

void TestStorage::textsLoseTrailingBlanksOnlyAndAreCut()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    // " 1  " keeps its leading blank but loses the trailing ones, so it reads back as " 1". The
    // long Name is cut to its first 30 characters.
    clinic.insert(
        "uchas", { { "Sh", " 1  " }, { "Name", "Участок с очень длинным названием, больше тридцати" } });
    QCOMPARE(clinic.value("SELECT Sh FROM uchas").toString(), " 1");
    QCOMPARE(clinic.value("SELECT Name FROM uchas").toString(), "Участок с очень длинным назван");
    // A row inserted without Name stores an empty text, not NULL, so the check yields 1.
    clinic.insert("uchas", { { "Sh", "2" } });
    QCOMPARE(clinic.value("SELECT Name IS NOT NULL AND Name = '' FROM uchas WHERE Sh = '2'").toInt(), 1);
}

void TestStorage::moneyAndDatesKeepTheirStoredForms()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    // Money given with five decimals reads back rounded to four: 123.45678 becomes 123.4568. St_v
    // gets the double 0.1 + 0.2 and reads back as 0.3000. Da_k is left unset and stays NULL.
    clinic.insert("f_tar",
        { { "Sh_spez", "027" }, { "St_d", QVariant::fromValue(Money::fromString("123.45678")) },
            { "St_v", 0.1 + 0.2 }, { "Da_n", QDate(2019, 3, 21) } });
    QCOMPARE(clinic.value("SELECT Da_n FROM f_tar").toString(), "2019-03-21");
    QVERIFY(clinic.value("SELECT Da_k FROM f_tar").isNull());
    QCOMPARE(Stored::toMoney(clinic.value("SELECT St_d FROM f_tar")).toString(), "123.4568");
    QCOMPARE(Stored::toMoney(clinic.value("SELECT St_v FROM f_tar")).toString(), "0.3000");
    // Both parameters go through Stored::date, so they take the same stored form as Da_n. Da_n of
    // 21 March 2019 with Da_k NULL is an open period, which covers 1 April 2019, so the count is
    // 1.
    QCOMPARE(clinic
                 .value("SELECT count(*) FROM f_tar WHERE Da_n <= ? AND (Da_k >= ? OR Da_k IS NULL)",
                     { Stored::date(QDate(2019, 4, 1)), Stored::date(QDate(2019, 4, 1)) })
                 .toInt(),
        1);
}

void TestStorage::duplicateCouponKeyFoldsCase()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    // The card "12п" and the diagnosis "j06.9" are saved in lower case. The lookup wraps Nub_k and
    // D_os in TableSet::nocase, so the upper-case parameters still find the row, while a different
    // D_za finds none.
    CouponBuilder(clinic.db()).card("12п").visit(QDate(2019, 3, 1), "j06.9").save();
    const QString lookup = QStringLiteral("SELECT count(*) FROM stat WHERE %1 = ? AND D_za = ? AND %2 = ?")
                               .arg(TableSet::nocase("Nub_k"), TableSet::nocase("D_os"));
    QCOMPARE(clinic.value(lookup, { "12П", "2019-03-01", "J06.9" }).toInt(), 1);
    QCOMPARE(clinic.value(lookup, { "12П", "2019-03-02", "J06.9" }).toInt(), 0);
    if (storage() == TestClinic::OnServer)
        return; // a server plans by its statistics: a table this small is read whole
    // the lookup goes through the index
    QSqlQuery q = clinic.db().exec("EXPLAIN QUERY PLAN " + lookup, { "12П", "2019-03-01", "J06.9" });
    QString detail;
    while (q.next())
        detail += q.value(3).toString();
    QVERIFY2(detail.contains("stat_Amk_Da"), qPrintable(detail));
}

void TestStorage::tableOperations()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    TableSet &db = clinic.db();
    // Table names match without regard to case, so "STAT" finds stat. The stat table has 68
    // fields.
    QVERIFY(db.tableExists("STAT"));
    QCOMPARE(db.fieldCount("stat"), 68);
    clinic.insert("sp_polz", { { "Polz", "Первый" } });
    clinic.insert("sp_polz", { { "Polz", "Второй" } });
    QVERIFY(db.tableSize("sp_polz") > 0);
    // emptyTable removes the rows and, as the next insert shows, restarts the N_pol counter at 1.
    db.emptyTable("sp_polz");
    clinic.insert("sp_polz", { { "Polz", "Снова первый" } });
    QCOMPARE(clinic.value("SELECT N_pol FROM sp_polz").toInt(), 1); // emptying resets the counter
    db.renameTable("uchas", "uchas_old");
    QVERIFY(!db.tableExists("uchas"));
    QVERIFY(db.tableExists("uchas_old"));
    db.dropTable("uchas_old");
    QVERIFY(!db.tableExists("uchas_old"));
    // Once the table is dropped, fieldCount on it throws an Error instead of returning a count.
    QVERIFY_THROWS_EXCEPTION(Error, db.fieldCount("uchas"));
}

void TestStorage::namesAreQuotedWhole()
{
    // quotedName wraps a name in double quotes and doubles each quote inside it: a"b becomes
    // "a""b".
    QCOMPARE(quotedName("stat"), QStringLiteral("\"stat\""));
    QCOMPARE(quotedName("a\"b"), QStringLiteral("\"a\"\"b\""));
    TestClinic clinic(TestClinic::WithDatabase, storage());
    TableSet &db = clinic.db();
    // This name holds a space and quotes, so rename, exists, empty and drop must each treat it as
    // one name.
    const QString odd = QStringLiteral("uchas \"old\"");
    db.renameTable("uchas", odd);
    QVERIFY(db.tableExists(odd));
    db.emptyTable(odd);
    db.dropTable(odd);
    QVERIFY(!db.tableExists(odd));
}

void TestStorage::copyTableIntoAnotherSet()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    clinic.insert(
        "licen", { { "OGRN", "1" }, { "ShSp", "027" }, { "Urov", "Г" }, { "D_na", QDate(2019, 1, 1) } });
    QTemporaryDir other;
    // The target is a new set in a fresh temporary folder. The concatenated read checks the text,
    // the Cyrillic level and the stored form of the date in one value.
    auto target = TableSet::create(other.path());
    clinic.db().copyTableTo(Catalogue::table("licen"), *target);
    QCOMPARE(target->scalar("SELECT ShSp || Urov || D_na FROM licen").toString(), "027Г2019-01-01");
    QVERIFY(target->indexNames("licen").isEmpty()); // a set handed on carries no index unasked
}

void TestStorage::badFolderAndFileAreNamed()
{
    QTemporaryDir dir;
    try {
        // Each failure must name what is wrong: first the missing folder, then the missing
        // veldora.sqlite. The check after them shows that open did not create the file.
        TableSet::open(dir.filePath("nowhere"));
        QFAIL("a missing folder must fail");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("nowhere"), qPrintable(e.text()));
    }
    try {
        TableSet::open(dir.path());
        QFAIL("a missing file must fail, not create one");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("veldora.sqlite"), qPrintable(e.text()));
    }
    QVERIFY(!QFile::exists(TableSet::filePath(dir.path())));
    QFile junk(TableSet::filePath(dir.path()));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but is not a database, so open must fail and name
    // both the file and the text checked below.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    try {
        TableSet::open(dir.path());
        QFAIL("a file that is not a database must fail");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("veldora.sqlite"), qPrintable(e.text()));
        QVERIFY2(e.text().contains("не является базой данных клиники"), qPrintable(e.text()));
    }
}

void TestStorage::engineFailuresNameTheFileAndWhatToDo_data()
{
    QTest::addColumn<bool>("heldByAnother");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("said");
    QTest::newRow("busy") << true << "DELETE FROM stat"
                          << "занята другой операцией или другим рабочим местом";
    QTest::newRow("missing table") << false << "SELECT count(*) FROM stat_old"
                                   << "нет таблицы stat_old. Обновите структуру базы";
}

void TestStorage::engineFailuresNameTheFileAndWhatToDo()
{
    QFETCH(bool, heldByAnother);
    QFETCH(QString, statement);
    QFETCH(QString, said);
    TestClinic clinic;
    auto other = TableSet::open(clinic.dbDir()); // another workstation
    // With heldByAnother set, the second set on the same folder holds a WriteTransaction, so the
    // DELETE finds the database busy. The optional keeps the hold alive through the exec and the
    // catch.
    std::optional<WriteTransaction> hold;
    if (heldByAnother)
        hold.emplace(*other);
    try {
        clinic.db().exec(statement);
        QFAIL("the statement ran");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(said), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(TableSet::filePath(clinic.dbDir()))),
            qPrintable(e.text()));
        // The message names the file in native separators but must never echo the statement.
        QVERIFY2(!e.text().contains(statement), qPrintable(e.text()));
    }
}

void TestStorage::writeTransactionRollsBackUnlessCommitted()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    try {
        WriteTransaction tx(clinic.db());
        clinic.insert("uchas", { { "Sh", "9" } });
        // The throw destroys tx without a commit, so the insert made inside it is undone.
        throw Error("stop");
    } catch (const Error &) {
    }
    QCOMPARE(clinic.value("SELECT count(*) FROM uchas").toInt(), 0);
}

void TestStorage::unreachableServerIsNamed()
{
    QTemporaryDir dir;
    try {
        // The host is a socket path that does not exist. The error must name the database and the
        // host and port, "/nowhere:5999", taken from the connection string.
        TableSet::connect(dir.path(), "host=/nowhere port=5999 dbname=clinic user=stat");
        QFAIL("connected to nothing");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("Нет связи с базой данных clinic на сервере /nowhere:5999"),
            qPrintable(e.text()));
    }
}

void TestStorage::countersOnBothEngines()
{
    TestClinic clinic(TestClinic::WithDatabase, storage());
    TableSet &db = clinic.db();
    // A table with no rows has counter 0, which becomes 1 after one insert.
    QCOMPARE(db.counterValue("sp_polz"), 0);
    clinic.insert("sp_polz", { { "Polz", "Первый" } });
    QCOMPARE(db.counterValue("sp_polz"), 1);
    // rows copied in with their own keys: the counter moves past them, never back
    db.exec("INSERT INTO sp_polz (N_pol, Polz) VALUES (40, 'Перенесенный')");
    // syncCounter moves the counter up to the largest N_pol, 40. Once that row is deleted, a
    // second sync keeps 40, so the next insert gets 41. The counter's table name is also matched
    // regardless of case, "SP_POLZ".
    db.syncCounter("sp_polz", "N_pol");
    QCOMPARE(db.counterValue("SP_POLZ"), 40);
    db.exec("DELETE FROM sp_polz WHERE N_pol = 40");
    db.syncCounter("sp_polz", "N_pol");
    QCOMPARE(db.counterValue("sp_polz"), 40);
    clinic.insert("sp_polz", { { "Polz", "Следующий" } });
    QCOMPARE(clinic.value("SELECT max(N_pol) FROM sp_polz").toInt(), 41);
    QCOMPARE(db.columnNames("sp_polz").size(), db.fieldCount("sp_polz")); // no hidden column shows
    // The stored table must have as many fields as its layout in the Catalogue, on either engine.
    QCOMPARE(db.fieldCount("sp_polz"), Catalogue::table("sp_polz").fields.size());
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
