/*
 * Tests XlsxWorkbook by building workbooks, saving them into a temporary folder and checking the
 * result two ways: by reopening them through XlsxWorkbook itself, and by unpacking them with
 * libzip into raw deflated bytes or unpacked XML that small helpers search. members,
 * deflateClasses, cellAttributes and elementsNamed inspect a saved package, and writeZip builds
 * packages by hand, so foreign, damaged and oversized files can be fed to the reader.
 * StreamedRegister holds the data for one large sheet that is filled twice in different orders,
 * and both results must read back the same. The optional LibreOffice test converts a file of ours
 * and reads the converted copy back.
 */
#include "LibreOffice.h"
#include "platform/Error.h"
#include "platform/LittleEndian.h"
#include "platform/XlsxWorkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// Members of a workbook file: name -> bytes, raw (as stored) or unpacked.
QMap<QString, QByteArray> members(const QString &path, bool raw)
{
    QMap<QString, QByteArray> result;
    int error = 0;
    // A path libzip cannot open gives an empty map, so a later comparison fails instead of
    // crashing.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        // The stat supplies both sizes, which decide below how many bytes are read for each entry.
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        // With raw set, ZIP_FL_COMPRESSED returns the deflated bytes as stored, so two packages
        // can be compared without unpacking; without it libzip inflates the entry.
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), raw ? ZIP_FL_COMPRESSED : 0);
        // The buffer matches what is read: comp_size for the stored bytes, size for the unpacked
        // content.
        QByteArray bytes(qsizetype(raw ? st.comp_size : st.size), '\0');
        zip_fread(file, bytes.data(), zip_uint64_t(bytes.size()));
        zip_fclose(file);
        result.insert(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0)), bytes);
    }
    // zip_discard closes the archive opened read-only and writes nothing back.
    zip_discard(zip);
    return result;
}

// Deflate level classes, as general-purpose bits 1 and 2 of a member's
// headers give them.
enum DeflateClass { NormalDeflate = 0, MaximumDeflate = 1, FastDeflate = 2, SuperFastDeflate = 3 };

// The level class of a member in its central and its local header, read from
// the file's bytes; empty when the file has no such member.
QList<int> deflateClasses(const QString &path, const QString &member)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    // The end-of-central-directory record is searched from the back by its signature; its fixed
    // part is 22 bytes, so a record that runs past the file's end is refused.
    const qsizetype end = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < 0 || end + 22 > zip.size())
        return {};
    const char *data = zip.constData();
    // Offset 10 of that record holds the total number of entries (16 bits), and offset 16 the
    // start of the central directory (32 bits).
    const int entries = u16At(data + end + 10);
    qsizetype at = u32At(data + end + 16);
    // Each central header is 46 fixed bytes followed by its name; the loop stops at a header that
    // would overrun the file.
    for (int i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        const int nameLength = u16At(data + at + 28);
        const QByteArray name = zip.mid(at + 46, nameLength);
        // Offset 42 of a central header gives where the member's local header starts; that
        // header's fixed part is 30 bytes.
        const qsizetype local = u32At(data + at + 42);
        if (name == member.toUtf8() && local + 30 <= zip.size())
            return { (u16At(data + at + 8) >> 1) & 3, (u16At(data + local + 6) >> 1) & 3 };
        // The next header follows the name, the extra field (length at 30) and the comment (length
        // at 32).
        at += 46 + nameLength + u16At(data + at + 30) + u16At(data + at + 32);
    }
    return {};
}

