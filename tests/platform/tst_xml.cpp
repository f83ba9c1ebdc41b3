/*
 * Exercises XmlRecordReader and XmlValueEdits against small files written into a fresh temporary
 * directory for each test. The reader splits a file into a header and a stream of record nodes.
 * Nodes yield text, integers, dates and quantities, or throw Error, and value edits rewrite chosen
 * element values in place. Inputs come from writeXml (text encoded as windows-1251 after a prolog)
 * or writeBytes (raw bytes), both using one file name, so a second write in a test overwrites the
 * first. Error texts are checked for that file name and for a line counted from the file's first
 * line, so the prolog shifts every body line by one.
 */
#include "TestKit.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/XmlRecordReader.h"
#include "platform/XmlValueEdits.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n");

// A case file of layout 3.x, CR LF line ends, as the RMIS writes them.
const QString caseFile = QStringLiteral(
    "<ZL_LIST>\r\n"
    " <ZGLV><VERSION>3.2</VERSION><SD_Z>2</SD_Z></ZGLV>\r\n"
    " <SCHET><CODE>7</CODE><CODE_MO> 450011 </CODE_MO><CODE_MO>999999</CODE_MO><NSCHET>Счёт №1</NSCHET>"
    "<SUMMAV>0.00</SUMMAV></SCHET>\r\n"
    " <ZAP><N_ZAP>1</N_ZAP>\r\n"
    "  <PACIENT><ID_PAC>п-1</ID_PAC><NPOLIS>123</NPOLIS></PACIENT>\r\n"
    "  <Z_SL><IDCASE>10</IDCASE>\r\n"
    "   <SL><DS1>J06.9</DS1>\r\n"
    "    <DS2><CODE_DS>A01</CODE_DS></DS2><DS2><CODE_DS>B02</CODE_DS></DS2><DS1_PR/><DS2>C03</DS2>\r\n"
    "    <SUMV>0</SUMV>\r\n"
    "    <USL><IDSERV>1</IDSERV><SUMV_USL/></USL>\r\n"
    "    <USL/>\r\n"
    "    <USL>\r\n     \t</USL>\r\n"
    "    <COMENTSL>после услуг</COMENTSL>\r\n"
    "    <USL><IDSERV>2</IDSERV></USL>\r\n"
    "   </SL>\r\n"
    "   <SL><DS1>K00</DS1></SL>\r\n"
    "  </Z_SL>\r\n"
    " </ZAP>\r\n"
    " <ZAP><N_ZAP>2</N_ZAP></ZAP>\r\n"
    " <!-- a comment between records -->\r\n"
    " <OTHER><N_ZAP>3</N_ZAP></OTHER>\r\n"
    " <ZAP><N_ZAP>4</N_ZAP></ZAP>\r\n"
    "</ZL_LIST>");

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data feeds rows to the slot of
// the same name without the suffix.
class TestXml : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test slot.
    void init();
    void recordsAndHeader();
    void siblingWalks();
    void values_data();
    void values();
    void missingRequiredElement();
    void employeeRecordsUnderContainer();
    void declaredEncoding_data();
    void declaredEncoding();
    void sameValuesInEveryEncoding_data();
    void sameValuesInEveryEncoding();
    void malformedXml_data();
    void malformedXml();
    void valueEditsChangeOnlyThoseValues();
    void valueEditsRefuseChangedFile();
    void valueEditsInUtf8_data();
    void valueEditsInUtf8();

