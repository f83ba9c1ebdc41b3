// The structure upgrade brings every older layout to the current one in one
// run, keeps the rows, asks only when a step runs, and refuses what it does
// not know without changing anything.
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/StructureUpgrade.h"
#include "platform/Error.h"
#include "platform/RowInserter.h"
#include "testkit/TestKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// Records every call the upgrade makes: each title pair joined by '|', each confirmation message,
// and whether the titles were hidden. confirm never refuses, so every step that asks goes ahead.
class RecordingObserver : public UpgradeObserver
{
public:
    QStringList titles;
    QStringList messages;
    bool hidden = false;
    void showTitles(const QString &t, const QString &second) override
    {
        titles << t + QLatin1Char('|') + second;
    }
    void confirm(const QString &m) override { messages << m; }
    void hideTitles() override { hidden = true; }
};

// Replaces a table by an older layout: the current fields minus those named.
void makeOlder(TableSet &db, const QString &table, const QStringList &missing)
{
    // Starts from the current catalogue layout, drops all its indexes and removes the named
    // fields, matched without regard to case; the remaining fields keep their order.
    TableLayout older = Catalogue::table(table);
    older.indexes.clear();
    older.fields.erase(std::remove_if(older.fields.begin(), older.fields.end(),
                           [&](const FieldDef &f) { return missing.contains(f.name, Qt::CaseInsensitive); }),
        older.fields.end());
    db.createTable(older, false);
}

int upgrade(TestClinic &clinic, RecordingObserver &observer)
{
    const Config config = clinic.config();
    // The config is copied into the lambda. The returned number is the count of upgrade steps run,
    // which the tests compare with the steps they expect.
    return runStructureUpgrade([config] { return config; }, observer);
}

// The first row's values as the program reads them, joined by "/" (NULL as "null").
QString firstRow(TestClinic &clinic, const QString &sql)
{
    QSqlQuery q = clinic.db().exec(sql);
    QStringList values;
    // Only the first row is read. A query with no rows gives an empty string, and an empty text
    // value gives an empty segment, as in "abc//null".
    if (q.next()) {
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? QStringLiteral("null") : q.value(i).toString());
    }
    return values.join(QLatin1Char('/'));
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file hashes the same before and
    // after.
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Each slot builds its own TestClinic and changes that clinic's tables before it runs the upgrade.
class TestUpgrade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void upToDateDatabaseIsLeftUntouched();
    void couponTableOf62FieldsEndsWith68();
    void serviceLinesOf18FieldsAreRebuiltThenExtended();
    void missingTablesAreCreatedAndExistingKept();
    void doctorsAreRebuiltOnlyWhileIzmIsUnset();
    void clinicRowGetsItsFourFields();
    void unknownLayoutIsRefusedUnchanged();
    void lockedTableIsNamedAndUnchanged();
};

void TestUpgrade::upToDateDatabaseIsLeftUntouched()
{
    TestClinic clinic;
    const QString path = TableSet::filePath(clinic.dbDir());
    const QByteArray before = fileHash(path);
    RecordingObserver o;
    // A database already in the current layout runs zero steps, asks nothing, shows no title and
    // leaves the file's bytes as they were.
    QCOMPARE(upgrade(clinic, o), 0);
    QVERIFY(o.messages.isEmpty());
    QVERIFY(o.titles.isEmpty());
    QCOMPARE(fileHash(path), before); // (no file at all when the database is on the server)
}

