// The database that `init` creates, read from outside (SQLite's own API; the
// server's catalogue), must hold exactly the catalogue: tables, fields in
// order with their types and widths, and every index with its fields,
// uniqueness and collation.
#include "db/Catalogue.h"
#include "platform/NocaseCollation.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>
#include <sqlite3.h>

namespace {

QString declaredType(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(f.width);
    case FieldType::Integer:
    case FieldType::AutoIncrement:
        return QStringLiteral("INTEGER");
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Float:
        return QStringLiteral("DOUBLE");
    case FieldType::Money:
        return QStringLiteral("MONEY");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Logical:
        return QStringLiteral("BOOLEAN");
    }
    // Any type outside the switch gives an empty string, which can never equal a declared type.
    return {};
}

// The type the server reports for a field (format_type) and whether it is NOT NULL.
QString serverType(const FieldDef &f)
{
    // The server counterpart of declaredType, in format_type's spelling. Money becomes
    // "numeric(19,4)", and a Text field of width 30 becomes "character varying(30)".
    switch (f.type) {
    case FieldType::Text:
        return QStringLiteral("character varying(%1)").arg(f.width);
    case FieldType::Integer:
    case FieldType::AutoIncrement:
        return QStringLiteral("integer");
    case FieldType::SmallInt:
        return QStringLiteral("smallint");
    case FieldType::Float:
        return QStringLiteral("double precision");
    case FieldType::Money:
        return QStringLiteral("numeric(19,4)");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Logical:
        return QStringLiteral("boolean");
    }
    return {};
}

// Rows of a query as lists of texts.
QList<QStringList> rows(sqlite3 *db, const QString &sql)
{
    QList<QStringList> out;
    sqlite3_stmt *st = nullptr;
    // If preparing fails, an empty list comes back, so the caller's size or lookup checks fail
    // rather than crash.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList r;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            r << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        out << r;
    }
    sqlite3_finalize(st);
    return out;
}

} // namespace

// Checks the layout that init writes against the catalogue, field counts of named tables, the
// first clinic row, and reordering of the server's case-blind collation.
class TestCatalogue : public QObject
{
    Q_OBJECT
private:
    // Takes the place of the file checks when the test pass runs on a server.
    void checkServerLayout(TableSet &db);

private Q_SLOTS:
    void initCreatesTheCatalogueLayout();
    void couponTablesHaveTheirFieldCounts_data();
    void couponTablesHaveTheirFieldCounts();
    void newDatabaseHasOneClinicRowWithIzm();
    void serverOrderOfEarlierDatabaseTakesYoForYe();
};