private:
    QString writeXml(const QString &body, const QString &prolog = declaration);
    QString writeBytes(const QByteArray &bytes);
    // Replaced in init before each test; the previous directory and its files go when the old
    // QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXml::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestXml::writeXml(const QString &body, const QString &prolog)
{
    // Every call uses this one name, so a test holds at most one input file, and the name shows up
    // in each expected error text.
    const QString path = m_dir->filePath(QStringLiteral("HM450011S45001_1901.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The prolog is encoded too, so a prolog declaring anything other than windows-1251 would not
    // match the bytes.
    file.write(encodeText(prolog + body, CodePage::Cp1251));
    return path;
}

QString TestXml::writeBytes(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("HM450011S45001_1901.xml"));
    QFile file(path);
    // Unlike writeXml, a short write also yields an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestXml::recordsAndHeader()
{
    XmlRecordReader reader(writeXml(caseFile), QStringLiteral("ZAP"));
    // The header: the first child of each name; CODE_MO read trimmed.
    const XmlNode &schet = reader.header().required(u"SCHET");
    QCOMPARE(schet.requiredInteger(u"CODE"), 7);
    QCOMPARE(schet.trimmedText(u"CODE_MO"), QStringLiteral("450011"));
    QCOMPARE(schet.text(u"NSCHET"), QStringLiteral("Счёт №1"));
    QCOMPARE(reader.header().required(u"ZGLV").requiredInteger(u"SD_Z"), 2);
    // ZAP is the record name, so no record appears as a header child.
    QVERIFY(!reader.header().child(u"ZAP"));

    QStringList numbers;
    QStringList names;
    while (const XmlNode *zap = reader.next()) {
        numbers.append(zap->text(u"N_ZAP"));
        names.append(zap->name());
    }
    // Records: the first ZAP and every ZAP after it; siblings of another name are skipped.
    QCOMPARE(numbers, QStringList({ "1", "2", "4" }));
    // next hands out the record element itself, not its first child.
    QCOMPARE(names, QStringList({ "ZAP", "ZAP", "ZAP" }));
    // Once the records are used up, next keeps returning null.
    QVERIFY(!reader.next());
}

void TestXml::siblingWalks()
{
    XmlRecordReader reader(writeXml(caseFile), QStringLiteral("ZAP"));
    const XmlNode *zap = reader.next();
    QVERIFY(zap);
    QCOMPARE(zap->required(u"PACIENT").text(u"ID_PAC"), QStringLiteral("п-1"));

    // Z_SL occurs once, so the walk yields one node; SL then yields two, the second holding DS1
    // K00.
    const QList<const XmlNode *> cases = zap->repeated(u"Z_SL");
    QCOMPARE(cases.size(), 1);
    const QList<const XmlNode *> episodes = cases[0]->repeated(u"SL");
    QCOMPARE(episodes.size(), 2);

    // DS2 goes on only while the sibling is still a DS2.
    QStringList companions;
    // The walk stops at DS1_PR, so the later DS2 holding C03 is not counted.
    for (const XmlNode *ds2 : episodes[0]->repeated(u"DS2"))
        companions.append(ds2->text(u"CODE_DS"));
    QCOMPARE(companions, QStringList({ "A01", "B02" }));

    // USL goes on through every following sibling, skipping empty ones (also
    // blanks and line breaks only) and those of another name (COMENTSL).
    QStringList services;
    // Of the five USL siblings, the empty <USL/> and the one holding only a tab and CR LF are
    // dropped, which leaves IDSERV 1 and 2.
    for (const XmlNode *usl : episodes[0]->repeated(u"USL"))
        services.append(usl->name() + usl->text(u"IDSERV"));
    QCOMPARE(services, QStringList({ "USL1", "USL2" }));
    QCOMPARE(episodes[0]->child(u"COMENTSL")->text(), QStringLiteral("после услуг"));
    // The second SL has no USL at all, and the result is an empty list, not an error.
    QVERIFY(episodes[1]->repeated(u"USL").isEmpty());
    QCOMPARE(episodes[1]->text(u"DS1"), QStringLiteral("K00"));
}

void TestXml::values_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("element");   // the whole element, or empty when missing
    QTest::addColumn<QVariant>("expected"); // invalid: an Error

    const QVariant fails;
    QTest::newRow("text as it stands") << "text"
                                       << "<V> x </V>" << QVariant(" x ");
    // Missing, blank-only, line-break-only and empty elements all give the default "absent", while
    // text with content keeps its blanks.
    QTest::newRow("text missing") << "text"
                                  << "" << QVariant("absent");
    QTest::newRow("text blanks only") << "text"
                                      << "<V> \t </V>" << QVariant("absent");
    QTest::newRow("text line breaks only") << "text"
                                           << "<V>\r\n</V>" << QVariant("absent");
    QTest::newRow("text empty element") << "text"
                                        << "<V/>" << QVariant("absent");
    QTest::newRow("text blanks before an entity kept") << "text"
                                                       << "<V> &amp;x</V>" << QVariant(" &x");
    QTest::newRow("text escaped") << "text"
                                  << "<V>A &amp; B &lt;1&gt;</V>" << QVariant("A & B <1>");
    QTest::newRow("text cyrillic") << "text"
                                   << "<V>Иванов Ёж</V>" << QVariant("Иванов Ёж");

    // Integer rows expect blanks around the digits to be trimmed and a blank or missing element to
    // give the default -1.
    QTest::newRow("integer") << "integer"
                             << "<V>45</V>" << QVariant(45);
    QTest::newRow("integer with blanks") << "integer"
                                         << "<V> -3 </V>" << QVariant(-3);
    QTest::newRow("integer not given") << "integer"
                                       << "<V>  </V>" << QVariant(-1);
    QTest::newRow("integer missing") << "integer"
                                     << "" << QVariant(-1);
    QTest::newRow("integer decimal") << "integer"
                                     << "<V>1.5</V>" << fails;
    QTest::newRow("integer letters") << "integer"
                                     << "<V>1a</V>" << fails;
    // Eleven digits lie beyond the 32-bit int range of 2147483647, and the value must be refused
    // rather than wrapped.
    QTest::newRow("integer too large") << "integer"
                                       << "<V>99999999999</V>" << fails;

    QTest::newRow("date") << "date"
                          << "<V>2019-03-21</V>" << QVariant(QDate(2019, 3, 21));
    // A time after the date is accepted and dropped.
    QTest::newRow("date with time") << "date"
                                    << "<V>2019-03-21 00:00:00</V>" << QVariant(QDate(2019, 3, 21));
    QTest::newRow("date not given") << "date"
                                    << "<V></V>" << QVariant(QDate(1900, 1, 1));
    QTest::newRow("date impossible") << "date"
                                     << "<V>2019-02-30</V>" << fails;
    // Only year-month-day with two-digit month and day is expected to parse.
    QTest::newRow("date day first") << "date"
                                    << "<V>21.03.2019</V>" << fails;
    QTest::newRow("date short") << "date"
                                << "<V>2019-3-21</V>" << fails;

    // Quantities are cut toward zero, not rounded: 2.7 gives 2 and 3,99 gives 3, with the comma
    // taken as a decimal point, and an empty element counts as 1.
    QTest::newRow("quantity truncated") << "quantity"
                                        << "<V>2.7</V>" << QVariant(2);
    QTest::newRow("quantity comma") << "quantity"
                                    << "<V>3,99</V>" << QVariant(3);
    QTest::newRow("quantity whole") << "quantity"
                                    << "<V>4</V>" << QVariant(4);
    QTest::newRow("quantity empty") << "quantity"
                                    << "<V/>" << QVariant(1);
    QTest::newRow("quantity letters") << "quantity"
                                      << "<V>два</V>" << fails;
}

void TestXml::values()
{
    QFETCH(QString, kind);
    QFETCH(QString, element);
    QFETCH(QVariant, expected);
    XmlRecordReader reader(writeXml(QStringLiteral("<R>\r\n<ZAP>") + element + QStringLiteral("</ZAP></R>")),
        QStringLiteral("ZAP"));
    const XmlNode *zap = reader.next();
    QVERIFY(zap);
    // Any kind not named in the lambda reads a quantity, which takes no default.
    const auto read = [&]() -> QVariant {
        if (kind == u"text")
            return zap->text(u"V", QStringLiteral("absent"));
        if (kind == u"integer")
            return zap->integer(u"V", -1);
        if (kind == u"date")
            return zap->date(u"V", QDate(1900, 1, 1));
        return zap->quantity(u"V");
    };
    if (expected.isValid()) {
        QCOMPARE(read(), expected);
        return;
    }
    try {
        // The read is expected to throw, so reaching QFAIL means a bad value was accepted.
        read();
        QFAIL("a bad value was read");
    } catch (const Error &e) {
        // The message names the file, the line and the element.
        QVERIFY2(e.text().contains(QStringLiteral("HM450011S45001_1901.xml")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("строка 3")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("элемента V")), qPrintable(e.text()));
    }
}

void TestXml::missingRequiredElement()
{
    XmlRecordReader reader(writeXml(caseFile), QStringLiteral("ZAP"));
    const XmlNode &pacient = reader.next()->required(u"PACIENT");
    QVERIFY_THROWS_EXCEPTION(Error, pacient.required(u"NOVOR"));
    try {
        pacient.requiredInteger(u"VPOLIS");
        QFAIL("a missing element was read");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("строка 6")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("PACIENT")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("VPOLIS")), qPrintable(e.text()));
    }
}

