/*
 * Tests the Clipper NTX index. NtxIndex::build writes a B-tree of 1024-byte pages over a DbfTable
 * for a key expression. An NtxIndex opened on that file walks its keys in order, seeks exact keys
 * and prefixes, and checks each hit against the table at lookup. Tables come from writeTable with
 * a fixed seed. liveEntries computes what the index should hold by joining the SERIA and NUMBER
 * bytes of each live record and sorting by key and record number. Lookups take the table, so
 * deleted records are skipped and records whose key no longer matches raise an Error. Damaged
 * index files must also raise an Error naming the file.
 */
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Ntx.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>

namespace {

QList<DbfField> keyFields()
{
    // SERIA and NUMBER together give the 22-byte key.
    return { { QStringLiteral("SERIA"), 'C', 6, 0, 0 }, { QStringLiteral("NUMBER"), 'C', 16, 0, 0 },
        { QStringLiteral("AGE"), 'N', 3, 0, 0 } };
}

QString numberText(quint32 n)
{
    // Number 42 becomes 0000042, then 9 blanks before those 7 digits fill NUMBER's 16 characters.
    return QString::number(n).rightJustified(7, QLatin1Char('0')).rightJustified(16, QLatin1Char(' '));
}

// count records with keys drawn from a small range, so that many repeat;
// every seventh record is deleted.
QString writeTable(const QString &dir, int count, quint32 seed = 7)
{
    // A fixed seed gives the same table on every run. Series are right-justified to 6, so 'АБ' is
    // four blanks and two letters and the empty series is six blanks. Numbers run from 0 to
    // count/2.
    const QString path = dir + QStringLiteral("/t.dbf");
    QRandomGenerator random(seed);
    DbfWriter w(path, keyFields(), CodePage::Cp866);
    const QStringList series
        = { QString(), QStringLiteral("АБ"), QStringLiteral("XY"), QStringLiteral("ЯЯ") };
    for (int i = 0; i < count; ++i) {
        w.setText(0, series[random.bounded(4)].rightJustified(6, QLatin1Char(' ')));
        w.setText(1, numberText(random.bounded(quint32(count / 2 + 1))));
        w.setValue(2, i % 100);
        // Records with i % 7 == 3 are deleted. For 35 records that is i = 3, 10, 17, 24 and 31,
        // leaving 30 live.
        w.appendRecord(i % 7 == 3);
    }
    w.commit();
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Marks a record deleted the way another program would: the flag byte only.
void markDeleted(const DbfTable &t, quint32 recno)
{
    QFile f(t.path());
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The header length assumes the writer's layout of 32 bytes, one descriptor per field and one
    // terminator byte. Only the flag byte at the start of the record changes, so an index already
    // built is not told.
    const qint64 headerLength = 32 + 32 * qint64(t.fields().size()) + 1;
    f.seek(headerLength + qint64(recno - 1) * t.recordLength());
    f.write("*", 1);
}

using Entry = std::pair<QByteArray, quint32>;

QList<Entry> liveEntries(const DbfTable &t)
{
    QList<Entry> entries;
    t.forEach([&](const DbfRecord &r) {
        // The key is the raw SERIA bytes followed by the raw NUMBER bytes, as SERIA+NUMBER is
        // stored. Sorting by key, then by record number, gives the order the index must have.
        entries.append({ r.raw(0).toByteArray() + r.raw(1).toByteArray(), r.recno() });
        return true;
    });
    std::sort(entries.begin(), entries.end());
    return entries;
}

QList<Entry> walk(const NtxIndex &index)
{
    QList<Entry> entries;
    // Collects each key and record number in the order the index visits them.
    index.forEach([&](QByteArrayView key, quint32 recno) {
        entries.append({ key.toByteArray(), recno });
        return true;
    });
    return entries;
}

// Writes one index page at page * 1024: the item count, a table of maxItems + 1 two-byte item
// offsets, then the items from byte (maxItems + 2) * 2. Each item holds a child page offset, a
// record number and keySize key bytes, and one item past the last carries only the right child.
// slotOrder maps a slot to the item area it points at, with unlisted slots pointing at their own
// area, so items keep their logical order while lying shuffled on the page. With keySize 4 and
// maxItems 60, items are 12 bytes starting at byte 124.
void putPage(QByteArray &file, int page, const QList<std::tuple<quint32, quint32, QByteArray>> &items,
    quint32 rightChild, const QList<int> &slotOrder, int keySize, int maxItems)
{
    char *p = file.data() + page * 1024;
    qToLittleEndian<quint16>(quint16(items.size()), p);
    const int itemSize = keySize + 8;
    const int start = (maxItems + 2) * 2;
    for (int slot = 0; slot <= maxItems; ++slot)
        qToLittleEndian<quint16>(quint16(start + slotOrder.value(slot, slot) * itemSize), p + 2 + 2 * slot);
    for (int i = 0; i <= items.size(); ++i) {
        char *item = p + start + slotOrder.value(i, i) * itemSize;
        if (i < items.size()) {
            qToLittleEndian<quint32>(std::get<0>(items[i]), item);
            qToLittleEndian<quint32>(std::get<1>(items[i]), item + 4);
            memcpy(item + 8, std::get<2>(items[i]).constData(), keySize);
        } else {
            qToLittleEndian<quint32>(rightChild, item);
        }
    }
}

} // namespace

class TestNtx : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsTreeInKeyOrder_data();
    void buildsTreeInKeyOrder();
    void seeksExactKeyAndPrefix();
    void lookupSkipsDeletedRecords();
    void readsTreeWrittenByHand();
    void rejectsBrokenIndex_data();
    void rejectsBrokenIndex();
    void rejectsIndexOfAnotherFile();
    void staleIndexSaysToRebuildIt();
};