void TestCatalogue::initCreatesTheCatalogueLayout()
{
    // WithoutDatabase, so that init has to create the database from nothing.
    TestClinic clinic(TestClinic::WithoutDatabase);
    const CliRun run = runCli(clinic.startDir(), { QStringLiteral("init") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    if (TestClinic::serverPass()) {
        checkServerLayout(clinic.db());
        return;
    }
    QVERIFY(QFile::exists(QDir(clinic.dbDir()).filePath(QStringLiteral("veldora.sqlite"))));

    sqlite3 *db = nullptr;
    // Opened read-only, so the check cannot change the file it inspects.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(QDir(clinic.dbDir()).filePath("veldora.sqlite")).constData(),
                 &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    registerNocaseCollation(db); // an outside tool must register the collation too

    QStringList expectedTables;
    for (const TableLayout &t : Catalogue::tables()) {
        expectedTables << t.name;
        // A table_info row holds cid, name, type, notnull, default and pk, so indexes 1 to 4 are
        // name, type, NOT NULL and default.
        const auto cols = rows(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(t.name));
        QCOMPARE(cols.size(), t.fields.size());
        for (int i = 0; i < cols.size(); ++i) {
            const FieldDef &f = t.fields[i];
            QCOMPARE(cols[i][1], f.name);
            QCOMPARE(cols[i][2], declaredType(f));
            // Only Text fields are NOT NULL in the file, and their default is the empty literal
            // ''.
            QCOMPARE(cols[i][3] == QLatin1String("1"), f.type == FieldType::Text); // NOT NULL
            if (f.type == FieldType::Text)
                QCOMPARE(cols[i][4], QStringLiteral("''"));
        }
        for (const IndexDef &ix : t.indexes) {
            // A primary key whose first field is AutoIncrement is not looked up. Every other index
            // must exist under its physical name.
            const bool autoKey = ix.primary && t.field(ix.fields.first())->type == FieldType::AutoIncrement;
            if (autoKey)
                continue;
            const QString name = t.physicalIndexName(ix);
            // index_list columns are seq, name, unique, ..., so uniqueness is expected exactly for
            // primary indexes.
            const auto list = rows(db, QStringLiteral("PRAGMA index_list(\"%1\")").arg(t.name));
            auto found
                = std::find_if(list.begin(), list.end(), [&](const QStringList &r) { return r[1] == name; });
            QVERIFY2(found != list.end(), qPrintable(t.name + ": " + name));
            QCOMPARE((*found)[2] == QLatin1String("1"), ix.primary);
            // index_xinfo gives name in column 2, collation in 4 and the key flag in 5. Auxiliary
            // columns have key 0.
            const auto keyCols = rows(db, QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(name));
            QStringList keyNames;
            for (const QStringList &k : keyCols) {
                if (k[5] != QLatin1String("1"))
                    continue; // the rowid of the index
                keyNames << k[2];
                const FieldDef *f = t.field(k[2]);
                // A case-insensitive index folds only its Text fields. For example, a date field
                // in such an index still uses BINARY.
                const bool folded = ix.caseInsensitive && f->type == FieldType::Text;
                QCOMPARE(k[4], folded ? QStringLiteral("RU_NOCASE") : QStringLiteral("BINARY"));
            }
            // The key columns must match the catalogue's fields in order, not just as a set.
            QCOMPARE(keyNames, ix.fields);
        }
    }
    QStringList actualTables;
    // Internal sqlite_ tables are left out, since the catalogue does not list them.
    for (const QStringList &r :
        rows(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"))
        actualTables << r[0];
    // Both lists are sorted the same way, so only the set of names matters, not their order.
    expectedTables.sort(Qt::CaseInsensitive);
    actualTables.sort(Qt::CaseInsensitive);
    QCOMPARE(actualTables, expectedTables);
    sqlite3_close(db);
}

// The server's catalogue: the types of design section 4, a hidden identity
// after the fields, every index with its fields, uniqueness and collation.
void TestCatalogue::checkServerLayout(TableSet &db)
{
    // Names are compared in lower case, as they are passed to to_regclass and listed by pg_tables.
    QStringList expectedTables;
    for (const TableLayout &t : Catalogue::tables()) {
        expectedTables << t.name.toLower();
        // Each row gives name, formatted type, NOT NULL, identity kind and default for one column.
        // System columns (attnum ≤ 0) and dropped columns are left out, and the rows come in
        // column order.
        QSqlQuery cols = db.exec(QStringLiteral(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, a.attidentity, "
            "coalesce(pg_get_expr(d.adbin, d.adrelid), '') FROM pg_attribute a "
            "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
            { t.name.toLower() });
        int i = 0;
        for (; cols.next(); ++i) {
            // A column past the catalogue's fields must carry the row identity's name, and only
            // its name is checked.
            if (i == t.fields.size()) {
                QCOMPARE(cols.value(0).toString(), db.rowIdentity());
                continue;
            }
            const FieldDef &f = t.fields[i];
            QCOMPARE(cols.value(0).toString(), f.name.toLower());
            QCOMPARE(cols.value(1).toString(), serverType(f));
            // Both Text and AutoIncrement are NOT NULL on the server. An AutoIncrement field must
            // be an identity generated by default ('d').
            QCOMPARE(cols.value(2).toBool(), f.type == FieldType::Text || f.type == FieldType::AutoIncrement);
            QCOMPARE(cols.value(3).toString() == QLatin1String("d"), f.type == FieldType::AutoIncrement);
            if (f.type == FieldType::Text)
                QCOMPARE(cols.value(4).toString(), QStringLiteral("''::character varying"));
        }
        // A table with fewer columns than catalogue fields fails here.
        QVERIFY2(i >= t.fields.size(), qPrintable(t.name));
        for (const IndexDef &ix : t.indexes) {
            const bool autoKey = ix.primary && t.field(ix.fields.first())->type == FieldType::AutoIncrement;
            if (autoKey)
                continue;
            const QString name = t.physicalIndexName(ix).toLower();
            const QString definition = db.scalar(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE "
                                                                "indexname = ?"),
                                             { name })
                                           .toString();
            QVERIFY2(!definition.isEmpty(), qPrintable(t.name + ": " + name));
            // Uniqueness is read from the start of the stored index definition.
            QCOMPARE(definition.startsWith(QLatin1String("CREATE UNIQUE")), ix.primary);
            for (const QString &field : ix.fields) {
                const bool folded = ix.caseInsensitive && t.field(field)->type == FieldType::Text;
                // A substring test: a folded field must appear as "name COLLATE ru_nocase". The
                // order of fields is not checked.
                QVERIFY2(definition.contains(field.toLower() + (folded ? " COLLATE ru_nocase" : "")),
                    qPrintable(definition));
            }
        }
    }
    QStringList actualTables;
    // Only tables of the public schema are compared.
    QSqlQuery q = db.exec(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"));
    while (q.next())
        actualTables << q.value(0).toString();
    expectedTables.sort();
    actualTables.sort();
    QCOMPARE(actualTables, expectedTables);
}

void TestCatalogue::couponTablesHaveTheirFieldCounts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("fields");
    // Each row holds a table name, in the catalogue's own case, and the number of fields it must
    // have.
    QTest::newRow("stat") << "stat" << 68;
    QTest::newRow("arxstat") << "arxstat" << 68;
    QTest::newRow("usl_od") << "usl_od" << 23;
    QTest::newRow("arxusl") << "arxusl" << 23;
    QTest::newRow("ffiov") << "ffiov" << 17;
    QTest::newRow("spez") << "spez" << 12;
    QTest::newRow("D_LPU") << "D_LPU" << 24;
    QTest::newRow("registrat") << "registrat" << 30;
    QTest::newRow("onko_sl") << "onko_sl" << 12;
    QTest::newRow("fys") << "fys" << 40;
    QTest::newRow("polis persons Nerpen") << "Nerpen" << 9;
    QTest::newRow("rabot") << "rabot" << 11;
}

void TestCatalogue::couponTablesHaveTheirFieldCounts()
{
    QFETCH(QString, table);
    QFETCH(int, fields);
    QCOMPARE(Catalogue::table(table).fields.size(), fields);
}

void TestCatalogue::newDatabaseHasOneClinicRowWithIzm()
{
    TestClinic clinic;
    QCOMPARE(clinic.value("SELECT count(*) FROM D_LPU").toInt(), 1);
    QCOMPARE(clinic.value("SELECT izm FROM D_LPU").toInt(), 1);
}

// A server database made when its case-blind order told Ё from Е gets the
// present order when it is opened, its collated indexes rebuilt.
void TestCatalogue::serverOrderOfEarlierDatabaseTakesYoForYe()
{
    // A file database takes its order from the registered collation, which is tested elsewhere.
    if (!TestClinic::serverPass())
        QSKIP("the file's order is tested with the collation itself");
    TestClinic clinic(TestClinic::WithoutDatabase);
    const QString server = clinic.config().databaseServer();
    {
        auto earlier = TableSet::connect(clinic.dbDir(), server);
        earlier->exec("DROP COLLATION IF EXISTS ru_nocase");
        // ICU secondary strength ignores case but keeps Ё apart from Е.
        earlier->exec("CREATE COLLATION ru_nocase (provider = icu, locale = 'und-u-ks-level2', "
                      "deterministic = false)");
        earlier->exec("CREATE TABLE fio (fam varchar(30) NOT NULL DEFAULT '')");
        earlier->exec("INSERT INTO fio VALUES ('Ёлкин'), ('Семёнов'), ('Семенов'), ('Иванов'), ('Йодов')");
        earlier->exec("CREATE INDEX fio_fam ON fio (fam COLLATE ru_nocase)");
        // Under the earlier order, 'елкин' matches nothing.
        QCOMPARE(
            earlier->scalar("SELECT count(*) FROM fio WHERE fam = 'елкин' COLLATE ru_nocase").toInt(), 0);
    }
    auto db = TableSet::connect(clinic.dbDir(), server);
    // After reopening, Ё equals Е: 'елкин' finds Ёлкин, and 'СЕМЕНОВ' finds both spellings, giving
    // 2.
    QCOMPARE(db->scalar("SELECT count(*) FROM fio WHERE fam = 'елкин' COLLATE ru_nocase").toInt(), 1);
    QCOMPARE(db->scalar("SELECT count(*) FROM fio WHERE fam = 'СЕМЕНОВ' COLLATE ru_nocase").toInt(), 2);
    // Й must still differ from И, so the count is 0.
    QCOMPARE(db->scalar("SELECT count(*) FROM fio WHERE fam = 'Иодов' COLLATE ru_nocase").toInt(), 0);
    // The rebuilt index keeps its name, its table and its collation.
    QCOMPARE(db->scalar("SELECT indexdef FROM pg_indexes WHERE indexname = 'fio_fam'").toString(),
        QStringLiteral("CREATE INDEX fio_fam ON public.fio USING btree (fam COLLATE ru_nocase)"));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