void TestXml::employeeRecordsUnderContainer()
{
    const QString body = QStringLiteral(
        "<ROOT><REFBOOKS><BOOK>V004</BOOK></REFBOOKS>\r\n"
        "<EMPLOYEE><EMP_ID>not a record: not under EMPLOYEES</EMP_ID></EMPLOYEE>\r\n"
        "<EMPLOYEES><COUNT>2</COUNT>\r\n"
        "<EMPLOYEE><EMP_ID>101</EMP_ID><SNILS>111-222-333 44</SNILS></EMPLOYEE>\r\n"
        "<EMPLOYEE><EMP_ID>102</EMP_ID></EMPLOYEE>\r\n"
        "</EMPLOYEES>\r\n"
        "<EMPLOYEES><EMPLOYEE><EMP_ID>not read: the second container</EMP_ID></EMPLOYEE></EMPLOYEES>\r\n"
        "</ROOT>");
    // A record path of container/record: only EMPLOYEE elements inside the first EMPLOYEES count,
    // while the stray EMPLOYEE before it and the second container are not read as records.
    XmlRecordReader reader(writeXml(body), QStringLiteral("EMPLOYEES/EMPLOYEE"));
    QCOMPARE(reader.header().required(u"REFBOOKS").text(u"BOOK"), QStringLiteral("V004"));
    // The container's own non-record children, such as COUNT, stay reachable through the header.
    QCOMPARE(reader.header().required(u"EMPLOYEES").text(u"COUNT"), QStringLiteral("2"));
    QStringList ids;
    while (const XmlNode *employee = reader.next())
        ids.append(employee->text(u"EMP_ID"));
    QCOMPARE(ids, QStringList({ "101", "102" }));

    // A file without records: everything is header.
    XmlRecordReader empty(writeXml(QStringLiteral("<ROOT><ZGLV><DATA>2024-01-01</DATA></ZGLV></ROOT>")),
        QStringLiteral("PERS"));
    // PERS never occurs, so the whole file is header and next gives null at once.
    QCOMPARE(empty.header().required(u"ZGLV").date(u"DATA"), QDate(2024, 1, 1));
    QVERIFY(!empty.next());
}