// Writes a new package at path, replacing any file there, with one member per map entry packed by
// libzip's defaults; a failed step ends the helper through QVERIFY and marks the running test
// failed.
void writeZip(const QString &path, const QMap<QString, QByteArray> &files)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(zip);
    // zip_source_buffer with freep 0 neither copies nor frees the bytes, and libzip reads them
    // only when zip_close writes the archive, so each buffer must stay alive until then; kept
    // holds a reference to every one.
    QList<QByteArray> kept;
    for (auto it = files.begin(); it != files.end(); ++it) {
        kept.append(it.value());
        zip_source_t *src
            = zip_source_buffer(zip, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
        QVERIFY(zip_file_add(zip, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // zip_close is where the members are actually compressed and written; nonzero means no usable
    // file.
    QVERIFY(zip_close(zip) == 0);
}

// The attributes of each cell element of a sheet part, by reference.
QHash<QString, QXmlStreamAttributes> cellAttributes(const QByteArray &sheetXml)
{
    QHash<QString, QXmlStreamAttributes> cells;
    QXmlStreamReader reader(sheetXml);
    while (!reader.atEnd()) {
        // name() is the local name, so prefixed cells such as x:c are collected too; a later cell
        // with the same reference replaces an earlier one.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("c"))
            cells.insert(reader.attributes().value(QLatin1String("r")).toString(), reader.attributes());
    }
    return cells;
}

// The elements with this local name in a part, in order, with their XML.
QList<QByteArray> elementsNamed(const QByteArray &xml, const QByteArray &name)
{
    QList<QByteArray> found;
    qsizetype at = 0;
    // The match is on the opening "<name" only, so a prefixed element is not found by its local
    // name.
    const QByteArray open = '<' + name;
    while ((at = xml.indexOf(open, at)) >= 0) {
        const char after = xml.at(at + open.size());
        // A longer name that shares the prefix is skipped: looking for "font", "<fonts" is passed
        // over because the character after "<font" is 's'.
        if (after != ' ' && after != '>' && after != '/') {
            at += open.size();
            continue;
        }
        // The text up to the first '>' tells whether the element closes itself.
        const QByteArray selfClosed = xml.mid(at, xml.indexOf('>', at) - at + 1);
        qsizetype end
            = selfClosed.endsWith("/>") ? at + selfClosed.size() : xml.indexOf("</" + name + '>', at);
        // The "</", the name and the ">" add name.size() + 3, e.g. 7 bytes past the start of
        // "</font>" for "font".
        end = selfClosed.endsWith("/>") ? end : end + name.size() + 3;
        found.append(xml.mid(at, end - at));
        at = end;
    }
    return found;
}

// A register-like sheet over a template: the template's header rows, a title
// above them, a body long enough to leave memory while it is written, cells
// changed and formatted in rows already passed, and a summary below.
struct StreamedRegister
{
    // The body starts below the template's header row 5.
    static constexpr int FirstRow = 6;
    // 20000 body rows, enough that early rows have been written out before the changes come.
    static constexpr int LastRow = 20005;
    // Changes are made once row 9001 is written, so they reach back into rows already passed.
    static constexpr int Changed = 9000; // a body row changed after the body was written
    // Rows 6 to 46, columns A to E: an outline over rows written long before the changes.
    const XlsxRange borders { FirstRow, 1, FirstRow + 40, 5 };
    // B9000:C9000, which with the template's A1:E1 makes the two merges checked at the end.
    const XlsxRange merged { Changed, 2, Changed, 3 };
    const QString longText
        = QStringLiteral("Подушевой норматив финансирования амбулаторной медицинской помощи");

    // Only A5 and B5 get labels, but the bold covers A5:E5; the template also merges A1:E1, sets
    // row 4 to height 27 and column B to width 30, all of which must survive filling.
    static void makeTemplate(const QString &path)
    {
        XlsxWorkbook made = XlsxWorkbook::create({ QStringLiteral("Реестр") });
        made.setText(0, 5, 1, QStringLiteral("№ карты"));
        made.setText(0, 5, 2, QStringLiteral("ФИО"));
        made.setBold(0, XlsxRange::parse(u"A5:E5"));
        made.merge(0, XlsxRange::parse(u"A1:E1"));
        made.setRowHeight(0, 4, 27);
        made.setColumnWidth(0, 2, 30);
        made.saveAs(path);
    }

    static void bodyRow(XlsxWorkbook &book, int row)
    {
        // For row 6: "100006", "Иванов Иван" since 6 % 7 is not 0, 7 Jan 1950, 7.5, and column E
        // is filled since 6 % 3 is 0.
        book.setText(0, row, 1, QString::number(100000 + row));
        // Every seventh row gets text with leading and trailing blanks, which must come back
        // unchanged.
        book.setText(0, row, 2, row % 7 ? QStringLiteral("Иванов Иван") : QStringLiteral(" с пробелом "));
        book.setDate(0, row, 3, QDate(1950, 1, 1).addDays(row));
        book.setNumber(0, row, 4, row * 1.25);
        if (row % 3 == 0)
            book.setText(0, row, 5, QStringLiteral("Есть обращение"));
    }

    void title(XlsxWorkbook &book) const
    {
        // Row 1 is above the template's header, so in the out-of-order run it is written last,
        // after all body rows.
        book.setText(0, 1, 1, QStringLiteral("РЕЕСТР пролеченных больных"));
        book.setBold(0, XlsxRange::parse(u"A1:A2"));
    }

    // Overwrites row 9000 with a number and a long text, adds column F so the sheet widens, clears
    // A9001, merges and wraps B:C and fits the row height, then draws the outline over rows 6 to
    // 46.
    void changes(XlsxWorkbook &book) const
    {
        book.setNumber(0, Changed, 4, -1);
        book.setText(0, Changed, 2, longText);
        book.setText(0, Changed, 6, QStringLiteral("новая ячейка"));
        book.clearCell(0, Changed + 1, 1);
        book.merge(0, merged);
        book.setWrap(0, merged);
        book.fitRowHeights(0, XlsxRange(Changed, 1, Changed, 6));
        book.setBorders(0, borders, { XlsxEdge::Left, XlsxEdge::Top, XlsxEdge::Bottom, XlsxEdge::Right });
    }

    void summary(XlsxWorkbook &book) const
    {
        // Two rows below the last body row: row 20007 becomes the sheet's last row and the bottom
        // of its dimension.
        book.setText(0, LastRow + 2, 1, QStringLiteral("Итого"));
        book.setNumber(0, LastRow + 2, 4, 12345.5);
        book.setBold(0, XlsxRange(LastRow + 2, 1, LastRow + 2, 4));
    }
};

} // namespace

class TestXlsx : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void daySerials_data();
    void daySerials();
    void unchangedPartsAreCopiedByteForByte();
    void sheetsArePackedFastEvenOverATemplate();
    void templateContentSurvivesFilling();
    void formatsAreWrittenIntoTheFile();
    void formattedColumnsLeaveEarlierCellsAlone();
    void bordersFollowTheEdges_data();
    void bordersFollowTheEdges();
    void printSetUpSurvivesSavingAndReopening();
    void wrappedTextsGetTheirRowsHeight_data();
    void wrappedTextsGetTheirRowsHeight();
    void rowHeightsFollowTheTallestCellOfTheRange();
    void readsWhatOtherWritersProduce();
    void notAWorkbookNamesTheFile_data();
    void notAWorkbookNamesTheFile();
    void damagedSheetNamesTheFile();
    void partBeyondTheLimitIsRefused();
    void savingReplacesOnlyACompleteFile();
    void libreOfficeOpensOursAndWeReadItsFile();
    void rowsWrittenOutOfOrderReadBackAsInOrder();

private:
    // All tests share this folder; a name such as good.xlsx is rewritten by each test that uses
    // it.
    QTemporaryDir m_dir;
};

// Each row gives what is written into C7 and what reading it back must yield, type included.
void TestXlsx::valuesRoundTrip_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("read");
    QTest::newRow("text") << QVariant(QStringLiteral("Реестр")) << QVariant(QStringLiteral("Реестр"));
    QTest::newRow("blanks kept") << QVariant(QStringLiteral("                за период с "))
                                 << QVariant(QStringLiteral("                за период с "));
    QTest::newRow("markup") << QVariant(QStringLiteral("a<b>&\"c\""))
                            << QVariant(QStringLiteral("a<b>&\"c\""));
    // Control characters and a carriage return must survive the trip through XML.
    QTest::newRow("control character")
        << QVariant(QStringLiteral("a\x01z\rq")) << QVariant(QStringLiteral("a\x01z\rq"));
    // Text that already looks like an escaped character must come back literally, not decoded.
    QTest::newRow("escape-like text")
        << QVariant(QStringLiteral("_x0041_")) << QVariant(QStringLiteral("_x0041_"));
    QTest::newRow("two lines") << QVariant(QStringLiteral("1\n2")) << QVariant(QStringLiteral("1\n2"));
    QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString());
    QTest::newRow("whole number") << QVariant(42.0) << QVariant(42.0);
    QTest::newRow("fraction") << QVariant(0.1) << QVariant(0.1);
    QTest::newRow("negative") << QVariant(-1234.5678) << QVariant(-1234.5678);
    QTest::newRow("large") << QVariant(1e20) << QVariant(1e20);
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29));
    QTest::newRow("first day") << QVariant(QDate(1900, 1, 1)) << QVariant(QDate(1900, 1, 1));
    // 1 Mar 1900 lies just after the serial of the 29 Feb 1900 the spreadsheet calendar counts, so
    // it checks the shift past it.
    QTest::newRow("after the missing day") << QVariant(QDate(1900, 3, 1)) << QVariant(QDate(1900, 3, 1));
    // A date with no positive serial is kept as text in dd.MM.yyyy form.
    QTest::newRow("before 1900 as text")
        << QVariant(QDate(1899, 12, 31)) << QVariant(QStringLiteral("31.12.1899"));
}

void TestXlsx::valuesRoundTrip()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    // The variant's type picks the setter; anything neither a date nor a number is written as
    // text.
    if (written.typeId() == QMetaType::QDate)
        book.setDate(0, 7, 3, written.toDate());
    else if (written.typeId() == QMetaType::Double)
        book.setNumber(0, 7, 3, written.toDouble());
    else
        book.setText(0, 7, 3, written.toString());
    const QString path = m_dir.filePath(QStringLiteral("values.xlsx"));
    book.saveAs(path);

    XlsxWorkbook back = XlsxWorkbook::open(path);
    const QVariant value = back.value(0, 7, 3);
    // The type is compared first so that, for instance, a date read back as a number fails here.
    QCOMPARE(value.typeId(), read.typeId());
    QCOMPARE(value, read);
    // D7 and C8 must stay empty, so the write touched only its own cell.
    QVERIFY(!back.value(0, 7, 4).isValid());
    QVERIFY(!back.value(0, 8, 3).isValid());
}