void TestNtx::buildsTreeInKeyOrder_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("one full leaf") << 35; // 30 live keys
    // 37 records leave 32 live keys, two more than one leaf holds.
    QTest::newRow("just over a leaf") << 37;
    // 900 records leave 771 live keys after 129 deletions.
    QTest::newRow("two levels") << 900;
    QTest::newRow("three levels") << 40000;
}

void TestNtx::buildsTreeInKeyOrder()
{
    QFETCH(int, records);
    QTemporaryDir dir;
    const DbfTable table(writeTable(dir.path(), records));
    const QString path = dir.filePath(QStringLiteral("t.ntx"));
    // build returns the number of keys written, which must equal the live record count.
    const quint32 keys = NtxIndex::build(path, table, QStringLiteral("seria+number"));

    const QList<Entry> expected = liveEntries(table);
    QCOMPARE(keys, quint32(expected.size()));
    const NtxIndex index(path);
    // The stored expression is upper-cased.
    QCOMPARE(index.expression(), QStringLiteral("SERIA+NUMBER"));
    QCOMPARE(index.keySize(), 22);
    QCOMPARE(index.maxItems(), 30);
    // Equal keys come in record order, so the walk equals the sorted pairs.
    QCOMPARE(walk(index), expected);

    const QByteArray bytes = readFile(path);
    QCOMPARE(bytes.size() % 1024, 0);
    // Header: signature 6 at byte 0, item size 30 (22 + 8) at byte 12, and 15, half of maxItems
    // 30, at byte 20. Byte 4 holds the root page as a file offset.
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData()), quint16(6));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 12), quint16(30));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 20), quint16(15));
    // Pages other than the root are at least half full.
    const quint32 root = qFromLittleEndian<quint32>(bytes.constData() + 4);
    // Every page after the header is visited by its offset, and any page that is not the root must
    // hold at least 15 items.
    for (qint64 page = 1024; page < bytes.size(); page += 1024) {
        if (page != root)
            QVERIFY(qFromLittleEndian<quint16>(bytes.constData() + page) >= 15);
    }
}

