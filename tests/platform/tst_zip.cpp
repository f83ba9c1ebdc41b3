/*
 * Tests createZip and extractZip on archives they write and on stored archives built byte by byte
 * with chosen member names. The builder writes each member's local header and data, collects
 * matching central directory entries, then appends the directory and its end record, so a test
 * controls names, flags and damage exactly. init gives every test a fresh temporary folder. The
 * tests check name decoding, refusal of paths that leave the target folder, refusal of broken
 * archives with a message naming the file, and that a failing call leaves earlier files untouched.
 */
#include "TestKit.h"
#include "platform/Error.h"
#include "platform/Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bitwise CRC-32 with the reflected polynomial that zip uses. 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the polynomial is XORed in only then. Empty data gives
// ~0xFFFFFFFF, which is 0.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian, as zip fields are: put16(out, 0x0201) appends 0x01 then 0x02.
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

// Low half first, so 0x04034b50 lands as 50 4b 03 04, the bytes of "PK\x03\x04".
void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

// A stored (uncompressed) zip written byte by byte, with member names exactly
// as given and the UTF-8 flag clear, as old Windows archivers write them.
QByteArray handMadeZip(const QList<QPair<QByteArray, QByteArray>> &members)
{
    QByteArray out;
    QByteArray directory;
    // Each member's local header and data go straight into out, while its central directory entry
    // builds up in directory. Both carry the same CRC and sizes, and the entry points back at the
    // header through offset.
    for (const auto &[name, data] : members) {
        // Position of this member's local header, taken before any of it is written.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(data);
        // Local file header: signature, versions, flags, method, time, date, CRC, then compressed
        // and uncompressed size (equal, since nothing is compressed), name length and extra
        // length. The fixed part is 30 bytes, so the name starts at offset 30.
        put32(out, 0x04034b50);
        put16(out, 10);   // version needed
        put16(out, 0);    // flags
        put16(out, 0);    // stored
        put16(out, 0);    // time
        put16(out, 0x21); // date 1980-01-01
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint16(name.size()));
        put16(out, 0);
        out += name;
        out += data;

        // Central directory entry: the same fields plus comment length, disk, attributes and the
        // local header offset.
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by: MS-DOS
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(data.size()));
        put32(directory, quint32(data.size()));
        put16(directory, quint16(name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // External attributes are 0x10, the MS-DOS folder attribute, for names ending in either
        // separator, and 0 for files.
        put32(directory, name.endsWith('/') || name.endsWith('\\') ? 0x10 : 0);
        put32(directory, offset);
        directory += name;
    }
    // The directory starts right after the last member's data.
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    // End of central directory record: two zero disk numbers, the entry count for this disk and in
    // total, the directory size and offset, and an empty comment. Counts are 16-bit and sizes
    // 32-bit, so only small archives fit.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Creates missing parent folders first. A failed open ends this helper through QVERIFY, which
// records the failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder under the folder (hidden ones too), relative, sorted.
QStringList contentsOf(const QString &dir)
{
    QStringList entries;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(dir).relativeFilePath(it.next()));
    // Sorting makes the result independent of the iterator's order. A folder that does not exist
    // lists as empty.
    entries.sort();
    return entries;
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void createdArchiveExtractsWithUtf8Names();
    void memberNamesDecoded_data();
    void memberNamesDecoded();
    void pathLeavingFolderRefused_data();
    void pathLeavingFolderRefused();
    void brokenArchiveRefused_data();
    void brokenArchiveRefused();
    void extractionReplacesSameNamesOnly();
    void failedCreationKeepsOlderArchive();

private:
    // Recreated by init before every test function, so each test starts in an empty folder that is
    // removed along with the object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestZip::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestZip::createdArchiveExtractsWithUtf8Names()
{
    const QString a = m_dir->filePath(QStringLiteral("src/реестр.xml"));
    const QString b = m_dir->filePath(QStringLiteral("src/veldora.sqlite"));
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += QByteArray::number(i) + ' ';
    writeFile(a, "<?xml version=\"1.0\"?>\r\n<ZL_LIST/>");
    writeFile(b, big);
    const QString zip = m_dir->filePath(QStringLiteral("h1.zip"));
    createZip(zip, { a, b });

    // The Cyrillic name is stored as UTF-8 with the UTF-8 flag (bit 11) set.
    const QByteArray bytes = readFile(zip);
    const QByteArray utf8Name = QStringLiteral("реестр.xml").toUtf8();
    // First local header in the archive. The checks below expect it to belong to the Cyrillic
    // member, the first one passed.
    const qsizetype header = bytes.indexOf("PK\x03\x04");
    // The name follows the 30-byte fixed part of the header.
    QCOMPARE(bytes.mid(header + 30, utf8Name.size()), utf8Name);
    // The general purpose flag word sits at offsets 6 and 7 in little-endian order. Bit 11 is
    // 0x0800, so its high byte 0x08 is in byte 7.
    QVERIFY(quint8(bytes[header + 7]) & 0x08);

    // When an unzip program is on the path, its -tq test mode must accept the archive; otherwise
    // this check is skipped.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), { QStringLiteral("-tq"), zip });
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.exitCode(), 0);
    }

    const QString out = m_dir->filePath(QStringLiteral("out"));
    const QStringList extracted = extractZip(zip, out);
    QCOMPARE(extracted.size(), 2);
    // Sorted by code point, so the Latin name comes before the Cyrillic one.
    QCOMPARE(contentsOf(out), QStringList({ "veldora.sqlite", QStringLiteral("реестр.xml") }));
    QCOMPARE(readFile(out + QStringLiteral("/реестр.xml")), readFile(a));
    QCOMPARE(readFile(out + QStringLiteral("/veldora.sqlite")), big);
}