void TestXlsx::daySerials_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("serial");
    QTest::newRow("1 Jan 1900") << QDate(1900, 1, 1) << 1.0;
    QTest::newRow("28 Feb 1900") << QDate(1900, 2, 28) << 59.0;
    // Serial 60 is skipped: 28 Feb is 59 and 1 Mar is 61.
    QTest::newRow("1 Mar 1900") << QDate(1900, 3, 1) << 61.0;
    QTest::newRow("1 Jan 2024") << QDate(2024, 1, 1) << 45292.0;
    // A date before 1900 maps to 0, which has no date to read back.
    QTest::newRow("before 1900") << QDate(1899, 12, 31) << 0.0;
}

void TestXlsx::daySerials()
{
    QFETCH(QDate, date);
    QFETCH(double, serial);
    QCOMPARE(xlsxDaySerial(date), serial);
    // The reverse conversion is checked only where a date exists, i.e. for positive serials.
    if (serial > 0)
        QCOMPARE(xlsxDateFromSerial(serial, false), QVariant(date));
}

void TestXlsx::unchangedPartsAreCopiedByteForByte()
{
    const QString source = m_dir.filePath(QStringLiteral("two-sheets.xlsx"));
    XlsxWorkbook made
        = XlsxWorkbook::create({ QStringLiteral("прикреприленному"), QStringLiteral("неприкре") });
    made.setText(1, 1, 1, QStringLiteral("второй лист"));
    made.saveAs(source);

    XlsxWorkbook book = XlsxWorkbook::open(source);
    book.setText(0, 16, 1, QStringLiteral("Оказанная медицинская помощь"));
    const QString output = m_dir.filePath(QStringLiteral("filled.xlsx"));
    book.saveAs(output);

    // Raw bytes are compared, so every unchanged part must be copied as stored rather than
    // repacked.
    const QMap<QString, QByteArray> before = members(source, true);
    const QMap<QString, QByteArray> after = members(output, true);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it) {
        // Only the sheet that was written to may differ.
        if (it.key() == QLatin1String("xl/worksheets/sheet1.xml"))
            QVERIFY(after.value(it.key()) != it.value());
        else
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
}

// Sheets are asked for zlib's fastest level, in a new workbook and where
// they replace a template's sheet packed at another level.
void TestXlsx::sheetsArePackedFastEvenOverATemplate()
{
    const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString source = m_dir.filePath(QStringLiteral("packed-template.xlsx"));
    const QString output = m_dir.filePath(QStringLiteral("packed-filled.xlsx"));
    XlsxWorkbook made = XlsxWorkbook::create({ QStringLiteral("Реестр") });
    made.setText(0, 5, 1, QStringLiteral("№ карты"));
    made.saveAs(source);
    // A workbook made from scratch already packs its sheet at the fast class in both headers.
    QCOMPARE(deflateClasses(source, sheet), QList<int>({ FastDeflate, FastDeflate }));
    // The template as the application saves it: every member at the maximum.
    QMap<QString, QByteArray> parts = members(source, false);
    // Rewritten through writeZip the same parts are packed by libzip's defaults, and the loop
    // checks they all carry the maximum class.
    writeZip(source, parts);
    for (const QString &name : parts.keys())
        QCOMPARE(deflateClasses(source, name), QList<int>({ MaximumDeflate, MaximumDeflate }));

    XlsxWorkbook book = XlsxWorkbook::open(source);
    // Rows 6 to 199 give the sheet enough new data that it has to be packed again.
    for (int row = 6; row < 200; ++row)
        book.setText(0, row, 1, QString::number(row * 7919));
    book.saveAs(output);

    QCOMPARE(deflateClasses(output, sheet), QList<int>({ FastDeflate, FastDeflate }));
    // The saved package has the same member names as the template.
    QCOMPARE(members(output, false).keys(), parts.keys());
    XlsxWorkbook back = XlsxWorkbook::open(output);
    QCOMPARE(back.value(0, 5, 1).toString(), QStringLiteral("№ карты"));
    QCOMPARE(back.value(0, 199, 1).toString(), QString::number(199 * 7919));
}

void TestXlsx::templateContentSurvivesFilling()
{
    const QString source = m_dir.filePath(QStringLiteral("form.xlsx"));
    XlsxWorkbook made = XlsxWorkbook::create({ QStringLiteral("Счет") });
    made.setText(0, 5, 1, QStringLiteral("№ карты"));
    made.setBold(0, XlsxRange::parse(u"A5:C5"));
    made.merge(0, XlsxRange::parse(u"A1:C1"));
    made.setColumnWidth(0, 3, 30);
    made.saveAs(source);

    XlsxWorkbook book = XlsxWorkbook::open(source);
    book.setText(0, 6, 1, QStringLiteral("001"));
    book.setText(0, 5, 2, QStringLiteral("Полис"));
    book.setColumnWidth(0, 2, 20);
    const QString output = m_dir.filePath(QStringLiteral("form-filled.xlsx"));
    book.saveAs(output);

    XlsxWorkbook back = XlsxWorkbook::open(output);
    QCOMPARE(back.value(0, 5, 1).toString(), QStringLiteral("№ карты"));
    QCOMPARE(back.value(0, 5, 2).toString(), QStringLiteral("Полис"));
    QCOMPARE(back.value(0, 6, 1).toString(), QStringLiteral("001"));
    // The unpacked sheet XML is searched directly for what the reader cannot show, such as merges
    // and column widths.
    const QByteArray sheet = members(output, false).value(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains("<mergeCell ref=\"A1:C1\"/>"));
    // A width of 20 is stored as 20.7109375 and 30 as 30.7109375, so 0.7109375 is added to each
    // width written; column C's width comes from the template, column B's from the filling.
    QVERIFY(sheet.contains("<col min=\"2\" max=\"2\" width=\"20.7109375\" customWidth=\"1\"/>"));
    QVERIFY(sheet.contains("<col min=\"3\" max=\"3\" width=\"30.7109375\" customWidth=\"1\"/>"));
    // The template's bold header cell keeps its format under a new value.
    const auto cells = cellAttributes(sheet);
    // B5 had no value in the template but lies in the bold range A5:C5, so it must carry A5's
    // style index.
    QCOMPARE(cells.value(QStringLiteral("B5")).value(QLatin1String("s")),
        cells.value(QStringLiteral("A5")).value(QLatin1String("s")));
    // New text is written inline in the cell rather than through a shared string table.
    QCOMPARE(cells.value(QStringLiteral("A6")).value(QLatin1String("t")), QLatin1String("inlineStr"));
}