void TestNtx::seeksExactKeyAndPrefix()
{
    QTemporaryDir dir;
    const DbfTable table(writeTable(dir.path(), 3000));
    const QString path = dir.filePath(QStringLiteral("t.ntx"));
    NtxIndex::build(path, table, QStringLiteral("SERIA+NUMBER"));
    const NtxIndex index(path);
    const QList<Entry> expected = liveEntries(table);

    // Every 97th expected entry is sought. Among equal keys, seek must return the smallest live
    // record number, the first in sorted order.
    for (int i = 0; i < expected.size(); i += 97) {
        const QByteArray key = expected[i].first;
        const auto first
            = std::find_if(expected.begin(), expected.end(), [&](const Entry &e) { return e.first == key; });
        QCOMPARE(index.seek(table, key), std::optional<quint32>(first->second));
    }
    // ZZ is never drawn as a series, so nothing is found.
    QCOMPARE(index.seek(table, QByteArray("    ZZ") + numberText(1).toLatin1()), std::nullopt);

    // A prefix finds every live record whose key begins with it, in key order.
    const QByteArray prefix = QByteArray("    XY") + QByteArray(9, ' ') + QByteArray("00001");
    QList<quint32> wanted;
    for (const Entry &e : expected) {
        if (e.first.startsWith(prefix))
            wanted << e.second;
    }
    QVERIFY(wanted.size() > 10);
    QCOMPARE(index.seekPrefix(table, prefix), wanted);
    // A limit of 3 returns the first three of the same list.
    QCOMPARE(index.seekPrefix(table, prefix, 3), wanted.mid(0, 3));
    // A short key is blank-padded: the series alone does not match a number.
    QCOMPARE(index.seek(table, QByteArray("    XY")), std::nullopt);
}

void TestNtx::lookupSkipsDeletedRecords()
{
    QTemporaryDir dir;
    const DbfTable table(writeTable(dir.path(), 2000, 11));
    const QString path = dir.filePath(QStringLiteral("t.ntx"));
    NtxIndex::build(path, table, QStringLiteral("SERIA+NUMBER"));
    const NtxIndex index(path);
    const QList<Entry> entries = liveEntries(table);
    // A key held by two records and one held by a single record.
    qsizetype twice = -1;
    qsizetype once = -1;
    // twice marks a key held by exactly two live records: equal to the next entry but not to the
    // one after it, nor to the previous one. once marks a key held by a single record.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
        const bool same = entries[i].first == entries[i + 1].first;
        const bool afterSame = i > 0 && entries[i - 1].first == entries[i].first;
        if (same && twice < 0 && (i + 2 >= entries.size() || entries[i + 2].first != entries[i].first)
            && !afterSame)
            twice = i;
        if (!same && !afterSame && once < 0)
            once = i;
    }
    QVERIFY(twice >= 0 && once >= 0);
    // Only the table's flag bytes change, so the index still lists both records.
    markDeleted(table, entries[twice].second);
    markDeleted(table, entries[once].second);
    // With the first holder of the pair deleted, seek falls through to the second. The key held
    // once then finds nothing.
    QCOMPARE(index.seek(table, entries[twice].first), std::optional<quint32>(entries[twice + 1].second));
    QCOMPARE(index.seek(table, entries[once].first), std::nullopt);
    QCOMPARE(index.seekPrefix(table, entries[twice].first), QList<quint32>({ entries[twice + 1].second }));
}

