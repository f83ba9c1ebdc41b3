/*
 * Checks the dBASE table reader and writer: files built byte by byte, files written by DbfWriter
 * and read back through DbfTable, and files exchanged with independent Python and Perl dBASE
 * libraries. writeSample produces the three-record table most tests start from, and several tests
 * rely on its layout: six fields, a 345-byte record, the second record deleted. DbfTable reads the
 * header and hands out DbfRecord values by 1-based record number. forEach and select visit only
 * records whose deletion flag is clear, while record() returns deleted ones too. Damaged files
 * must raise an Error whose text names the file and the problem.
 */
#include "platform/CodePage.h"
#include "platform/Dbf.h"
#include "platform/Error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>

// Bytes of a dBASE III file put together by hand, the way Clipper writes them.
namespace {

// One descriptor for handDbf. The name is copied byte for byte into the descriptor's name area,
// and the length is stored in a single byte.
struct HandField
{
    const char *name;
    char type;
    int length;
    int decimals;
};

// Lays out a 32-byte header, one 32-byte descriptor per field and a carriage-return terminator,
// then the records and a closing 0x1A. For the five hand fields the header is 32 + 160 + 1 = 193
// bytes. A record is 1 + 10 + 8 + 8 + 1 + 10 = 38 bytes, its first byte being the deletion flag.
QByteArray handDbf(const QList<HandField> &fields, const QList<QByteArray> &records, unsigned char language)
{
    int recordLength = 1;
    for (const HandField &f : fields)
        recordLength += f.length;
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(headerLength, '\0');
    out[0] = 0x03;
    out[1] = char(99);
    out[2] = 7;
    out[3] = 14;
    // Record count, header length and record length are little-endian at offsets 4, 8 and 10. Byte
    // 29 holds the language driver that the reader maps to a code page.
    qToLittleEndian<quint32>(quint32(records.size()), out.data() + 4);
    qToLittleEndian<quint16>(quint16(headerLength), out.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), out.data() + 10);
    out[29] = char(language);
    for (int i = 0; i < fields.size(); ++i) {
        char *d = out.data() + 32 + 32 * i;
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
    }
    out[headerLength - 1] = '\r';
    for (const QByteArray &r : records) {
        // Each record must arrive already padded to the full record length, flag included. A
        // mismatch stops the test program at once rather than writing a file whose offsets are
        // shifted.
        if (r.size() != recordLength)
            qFatal("a hand-made record of the wrong length");
        out += r;
    }
    out += '\x1A';
    return out;
}

QByteArray cp866(const QString &text)
{
    return encodeText(text, CodePage::Cp866);
}

// A failed open records a test failure and returns from this helper only, and the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable file yields an empty array, which then fails the byte comparisons instead of
// throwing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ADRES at 300 characters is wider than one length byte can hold, which the round trip checks.
QList<DbfField> sampleFields()
{
    return { { QStringLiteral("FAMILY"), 'C', 20, 0, 0 }, { QStringLiteral("SUMMA"), 'N', 10, 2, 0 },
        { QStringLiteral("COUNT"), 'N', 5, 0, 0 }, { QStringLiteral("BORN"), 'D', 8, 0, 0 },
        { QStringLiteral("ALIVE"), 'L', 1, 0, 0 }, { QStringLiteral("ADRES"), 'C', 300, 0, 0 } };
}