void TestXlsx::formatsAreWrittenIntoTheFile()
{
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    book.setText(0, 3, 1, QStringLiteral("Поликлиника"));
    book.setBold(0, XlsxRange::parse(u"A3:A5"));
    book.setFont(
        0, XlsxRange::parse(u"A33:E33"), XlsxFontSpec { QStringLiteral("Times New Roman"), 10, true, false });
    book.merge(0, XlsxRange::parse(u"B32:C32"));
    book.merge(0, XlsxRange::parse(u"D32:E32"));
    book.setDate(0, 18, 3, QDate(1980, 5, 17));
    book.setColumnWidth(0, 1, 5);
    // In the saved sheet this call produces landscape orientation and fit to one page wide with no
    // height limit, as checked below.
    book.setPageLayout(0, true, true);
    const QString path = m_dir.filePath(QStringLiteral("formats.xlsx"));
    book.saveAs(path);

    const QMap<QString, QByteArray> parts = members(path, false);
    const QByteArray sheet = parts.value(QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray styles = parts.value(QStringLiteral("xl/styles.xml"));
    // The xf list is taken from cellXfs only, since xf elements appear in other lists too and the
    // cells' s values index this one.
    const QList<QByteArray> xfs = elementsNamed(elementsNamed(styles, "cellXfs").value(0), "xf");
    const QList<QByteArray> fonts = elementsNamed(styles, "font");
    auto fontOf = [&](const QString &cell) {
        // A cell's s attribute indexes cellXfs; that xf's fontId indexes the font elements of the
        // styles part; a cell without s gets index 0.
        const int xf = cellAttributes(sheet).value(cell).value(QLatin1String("s")).toInt();
        QXmlStreamReader r(xfs.value(xf));
        r.readNextStartElement();
        return fonts.value(r.attributes().value(QLatin1String("fontId")).toInt());
    };
    for (const QString &cell : { QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5") })
        QVERIFY2(fontOf(cell).contains("<b/>"), qPrintable(cell));
    QVERIFY(!fontOf(QStringLiteral("C18")).contains("<b/>"));
    QVERIFY(fontOf(QStringLiteral("E33")).contains("<name val=\"Times New Roman\"/>"));
    QVERIFY(fontOf(QStringLiteral("E33")).contains("<b/>"));
    QVERIFY(fontOf(QStringLiteral("E33")).contains("<sz val=\"10\"/>"));
    QVERIFY(
        sheet.contains("<mergeCells count=\"2\"><mergeCell ref=\"B32:C32\"/><mergeCell ref=\"D32:E32\"/>"));
    QVERIFY(sheet.contains("<col min=\"1\" max=\"1\" width=\"5.7109375\" customWidth=\"1\"/>"));
    QVERIFY(styles.contains("formatCode=\"dd\\.mm\\.yyyy\""));
    QVERIFY(sheet.contains("<c r=\"C18\" s=\""));
    // 17 May 1980 is written as its day serial: 1 Jan 1980 is 29221, plus 137 days gives 29358.
    QVERIFY(sheet.contains("><v>29358</v></c>"));
    // Elements in the order the format requires: properties first, page setup after the margins.
    QVERIFY(sheet.contains("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension"));
    QVERIFY(sheet.contains("orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/></worksheet>"));
    // The margins must come after the merge list.
    QVERIFY(sheet.indexOf("<pageMargins") > sheet.indexOf("</mergeCells>"));
}

// A column given a format after some of its cells were filled: the cells
// filled later take it, the earlier ones keep theirs, and the file says so
// (a reader may give a cell written without a format its column's: a label
// of a template would wrap in a row too low for its lines).
void TestXlsx::formattedColumnsLeaveEarlierCellsAlone()
{
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    book.setText(0, 13, 1, QStringLiteral("Основание: договор на оказание медицинской помощи"));
    book.setColumnWrap(0, 1);
    book.setColumnHorizontal(0, 2, QStringLiteral("center"));
    book.setText(0, 16, 1, QStringLiteral("Оказанная медицинская помощь"));
    book.setDate(0, 16, 2, QDate(1954, 10, 8));
    const QString path = m_dir.filePath(QStringLiteral("columns.xlsx"));
    book.saveAs(path);

    const QByteArray sheet = members(path, false).value(QStringLiteral("xl/worksheets/sheet1.xml"));
    // A13 was filled before the column was given wrapping, so it is written with an explicit s="0"
    // and a reader cannot give it the column's format.
    QCOMPARE(cellAttributes(sheet).value(QStringLiteral("A13")).value(QLatin1String("s")), u"0");
    XlsxWorkbook read = XlsxWorkbook::open(path);
    QVERIFY(!read.cellFormat(0, 13, 1).wrap);
    // A16 was filled after setColumnWrap, so it takes the column's wrapping.
    QVERIFY(read.cellFormat(0, 16, 1).wrap);
    QCOMPARE(read.cellFormat(0, 16, 2).horizontal, QStringLiteral("center"));
    // The date keeps its own number format while taking column B's centring.
    QCOMPARE(read.cellFormat(0, 16, 2).numberFormat, QStringLiteral("dd\\.mm\\.yyyy"));
    QCOMPARE(read.value(0, 16, 2), QVariant(QDate(1954, 10, 8)));
}

// What a template sets up for printing is read back from the saved file, and
// the print area grows down to the rows filled after it was set.
void TestXlsx::printSetUpSurvivesSavingAndReopening()
{
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Д'Арк"), QStringLiteral("Второй") });
    book.setText(0, 5, 1, QStringLiteral("Сумма к оплате"));
    book.setWrap(0, XlsxRange::parse(u"A5:C5"));
    book.setRowHeight(0, 5, 26.5);
    book.setColumnWidth(0, 1, 12);
    book.setColumnNumberFormat(0, 4, QStringLiteral("#,##0.00"));
    book.setPrintArea(0, XlsxRange::parse(u"A1:G5"));
    // A second call replaces the first print area rather than adding another.
    book.setPrintArea(0, XlsxRange::parse(u"A1:H5"));
    book.setPrintTitleRows(0, 5, 5);
    book.setPrintArea(1, XlsxRange::parse(u"B2:C3"));
    const QString templatePath = m_dir.filePath(QStringLiteral("print-template.xlsx"));
    book.saveAs(templatePath);

    XlsxWorkbook filled = XlsxWorkbook::open(templatePath);
    filled.setNumber(0, 12, 4, 867782.3);
    // Rows 12 and 13 are filled after the print area ended at row 5, so the area must grow to row
    // 13.
    filled.setNumber(0, 13, 2, 17279);
    filled.setNumberFormat(0, XlsxRange(13, 2, 13, 2), QStringLiteral("0.00"));
    const QString path = m_dir.filePath(QStringLiteral("print-filled.xlsx"));
    filled.saveAs(path);

    XlsxWorkbook back = XlsxWorkbook::open(path);
    // The columns stay A:H as set; only the bottom row moves.
    QCOMPARE(back.printArea(0), std::optional(XlsxRange::parse(u"A1:H13")));
    // Title rows cover every column, up to XlsxMaxColumn.
    QCOMPARE(back.printTitleRows(0), std::optional(XlsxRange(5, 1, 5, XlsxMaxColumn)));
    QCOMPARE(back.printArea(1), std::optional(XlsxRange::parse(u"B2:C3"))); // not filled: as set
    QCOMPARE(back.printTitleRows(1), std::nullopt);
    QVERIFY(back.cellFormat(0, 5, 1).wrap);
    // C5 is wrapped by the range A5:C5, while D5 outside it is not.
    QVERIFY(back.cellFormat(0, 5, 3).wrap);
    QVERIFY(!back.cellFormat(0, 5, 4).wrap);
    QCOMPARE(back.rowHeight(0, 5), 26.5);
    // A row whose height was never set reads back as 0.
    QCOMPARE(back.rowHeight(0, 6), 0.0);
    QCOMPARE(back.columnWidth(0, 1), 12.0);
    QCOMPARE(back.cellFormat(0, 12, 4).numberFormat, QStringLiteral("#,##0.00"));
    // Row 40 of column D was never written, yet it reports the column's number format.
    QCOMPARE(back.cellFormat(0, 40, 4).numberFormat, QStringLiteral("#,##0.00")); // a cell still to make
    QCOMPARE(back.cellFormat(0, 13, 2).numberFormat, QStringLiteral("0.00"));
    // C13 lies outside the range given "0.00" and has no number format.
    QCOMPARE(back.cellFormat(0, 13, 3).numberFormat, QString());

    const QByteArray workbook = members(path, false).value(QStringLiteral("xl/workbook.xml"));
    // Three defined names: the first sheet's print area and print titles, and the second sheet's
    // print area.
    QCOMPARE(elementsNamed(workbook, "definedName").size(), 3);
    // The apostrophe in the sheet name is doubled inside the quoted name, and the area ends at row
    // 13.
    QVERIFY(workbook.contains("localSheetId=\"0\">'Д''Арк'!$A$1:$H$13</definedName>"));
    // The defined names follow the sheet list in workbook.xml.
    QVERIFY(workbook.indexOf("<definedNames>") > workbook.indexOf("</sheets>"));
}

// A text in column A, 20 characters wide, in Arial: the lines a wrapping
// cell takes on paper, counted at the narrowest face it prints in and at
// most one more for the estimate's allowance; 0 where the row needs no
// height of its own.
void TestXlsx::wrappedTextsGetTheirRowsHeight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    // Greater than 1 means the text cell is merged over A and the next columns, widening the space
    // it wraps in.
    QTest::addColumn<int>("lastColumn"); // merged from A to it
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("minLines");
    QTest::addColumn<int>("maxLines");
    const QString norm = QStringLiteral("Подушевой норматив финансирования амбулаторной медицинской помощи");
    QTest::newRow("one line") << QStringLiteral("в том числе") << true << 1 << 10.0 << 0 << 0;
    QTest::newRow("four lines") << norm << true << 1 << 10.0 << 4 << 5;
    QTest::newRow("not wrapping") << norm << false << 1 << 10.0 << 0 << 0;
    QTest::newRow("merged over A:C") << norm << true << 3 << 10.0 << 2 << 3;
    QTest::newRow("larger font") << norm << true << 1 << 12.0 << 6 << 7;
    // Thirty letters with no space cannot break at a word, so they must still be split across
    // lines.
    QTest::newRow("word wider than the column") << QString(30, QChar(u'Ж')) << true << 1 << 10.0 << 2 << 4;
    // Explicit line breaks give exactly three lines.
    QTest::newRow("line breaks") << QStringLiteral("а\nб\nв") << true << 1 << 10.0 << 3 << 3;
}

void TestXlsx::wrappedTextsGetTheirRowsHeight()
{
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(int, lastColumn);
    QFETCH(double, size);
    QFETCH(int, minLines);
    QFETCH(int, maxLines);
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    // The range is row 1 from column A to lastColumn; with lastColumn 1 it is just A1.
    const XlsxRange cell(1, 1, 1, lastColumn);
    book.setColumnWidth(0, 1, 20);
    book.setText(0, 1, 1, text);
    book.setFont(0, cell, { QStringLiteral("Arial"), size });
    if (wrap)
        book.setWrap(0, cell);
    if (lastColumn > 1)
        book.merge(0, cell);
    // Only setFont and setWrap decide the height here; the row starts with no height of its own.
    book.fitRowHeights(0, cell);

    const double height = book.rowHeight(0, 1);
    // 0 means the fit left the row at its default height.
    if (minLines == 0) {
        QCOMPARE(height, 0.0);
        return;
    }
    // A line of a common face takes 1.15 to 1.2 times its size.
    QVERIFY2(height >= minLines * 1.2 * size, qPrintable(QString::number(height)));
    QVERIFY2(height <= maxLines * 1.5 * size, qPrintable(QString::number(height)));
}

// Rows outside the range, rows of one line and cells merged down keep their
// height; a row takes the height of its tallest cell.
void TestXlsx::rowHeightsFollowTheTallestCellOfTheRange()
{
    const QString twoLines = QStringLiteral("неотложная медицинская помощь");
    const QString fourLines
        = QStringLiteral("Подушевой норматив финансирования амбулаторной медицинской помощи");
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    book.setColumnWidth(0, 1, 20);
    book.setColumnWidth(0, 2, 20);
    book.setWrap(0, XlsxRange(1, 1, 6, 2));
    book.setText(0, 1, 1, twoLines);
    book.setText(0, 1, 2, fourLines);
    book.setText(0, 2, 1, twoLines);
    book.setText(0, 2, 2, twoLines);
    // B2 gets a larger bold font, so its two lines must decide row 2's height over A2's at the
    // default size.
    book.setFont(0, XlsxRange(2, 2, 2, 2), { QStringLiteral("Times New Roman"), 14, true });
    book.setText(0, 3, 1, QStringLiteral("итого"));
    // Row 3 holds one short line and an explicit height that the fit must not change.
    book.setRowHeight(0, 3, 30);
    book.setText(0, 4, 1, fourLines);
    // A4 is merged down over row 5, so its lines cannot be put on row 4 alone.
    book.merge(0, XlsxRange(4, 1, 5, 1));
    // Row 6 is wrapped and long but outside the fitted range.
    book.setText(0, 6, 1, fourLines);
    // The range covers rows 1 to 5 and columns A and B.
    book.fitRowHeights(0, XlsxRange(1, 1, 5, 2));

    // At least four lines of 10 points, 1.2 points of height per point of size: 48.
    QVERIFY(book.rowHeight(0, 1) >= 4 * 10 * 1.2);
    QVERIFY(book.rowHeight(0, 2) >= 2 * 14 * 1.2); // the larger font's two lines, not the smaller's
    QCOMPARE(book.rowHeight(0, 3), 30.0);
    QCOMPARE(book.rowHeight(0, 4), 0.0);
    QCOMPARE(book.rowHeight(0, 6), 0.0);
}

void TestXlsx::bordersFollowTheEdges_data()
{
    QTest::addColumn<QList<XlsxEdge>>("edges");
    // One string per cell of A1:B2, holding the sides that must carry a thin line.
    QTest::addColumn<QStringList>("sidesByCell"); // A1, B1, A2, B2: letters l r t b
    const QList<XlsxEdge> outer { XlsxEdge::Left, XlsxEdge::Top, XlsxEdge::Bottom, XlsxEdge::Right };
    QTest::newRow("edges 7 to 12") << (outer
        + QList<XlsxEdge> { XlsxEdge::InsideVertical, XlsxEdge::InsideHorizontal })
                                   << QStringList { "lrtb", "lrtb", "lrtb", "lrtb" };
    // The outline alone gives each corner cell the two sides on the range's edge, e.g. A1 left and
    // top.
    QTest::newRow("outline only") << outer << QStringList { "lt", "rt", "lb", "rb" };
    QTest::newRow("inside only") << QList<XlsxEdge> { XlsxEdge::InsideVertical, XlsxEdge::InsideHorizontal }
                                 << QStringList { "rb", "lb", "rt", "lt" };
}

void TestXlsx::bordersFollowTheEdges()
{
    QFETCH(QList<XlsxEdge>, edges);
    QFETCH(QStringList, sidesByCell);
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    book.setBorders(0, XlsxRange::parse(u"A1:B2"), edges);
    const QString path = m_dir.filePath(QStringLiteral("borders.xlsx"));
    book.saveAs(path);

    const QMap<QString, QByteArray> parts = members(path, false);
    const QByteArray styles = parts.value(QStringLiteral("xl/styles.xml"));
    const QList<QByteArray> xfs = elementsNamed(elementsNamed(styles, "cellXfs").value(0), "xf");
    const QList<QByteArray> borders = elementsNamed(styles, "border");
    const auto cells = cellAttributes(parts.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    const QStringList refs { QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("A2"),
        QStringLiteral("B2") };
    for (int i = 0; i < refs.size(); ++i) {
        // A cell's style index picks its xf from cellXfs, whose borderId picks the border element.
        QXmlStreamReader r(xfs.value(cells.value(refs.at(i)).value(QLatin1String("s")).toInt()));
        r.readNextStartElement();
        const QByteArray border = borders.value(r.attributes().value(QLatin1String("borderId")).toInt());
        QString sides;
        // Only thin lines are counted; the letters are added in the order l, r, t, b to match the
        // expected strings.
        if (border.contains("<left style=\"thin\">"))
            sides += QLatin1Char('l');
        if (border.contains("<right style=\"thin\">"))
            sides += QLatin1Char('r');
        if (border.contains("<top style=\"thin\">"))
            sides += QLatin1Char('t');
        if (border.contains("<bottom style=\"thin\">"))
            sides += QLatin1Char('b');
        QCOMPARE(sides, sidesByCell.at(i));
    }
}

// A workbook as another program writes it: shared strings, prefixed
// elements, booleans, a formula with its last value, an ISO date, a
// rich-text run, cells without references, dates on the 1904 calendar.
void TestXlsx::readsWhatOtherWritersProduce()
{
    const QString path = m_dir.filePath(QStringLiteral("foreign.xlsx"));
    QMap<QString, QByteArray> files;
    // A bare content-types part that says nothing about the other parts.
    files.insert(QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    // The main part is reached through an absolute target in a non-standard folder, so the reader
    // has to follow the relationships rather than fixed paths.
    files.insert(QStringLiteral("_rels/.rels"),
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"/book/main.xml\"/></Relationships>");
    // The 1904 calendar is set, elements carry an x: prefix, and the second sheet has sheetId 7
    // while coming second in the list.
    files.insert(QStringLiteral("book/main.xml"),
        "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<x:workbookPr date1904=\"1\"/><x:sheets>"
        "<x:sheet name=\"Первый\" sheetId=\"1\" rel:id=\"a\"/>"
        "<x:sheet name=\"Счет\" sheetId=\"7\" rel:id=\"b\"/></x:sheets></x:workbook>");
    files.insert(QStringLiteral("book/_rels/main.xml.rels"),
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"a\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"s/one.xml\"/>"
        "<Relationship Id=\"b\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"s/two.xml\"/>"
        "<Relationship Id=\"c\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/sharedStrings\" Target=\"strings.xml\"/>"
        "<Relationship Id=\"d\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"st.xml\"/></Relationships>");
    // The second string is two runs, one bold, plus a phonetic reading that must not become part
    // of the value.
    files.insert(QStringLiteral("book/strings.xml"),
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\">"
        "<si><t>Иванов</t></si><si><r><t>Пет</t></r><r><rPr><b/></rPr><t>ров</t></r>"
        "<rPh><t>ПЕТРОВ</t></rPh></si></sst>");
    // Two custom formats, a long date (170) and a currency (171), and built-in format 14 on the
    // fourth xf.
    files.insert(QStringLiteral("book/st.xml"),
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"170\" formatCode=\"[$-419]DD\\ MMMM\\ YYYY\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"#,##0.00&quot;р.&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"171\"/><xf numFmtId=\"14\"/>"
        "</cellXfs></styleSheet>");
    files.insert(QStringLiteral("book/s/one.xml"),
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
    files.insert(QStringLiteral("book/s/two.xml"),
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
        "<x:row r=\"6\"><x:c r=\"A6\" t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c>"
        "<x:c r=\"G6\" s=\"2\"><x:v>1234.5</x:v></x:c><x:c r=\"N6\"><x:v>77</x:v></x:c></x:row>"
        "<x:row><x:c r=\"A7\" t=\"b\"><x:v>1</x:v></x:c><x:c r=\"B7\" s=\"1\"><x:v>0</x:v></x:c>"
        "<x:c r=\"C7\" t=\"str\"><x:f>A6&amp;\"!\"</x:f><x:v>Иванов!</x:v></x:c>"
        "<x:c r=\"D7\" t=\"d\"><x:v>2024-03-05</x:v></x:c>"
        "<x:c r=\"E7\" t=\"inlineStr\"><x:is><x:r><x:t>на</x:t></x:r><x:r><x:t xml:space=\"preserve\"> "
        "дом</x:t>"
        "</x:r></x:is></x:c><x:c r=\"F7\" t=\"e\"><x:v>#N/A</x:v></x:c>"
        "<x:c r=\"G7\" s=\"3\"><x:v>1.5</x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>");
    writeZip(path, files);

    XlsxWorkbook book = XlsxWorkbook::open(path);
    QCOMPARE(book.sheetCount(), 2);
    // Lookup ignores case and yields the sheet's position, 1, not its sheetId of 7.
    const int sheet = book.sheetIndex(QStringLiteral("счет"));
    QCOMPARE(sheet, 1);
    QCOMPARE(book.value(sheet, 6, 1), QVariant(QStringLiteral("Иванов")));
    // The runs are joined and the phonetic text is dropped.
    QCOMPARE(book.value(sheet, 6, 2), QVariant(QStringLiteral("Петров")));
    // G6 uses the currency format, which is not a date, so the value stays a number.
    QCOMPARE(book.value(sheet, 6, 7), QVariant(1234.5));
    QCOMPARE(book.value(sheet, 6, 14), QVariant(77.0));
    QCOMPARE(book.value(sheet, 7, 1), QVariant(true));
    // B7 holds 0 with the date format 170; on the 1904 calendar serial 0 is 1 Jan 1904.
    QCOMPARE(book.value(sheet, 7, 2), QVariant(QDate(1904, 1, 1)));
    QCOMPARE(book.value(sheet, 7, 3), QVariant(QStringLiteral("Иванов!")));
    // A cell of type d holds an ISO date string rather than a serial.
    QCOMPARE(book.value(sheet, 7, 4), QVariant(QDate(2024, 3, 5)));
    QCOMPARE(book.value(sheet, 7, 5), QVariant(QStringLiteral("на дом")));
    QCOMPARE(book.value(sheet, 7, 6), QVariant(QStringLiteral("#N/A")));
    // Serial 1.5 under format 14 is 2 Jan 1904 at noon: the whole part counts days, the half is
    // twelve hours.
    QCOMPARE(book.value(sheet, 7, 7), QVariant(QDateTime(QDate(1904, 1, 2), QTime(12, 0))));
    QCOMPARE(book.lastRow(sheet), 7);
    // A sheet with no rows reports 0 as its last row.
    QCOMPARE(book.lastRow(0), 0);

    // Written back, the foreign parts stay valid and the formula is kept.
    book.setText(sheet, 8, 1, QStringLiteral("новая строка"));
    const QString output = m_dir.filePath(QStringLiteral("foreign-filled.xlsx"));
    book.saveAs(output);
    XlsxWorkbook back = XlsxWorkbook::open(output);
    QCOMPARE(back.value(sheet, 6, 2), QVariant(QStringLiteral("Петров")));
    QCOMPARE(back.value(sheet, 7, 3), QVariant(QStringLiteral("Иванов!")));
    QCOMPARE(back.value(sheet, 8, 1), QVariant(QStringLiteral("новая строка")));
    // The formula text is written back with its quotes escaped as &quot;, which is equivalent XML.
    QVERIFY(members(output, false)
                .value(QStringLiteral("book/s/two.xml"))
                .contains("<x:f>A6&amp;&quot;!&quot;</x:f>"));
}

void TestXlsx::notAWorkbookNamesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << "notes.xlsx" << QByteArray("Дата формирования 01.01.2024\r\n");
    QTest::newRow("empty file") << "empty.xlsx" << QByteArray();
    // A real package cut in half has a valid start but no central directory.
    QByteArray truncated;
    {
        const QString whole = m_dir.filePath(QStringLiteral("whole.xlsx"));
        XlsxWorkbook::create({ QStringLiteral("Лист1") }).saveAs(whole);
        QFile f(whole);
        f.open(QIODevice::ReadOnly);
        truncated = f.readAll();
        truncated.chop(truncated.size() / 2);
    }
    QTest::newRow("truncated") << "truncated.xlsx" << truncated;
}

void TestXlsx::notAWorkbookNamesTheFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // Opening must throw Error, and the error's text must name the file.
    try {
        XlsxWorkbook::open(path);
        QFAIL("opened");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(name), qPrintable(e.text()));
    }
}

void TestXlsx::damagedSheetNamesTheFile()
{
    const QString good = m_dir.filePath(QStringLiteral("good.xlsx"));
    XlsxWorkbook::create({ QStringLiteral("Лист1") }).saveAs(good);
    QMap<QString, QByteArray> files = members(good, false);
    // The sheet part stops in the middle of a cell, so it is not well-formed XML.
    files[QStringLiteral("xl/worksheets/sheet1.xml")] = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\">";
    const QString path = m_dir.filePath(QStringLiteral("damaged-sheet.xlsx"));
    writeZip(path, files);

    // Opening succeeds; the damage surfaces only when the sheet is first read.
    XlsxWorkbook book = XlsxWorkbook::open(path);
    try {
        book.value(0, 1, 1);
        QFAIL("read");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("damaged-sheet.xlsx")), qPrintable(e.text()));
    }
}