void TestZip::memberNamesDecoded_data()
{
    // raw is the member name as stored, with the UTF-8 flag clear. expected is the path relative
    // to the target folder after decoding, with a backslash read as a folder separator.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");
    // "Отчет.txt" in code page 866, as DOS-era archivers store it.
    QTest::newRow("866") << QByteArray("\x8e\xe2\xe7\xa5\xe2.txt") << QStringLiteral("Отчет.txt");
    QTest::newRow("866 with backslash folder")
        << QByteArray("\xaf\xa0\xaf\xaa\xa0\\\xe4\xa0\xa9\xab.db") << QStringLiteral("папка/файл.db");
    QTest::newRow("utf-8 without the flag")
        << QStringLiteral("Реестр.xml").toUtf8() << QStringLiteral("Реестр.xml");
    QTest::newRow("ascii") << QByteArray("HM450011.xml") << QStringLiteral("HM450011.xml");
    // The .. segment is resolved inside the name, which leaves b.txt.
    QTest::newRow("inner dots stay inside") << QByteArray("a/../b.txt") << QStringLiteral("b.txt");
    // A leading colon with no drive letter stays part of the file name.
    QTest::newRow("leading colon") << QByteArray(":b.txt") << QStringLiteral(":b.txt");
}

void TestZip::memberNamesDecoded()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    const QString zip = m_dir->filePath(QStringLiteral("names.zip"));
    writeFile(zip, handMadeZip({ { raw, "data" } }));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // extractZip returns the full path of each file it wrote under out.
    QCOMPARE(extractZip(zip, out), QStringList { out + u'/' + expected });
    QCOMPARE(readFile(out + u'/' + expected), QByteArray("data"));
}

void TestZip::pathLeavingFolderRefused_data()
{
    QTest::addColumn<QByteArray>("evil");
    QTest::newRow("parent") << QByteArray("../x");
    QTest::newRow("absolute") << QByteArray("/x");
    QTest::newRow("backslashes") << QByteArray("a\\..\\..\\x");
    QTest::newRow("deeper parent") << QByteArray("a/b/../../../x");
    QTest::newRow("drive") << QByteArray("C:/x");
    QTest::newRow("the folder itself") << QByteArray("a/..");
}

void TestZip::pathLeavingFolderRefused()
{
    QFETCH(QByteArray, evil);
    const QString zip = m_dir->filePath(QStringLiteral("evil.zip"));
    // A harmless member first: nothing at all may be written.
    writeFile(zip, handMadeZip({ { "ok.txt", "new" }, { "sub/new.txt", "new" }, { evil, "evil" } }));
    // The target folder sits inside pkg, so every escaping case lands at pkg/x within the
    // temporary folder, where the snapshot comparison would catch it. For example, a\..\..\x goes
    // from out back to pkg.
    const QString out = m_dir->filePath(QStringLiteral("pkg/out"));
    // An older ok.txt that the archive's own ok.txt would replace, so even a partial extraction
    // would show.
    writeFile(out + QStringLiteral("/ok.txt"), "old");
    // Snapshot of the whole temporary folder, archive included, taken before extracting.
    const QStringList before = contentsOf(m_dir->path());
    try {
        extractZip(zip, out);
        QFAIL("a member leaving the folder was extracted");
    } catch (const Error &e) {
        // The message names the archive and the offending member name as stored.
        QVERIFY2(e.text().contains(QStringLiteral("evil.zip")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QString::fromLatin1(evil)), qPrintable(e.text()));
    }
    QCOMPARE(contentsOf(m_dir->path()), before);
    QCOMPARE(readFile(out + QStringLiteral("/ok.txt")), QByteArray("old"));
    // The absolute case must not have created a file /x at the root; a folder already there is
    // tolerated.
    QVERIFY(!QFile::exists(QStringLiteral("/x")) || QFileInfo(QStringLiteral("/x")).isDir());
}