void TestUpgrade::couponTableOf62FieldsEndsWith68()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // Removing six fields leaves 62, which is checked next; the upgrade adds them back in three
    // asking steps.
    makeOlder(db, "stat", { "NPR_DATE", "NPR_MO", "DS_ONK", "SL", "ISX_L", "Rez_ob_XML" });
    QCOMPARE(db.fieldCount("stat"), 62);
    db.exec("INSERT INTO stat (Nub_k, Fam, D_za, D_os, St) VALUES ('12п', 'Иванов', '2019-03-01', 'J06.9', "
            "10.5)");

    RecordingObserver o;
    QCOMPARE(upgrade(clinic, o), 3);
    // The column order must equal the catalogue's field order.
    QCOMPARE(db.columnNames("stat").join(",").toLower(), [] {
        QStringList n;
        for (const FieldDef &f : Catalogue::table("stat").fields)
            n << f.name;
        return n.join(",").toLower();
    }());
    const QString message = "Идет изменение структуры базы: файл stat.db. Немного подождите!";
    // There is one identical confirmation for each of the three steps.
    QCOMPARE(o.messages, QStringList({ message, message, message }));
    QCOMPARE(o.titles.first(), "Изменение структуры базы: файл статталонов|Время зависит от размера файла");
    QVERIFY(o.hidden);
    // The row inserted under the old layout keeps its values, read back by column name.
    QCOMPARE(firstRow(clinic, "SELECT Fam, Nub_k, D_za, St FROM stat"),
        "Иванов/12п/2019-03-01/10.5");
    // toString gives an empty text for NULL as well as for '', so this checks only that the added
    // field carries no other value.
    QCOMPARE(clinic.value("SELECT SL FROM stat").toString(), "");
}

void TestUpgrade::serviceLinesOf18FieldsAreRebuiltThenExtended()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // Removing five of the 23 fields leaves 18; this layout takes four steps, and each asks with
    // the same message.
    makeOlder(db, "usl_od", { "Zyb", "YT", "tele", "npl", "Pr_stom" });
    QCOMPARE(db.fieldCount("usl_od"), 18);
    db.exec("INSERT INTO usl_od (Iden, O_s, K_vr, K_usl_mz, D_okaz, Diag, Kol, St, IdRmis) "
            "VALUES (7, '1', '101', 'B01.047.001', '2019-03-01', 'J06.9', 2, 350.5, 'abc')");

    RecordingObserver o;
    QCOMPARE(upgrade(clinic, o), 4);
    QCOMPARE(db.fieldCount("usl_od"), 23);
    // The old values survive. The added Zyb reads as empty text while YT stays NULL, and firstRow
    // tells the two apart.
    QCOMPARE(firstRow(clinic, "SELECT Iden, K_usl_mz, Kol, St, IdRmis, Zyb, YT FROM usl_od"),
        "7/B01.047.001/2/350.5/abc//null");
    // Both the key and the second index exist on the rebuilt table.
    QVERIFY(db.indexNames("usl_od").contains("usl_od_pk", Qt::CaseInsensitive));
    QVERIFY(db.indexNames("usl_od").contains("usl_od_Iden_diag", Qt::CaseInsensitive));
    // No table named usl_odn is left behind after the rebuild.
    QVERIFY(!db.tableExists("usl_odn"));
    QCOMPARE(o.messages.count("Идет изменение структуры базы: файл Usl_od.db. Немного подождите!"), 4);
    // the key still refuses a second identical line
    QVERIFY_THROWS_EXCEPTION(Error,
        db.exec("INSERT INTO usl_od (Iden, O_s, K_vr, K_usl_mz, D_okaz, Diag) "
                "VALUES (7, '1', '101', 'B01.047.001', '2019-03-01', 'J06.9')"));
}

void TestUpgrade::missingTablesAreCreatedAndExistingKept()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // The two removed tables come back as two steps that create them without asking, while the
    // archive rows inserted next must stay.
    db.dropTable("onko_sl");
    db.dropTable("m_work");
    db.exec("INSERT INTO arx_napr (IDENT, NAPR_V, NAPR_DATE) VALUES (3, 1, '2019-02-01')");
    db.exec("INSERT INTO arxcons (IDENT, PR_CONS) VALUES (3, 2)");

    RecordingObserver o;
    QCOMPARE(upgrade(clinic, o), 2);
    QVERIFY(o.messages.isEmpty());
    QVERIFY(db.tableExists("onko_sl"));
    // The recreated table carries exactly its catalogue key index.
    QCOMPARE(db.indexNames("onko_sl"), QStringList { "onko_sl_pk" });
    QCOMPARE(db.fieldCount("m_work"), 3);
    QCOMPARE(clinic.value("SELECT count(*) FROM arx_napr").toInt(), 1);
    QCOMPARE(clinic.value("SELECT count(*) FROM arxcons").toInt(), 1);
}

