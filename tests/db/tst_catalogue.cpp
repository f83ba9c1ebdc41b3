// The database that `init` creates, read from outside with SQLite's own API,
// must hold exactly the catalogue: tables, fields in order with their types
// and widths, and every index with its fields, uniqueness and collation.
#include "db/Catalogue.h"
#include "platform/NocaseCollation.h"
#include "testkit/TestKit.h"

#include <QDir>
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
    return {};
}

// Rows of a query as lists of texts.
QList<QStringList> rows(sqlite3 *db, const QString &sql)
{
    QList<QStringList> out;
    sqlite3_stmt *st = nullptr;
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

class TestCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initCreatesTheCatalogueLayout();
    void couponTablesHaveTheirFieldCounts_data();
    void couponTablesHaveTheirFieldCounts();
    void newDatabaseHasOneClinicRowWithIzm();
};

void TestCatalogue::initCreatesTheCatalogueLayout()
{
    TestClinic clinic(TestClinic::WithoutDatabase);
    const CliRun run = runCli(clinic.startDir(), { QStringLiteral("init") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(QFile::exists(QDir(clinic.dbDir()).filePath(QStringLiteral("veldora.sqlite"))));

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(QDir(clinic.dbDir()).filePath("veldora.sqlite")).constData(),
                 &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    registerNocaseCollation(db); // an outside tool must register the collation too

    QStringList expectedTables;
    for (const TableLayout &t : Catalogue::tables()) {
        expectedTables << t.name;
        const auto cols = rows(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(t.name));
        QCOMPARE(cols.size(), t.fields.size());
        for (int i = 0; i < cols.size(); ++i) {
            const FieldDef &f = t.fields[i];
            QCOMPARE(cols[i][1], f.name);
            QCOMPARE(cols[i][2], declaredType(f));
            QCOMPARE(cols[i][3] == QLatin1String("1"), f.type == FieldType::Text); // NOT NULL
            if (f.type == FieldType::Text)
                QCOMPARE(cols[i][4], QStringLiteral("''"));
        }
        for (const IndexDef &ix : t.indexes) {
            const bool autoKey = ix.primary && t.field(ix.fields.first())->type == FieldType::AutoIncrement;
            if (autoKey)
                continue;
            const QString name = t.physicalIndexName(ix);
            const auto list = rows(db, QStringLiteral("PRAGMA index_list(\"%1\")").arg(t.name));
            auto found
                = std::find_if(list.begin(), list.end(), [&](const QStringList &r) { return r[1] == name; });
            QVERIFY2(found != list.end(), qPrintable(t.name + ": " + name));
            QCOMPARE((*found)[2] == QLatin1String("1"), ix.primary);
            const auto keyCols = rows(db, QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(name));
            QStringList keyNames;
            for (const QStringList &k : keyCols) {
                if (k[5] != QLatin1String("1"))
                    continue; // the rowid of the index
                keyNames << k[2];
                const FieldDef *f = t.field(k[2]);
                const bool folded = ix.caseInsensitive && f->type == FieldType::Text;
                QCOMPARE(k[4], folded ? QStringLiteral("RU_NOCASE") : QStringLiteral("BINARY"));
            }
            QCOMPARE(keyNames, ix.fields);
        }
    }
    QStringList actualTables;
    for (const QStringList &r :
        rows(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"))
        actualTables << r[0];
    expectedTables.sort(Qt::CaseInsensitive);
    actualTables.sort(Qt::CaseInsensitive);
    QCOMPARE(actualTables, expectedTables);
    sqlite3_close(db);
}

void TestCatalogue::couponTablesHaveTheirFieldCounts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("fields");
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

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