void TestXlsx::partBeyondTheLimitIsRefused()
{
    const QString good = m_dir.filePath(QStringLiteral("good.xlsx"));
    XlsxWorkbook::create({ QStringLiteral("Лист1") }).saveAs(good);
    QMap<QString, QByteArray> files = members(good, false);
    // A few hundred kilobytes in the package that unpack to 257 MB.
    files[QStringLiteral("xl/worksheets/sheet1.xml")] = QByteArray(257 << 20, ' ');
    const QString path = m_dir.filePath(QStringLiteral("bomb.xlsx"));
    writeZip(path, files);
    // Blanks deflate well, so the whole package stays under 4 MB.
    QVERIFY(QFileInfo(path).size() < (4 << 20));

    // Again the refusal comes on the first read of the sheet, not on open.
    XlsxWorkbook book = XlsxWorkbook::open(path);
    try {
        book.value(0, 1, 1);
        QFAIL("read");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("bomb.xlsx")), qPrintable(e.text()));
        // Besides the file name, the message must state the limit.
        QVERIFY2(e.text().contains(QStringLiteral("больше допустимых 256 МБ")), qPrintable(e.text()));
    }
}

void TestXlsx::savingReplacesOnlyACompleteFile()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.xlsx"));
    XlsxWorkbook first = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    first.setText(0, 1, 1, QStringLiteral("первый"));
    first.saveAs(path);

    // A folder in the way: the save fails, names the file, leaves no litter.
    XlsxWorkbook second = XlsxWorkbook::create({ QStringLiteral("Лист1") });
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    // A folder stands at the target path, and it is not empty, so it cannot simply be replaced.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    try {
        second.saveAs(blocked);
        QFAIL("saved over a folder");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("blocked")), qPrintable(e.text()));
    }
    // Hidden files matching ".~*" must not remain in the folder after the failed save.
    const QStringList litter
        = QDir(m_dir.path()).entryList({ QStringLiteral(".~*") }, QDir::Files | QDir::Hidden);
    QVERIFY2(litter.isEmpty(), qPrintable(litter.join(QLatin1Char(' '))));

    second.setText(0, 1, 1, QStringLiteral("второй"));
    // After the failure the same workbook still saves, and it replaces the earlier file.
    second.saveAs(path);
    QCOMPARE(XlsxWorkbook::open(path).value(0, 1, 1), QVariant(QStringLiteral("второй")));
}

