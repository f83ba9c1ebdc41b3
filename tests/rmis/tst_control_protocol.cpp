/*
 * Checks the Windows-1251 control-protocol XML that controlProtocolBytes builds from
 * ControlProtocolRow values, both as exact bytes and as written to disk by writeControlProtocol.
 * The document is an XML declaration and a flk_p root holding fname and fname_1, followed by one
 * pr element per row. Lines are separated by CRLF, and nothing follows the closing tag. The last
 * test builds a row from a QSqlRecord of the error table through ControlProtocolRow::fromRecord,
 * then passes it through the same byte builder.
 */
#include "TestKit.h"
#include "platform/CodePage.h"
#include "rmis/ControlProtocol.h"

#include <QFile>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

class TestControlProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bytesExactly();
    void writtenWithBareNames();
    void rowFromErrorTable();
};

void TestControlProtocol::bytesExactly()
{
    // Row 2 also shows N_ZAP upper-cased, so ab-3 becomes AB-3. Its IDCASE of 0 is kept because
    // only empty values drop their element. Row 3, empty apart from OSHIB, keeps just that
    // element.
    const QList<ControlProtocolRow> rows {
        { "1", "DATE_IN", "USL", "15", "1001", "7", QStringLiteral("Нет даты оказания") },
        // No IDSERV: no element; a lower-case comment upper-cased; & and < escaped after that.
        { "2", "CODE_MD", "USL", "ab-3", "0", "", QStringLiteral("врача нет & <код> неверен") },
        { "3", "", "", "", "", "", "" },
    };
    // The fname values appear exactly as passed, and no line break follows the closing flk_p tag.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
                                "<flk_p>\r\n"
                                "<fname>VM450011S45001_1901.xml</fname>\r\n"
                                "<fname_1>HM450011S45001_1901.xml</fname_1>\r\n"
                                "<pr><OSHIB>1</OSHIB><IM_POL>DATE_IN</IM_POL><BAS_EL>USL</BAS_EL><N_ZAP>15</"
                                "N_ZAP><IDCASE>1001</IDCASE>"
                                "<IDSERV>7</IDSERV><COMMENT>\xcd\xc5\xd2 \xc4\xc0\xd2\xdb "
                                "\xce\xca\xc0\xc7\xc0\xcd\xc8\xdf</COMMENT></pr>\r\n"
                                "<pr><OSHIB>2</OSHIB><IM_POL>CODE_MD</IM_POL><BAS_EL>USL</"
                                "BAS_EL><N_ZAP>AB-3</N_ZAP><IDCASE>0</IDCASE>"
                                "<COMMENT>\xc2\xd0\xc0\xd7\xc0 \xcd\xc5\xd2 &amp; &lt;\xca\xce\xc4&gt; "
                                "\xcd\xc5\xc2\xc5\xd0\xc5\xcd</COMMENT></pr>\r\n"
                                "<pr><OSHIB>3</OSHIB></pr>\r\n"
                                "</flk_p>";
    QCOMPARE(controlProtocolBytes(
                 QStringLiteral("VM450011S45001_1901.xml"), QStringLiteral("HM450011S45001_1901.xml"), rows),
        expected);
}

void TestControlProtocol::writtenWithBareNames()
{
    QTemporaryDir dir;
    const QString protocol = dir.filePath(QStringLiteral("VM450011_1901.xml"));
    QFile older(protocol);
    QVERIFY(older.open(QIODevice::WriteOnly));
    // A longer file already sits at the path, and the exact comparison below shows it is replaced
    // whole rather than overwritten in place.
    older.write(QByteArray(4000, ' '));
    older.close();

    // Full paths go in, yet the fname elements below carry only the file names. An empty row list
    // writes no pr element at all.
    writeControlProtocol(protocol, dir.filePath(QStringLiteral("HM450011_1901.xml")), {});
    QFile file(protocol);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
        QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<flk_p>\r\n"
                   "<fname>VM450011_1901.xml</fname>\r\n<fname_1>HM450011_1901.xml</fname_1>\r\n"
                   "</flk_p>"));
}

void TestControlProtocol::rowFromErrorTable()
{
    QSqlRecord record;
    const auto add = [&](const char *name, const QVariant &value) {
        QSqlField field(QString::fromLatin1(name), value.metaType());
        field.setValue(value);
        record.append(field);
    };
    // Even with a lower-case column name and an integer value, fromRecord still finds the field
    // and turns 12 into the text "12".
    add("oshib", 12);
    add("IM_POL", QStringLiteral("MCOD"));
    add("BAS_EL", QStringLiteral("PACIENT"));
    add("N_ZAP", QStringLiteral("4"));
    // A null integer becomes an empty IDCASE and so produces no element, while the IDSERV of 0
    // below is kept.
    add("IDCASE", QVariant(QMetaType::fromType<int>()));
    add("IDSERV", QStringLiteral("0"));
    add("COMMENT", QStringLiteral("Нет кода прикрепления"));
    const ControlProtocolRow row = ControlProtocolRow::fromRecord(record);
    QCOMPARE(row.oshib, QStringLiteral("12"));
    QCOMPARE(row.idcase, QString());
    // Index 4 is the first pr, because the declaration, flk_p, fname and fname_1 lines take 0 to 3
    // even with empty file names. Splitting on newline leaves the carriage return at the end.
    QCOMPARE(controlProtocolBytes(QString(), QString(), { row }).split('\n').at(4),
        encodeText(u"<pr><OSHIB>12</OSHIB><IM_POL>MCOD</IM_POL><BAS_EL>PACIENT</BAS_EL><N_ZAP>4</N_ZAP>"
                   u"<IDSERV>0</IDSERV><COMMENT>НЕТ КОДА ПРИКРЕПЛЕНИЯ</COMMENT></pr>\r",
            CodePage::Cp1251));
}

QTEST_GUILESS_MAIN(TestControlProtocol)
#include "tst_control_protocol.moc"