void TestZip::brokenArchiveRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("problem");
    QTest::newRow("cut in half") << "half" << QStringLiteral("обрезан");
    QTest::newRow("end record cut") << "tail" << QStringLiteral("обрезан");
    QTest::newRow("data changed") << "flip" << QStringLiteral("повреждены");
    QTest::newRow("not a zip") << "text" << QStringLiteral("не является zip-архивом");
    QTest::newRow("missing") << "missing" << QStringLiteral("не найден");
}

void TestZip::brokenArchiveRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    const QString zip = m_dir->filePath(QStringLiteral("h2.zip"));
    // Member one takes 30 + 9 + 3000 = 3039 bytes. Member two's header starts there, and its data
    // runs from 3039 + 30 + 10 = 3079 up to 6079. The directory entries add 55 and 56 bytes and
    // the end record 22, for 6212 bytes in all.
    QByteArray bytes
        = handMadeZip({ { "first.xml", QByteArray(3000, 'a') }, { "second.xml", QByteArray(3000, 'b') } });
    // half keeps 3106 bytes, cutting into the second member's data and losing the directory. tail
    // leaves 12 of the 22-byte end record. flip writes at 3140, which lies inside 3079 to 6079.
    // text is no zip at all. missing writes nothing.
    if (damage == u"half")
        bytes.truncate(bytes.size() / 2);
    else if (damage == u"tail")
        bytes.chop(10);
    else if (damage == u"flip")
        bytes[3100 + 40] = 'x'; // inside the second member's data: its CRC no longer matches
    else if (damage == u"text")
        bytes = "<?xml version=\"1.0\"?>";
    if (damage != u"missing")
        writeFile(zip, bytes);

    const QString out = m_dir->filePath(QStringLiteral("out"));
    try {
        extractZip(zip, out);
        QFAIL("a broken archive was extracted");
    } catch (const Error &e) {
        // The message carries the archive path with native separators and the Russian phrase for
        // the kind of damage.
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(zip)), qPrintable(e.text()));
        QVERIFY2(e.text().contains(problem), qPrintable(e.text()));
    }
    // Nothing may be left under out; a folder that was never created also lists as empty.
    QCOMPARE(contentsOf(out), QStringList());
}

void TestZip::extractionReplacesSameNamesOnly()
{
    const QString zip = m_dir->filePath(QStringLiteral("pol.zip"));
    // The dir/ entry gets the folder attribute and no data.
    writeFile(zip, handMadeZip({ { "stat.db", "new stat" }, { "dir/", "" }, { "dir/family.db", "family" } }));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    writeFile(out + QStringLiteral("/stat.db"), "old stat");
    writeFile(out + QStringLiteral("/keep.txt"), "kept");
    extractZip(zip, out);
    // keep.txt, which is not in the archive, survives. stat.db is overwritten, and the folder
    // entry and its file are added.
    QCOMPARE(contentsOf(out), QStringList({ "dir", "dir/family.db", "keep.txt", "stat.db" }));
    QCOMPARE(readFile(out + QStringLiteral("/stat.db")), QByteArray("new stat"));
    QCOMPARE(readFile(out + QStringLiteral("/keep.txt")), QByteArray("kept"));

    // A folder standing where a member file goes stops the whole extraction.
    writeFile(zip, handMadeZip({ { "a.txt", "a" }, { "keep.txt/x", "x" } }));
    // keep.txt is a file, so keep.txt/x cannot be created. The refusal must come before a.txt, the
    // first member, is written.
    QVERIFY_THROWS_EXCEPTION(Error, extractZip(zip, out));
    QVERIFY(!QFile::exists(out + QStringLiteral("/a.txt")));
}

void TestZip::failedCreationKeepsOlderArchive()
{
    const QString zip = m_dir->filePath(QStringLiteral("pol450011.zip"));
    const QString file = m_dir->filePath(QStringLiteral("stat.db"));
    writeFile(file, "stat");
    // A first valid archive, whose bytes must outlive the failed attempt below.
    createZip(zip, { file });
    const QByteArray older = readFile(zip);
    try {
        // family.db was never written, so creation throws, and the older archive must remain byte
        // for byte.
        createZip(zip, { file, m_dir->filePath(QStringLiteral("family.db")) });
        QFAIL("an archive of a missing file was created");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("family.db")), qPrintable(e.text()));
    }
    QCOMPARE(readFile(zip), older);

    // An empty list still makes an archive, and it extracts to nothing.
    createZip(zip, {});
    QCOMPARE(extractZip(zip, m_dir->filePath(QStringLiteral("empty"))), QStringList());
}

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