void TestXml::declaredEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("declared"); // empty with nothing: refused
    const QString body = QStringLiteral("<PERS_LIST><PERS><FAM>Щукина</FAM></PERS></PERS_LIST>");
    // Both builders put the prolog before the same body. cp1251 encodes the whole text as
    // windows-1251 whatever the prolog declares, which produces the mismatched row below.
    const auto cp1251 = [&](const char *prolog) { return encodeText(prolog + body, CodePage::Cp1251); };
    const auto utf8 = [&](const char *prolog) { return (prolog + body).toUtf8(); };
    QTest::newRow("lower case") << cp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>")
                                << "windows-1251";
    QTest::newRow("capitals, single quotes")
        << cp1251("<?xml version='1.0' encoding='WINDOWS-1251'?>") << "WINDOWS-1251";
    QTest::newRow("utf-8") << utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << "UTF-8";
    QTest::newRow("utf-8 with a byte order mark")
        << QByteArray("\xEF\xBB\xBF" + utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << "utf-8";
    // A plain "" becomes a non-null empty QString, meaning the file is read with no declared
    // encoding. QString() is null and marks a file that must be refused.
    QTest::newRow("no declaration: utf-8") << utf8("") << "";
    QTest::newRow("no encoding: utf-8") << utf8("<?xml version=\"1.0\"?>") << "";
    QTest::newRow("windows-1251 bytes declared utf-8")
        << cp1251("<?xml version=\"1.0\" encoding=\"utf-8\"?>") << QString();
    QTest::newRow("unknown encoding") << utf8("<?xml version=\"1.0\" encoding=\"x-unknown\"?>") << QString();
}