void TestXlsx::libreOfficeOpensOursAndWeReadItsFile()
{
    LibreOffice office;
    // Without LibreOffice installed the test is skipped, not failed.
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    XlsxWorkbook book = XlsxWorkbook::create({ QStringLiteral("Счет"), QStringLiteral("Второй") });
    book.setText(0, 1, 1, QStringLiteral("РЕЕСТР пролеченных больных от \"01.03.2024\""));
    book.setText(0, 2, 1, QStringLiteral("                за период с 01.02.2024 по 29.02.2024"));
    book.setText(0, 6, 1, QStringLiteral("001<&>"));
    book.setNumber(0, 6, 14, 123456);
    book.setNumber(0, 6, 7, 1534.25);
    book.setDate(0, 6, 4, QDate(1975, 4, 9));
    book.setBold(0, XlsxRange::parse(u"A1:E3"));
    book.merge(0, XlsxRange::parse(u"A1:E1"));
    book.setBorders(0, XlsxRange::parse(u"A6:N6"),
        { XlsxEdge::Left, XlsxEdge::Top, XlsxEdge::Bottom, XlsxEdge::Right, XlsxEdge::InsideVertical,
            XlsxEdge::InsideHorizontal });
    book.setText(1, 2, 2, QStringLiteral("на втором листе"));
    book.setNumberFormat(0, XlsxRange(6, 7, 6, 7), QStringLiteral("0.00"));
    book.setWrap(0, XlsxRange::parse(u"A6"));
    book.setPrintArea(0, XlsxRange::parse(u"A1:N6"));
    book.setPrintTitleRows(0, 5, 5);
    const QString ours = m_dir.filePath(QStringLiteral("ours.xlsx"));
    book.saveAs(ours);

    const QString outDir = m_dir.filePath(QStringLiteral("converted"));
    // LibreOffice resaves our file as xlsx under the same name in outDir.
    QVERIFY(office.resaveAsXlsx({ ours }, outDir));
    const QString theirs = outDir + QStringLiteral("/ours.xlsx");
    // On failure the message shows what LibreOffice reported.
    QVERIFY2(QFile::exists(theirs), office.errors().constData());

    XlsxWorkbook back = XlsxWorkbook::open(theirs);
    // LibreOffice stores its text in a shared strings part, so this checks that reading path on a
    // real file.
    QVERIFY(members(theirs, false).contains(QStringLiteral("xl/sharedStrings.xml")));
    QCOMPARE(back.sheetName(0), QStringLiteral("Счет"));
    QCOMPARE(back.value(0, 1, 1), QVariant(QStringLiteral("РЕЕСТР пролеченных больных от \"01.03.2024\"")));
    QCOMPARE(back.value(0, 2, 1),
        QVariant(QStringLiteral("                за период с 01.02.2024 по 29.02.2024")));
    QCOMPARE(back.value(0, 6, 1), QVariant(QStringLiteral("001<&>")));
    QCOMPARE(back.value(0, 6, 14), QVariant(123456.0));
    QCOMPARE(back.value(0, 6, 7), QVariant(1534.25));
    QCOMPARE(back.value(0, 6, 4), QVariant(QDate(1975, 4, 9)));
    QCOMPARE(back.value(back.sheetIndex(QStringLiteral("Второй")), 2, 2),
        QVariant(QStringLiteral("на втором листе")));
    const QByteArray sheet = members(theirs, false).value(QStringLiteral("xl/worksheets/sheet1.xml"));
    // The merge A1:E1 is still in the converted sheet.
    QVERIFY(sheet.contains("A1:E1"));
    QCOMPARE(back.printArea(0), std::optional(XlsxRange::parse(u"A1:N6")));
    QCOMPARE(back.printTitleRows(0), std::optional(XlsxRange(5, 1, 5, XlsxMaxColumn)));
    QCOMPARE(back.cellFormat(0, 6, 7).numberFormat, QStringLiteral("0.00"));
    QVERIFY(back.cellFormat(0, 6, 1).wrap);
}

