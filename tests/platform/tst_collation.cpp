// The case-blind collation RU_NOCASE: Ё is Е, and indexes sorted by an
// earlier order are rebuilt when their set is opened.
#include "platform/NocaseCollation.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// Both strings go in as UTF-8 with byte lengths: each Cyrillic letter is two bytes, so "Семён"
// passes 10. The expected signs are exactly -1, 0 and 1, so compareNocase must return those values
// for these pairs.
int compared(const QString &a, const QString &b)
{
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return compareNocase(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
}

// RU_NOCASE as it sorted before Ё was taken for Е: case folded only.
int caseFoldedOnly(void *, int lenA, const void *a, int lenB, const void *b)
{
    // Upper-casing leaves Ё as U+0401, below А–Я (U+0410–U+042F). In this order Ёлкин sorts before
    // Дарьин, unlike in the new one.
    const QString ua = QString::fromUtf8(static_cast<const char *>(a), lenA).toUpper();
    const QString ub = QString::fromUtf8(static_cast<const char *>(b), lenB).toUpper();
    return ua.compare(ub);
}

// A set written by the earlier order: surnames under a collated index, and a
// table without one.
void writeSetOfEarlierOrder(const QString &dir, bool withCollatedIndex)
{
    // The set file is written directly through SQLite, so the index is built in the earlier order.
    sqlite3 *h = nullptr;
    QCOMPARE(
        sqlite3_open(QFile::encodeName(QDir(dir).filePath(TableSet::fileName())).constData(), &h), SQLITE_OK);
    // The old comparison must be registered under the same name, or creating the collated index
    // would fail.
    sqlite3_create_collation_v2(h, "RU_NOCASE", SQLITE_UTF8, nullptr, caseFoldedOnly, nullptr);
    QByteArray sql = "CREATE TABLE fio (Fam TEXT);"
                     "INSERT INTO fio VALUES ('Ёлкин'), ('Дарьин'), ('Жуков'), ('Зуев'), ('Иванов'),"
                     " ('Семёнов'), ('Семенов');";
    if (withCollatedIndex)
        sql += "CREATE INDEX fio_Fam ON fio (Fam COLLATE RU_NOCASE);";
    QCOMPARE(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

} // namespace

class TestCollation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void yoComparesAsYe_data();
    void yoComparesAsYe();
    void staleIndexIsRebuiltWhenTheSetOpens();
    void setWithoutCollatedIndexStaysAsItCame();
};

void TestCollation::yoComparesAsYe_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    // Ё counts as Е, so Ёж sorts after Дом and before Жук. Семёнова against Семенов matches up to
    // the extra а, so the longer one is greater.
    QTest::newRow("surname with and without Ё") << "Семён"
                                                << "Семен" << 0;
    QTest::newRow("lower-case ё and capital Е") << "ёлкин"
                                                << "ЕЛКИН" << 0;
    QTest::newRow("Ё among its neighbours, after Д") << "Ёж"
                                                     << "Дом" << 1;
    QTest::newRow("Ё before Ж") << "ёж"
                                << "Жук" << -1;
    QTest::newRow("Ё decides nothing beside Е") << "Семёнова"
                                                << "Семенов" << 1;
    QTest::newRow("other letters stay apart") << "Семин"
                                              << "Семен" << 1;
}

// Swapping the arguments must flip the sign.
void TestCollation::yoComparesAsYe()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    QCOMPARE(compared(a, b), sign);
    QCOMPARE(compared(b, a), -sign);
}

void TestCollation::staleIndexIsRebuiltWhenTheSetOpens()
{
    QTemporaryDir dir;
    writeSetOfEarlierOrder(dir.path(), true);
    auto set = TableSet::open(dir.path());
    // The test expects a clean integrity check after opening, as the rebuilt index follows the new
    // order.
    QCOMPARE(set->scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    // With Ё equal to Е, "елкин" finds Ёлкин and "Семенов" finds both Семёнов and Семенов.
    QCOMPARE(set->scalar("SELECT count(*) FROM fio WHERE Fam = ? COLLATE RU_NOCASE", { "елкин" }).toInt(), 1);
    QCOMPARE(
        set->scalar("SELECT count(*) FROM fio WHERE Fam = ? COLLATE RU_NOCASE", { "Семенов" }).toInt(), 2);
    // user_version 2 marks the set as rebuilt; reopening it must leave the value at 2.
    QCOMPARE(set->scalar("PRAGMA user_version").toInt(), 2);
    // Opened again, the set is not rebuilt twice.
    set.reset();
    QVERIFY(TableSet::open(dir.path())->scalar("PRAGMA user_version").toInt() == 2);
}

void TestCollation::setWithoutCollatedIndexStaysAsItCame()
{
    QTemporaryDir dir;
    writeSetOfEarlierOrder(dir.path(), false);
    auto set = TableSet::open(dir.path());
    // Without a collated index nothing is rebuilt and user_version stays 0, yet RU_NOCASE still
    // matches Ё to е in queries.
    QCOMPARE(set->scalar("PRAGMA user_version").toInt(), 0);
    QCOMPARE(set->scalar("SELECT count(*) FROM fio WHERE Fam = ? COLLATE RU_NOCASE", { "елкин" }).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