void TestXml::declaredEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, declared);
    const QString path = writeBytes(bytes);
    const bool refused = declared.isNull();
    try {
        XmlRecordReader reader(path, QStringLiteral("PERS"));
        // The expected name is the one written in the prolog, case kept, or empty when none is
        // declared.
        QCOMPARE(reader.declaredEncoding(), declared);
        QCOMPARE(reader.next()->text(u"FAM"), QStringLiteral("Щукина"));
        // Reaching this on a refused row fails the test, even though both reads passed.
        QVERIFY2(!refused, "a file that cannot be decoded was read");
    } catch (const Error &e) {
        QVERIFY2(refused, qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("строка 1")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("HM450011S45001_1901.xml")), qPrintable(e.text()));
    }
}

// One content in each of the encodings and line ends the RMIS writes: the same values.
void TestXml::sameValuesInEveryEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString content = QStringLiteral(
        "<ZL_LIST>\n<ZGLV><VERSION>2.1</VERSION></ZGLV>\n"
        "<SCHET><NSCHET>Счёт № 5 «Ёлка»</NSCHET></SCHET>\n"
        "<ZAP><N_ZAP>1</N_ZAP><PACIENT><ID_PAC>7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60</ID_PAC>"
        "<VPOLIS>3</VPOLIS></PACIENT>\n<SLUCH><IDCASE>12</IDCASE><DATE_1>2024-02-03</DATE_1>\n"
        "<USL><IDSERV>1</IDSERV><KOL_USL>2.5</KOL_USL><COMENTU>Приём, 𝄞 и прочее</COMENTU></USL>\n"
        "</SLUCH></ZAP>\n</ZL_LIST>");
    // Turns every LF into CR LF, so the rows differ only in encoding, byte order mark and line
    // ends.
    const auto crlf = [](QString text) { return text.replace(u'\n', QStringLiteral("\r\n")); };
    const QString cp1251Prolog = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n");
    const QString utf8Prolog = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // windows-1251 has no musical sign: its file carries a character reference.
    const QString cp1251Content = QString(content).replace(QStringLiteral("𝄞"), QStringLiteral("&#x1D11E;"));
    QTest::newRow("windows-1251") << encodeText(cp1251Prolog + cp1251Content, CodePage::Cp1251);
    QTest::newRow("windows-1251, CR LF") << encodeText(crlf(cp1251Prolog + cp1251Content), CodePage::Cp1251);
    QTest::newRow("utf-8") << (utf8Prolog + content).toUtf8();
    QTest::newRow("utf-8 with a byte order mark, CR LF")
        << QByteArray("\xEF\xBB\xBF" + crlf(utf8Prolog + content).toUtf8());
    // No prolog and no byte order mark: the reader is expected to assume UTF-8.
    QTest::newRow("utf-8 undeclared, CR LF") << crlf(content).toUtf8();
}

void TestXml::sameValuesInEveryEncoding()
{
    QFETCH(QByteArray, bytes);
    XmlRecordReader reader(writeBytes(bytes), QStringLiteral("ZAP"));
    QCOMPARE(reader.header().required(u"ZGLV").text(u"VERSION"), QStringLiteral("2.1"));
    QCOMPARE(reader.header().required(u"SCHET").text(u"NSCHET"), QStringLiteral("Счёт № 5 «Ёлка»"));
    const XmlNode *zap = reader.next();
    QVERIFY(zap);
    QCOMPARE(zap->required(u"PACIENT").trimmedText(u"ID_PAC"),
        QStringLiteral("7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60"));
    const XmlNode &sluch = zap->required(u"SLUCH");
    QCOMPARE(sluch.date(u"DATE_1"), QDate(2024, 2, 3));
    const XmlNode &usl = sluch.required(u"USL");
    // KOL_USL 2.5 reads as 2, because quantities are cut.
    QCOMPARE(usl.quantity(u"KOL_USL"), 2);
    // In the windows-1251 rows the character reference is expected to decode to the same
    // character.
    QCOMPARE(usl.text(u"COMENTU"), QStringLiteral("Приём, 𝄞 и прочее"));
    QVERIFY(!reader.next());
}