// Rows leave memory as a sheet is written; cells written later above them or
// into them come out where they belong, as if written in order.
void TestXlsx::rowsWrittenOutOfOrderReadBackAsInOrder()
{
    // The same data and changes feed both workbooks, so any difference comes only from the order
    // of the calls.
    const StreamedRegister r;
    const QString form = m_dir.filePath(QStringLiteral("streamed-form.xlsx"));
    StreamedRegister::makeTemplate(form);

    XlsxWorkbook inOrder = XlsxWorkbook::open(form);
    r.title(inOrder);
    for (int row = r.FirstRow; row <= r.LastRow; ++row) {
        StreamedRegister::bodyRow(inOrder, row);
        // Right after row 9001 is written, changes go back into row 9000 and clear A9001.
        if (row == r.Changed + 1)
            r.changes(inOrder);
    }
    r.summary(inOrder);
    const QString inOrderPath = m_dir.filePath(QStringLiteral("in-order.xlsx"));
    inOrder.saveAs(inOrderPath);

    // Here the whole body is written first, then the summary below, then the changes to row 9000
    // and finally the title at the top.
    XlsxWorkbook outOfOrder = XlsxWorkbook::open(form);
    for (int row = r.FirstRow; row <= r.LastRow; ++row)
        StreamedRegister::bodyRow(outOfOrder, row);
    r.summary(outOfOrder);
    r.changes(outOfOrder);
    r.title(outOfOrder);
    const QString outOfOrderPath = m_dir.filePath(QStringLiteral("out-of-order.xlsx"));
    outOfOrder.saveAs(outOfOrderPath);

    XlsxWorkbook a = XlsxWorkbook::open(inOrderPath);
    XlsxWorkbook b = XlsxWorkbook::open(outOfOrderPath);
    QCOMPARE(a.value(0, 1, 1), QVariant(QStringLiteral("РЕЕСТР пролеченных больных")));
    QCOMPARE(a.value(0, 5, 2), QVariant(QStringLiteral("ФИО")));
    QCOMPARE(a.value(0, r.Changed, 4), QVariant(-1.0));
    QCOMPARE(a.value(0, r.LastRow, 3), QVariant(QDate(1950, 1, 1).addDays(r.LastRow)));
    // The cleared cell must read as empty, not as its body value.
    QVERIFY(!a.value(0, r.Changed + 1, 1).isValid());
    // The template's row 4 height survives streaming.
    QCOMPARE(a.rowHeight(0, 4), 27.0);
    // The fitted height of row 9000 exceeds the default, since its long text wraps in the merge.
    QVERIFY(a.rowHeight(0, r.Changed) > 20);
    QCOMPARE(a.lastRow(0), r.LastRow + 2);
    QCOMPARE(b.lastRow(0), a.lastRow(0));
    QCOMPARE(b.merges(0), a.merges(0));
    QCOMPARE(a.merges(0).size(), 2);
    // Every row up to the summary and columns A to F must match in value, height, bold, borders,
    // wrapping and number format.
    for (int row = 1; row <= r.LastRow + 2; ++row) {
        QCOMPARE(b.rowHeight(0, row), a.rowHeight(0, row));
        for (int column = 1; column <= 6; ++column) {
            QCOMPARE(b.value(0, row, column), a.value(0, row, column));
            const XlsxCellFormat fa = a.cellFormat(0, row, column);
            const XlsxCellFormat fb = b.cellFormat(0, row, column);
            QCOMPARE(fb.font.bold, fa.font.bold);
            QCOMPARE(fb.borders, fa.borders);
            QCOMPARE(fb.wrap, fa.wrap);
            QCOMPARE(fb.numberFormat, fa.numberFormat);
        }
    }
    // A6 is the outline's top-left corner, so it has only its left and top lines.
    QCOMPARE(a.cellFormat(0, r.FirstRow, 1).borders, XlsxBorderLeft | XlsxBorderTop);
    QVERIFY(a.cellFormat(0, 1, 1).font.bold);
    const QByteArray sheet = members(outOfOrderPath, false).value(QStringLiteral("xl/worksheets/sheet1.xml"));
    // The out-of-order file's dimension must reach column F from the changes and row 20007 from
    // the summary.
    QCOMPARE(elementsNamed(sheet, "dimension").value(0), QByteArray("<dimension ref=\"A1:F20007\"/>"));
}

// Runs the tests with a core application object only; no GUI is needed.
QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