void TestNtx::readsTreeWrittenByHand()
{
    // A root holding "MMMM" over two leaves, its items stored in shuffled slots
    // as a file updated by Clipper has them.
    const int keySize = 4;
    const int maxItems = 60; // (1022 / 14 - 1), made even
    QByteArray file(4 * 1024, '\0');
    // Header of the hand file: signature 6, root at page 3, item size, key size 4, maxItems and
    // its half, then the expression text at byte 22.
    qToLittleEndian<quint16>(6, file.data());
    qToLittleEndian<quint32>(3 * 1024, file.data() + 4);
    qToLittleEndian<quint16>(keySize + 8, file.data() + 12);
    qToLittleEndian<quint16>(keySize, file.data() + 14);
    qToLittleEndian<quint16>(maxItems, file.data() + 18);
    qToLittleEndian<quint16>(maxItems / 2, file.data() + 20);
    memcpy(file.data() + 22, "CODE", 4);
    // The leaf on page 1 holds AAAA, CCCC and GGGG in shuffled areas, and page 2 holds PPPP and
    // ZZZZ. The root on page 3 holds MMMM with left child page 1 and right child page 2. A child
    // of 0 means none.
    putPage(file, 1, { { 0, 5, "AAAA" }, { 0, 2, "CCCC" }, { 0, 9, "GGGG" } }, 0, { 2, 0, 1, 3 }, keySize,
        maxItems);
    putPage(file, 2, { { 0, 1, "PPPP" }, { 0, 4, "ZZZZ" } }, 0, { 1, 0 }, keySize, maxItems);
    putPage(file, 3, { { 1024, 7, "MMMM" } }, 2048, { 1, 0 }, keySize, maxItems);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hand.ntx"));
    writeFile(path, file);

    const NtxIndex index(path);
    QCOMPARE(index.expression(), QStringLiteral("CODE"));
    QStringList keys;
    QList<quint32> recnos;
    index.forEach([&](QByteArrayView key, quint32 recno) {
        keys << QString::fromLatin1(key);
        recnos << recno;
        return true;
    });
    // An in-order walk gives the left leaf, the root key, then the right leaf, each with the
    // record number its item carried.
    QCOMPARE(keys, QStringList({ "AAAA", "CCCC", "GGGG", "MMMM", "PPPP", "ZZZZ" }));
    QCOMPARE(recnos, QList<quint32>({ 5, 2, 9, 7, 1, 4 }));
    // lowerBound finds the first key not below H, which is the root's MMMM. next then moves into
    // the right leaf, to PPPP with record 1.
    NtxCursor c = index.lowerBound("H");
    QCOMPARE(c.key(), QByteArrayView("MMMM"));
    c.next();
    QCOMPARE(c.recno(), 1u);
    // A bound above every key gives a cursor already at the end.
    QVERIFY(index.lowerBound("ZZZZZ").atEnd());
}

void TestNtx::rejectsBrokenIndex_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("problem");
    QTest::newRow("short file") << 0 << "короче заголовка";
    QTest::newRow("not an index") << 1 << "не индекс";
    QTest::newRow("root outside") << 2 << "вне файла";
    QTest::newRow("root off a page") << 3 << "вне файла";
    QTest::newRow("child points at root") << 4 << "дважды";
    QTest::newRow("child points at itself") << 5 << "дважды";
    QTest::newRow("two children share a page") << 6 << "дважды";
    QTest::newRow("count above page size") << 7 << "ключей";
    QTest::newRow("item outside page") << 8 << "вне страницы";
    QTest::newRow("key size mismatch") << 9 << "длина ключа";
    QTest::newRow("child outside") << 10 << "вне файла";
}