void TestXml::malformedXml_data()
{
    QTest::addColumn<QString>("body");
    // The fault's line is counted within the body, and the test adds one for the prolog line.
    QTest::addColumn<int>("line");
    QTest::newRow("truncated in a record") << "<R>\r\n<ZAP><N_ZAP>1</N_ZAP></ZAP>\r\n<ZAP><N_Z" << 3;
    QTest::newRow("mismatched tag in a record") << "<R>\r\n<ZAP>\r\n<A></B>\r\n</ZAP></R>" << 3;
    QTest::newRow("broken header") << "<R>\r\n<SCHET><CODE>1</CODE></SCH>\r\n<ZAP/></R>" << 2;
    QTest::newRow("bad entity") << "<R>\r\n<ZAP/>\r\n<ZAP>&nbsp;</ZAP></R>" << 3;
    QTest::newRow("second root after the records") << "<R><ZAP/></R>\r\n\r\n<R/>" << 3;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("value beyond the limit")
        << QStringLiteral("<R>\r\n<ZAP>\r\n<FAM>%1</FAM></ZAP></R>").arg(QString((1 << 20) + 1, u'Ж')) << 3;
}

void TestXml::malformedXml()
{
    QFETCH(QString, body);
    QFETCH(int, line);
    const QString path = writeXml(body);
    try {
        // The reader is built inside the try, since faults in the header can surface in the
        // constructor and faults in records in next.
        XmlRecordReader reader(path, QStringLiteral("ZAP"));
        while (reader.next()) { }
        QFAIL("malformed XML was read");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("HM450011S45001_1901.xml")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("строка %1").arg(line + 1)), qPrintable(e.text()));
    }
}

void TestXml::valueEditsChangeOnlyThoseValues()
{
    const QString path = writeXml(caseFile);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Keeps the bytes as written, so the expected file can be built by plain byte replacement.
    const QByteArray original = file.readAll();
    file.close();

    {
        XmlRecordReader reader(path, QStringLiteral("ZAP"));
        XmlValueEdits edits;
        // SUMMAV is replaced twice, and the expected file holds only the second value, so a later
        // edit of the same element wins.
        edits.replace(reader.header().required(u"SCHET").required(u"SUMMAV"), QStringLiteral("1.00"));
        edits.replace(reader.header().required(u"SCHET").required(u"SUMMAV"), QStringLiteral("1520.50"));
        const XmlNode *zap = reader.next();
        const XmlNode *sl = zap->required(u"Z_SL").required(u"SL").child(u"SUMV");
        edits.replace(*sl, QStringLiteral("1520.50"));
        // SUMV_USL is empty in the file (<SUMV_USL/>). Its new value holds &, < and >, which must
        // reach the file as entities inside an open and close tag pair.
        edits.replace(zap->required(u"Z_SL").required(u"SL").required(u"USL").required(u"SUMV_USL"),
            QStringLiteral("Итог & <прочее>"));
        // ZAP has child elements, and replacing such an element must throw.
        QVERIFY_THROWS_EXCEPTION(Error, edits.replace(*zap, QStringLiteral("x")));
        // Drains the reader, so it has gone through the whole file before apply writes over the
        // same path.
        while (reader.next()) { }
        edits.apply(path, path);
    }

    QByteArray expected = original;
    // The original with only these three values changed, the new text encoded as windows-1251 like
    // the rest of the file.
    expected.replace("<SUMMAV>0.00</SUMMAV>", "<SUMMAV>1520.50</SUMMAV>");
    expected.replace("<SUMV>0</SUMV>", "<SUMV>1520.50</SUMV>");
    expected.replace(
        "<SUMV_USL/>", encodeText(u"<SUMV_USL>Итог &amp; &lt;прочее&gt;</SUMV_USL>", CodePage::Cp1251));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    file.close();

    // A fresh reader decodes the entities back to the text given to replace.
    XmlRecordReader again(path, QStringLiteral("ZAP"));
    const XmlNode *usl = again.next()->required(u"Z_SL").required(u"SL").child(u"USL");
    QCOMPARE(usl->text(u"SUMV_USL"), QStringLiteral("Итог & <прочее>"));
}