// A small table of three people, the second deleted.
QString writeSample(const QString &dir, CodePage page)
{
    const QString path = dir + QStringLiteral("/sample.dbf");
    // Nothing is written to path before commit() below; writerLeavesOldFileWithoutCommit shows the
    // writer leaves an existing file alone without it.
    DbfWriter w(path, sampleFields(), page);
    const QStringList names
        = { QStringLiteral("Иванова Ёлка"), QStringLiteral("Удалённый"), QStringLiteral(" Петров") };
    for (int i = 0; i < 3; ++i) {
        w.setText(0, names[i]);
        // SUMMA becomes 1234.5, 2469 and -3703.5. The third record also gets a blank BORN and the
        // name with a leading blank, and only the second has ALIVE false.
        w.setValue(1, 1234.5 * (i + 1) * (i == 2 ? -1 : 1));
        w.setValue(2, i + 1);
        w.setValue(3, i == 2 ? QVariant() : QVariant(QDate(1950 + i, 12, 31)));
        w.setValue(4, i != 1);
        // ADRES holds 23 + 250 + 1 = 274 characters, more than 255, and ends in a Cyrillic letter,
        // so the tail is seen neither cut nor mis-encoded.
        w.setText(5,
            QStringLiteral("г. Самара, ул. Длинная ") + QString(250, QLatin1Char('x')) + QStringLiteral("Я"));
        // Only the second record, i == 1, is appended with its deletion flag set.
        w.appendRecord(i == 1);
    }
    w.commit();
    return path;
}

} // namespace

class TestDbf : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsFileWrittenByHand();
    void roundTrip_data();
    void roundTrip();
    void fieldNamesIgnoreCase();
    void updateChangesOnlyThatField();
    void selectAppliesPredicateToLiveRecords();
    void writerLeavesOldFileWithoutCommit();
    void rejectsDamagedFile_data();
    void rejectsDamagedFile();
    void independentReaderReadsOurFile();
    void readsFileOfIndependentWriter();

private:
    QTemporaryDir m_dir;
};

void TestDbf::readsFileWrittenByHand()
{
    // Field sum is in lower case and NOTE is a memo field, whose 10 bytes are read here as raw
    // text.
    const QList<HandField> fields = { { "NAME", 'C', 10, 0 }, { "sum", 'N', 8, 2 }, { "BORN", 'D', 8, 0 },
        { "OK", 'L', 1, 0 }, { "NOTE", 'M', 10, 0 } };
    // Builds one 38-byte record: the flag byte, the name in CP866 padded with blanks to 10, then
    // the remaining 27 bytes of the other fields written literally.
    auto record = [](char flag, const QString &name, const char *rest) {
        return QByteArray(1, flag) + cp866(name).leftJustified(10, ' ') + QByteArray(rest);
    };
    // Record 1 carries values and record 2 is marked deleted. Record 3 leaves SUMMA and BORN blank
    // and holds '?' in OK, which is neither true nor false. 0x26 is the driver the roundTrip rows
    // pair with CP866.
    const QByteArray bytes = handDbf(fields,
        { record(' ', QStringLiteral("Жанна"), "   12.5019991231T         7"),
            record('*', QStringLiteral("Стёртая"), "    1.0020000101F          "),
            record(' ', QStringLiteral("Юрий"),
                "        "
                "        ?          ") },
        0x26);
    const QString path = m_dir.filePath(QStringLiteral("hand.dbf"));
    writeFile(path, bytes);

    const DbfTable t(path);
    QCOMPARE(t.codePage(), CodePage::Cp866);
    QCOMPARE(t.recordCount(), 3u);
    QCOMPARE(t.fields().size(), 5);
    QCOMPARE(t.fields().at(4).type, 'M');

    QList<quint32> seen;
    // forEach skips the deleted record 2, and returning true keeps it going.
    t.forEach([&](const DbfRecord &r) {
        seen << r.recno();
        return true;
    });
    QCOMPARE(seen, QList<quint32>({ 1, 3 }));

    DbfRecord r = t.record(1);
    QCOMPARE(r.text(0), QStringLiteral("Жанна"));
    QCOMPARE(r.numeric(1), std::optional<double>(12.5));
    QCOMPARE(r.date(2), QDate(1999, 12, 31));
    QCOMPARE(r.logical(3), std::optional<bool>(true));
    // The memo's leading blanks survive rawTrimmed.
    QCOMPARE(r.rawTrimmed(4), QByteArrayView("         7"));
    // displayText writes a date as day, month and year separated by dots.
    QCOMPARE(r.displayText(2), QStringLiteral("31.12.1999"));

    QVERIFY(t.record(2).isDeleted());
    QCOMPARE(t.record(2).text(0), QStringLiteral("Стёртая"));

    r = t.record(3);
    // Blank numeric and date fields, and a '?' logical, come back as empty optionals or an invalid
    // date rather than zero or false.
    QCOMPARE(r.numeric(1), std::nullopt);
    QVERIFY(!r.date(2).isValid());
    QCOMPARE(r.logical(3), std::nullopt);
    QCOMPARE(r.displayText(2), QString());

    // A page given by the caller wins over the language driver.
    const DbfTable as1251(path, CodePage::Cp1251);
    // Reading CP866 bytes as Windows-1251 gives different letters, which shows the explicit page
    // is the one used.
    QVERIFY(as1251.record(1).text(0) != QStringLiteral("Жанна"));
}