void TestNtx::rejectsBrokenIndex()
{
    QFETCH(int, damage);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const DbfTable table(writeTable(dir.path(), 1500));
    const QString path = dir.filePath(QStringLiteral("t.ntx"));
    NtxIndex::build(path, table, QStringLiteral("SERIA+NUMBER"));
    QByteArray bytes = readFile(path);
    const quint32 root = qFromLittleEndian<quint32>(bytes.constData() + 4);
    char *rootPage = bytes.data() + root;
    // Follows a page's slot to its item and returns a pointer to that item's child offset.
    auto childField
        = [&](char *page, int slot) { return page + qFromLittleEndian<quint16>(page + 2 + 2 * slot); };
    const quint32 firstChild = qFromLittleEndian<quint32>(childField(rootPage, 0));
    char *leftPage = bytes.data() + firstChild;
    switch (damage) {
    case 0:
        // 1000 bytes are less than one 1024-byte header page.
        bytes.truncate(1000);
        break;
    case 1:
        // A signature other than 6.
        qToLittleEndian<quint16>(0x4242, bytes.data());
        break;
    case 2:
        // The root offset equals the file size, just past the last page.
        qToLittleEndian<quint32>(quint32(bytes.size()), bytes.data() + 4);
        break;
    case 3:
        // Ten bytes past a page start is not on a page boundary.
        qToLittleEndian<quint32>(root + 10, bytes.data() + 4);
        break;
    case 4:
        // The first child of the root's first child now points back at the root, making a loop.
        qToLittleEndian<quint32>(root, childField(leftPage, 0));
        break;
    case 5:
        // That child now points at its own page.
        qToLittleEndian<quint32>(firstChild, childField(leftPage, 0));
        break;
    case 6:
        // The root's second child repeats its first.
        qToLittleEndian<quint32>(firstChild, childField(rootPage, 1));
        break;
    case 7:
        // 31 items exceed maxItems of 30.
        qToLittleEndian<quint16>(31, rootPage);
        break;
    case 8:
        // The root's first slot now points at byte 1020, so a 30-byte item would run past the page
        // end.
        qToLittleEndian<quint16>(1020, rootPage + 2);
        break;
    case 9:
        // Key size 23 instead of the 22 the index was built with.
        qToLittleEndian<quint16>(23, bytes.data() + 14);
        break;
    case 10:
        // This child offset lies far outside the file.
        qToLittleEndian<quint32>(0x7FFFFC00, childField(rootPage, 0));
        break;
    }
    writeFile(path, bytes);
    try {
        const NtxIndex index(path);
        // A full walk and a seek are both run, so damage found only on reaching a page is still
        // reported.
        index.forEach([](QByteArrayView, quint32) { return true; });
        index.seek(table, QByteArray(22, 'z'));
        QFAIL("a broken index must be an error");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("t.ntx")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(problem), qPrintable(e.text()));
    }
}

void TestNtx::rejectsIndexOfAnotherFile()
{
    QTemporaryDir big;
    QTemporaryDir small;
    const DbfTable bigTable(writeTable(big.path(), 500));
    const QString path = big.filePath(QStringLiteral("t.ntx"));
    NtxIndex::build(path, bigTable, QStringLiteral("SERIA+NUMBER"));
    const DbfTable smallTable(writeTable(small.path(), 5));
    const NtxIndex index(path);
    QList<Entry> entries = walk(index);
    // This entry's record number exceeds 5, so it exists in the big index but not in the small
    // table, and seeking it must throw.
    const auto beyond
        = std::find_if(entries.begin(), entries.end(), [](const Entry &e) { return e.second > 5; });
    QVERIFY_THROWS_EXCEPTION(Error, index.seek(smallTable, beyond->first));
    // Rebuilding this path over the small table with SERIA+AGE, or with an expression naming the
    // missing field NOPE, must also throw.
    QVERIFY_THROWS_EXCEPTION(Error, NtxIndex::build(path, smallTable, QStringLiteral("SERIA+AGE")));
    QVERIFY_THROWS_EXCEPTION(Error, NtxIndex::build(path, smallTable, QStringLiteral("SERIA+NOPE")));
}

void TestNtx::staleIndexSaysToRebuildIt()
{
    QTemporaryDir dir;
    DbfTable table(writeTable(dir.path(), 200));
    const QString path = dir.filePath(QStringLiteral("t.ntx"));
    NtxIndex::build(path, table, QStringLiteral("SERIA+NUMBER"));
    const NtxIndex index(path);
    const Entry first = liveEntries(table).first();
    // The record gets a new NUMBER after the index was built, so the index still holds the old key
    // for it.
    table.setValue(first.second, 1, numberText(999999)); // the file changed after the index was built
    try {
        // seek reaches that index entry, finds the record's key differs, and must throw an Error
        // naming t.dbf and asking for a rebuild rather than returning nothing.
        index.seek(table, first.first);
        QFAIL("a stale index found nothing instead of saying so");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("t.dbf")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("Постройте индекс заново")), qPrintable(e.text()));
    }
}

QTEST_GUILESS_MAIN(TestNtx)
#include "tst_ntx.moc"