void TestUpgrade::doctorsAreRebuiltOnlyWhileIzmIsUnset()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // With SS missing and izm cleared, the upgrade first adds SS and then rebuilds the doctors'
    // table, and each step asks once.
    makeOlder(db, "ffiov", { "SS" });
    db.exec("INSERT INTO ffiov (ShFiov, Fiovi, Spez, Nnd) VALUES ('101', 'Смирнов А.А.', '027', 1.5)");
    db.exec("UPDATE D_LPU SET izm = NULL");

    RecordingObserver o;
    QCOMPARE(upgrade(clinic, o), 2); // SS added, then the rebuild
    const QString message = "Идет изменение структуры базы: файл ffiov.db. Немного подождите!";
    QCOMPARE(o.messages, QStringList({ message, message }));
    // The rebuild sets izm to 1, which makes the second run below find nothing to do.
    QCOMPARE(clinic.value("SELECT izm FROM D_LPU").toInt(), 1);
    QCOMPARE(firstRow(clinic, "SELECT Fiovi, Nnd FROM ffiov"), "Смирнов А.А./1.5");
    // The rebuilt table has these three indexes, compared as a lower-cased list.
    QCOMPARE(db.indexNames("ffiov").join(",").toLower(), QStringLiteral("ffiov_infio,ffiov_pk,ffiov_sp_sh"));

    RecordingObserver again;
    // With SS present and izm set, a repeat run performs no step and asks nothing.
    QCOMPARE(upgrade(clinic, again), 0);
    QVERIFY(again.messages.isEmpty());
}

void TestUpgrade::clinicRowGetsItsFourFields()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // Removing four fields leaves the clinic table at 20 fields until the upgrade adds them back.
    makeOlder(db, "D_LPU", { "rent", "izm", "Tele", "neop" });
    db.exec("INSERT INTO D_LPU (OGRN, Urov) VALUES ('1021100000001', 'Г')");
    RecordingObserver o;
    // The returned step count is not checked here; the field count and the messages below are.
    upgrade(clinic, o);
    QCOMPARE(db.fieldCount("D_LPU"), 24);
    // only the first of the four steps asks; the rebuild of the doctors follows (izm was empty)
    QCOMPARE(o.messages.first(), "Идет изменение структуры базы: файл d_lpu.db. Немного подождите!");
    QCOMPARE(o.messages.count("Идет изменение структуры базы: файл d_lpu.db. Немного подождите!"), 1);
    // The clinic row keeps its OGRN, and izm reads 1 after the doctors' rebuild.
    QCOMPARE(firstRow(clinic, "SELECT OGRN, izm FROM D_LPU"), "1021100000001/1");
}

void TestUpgrade::unknownLayoutIsRefusedUnchanged()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    TableLayout odd = Catalogue::table("stat");
    odd.indexes.clear();
    // Keeping only the first 50 fields gives a layout that is neither current nor one the upgrade
    // knows.
    odd.fields = odd.fields.mid(0, 50);
    db.createTable(odd, false);
    RecordingObserver o;
    try {
        upgrade(clinic, o);
        QFAIL("an unknown layout must be refused");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("stat"), qPrintable(e.text()));
    }
    // The refused table keeps its 50 fields and nothing was asked, yet the titles were still
    // hidden.
    QCOMPARE(db.fieldCount("stat"), 50);
    QVERIFY(o.messages.isEmpty());
    QVERIFY(o.hidden);
}

void TestUpgrade::lockedTableIsNamedAndUnchanged()
{
    TestClinic clinic;
    // Removing three fields leaves stat at 65, the count checked after the failure.
    makeOlder(clinic.db(), "stat", { "SL", "ISX_L", "Rez_ob_XML" });
    auto other = ClinicDatabase::open(clinic.config()); // another workstation, writing coupons
    // While hold lives, the other connection keeps a write transaction on stat, so the upgrade
    // meets a busy table.
    WriteTransaction hold(*other, { QStringLiteral("stat") });
    RecordingObserver o;
    try {
        upgrade(clinic, o);
        QFAIL("a locked database must stop the upgrade");
    } catch (const Error &e) {
        QVERIFY2(e.text().startsWith("Таблица stat:"), qPrintable(e.text()));
        QVERIFY2(e.text().contains("занята"), qPrintable(e.text()));
    }
    // The failed upgrade leaves stat at its older 65 fields.
    QCOMPARE(clinic.db().fieldCount("stat"), 65);
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