void TestDbf::roundTrip_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("driver");
    QTest::newRow("866") << int(CodePage::Cp866) << 0x26;
    QTest::newRow("1251") << int(CodePage::Cp1251) << 0xC9;
}

void TestDbf::roundTrip()
{
    QFETCH(int, page);
    QFETCH(int, driver);
    QTemporaryDir dir;
    const QString path = writeSample(dir.path(), CodePage(page));
    const QByteArray bytes = readFile(path);
    // Byte 29 of the written header must hold the driver for the chosen page, and the file must
    // end with 0x1A.
    QCOMPARE(static_cast<unsigned char>(bytes.at(29)), static_cast<unsigned char>(driver));
    QCOMPARE(bytes.back(), '\x1A');

    const DbfTable t(path); // the page comes from the language driver
    QCOMPARE(int(t.codePage()), page);
    QCOMPARE(t.fields().at(5).length, 300);
    // 1 flag byte plus the six field lengths gives 345.
    QCOMPARE(t.recordLength(), 1 + 20 + 10 + 5 + 8 + 1 + 300);

    const DbfRecord first = t.record(1);
    QCOMPARE(first.text(0), QStringLiteral("Иванова Ёлка"));
    // N(10,2) stores 1234.5 right-aligned with two decimals: seven characters behind three blanks.
    QCOMPARE(first.raw(1), QByteArrayView("   1234.50"));
    QCOMPARE(first.numeric(2), std::optional<double>(1));
    QCOMPARE(first.date(3), QDate(1950, 12, 31));
    QCOMPARE(first.logical(4), std::optional<bool>(true));
    QVERIFY(first.text(5).endsWith(QStringLiteral("xЯ")));

    QVERIFY(t.record(2).isDeleted());
    // The deleted record is still readable, with its ALIVE stored as false.
    QCOMPARE(t.record(2).logical(4), std::optional<bool>(false));

    const DbfRecord third = t.record(3);
    QCOMPARE(third.text(0), QStringLiteral(" Петров")); // a leading blank stays
    QCOMPARE(third.numeric(1), std::optional<double>(-3703.5));
    QVERIFY(!third.date(3).isValid());
    // A blank date is written as eight spaces.
    QCOMPARE(third.raw(3), QByteArrayView("        "));
}

void TestDbf::fieldNamesIgnoreCase()
{
    const DbfTable t(writeSample(m_dir.path(), CodePage::Cp866));
    // Lookup by name ignores case and returns -1 when the field is absent. requireField instead
    // throws an Error naming both the file and the field.
    QCOMPARE(t.fieldIndex(u"family"), 0);
    QCOMPARE(t.fieldIndex(u"Born"), 3);
    QCOMPARE(t.fieldIndex(u"NOPE"), -1);
    try {
        t.requireField(u"nope");
        QFAIL("a missing field must be an error");
    } catch (const Error &e) {
        QVERIFY(e.text().contains(QStringLiteral("sample.dbf")));
        QVERIFY(e.text().contains(QStringLiteral("nope")));
    }
}