void TestXml::valueEditsRefuseChangedFile()
{
    const QString path = writeXml(caseFile);
    XmlValueEdits edits;
    {
        XmlRecordReader reader(path, QStringLiteral("ZAP"));
        // The edits outlive the reader they were taken from, whose scope ends here.
        edits.replace(reader.header().required(u"SCHET").required(u"SUMMAV"), QStringLiteral("1"));
    }
    // writeXml reuses the file name, so changed is the very file the edits were taken from, now
    // with other content.
    const QString changed = writeXml(QStringLiteral("<ZL_LIST><SCHET></SCHET></ZL_LIST>"));
    QFile file(changed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // apply must refuse the file and leave its bytes as they were.
    QVERIFY_THROWS_EXCEPTION(Error, edits.apply(changed, changed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestXml::valueEditsInUtf8_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QString>("lineEnd");
    // An empty QByteArray means no byte order mark.
    QTest::newRow("utf-8, LF") << QByteArray() << "\n";
    QTest::newRow("utf-8 with a byte order mark, CR LF") << QByteArray("\xEF\xBB\xBF") << "\r\n";
}

// Cyrillic and a character beyond the basic plane stand before the amounts:
// the reader counts them as characters, the file holds more bytes.
void TestXml::valueEditsInUtf8()
{
    QFETCH(QByteArray, bom);
    QFETCH(QString, lineEnd);
    // | stands for a line end and is replaced by the row's LF or CR LF before encoding.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>|<ZL_LIST>|<SCHET><NSCHET>Счёт «Ёлка» 𝄞</NSCHET>"
        "<SUMMAV>0.00</SUMMAV></SCHET>|<ZAP><PACIENT><FAM>Щукина</FAM></PACIENT>|"
        "<SLUCH><SUMV>0.00</SUMV><USL><COMENTU>Приём</COMENTU><SUMV_USL/></USL></SLUCH></ZAP>|</ZL_LIST>|");
    // The byte order mark bytes go in front of the UTF-8 text, outside the replacement.
    const QByteArray original = bom + QString(text).replace(u'|', lineEnd).toUtf8();
    const QString path = writeBytes(original);
    {
        XmlRecordReader reader(path, QStringLiteral("ZAP"));
        XmlValueEdits edits;
        edits.replace(reader.header().required(u"SCHET").required(u"SUMMAV"), QStringLiteral("1520.50"));
        const XmlNode &sluch = reader.next()->required(u"SLUCH");
        edits.replace(sluch.required(u"SUMV"), QStringLiteral("1520.50"));
        edits.replace(sluch.required(u"USL").required(u"SUMV_USL"), QStringLiteral("Итог"));
        while (reader.next()) { }
        edits.apply(path, path);
    }
    // Checked by another reader: only the amounts' bytes differ, the file is well-formed UTF-8.
    const QString check = QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
path, original = sys.argv[1], bytes.fromhex(sys.argv[2])
new = open(path, 'rb').read()
expected = (original.replace(b'<SUMMAV>0.00</SUMMAV>', b'<SUMMAV>1520.50</SUMMAV>')
            .replace(b'<SUMV>0.00</SUMV>', b'<SUMV>1520.50</SUMV>')
            .replace(b'<SUMV_USL/>', '<SUMV_USL>Итог</SUMV_USL>'.encode('utf-8')))
assert new == expected, (new, expected)
root = ET.fromstring(new.decode('utf-8-sig').split('?>', 1)[1])
assert root.find('SCHET/SUMMAV').text == '1520.50'
assert root.find('ZAP/SLUCH/USL/SUMV_USL').text == 'Итог'
assert root.find('ZAP/PACIENT/FAM').text == 'Щукина'
)");
    QProcess python;
    // The original is passed as hex, so its bytes, byte order mark and CR LF included, cross the
    // command line unchanged; python3 must be found on the path.
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"), check, path, QString::fromLatin1(original.toHex()) });
    // If python3 cannot start or runs past 30 seconds, waitForFinished returns false and the test
    // fails.
    QVERIFY(python.waitForFinished(30000));
    // A failing assertion in the script leaves its message on stderr, which becomes the failure
    // text.
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
}

// Builds main around a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(TestXml)
#include "tst_xml.moc"