void TestDbf::updateChangesOnlyThatField()
{
    QTemporaryDir dir;
    const QString path = writeSample(dir.path(), CodePage::Cp866);
    const QByteArray before = readFile(path);
    DbfTable t(path);
    const DbfField &family = t.fields().at(0);
    // setValue changes record 3 directly in the file; the reads below show the effect without any
    // commit step.
    t.setValue(3, 0, QStringLiteral("Сидоров"));
    t.setValue(3, 3, QDate(2001, 2, 3));
    const QByteArray after = readFile(path);
    QCOMPARE(after.size(), before.size());

    // Record 3 starts after the 225-byte header and two 345-byte records, at byte 915. Field
    // offsets are added to that start.
    const qint64 recordStart = 32 + 32 * 6 + 1 + 2 * qint64(t.recordLength());
    const qint64 familyAt = recordStart + family.offset;
    const qint64 bornAt = recordStart + t.fields().at(3).offset;
    // Every byte outside the FAMILY and BORN areas of record 3 must be unchanged, the header
    // included.
    for (qint64 i = 0; i < after.size(); ++i) {
        const bool inFamily = i >= familyAt && i < familyAt + family.length;
        const bool inBorn = i >= bornAt && i < bornAt + 8;
        if (!inFamily && !inBorn && after[i] != before[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }
    QCOMPARE(t.record(3).text(0), QStringLiteral("Сидоров"));
    QCOMPARE(t.record(3).date(3), QDate(2001, 2, 3));
    // A fresh DbfTable reads the new value, so the change is on disk and not only seen through t.
    QCOMPARE(DbfTable(path).record(3).text(0), QStringLiteral("Сидоров"));
    // A three-record table has no record 4, and 123456 needs six digits in a five-character field.
    // Both must throw.
    QVERIFY_THROWS_EXCEPTION(Error, t.setValue(4, 0, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(Error, t.setValue(1, 2, 123456)); // wider than N(5)
}

void TestDbf::selectAppliesPredicateToLiveRecords()
{
    const DbfTable t(writeSample(m_dir.path(), CodePage::Cp1251));
    const int summa = t.fieldIndex(u"summa");
    // "select * from sample.dbf where summa < 3000": record 2 is deleted, so only 1 and 3.
    const QList<quint32> found
        = t.select([&](const DbfRecord &r) { return r.numeric(summa).value_or(0) < 3000; });
    QCOMPARE(found, QList<quint32>({ 1, 3 }));
    int visited = 0;
    // Returning false stops the walk: the first call makes visited 1 and returns false, so no
    // second record is seen.
    t.forEach([&](const DbfRecord &) { return ++visited < 1; });
    QCOMPARE(visited, 1);
}

void TestDbf::writerLeavesOldFileWithoutCommit()
{
    QTemporaryDir dir;
    const QString path = writeSample(dir.path(), CodePage::Cp866);
    const QByteArray before = readFile(path);
    {
        // The writer appends a record to the same path and is then destroyed at the end of the
        // block without commit.
        DbfWriter w(path, sampleFields(), CodePage::Cp866);
        w.setText(0, QStringLiteral("Новый"));
        w.appendRecord();
    }
    QCOMPARE(readFile(path), before);
    // A 13-character field name and a date field of length 10 rather than 8 are both refused as
    // the writer is constructed.
    QVERIFY_THROWS_EXCEPTION(
        Error, DbfWriter(path, { { QStringLiteral("TOO_LONG_NAME"), 'C', 5, 0, 0 } }, CodePage::Cp866));
    QVERIFY_THROWS_EXCEPTION(
        Error, DbfWriter(path, { { QStringLiteral("D"), 'D', 10, 0, 0 } }, CodePage::Cp866));
}

void TestDbf::rejectsDamagedFile_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("problem");
    // Each row names one kind of damage applied below and a phrase the error text must contain.
    // Several kinds share a phrase.
    QTest::newRow("empty") << 0 << "короче заголовка";
    QTest::newRow("cut in header") << 1 << "короче заголовка";
    QTest::newRow("cut in descriptors") << 2 << "описание полей";
    QTest::newRow("header length below descriptors") << 3 << "длина заголовка";
    QTest::newRow("count beyond data") << 4 << "число записей";
    QTest::newRow("last record cut") << 5 << "число записей";
    QTest::newRow("record length below fields") << 6 << "длина записи";
    QTest::newRow("no terminator") << 7 << "конца описания";
    QTest::newRow("header length beyond file") << 8 << "короче заголовка";
}

void TestDbf::rejectsDamagedFile()
{
    QFETCH(int, damage);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = writeSample(dir.path(), CodePage::Cp866);
    QByteArray bytes = readFile(path);
    // The six-field sample's header is 32 + 192 + 1 = 225 bytes.
    const int headerLength = 32 + 32 * 6 + 1;
    switch (damage) {
    case 0:
        bytes.clear();
        break;
    case 1:
        // 20 bytes are fewer than the 32-byte fixed header.
        bytes.truncate(20);
        break;
    case 2:
        // 133 bytes end five bytes into the fourth field descriptor.
        bytes.truncate(32 + 32 * 3 + 5);
        break;
    case 3:
        // A header length of 96 leaves room for only two of the six descriptors.
        qToLittleEndian<quint16>(32 + 32 * 2, bytes.data() + 8);
        break;
    case 4:
        // A million records cannot fit in the data that follows.
        qToLittleEndian<quint32>(1000000, bytes.data() + 4);
        break;
    case 5:
        // Dropping the last 10 bytes removes the end marker and 9 bytes of record 3.
        bytes.truncate(bytes.size() - 10);
        break;
    case 6:
        // A record length of 100 is less than the 345 the fields need.
        qToLittleEndian<quint16>(100, bytes.data() + 10);
        break;
    case 7:
        // Cutting the file at 224 bytes drops the carriage return that ends the descriptors.
        bytes.truncate(headerLength - 1);
        break;
    case 8:
        // A header length of 65520 lies far beyond the file's size.
        qToLittleEndian<quint16>(0xFFF0, bytes.data() + 8);
        break;
    }
    writeFile(path, bytes);
    try {
        DbfTable t(path);
        // forEach is run too, so damage that shows up only while reading records is still caught.
        t.forEach([](const DbfRecord &) { return true; });
        QFAIL("a damaged file must be an error");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("sample.dbf")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(problem), qPrintable(e.text()));
    }
}

namespace {

// True only when the program started, finished within 30 seconds and exited with code 0. The tests
// below use it to skip when their tool is missing.
bool hasProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray runChecked(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // On a timeout or a non-zero exit, the command and its standard error are logged and an empty
    // result is returned. The caller's checks then fail instead of the test crashing.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning().noquote() << program << args << QString::fromUtf8(p.readAllStandardError());
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

} // namespace

void TestDbf::independentReaderReadsOurFile()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!hasProgram(python, { QStringLiteral("-c"), QStringLiteral("import dbfread") }))
        QSKIP("python3-dbfread is not installed (scripts/install-deps installs it)");
    QTemporaryDir dir;
    const QString path = writeSample(dir.path(), CodePage::Cp866);
    // dbfread takes the code page from the language driver and skips deleted records.
    const QString script
        = QStringLiteral("import sys, json, dbfread\n"
                         "t = dbfread.DBF(sys.argv[1])\n"
                         "print(json.dumps({'encoding': t.encoding, 'fields': [f.name for f in t.fields],\n"
                         "  'records': [[str(v) for v in r.values()] for r in t]}, ensure_ascii=False))\n");
    // The JSON keeps non-ASCII letters as they are, so names compare directly. Each value is
    // printed with Python's str, hence 1234.5, True and None.
    const QByteArray out = runChecked(python, { QStringLiteral("-c"), script, path });
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    QCOMPARE(o.value(QStringLiteral("encoding")).toString(), QStringLiteral("cp866"));
    QCOMPARE(o.value(QStringLiteral("fields")).toArray().size(), 6);
    const QJsonArray records = o.value(QStringLiteral("records")).toArray();
    QCOMPARE(records.size(), 2);
    const QJsonArray first = records.at(0).toArray();
    QCOMPARE(first.at(0).toString(), QStringLiteral("Иванова Ёлка"));
    QCOMPARE(first.at(1).toString(), QStringLiteral("1234.5"));
    QCOMPARE(first.at(2).toString(), QStringLiteral("1"));
    QCOMPARE(first.at(3).toString(), QStringLiteral("1950-12-31"));
    QCOMPARE(first.at(4).toString(), QStringLiteral("True"));
    QVERIFY(first.at(5).toString().endsWith(QStringLiteral("xЯ")));
    const QJsonArray last = records.at(1).toArray();
    QCOMPARE(last.at(0).toString(), QStringLiteral(" Петров"));
    QCOMPARE(last.at(1).toString(), QStringLiteral("-3703.5"));
    // The blank BORN of the last live record is read as None.
    QCOMPARE(last.at(3).toString(), QStringLiteral("None"));
}

void TestDbf::readsFileOfIndependentWriter()
{
    // Running an empty Perl program with the XBase module loaded checks that the library is
    // installed.
    if (!hasProgram(QStringLiteral("perl"), { QStringLiteral("-MXBase"), QStringLiteral("-e1") }))
        QSKIP("libdbd-xbase-perl is not installed (scripts/install-deps installs it)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xbase.dbf"));
    // The script makes a four-field table, writes three records with CP866-encoded names, deletes
    // the second and closes the file.
    const QString script = QStringLiteral(
        "use utf8; use XBase; use Encode;\n"
        "my $t = XBase->create(name => $ARGV[0], field_names => ['FAM', 'KOL', 'DR', 'PR'],\n"
        "  field_types => ['C', 'N', 'D', 'L'], field_lengths => [12, 7, 8, 1], field_decimals => [0, 2, 0, "
        "0])\n"
        "  or die XBase->errstr;\n"
        "$t->set_record(0, encode('cp866', 'Щукина'), 3.25, '20240229', 1);\n"
        "$t->set_record(1, encode('cp866', 'Удалён'), 1, '20000101', 0);\n"
        "$t->set_record(2, 'Smith', undef, undef, undef);\n"
        "$t->delete_record(1);\n"
        "$t->close;\n");
    runChecked(QStringLiteral("perl"), { QStringLiteral("-e"), script, path });
    // The page is passed explicitly because the names were encoded in CP866 by the script itself.
    const DbfTable t(path, CodePage::Cp866);
    // recordCount includes the deleted record, while select returns only the live ones.
    QCOMPARE(t.recordCount(), 3u);
    QList<quint32> live = t.select([](const DbfRecord &) { return true; });
    QCOMPARE(live, QList<quint32>({ 1, 3 }));
    const DbfRecord r = t.record(1);
    // Fields are looked up in lower case against the upper-case names the script gave.
    QCOMPARE(r.text(t.requireField(u"fam")), QStringLiteral("Щукина"));
    QCOMPARE(r.numeric(t.requireField(u"kol")), std::optional<double>(3.25));
    QCOMPARE(r.date(t.requireField(u"dr")), QDate(2024, 2, 29));
    QCOMPARE(r.logical(t.requireField(u"pr")), std::optional<bool>(true));
    QCOMPARE(t.record(3).text(0), QStringLiteral("Smith"));
    // The undef values of the third record come back empty.
    QCOMPARE(t.record(3).numeric(1), std::nullopt);
}

QTEST_GUILESS_MAIN(TestDbf)
#include "tst_dbf.moc"
