// The local register in case mode on a month whose register and invoice were
// worked out by hand: selection, pricing, cases, work table, both workbooks.
#include "db/ClinicDatabase.h"
#include "LibreOffice.h"
#include "RegisterFixture.h"
#include "WorkbookRows.h"
#include "billing/Calendar.h"
#include "billing/LocalRegister.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Version.h"
#include "platform/Zip.h"
#include "reports/Workbook.h"
#include "testkit/JobDriver.h"

#include <QStringDecoder>
#include <QTest>
#include <QXmlStreamReader>

using namespace RegisterFixture;

namespace {

// The formats of one sheet of a written workbook, read from its parts: the
// border sides ("lrtb") and the font of a cell, and
// the merged ranges.
class SheetFormats
{
public:
    // Unzips the workbook into a temporary directory and reads styles.xml, then the chosen sheet.
    // Styles are collected in file order, so index i of each list matches fontId, borderId or
    // style index i.
    SheetFormats(const QString &workbook, int sheetNumber)
    {
        QTemporaryDir dir;
        extractZip(workbook, dir.path());
        QXmlStreamReader styles(read(dir.filePath(QStringLiteral("xl/styles.xml"))));
        QString list;
        while (!styles.atEnd()) {
            if (styles.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = styles.name();
            // list names the collection being read. Tracking cellStyleXfs keeps its xf elements
            // out of m_formats, which must hold only cellXfs. A b element without val counts as
            // bold, because the missing attribute is not "0". A border side counts only when it
            // has a style, and the first letter of its name is appended, giving "lrtb" for a full
            // frame.
            if (name == u"fonts" || name == u"borders" || name == u"cellXfs" || name == u"cellStyleXfs")
                list = name.toString();
            else if (list == u"fonts" && name == u"font")
                m_fonts << QStringList();
            else if (list == u"fonts" && (name == u"name" || name == u"sz"))
                m_fonts.last() << styles.attributes().value(QLatin1String("val")).toString();
            else if (list == u"fonts" && name == u"b"
                && styles.attributes().value(QLatin1String("val")) != u"0")
                m_fonts.last() << QStringLiteral("bold");
            else if (list == u"borders" && name == u"border")
                m_borders << QString();
            else if (list == u"borders"
                && (name == u"left" || name == u"right" || name == u"top" || name == u"bottom")
                && !styles.attributes().value(QLatin1String("style")).isEmpty())
                m_borders.last() += name.at(0);
            else if (list == u"cellXfs" && name == u"xf")
                m_formats << std::pair { styles.attributes().value(QLatin1String("fontId")).toInt(),
                    styles.attributes().value(QLatin1String("borderId")).toInt() };
        }
        // The part is chosen by sheet number, as in sheet1.xml. Each c element maps its A1
        // reference to its style index, and a cell without an s attribute maps to 0.
        QXmlStreamReader sheet(
            read(dir.filePath(QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheetNumber))));
        while (!sheet.atEnd()) {
            if (sheet.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (sheet.name() == u"c")
                m_cellFormat.insert(sheet.attributes().value(QLatin1String("r")).toString(),
                    sheet.attributes().value(QLatin1String("s")).toInt());
            else if (sheet.name() == u"mergeCell")
                m_merges << sheet.attributes().value(QLatin1String("ref")).toString();
        }
    }
    // Follows cell to style index to borderId to border string. A cell missing from the sheet
    // falls back through default values to entry 0, and an index out of range gives an empty
    // string.
    QString borders(const QString &cell) const
    {
        return m_borders.value(m_formats.value(m_cellFormat.value(cell)).second);
    }
    // "10|Times New Roman|bold": size, name and boldness in any order in the file
    QString font(const QString &cell) const
    {
        // Follows the same chain through fontId.
        QStringList parts = m_fonts.value(m_formats.value(m_cellFormat.value(cell)).first);
        // Sorting makes the text independent of element order: "10" sorts before "Times New
        // Roman", which sorts before "bold", because digits come before uppercase and uppercase
        // before lowercase.
        parts.sort();
        return parts.join(QLatin1Char('|'));
    }
    const QStringList &merges() const { return m_merges; }

private:
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A part that cannot be opened yields an empty array, so its reader finds no elements and
        // the lists stay empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One entry per font in styles.xml, holding its name, its size and "bold" when bold.
    QList<QStringList> m_fonts;
    // One string per border, made of the first letters of its styled sides.
    QStringList m_borders;
    // The fontId and borderId of each cellXfs entry, indexed by the style number that cells carry.
    QList<std::pair<int, int>> m_formats;
    // The style index of each cell written in the sheet, keyed by A1 reference.
    QHash<QString, int> m_cellFormat;
    QStringList m_merges;
};

// The cells of a rectangle as A1 references.
QStringList cellsOf(const QString &range)
{
    // Walks the range row by row and column by column: "A17:H21" gives A17 to H17, then A18 and so
    // on, 40 references in all.
    const XlsxRange r = XlsxRange::parse(range);
    QStringList refs;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
        for (int column = r.firstColumn; column <= r.lastColumn; ++column)
            refs << xlsxColumnName(column) + QString::number(row);
    }
    return refs;
}

} // namespace

class TestLocalRegister : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void registerRows_data();
    void registerRows();
    void registerHeaderAndSummary();
    void invoiceAttachedSheet();
    void invoiceOtherClinicsSheet();
    void formats();
    void workTableIsConnectionLocal();
    void errorListingIsRewritten();
    void withoutPerHeadFinancing();
    void withoutRoundTheClockReception();
    void missingFundFileIsNamed_data();
    void missingFundFileIsNamed();
    void cancelledBetweenPhasesWritesNoWorkbook_data();
    void cancelledBetweenPhasesWritesNoWorkbook();
    void cutoffDate_data();
    void cutoffDate();
    void allInsurersMakesNothing();
    void emptyDatesSelectNothing();
    void moreThanFiftyOtherClinics();
    void commandLine();
    void insurerWithTrailingBlank_data();
    void insurerWithTrailingBlank();
    void libreOfficeOpensBoth();
    void cleanupTestCase();

private:
    // The clinic of the single run in initTestCase, shared by every test that reads that run's
    // results.
    std::unique_ptr<TestClinic> m_clinic;
    // The paths, counts and totals of that run.
    LocalRegisterOutcome m_outcome;
    // Records the phase names and percentages that the run reports.
    RecordingFeedback m_feedback;
    // The working directory before the tests, restored in cleanupTestCase.
    QString m_oldCurrent;
};

void TestLocalRegister::initTestCase()
{
    // Fixes today at 2 April 2019, the date shown in the register title and in the error listing.
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    fillClinic(*m_clinic);
    addMonth(*m_clinic);
    m_oldCurrent = QDir::currentPath();
    // ошибки.prn is opened relative to the working directory, so the directory is set to the
    // clinic's start directory. Tests that build their own clinic switch it the same way and set
    // it back afterwards.
    QDir::setCurrent(m_clinic->startDir());
    QFile old(QStringLiteral("ошибки.prn"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // An older two-line listing is left in place so that errorListingIsRewritten can show the run
    // replaced it.
    old.write("old listing\r\nsecond line\r\n");
    old.close();
    // Case mode for insurer 2778 over March 2019. The tests below read the files and counts this
    // one run produced.
    m_outcome = makeLocalRegister(m_clinic->db(), m_clinic->config(),
        marchRequest(RegisterMode::Cases, QStringLiteral("2778")), m_feedback);
    QVERIFY(m_outcome.ran);
}

void TestLocalRegister::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    Clock::setToday(QDate());
}

// Register rows start at row 6 under the template's header, one row per coupon, with the 16
// columns listed below.
void TestLocalRegister::registerRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    // card, policy, name, birth, diagnosis, working days, billed, visit date, age, filled, MES, units,
    // clinic, full cost, case, oncology
    QTest::newRow("attached, a therapy case: per head, nothing billed")
        << 6
        << QStringList { "1001", "енп1234567890123456", "Иванов Иван Иванович", "10.05.1980", "J06.9", "6",
               "0", "04.03.2019", "38", "15.03.2019", "", "0", "ГП № 1", "900", "Есть обращение", "" };
    QTest::newRow("attached, obstetrics case, prophylactic visit, X-ray")
        << 7
        << QStringList { "1002", "ЕР 123456", "Петрова Анна Сергеевна", "01.02.1990", "N76.0", "12", "1900",
               "05.03.2019", "29", "20.03.2019", "", "0", "ГП № 1", "1900", "Есть обращение", "" };
    // A dental coupon of 7.5 units: 430 is billed out of a full cost of 630.
    QTest::newRow("attached child at the dentist; long policy cut to 16")
        << 8
        << QStringList { "1003", "енп7700000000000001", "Сидоров Петр Петрович", "01.06.2012", "K02.1", "1",
               "430", "06.03.2019", "6", "06.03.2019", "", "7.5", "ГП № 1", "630", "", "" };
    QTest::newRow("attached, two emergency visits")
        << 9
        << QStringList { "1004", "1111", "Кузнецов Олег Павлович", "01.01.1975", "I10", "6", "733.36",
               "07.03.2019", "44", "07.03.2019", "", "0", "ГП № 1", "733.36", "", "" };
    // Card 1006 was filled in January but is included because it is marked for billing again.
    QTest::newRow("marked for billing again, filled in January")
        << 10
        << QStringList { "1006", "", "Возвратов Иван Иванович", "01.01.1970", "J06.9", "1", "0", "10.02.2019",
               "49", "15.01.2019", "", "0", "ГП № 1", "350.5", "", "" };
    QTest::newRow("another clinic, oncology case and filling")
        << 11
        << QStringList { "2001", "", "Орлова Мария Ивановна", "01.01.1960", "C50.9", "7", "1050",
               "11.03.2019", "59", "12.03.2019", "", "2.5", "Поликлиника № 2", "1050", "Есть обращение",
               "онкослучай" };
    QTest::newRow("another clinic, obstetrics visit")
        << 12
        << QStringList { "2002", "", "Зайцева Ольга Олеговна", "01.01.1970", "N76.0", "1", "420",
               "14.03.2019", "49", "14.03.2019", "", "0", "Поликлиника № 2", "420", "", "" };
    QTest::newRow("a third clinic") << 13
                                    << QStringList { "3001", "", "Новиков Илья Ильич", "01.01.1985", "J06.9",
                                           "1", "350.5", "13.03.2019", "34", "13.03.2019", "", "0",
                                           "Поликлиника № 3", "350.5", "", "" };
    // The row after the last coupon is blank, and the summary follows at row 15.
    QTest::newRow("nothing after the last coupon") << 14 << QStringList(16, QString());
}

void TestLocalRegister::registerRows()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    Workbook wb = Workbook::openExisting(m_outcome.registerPath);
    QCOMPARE(rowTexts(wb, row, 16), cells);
    // On coupon rows the birth date is stored as a date and the billed sum as a number, not as
    // text; the blank row has no types to check.
    if (!cells[3].isEmpty()) {
        QCOMPARE(wb.cell(row, 4).typeId(), QMetaType::QDate);
        QCOMPARE(wb.cell(row, 7).typeId(), QMetaType::Double);
    }
}

void TestLocalRegister::registerHeaderAndSummary()
{
    QCOMPARE(
        m_feedback.phases, (QStringList { "Считаем посещения", "Собираем обращения", "Формируем реестр" }));
    // Each of the three phases reports one step: 33, 66 and 100 percent.
    QCOMPARE(m_feedback.percents, (QList<int> { 33, 66, 100 }));
    QCOMPARE(QDir::toNativeSeparators(m_outcome.registerPath),
        QDir::toNativeSeparators(m_clinic->startDir() + QStringLiteral("/Отчеты/2778/Реестр.xlsx")));
    // 8 coupons: five of the own clinic (cards 1001 to 1004 and 1006) and three of other clinics.
    QCOMPARE(m_outcome.coupons, 8);
    Workbook wb = Workbook::openExisting(m_outcome.registerPath);
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных от \"02.04.2019\""));
    QCOMPARE(wb.cellText(2, 1), QStringLiteral("                за период с 01.03.2019 по 31.03.2019"));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("по ЛПУ ГП № 1"));
    QCOMPARE(wb.cellText(5, 1), QStringLiteral("№ карты")); // the template's own header stays

    // The summary takes rows 15 to 40. The attached total is 12500 per head (1000 people at 12.5)
    // plus 3063.36 in tariffs (1500 + 430 + 400 + 733.36), which gives 15563.36. Adding 1820.5 for
    // the others gives 17383.86.
    const QList<QStringList> summary = {
        { "", "Единица объема", "Количество", "Стоимость", "", "" },
        { "Медицинская помощь прикрепленному населению, всего", "", "", "15563.36", "", "" },
        { "в том числе", "", "", "", "", "" },
        { "по подушевому нормативу финансирования", "", "", "12500", "", "" },
        { "численность прикрепленного населения", "человек", "1000", "", "", "" },
        { "Подушевой норматив финансирования амбулаторной медицинской помощи", "рублей", "12.5", "", "", "" },
        { "в том числе онкология", "посещений", "0", "0", "", "" },
        { "акушерство-гинекология", "посещений", "3", "1500", "", "" },
        { "в связи с заболеванием", "посещений", "2", "1200", "обращений", "1" },
        { "с профилактическими и иными целями", "посещений", "1", "300", "", "" },
        { "неотложная медицинская помощь", "посещений", "0", "0", "", "" },
        { "стоматология", "УЕТ", "7.5", "430", "", "" },
        { "в том числе онкология", "УЕТ", "0", "0", "", "" },
        { "в связи с заболеванием", "УЕТ", "6", "340", "", "" },
        { "с профилактическими и иными целями", "УЕТ", "1.5", "90", "", "" },
        { "неотложная медицинская помощь", "УЕТ", "0", "0", "", "" },
        { "рентгенология", "посещений", "2", "400", "", "" },
        { "неотложная медицинская помощь", "посещений", "0", "0", "", "" },
        { "неотложная медицинская помощь(прочие специальности)", "посещений", "2", "733.36", "", "" },
        { "Неприкрепленному населению, всего", "", "4.83", "1820.5", "", "" },
        { "в том числе онкология", "посещений", "2.83", "1050", "", "" },
        { "из них", "", "", "", "", "" },
        { "стоматология", "УЕТ", "2.5", "150", "", "" },
        { "в том числе онкология", "УЕТ", "2.5", "150", "", "" },
        { "ИТОГО", "", "", "17383.86", "", "" },
        { "", "неприкрепленного населения", "3", "Пролеченных всего больных", "8", "" },
    };
    for (int i = 0; i < summary.size(); ++i)
        QCOMPARE(rowTexts(wb, 15 + i, 6), summary[i]);
    // Below the summary, row 53 carries the program caption with the case-mode suffix and is the
    // last row of the sheet.
    QCOMPARE(wb.cellText(53, 5), mainWindowCaption() + QStringLiteral("с учетом обращений"));
    QCOMPARE(wb.lastRow(), 53);
}

void TestLocalRegister::invoiceAttachedSheet()
{
    QCOMPARE(QDir::toNativeSeparators(m_outcome.invoicePath),
        QDir::toNativeSeparators(m_clinic->startDir() + QStringLiteral("/Отчеты/2778/Счет-факт.xlsx")));
    Workbook wb = Workbook::openExisting(m_outcome.invoicePath);
    // The sheet name is used exactly as the workbook spells it.
    wb.selectSheet(QStringLiteral("прикреприленному"));
    // The invoice is dated the last day of the period, not today.
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("СЧЕТ №___________от  \"31.03.2019\""));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("ГБУЗ Городская поликлиника № 1 (Амбулаторная)"));
    QCOMPARE(wb.cellText(4, 2), QStringLiteral("г. Сыктывкар, ул. Первая, 1, тел. 211111"));
    QCOMPARE(wb.cellText(5, 2), QStringLiteral("1101000001"));
    QCOMPARE(wb.cellText(5, 4), QStringLiteral("110101001"));
    QCOMPARE(wb.cellText(6, 2), QStringLiteral("№40702810000000000001"));
    QCOMPARE(wb.cellText(7, 2), QStringLiteral("048702001"));
    QCOMPARE(wb.cellText(9, 2), QStringLiteral("АО СК А"));
    QCOMPARE(wb.cellText(10, 2), QStringLiteral("г. Сыктывкар, ул. Вторая, 2"));
    QCOMPARE(wb.cellText(11, 2), QStringLiteral("1101000002"));
    QCOMPARE(wb.cellText(11, 4), QStringLiteral("110102002"));
    QCOMPARE(wb.cellText(16, 1),
        QStringLiteral("Оказанная медицинская помощь с 01.03.2019 по 31.03.2019  прикрепленному населению"));
    // Rows 17 to 21 split the attached total of 15563.36 into the per-head part (1000 × 12.5 =
    // 12500) and the tariff part (3063.36), each followed by an oncology row of 0.
    const QList<QStringList> rows = {
        { "из них", "", "", "", "", "", "", "15563.36" },
        { "по подушевому нормативу финансирования", "рубли", "1000", "12.5", "12500", "", "", "12500" },
        { "в том числе онкология", "", "0", "", "0", "", "", "0" },
        { "по тарифам за медицинскую помощь, оказанную прикрепленному населению", "", "", "", "3063.36", "",
            "", "3063.36" },
        { "в том числе онкология", "", "0", "", "0", "", "", "0" },
    };
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rowTexts(wb, 17 + i, 8), rows[i]);
    QCOMPARE(rowTexts(wb, 33, 6),
        (QStringList { "Руководитель ", "Иванов И.И.", "", "Главный бухгалтер", "", "Петрова П.П." }));
}

void TestLocalRegister::invoiceOtherClinicsSheet()
{
    Workbook wb = Workbook::openExisting(m_outcome.invoicePath);
    wb.selectSheet(QStringLiteral("неприкре"));
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("СЧЕТ №___________от  \"31.03.2019\""));
    QCOMPARE(wb.cellText(9, 2), QStringLiteral("АО СК А"));
    // Rows 16 to 31. The 4 visits are 3 at Поликлиника № 2 and 1 at № 3, priced 1320 + 350.5 =
    // 1670.5; with 150 for 2.5 units, the total is 1820.5. Each other clinic takes three rows: its
    // name, its visits and its units.
    const QList<QStringList> rows = {
        { "Оказанная медицинская помощь с 01.03.2019 по 31.03.2019 неприкрепленному населению", "", "", "",
            "1820.5", "", "", "1820.5" },
        { "", "посещ.", "4", "", "", "", "", "1670.5" },
        { "", "УЕТ", "2.5", "", "", "", "", "150" },
        { "из них онкология", "", "", "", "1050", "", "", "1050" },
        { "", "посещ.", "2", "", "", "", "", "900" },
        { "", "УЕТ", "2.5", "", "", "", "", "150" },
        { "", "", "", "", "", "", "", "" },
        { "Поликлиника № 2", "", "", "", "", "", "", "" },
        { " в т.ч. оплата за посещение: ", "посещ", "3", "", "1320", "", "", "1320" },
        { " оплата за УЕТы: ", "УЕТ", "2.5", "", "150", "", "", "150" },
        { "Поликлиника № 3", "", "", "", "", "", "", "" },
        { " в т.ч. оплата за посещение: ", "посещ", "1", "", "350.5", "", "", "350.5" },
        { " оплата за УЕТы: ", "УЕТ", "0", "", "0", "", "", "0" },
        { "", "", "", "", "", "", "", "" },
        { "", "", "", "", "", "", "", "" },
        { "Руководитель ", "Иванов И.И.", "", "Главный бухгалтер", "", "Петрова П.П.", "", "" },
    };
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rowTexts(wb, 16 + i, 8), rows[i]);
    // The signature row, 31, is the last.
    QCOMPARE(wb.lastRow(), 31);
}

void TestLocalRegister::formats()
{
    // font() sorts its parts, so this is the sorted form of bold 10-point Times New Roman.
    const QString boldTimes = QStringLiteral("10|Times New Roman|bold");
    const SheetFormats reg(m_outcome.registerPath, 1);
    // In the register, rows 16, 34 and 39 are bold in columns A to E. A17 and F16 show that the
    // bold stops at the row and at the column.
    for (const int row : { 16, 34, 39 }) {
        for (const QString &cell : cellsOf(QStringLiteral("A%1:E%1").arg(row)))
            QCOMPARE(reg.font(cell), boldTimes);
    }
    QVERIFY(!reg.font(QStringLiteral("A17")).contains(QStringLiteral("bold")));
    QVERIFY(!reg.font(QStringLiteral("F16")).contains(QStringLiteral("bold")));

    const SheetFormats attached(m_outcome.invoicePath, 1);
    // The attached table A17:H21 has all four borders, and the cells just above, to the right and
    // below have none.
    for (const QString &cell : cellsOf(QStringLiteral("A17:H21")))
        QCOMPARE(attached.borders(cell), QStringLiteral("lrtb"));
    for (const QString &cell : { QStringLiteral("A16"), QStringLiteral("I17"), QStringLiteral("A22") })
        QCOMPARE(attached.borders(cell), QString());
    for (const QString &cell : cellsOf(QStringLiteral("A33:E33")))
        QCOMPARE(attached.font(cell), boldTimes);
    // The signature cells are merged on row 32, just above signature row 33.
    QVERIFY(attached.merges().contains(QStringLiteral("B32:C32")));
    QVERIFY(attached.merges().contains(QStringLiteral("D32:E32")));

    const SheetFormats others(m_outcome.invoicePath, 2);
    // On the others sheet, A17:H29 is framed and row 30 is not; signature row 31 is bold, with its
    // merges on the same row.
    for (const QString &cell : cellsOf(QStringLiteral("A17:H29")))
        QCOMPARE(others.borders(cell), QStringLiteral("lrtb"));
    QCOMPARE(others.borders(QStringLiteral("A30")), QString());
    for (const QString &cell : cellsOf(QStringLiteral("A31:E31")))
        QCOMPARE(others.font(cell), boldTimes);
    QVERIFY(others.merges().contains(QStringLiteral("B31:C31")));
    QVERIFY(others.merges().contains(QStringLiteral("D31:E31")));
}

void TestLocalRegister::workTableIsConnectionLocal()
{
    TableSet &db = m_clinic->db();
    // The run writes 17 work rows for its 8 coupons, four of them for card 1002.
    QCOMPARE(m_outcome.workRows, 17);
    // The run's own connection still reads temp_rees afterwards.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM temp_rees")).toInt(), 17);
    QVERIFY(!db.tableExists(QStringLiteral("temp_rees"))); // not in the shared file
    // A second connection to the clinic database cannot see the table, so its query throws.
    const std::unique_ptr<TableSet> other = ClinicDatabase::open(m_clinic->config());
    QVERIFY_THROWS_EXCEPTION(Error, other->scalar(QStringLiteral("SELECT count(*) FROM temp_rees")));

    // Card 1002's coupon key, read from the clinic, selects its rows.
    const qint64 coupon
        = m_clinic->value(QStringLiteral("SELECT \"Iden\" FROM \"stat\" WHERE \"Nub_k\" = '1002'"))
              .toLongLong();
    QSqlQuery q = db.exec(QStringLiteral("SELECT Kod_usl_mz, Kol, Stoim, Opl, YET, Obrac, St_ob, Pos, MKR_U,"
                                         " Kd_sp, Kd_sp_usl, Srok, Vozr, Polis, Data_ok FROM temp_rees"
                                         " WHERE Id_st = ? ORDER BY Np"),
        { coupon });
    QStringList got;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < 15; ++i) // an empty Obrac is NULL: a server hands it out as a null 0
            fields << (q.value(i).isNull() ? QString() : q.value(i).toString());
        got << fields.join(QLatin1Char('|'));
    }
    // Card 1002's four rows in Np order: visits at 420, 420 and 300, then an X-ray of 2 units at
    // 400. St_ob 1200 is set only on the first row, and Obrac is 1 on the two case visits and
    // empty on the others.
    QCOMPARE(got,
        (QStringList { "B01.001.001|1|420|+|0|1|1200|П|П|001|001|12|29|ЕР 123456|2019-03-05",
            "B01.001.001|1|420|+|0|1|0|П|П|001|001|12|29|ЕР 123456|2019-03-12",
            "B01.001.002|1|300|+|0||0|П|ПР|001|001|12|29|ЕР 123456|2019-03-19",
            "A06.09.005|2|400|+|0||0|||039|039|12|29|ЕР 123456|2019-03-06" }));
}

void TestLocalRegister::errorListingIsRewritten()
{
    // The listing lies in the start directory, which initTestCase made the working directory.
    QFile listing(QDir(m_clinic->startDir()).filePath(QStringLiteral("ошибки.prn")));
    QVERIFY(listing.open(QIODevice::ReadOnly));
    const QByteArray bytes = listing.readAll();
    // The file is windows-1251 text with CRLF line ends and holds only the date line; the old two
    // lines are gone.
    QCOMPARE(
        QStringDecoder("windows-1251").decode(bytes), QStringLiteral("Дата формирования 02.04.2019\r\n"));
}

void TestLocalRegister::withoutPerHeadFinancing()
{
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    // With per-head financing off, the run succeeds without norm_pd.dbf; missingFundFileIsNamed
    // shows that the file is demanded otherwise.
    clinic.db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"Pr_fin\" = 0"));
    QVERIFY(QFile::remove(QDir(clinic.dbDir()).filePath(QStringLiteral("norm_pd.dbf"))));
    QDir::setCurrent(clinic.startDir());
    const LocalRegisterOutcome outcome = makeLocalRegister(
        clinic.db(), clinic.config(), marchRequest(RegisterMode::Cases, QStringLiteral("2778")));
    // Returning to the shared clinic's start directory keeps the other tests' relative paths
    // pointing there.
    QDir::setCurrent(m_clinic->startDir());
    QCOMPARE(outcome.attachedTotal, Money());
    // With no attached part, every full cost goes to the others: 900 + 1900 + 630 + 733.36 + 350.5
    // + 1050 + 420 + 350.5 = 6334.36.
    QCOMPARE(outcome.otherTotal, Money::fromString(QStringLiteral("6334.36")));
    Workbook wb = Workbook::openExisting(outcome.registerPath);
    QCOMPARE(wb.cellText(6, 7), QStringLiteral("900")); // full cost billed for every coupon
    QCOMPARE(wb.cellText(8, 7), QStringLiteral("630"));
    QCOMPARE(rowTexts(wb, 16, 4),
        (QStringList { "Медицинская помощь прикрепленному населению, всего", "", "", "0" }));
    QCOMPARE(wb.cellText(18, 4), QStringLiteral("0"));
    QCOMPARE(wb.cellText(19, 3), QStringLiteral("0"));
    // Row 40 counts all 8 patients as unattached.
    QCOMPARE(rowTexts(wb, 40, 5),
        (QStringList { "", "неприкрепленного населения", "8", "Пролеченных всего больных", "8" }));
    Workbook invoice = Workbook::openExisting(outcome.invoicePath);
    invoice.selectSheet(QStringLiteral("неприкре"));
    // The own clinic now appears on the others sheet as the first of three clinic blocks, three
    // rows apart.
    QCOMPARE(invoice.cellText(23, 1), QStringLiteral("ГП № 1"));
    QCOMPARE(invoice.cellText(26, 1), QStringLiteral("Поликлиника № 2"));
    QCOMPARE(invoice.cellText(29, 1), QStringLiteral("Поликлиника № 3"));
}

void TestLocalRegister::withoutRoundTheClockReception()
{
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    // With round-the-clock reception off, the run does without neotl.dbf.
    clinic.db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"pr_tr\" = 0"));
    QVERIFY(QFile::remove(QDir(clinic.dbDir()).filePath(QStringLiteral("neotl.dbf"))));
    QDir::setCurrent(clinic.startDir());
    const LocalRegisterOutcome outcome = makeLocalRegister(
        clinic.db(), clinic.config(), marchRequest(RegisterMode::Cases, QStringLiteral("2778")));
    QDir::setCurrent(m_clinic->startDir());
    Workbook wb = Workbook::openExisting(outcome.registerPath);
    // the two visits are priced from the tariff and covered by the per-head norm
    QCOMPARE(rowTexts(wb, 9, 14).mid(6),
        (QStringList { "0", "07.03.2019", "44", "07.03.2019", "", "0", "ГП № 1", "1000" }));
    // Row 33, the emergency visits of other specialties, now sums to 0.
    QCOMPARE(wb.cellText(33, 4), QStringLiteral("0"));
}

void TestLocalRegister::missingFundFileIsNamed_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("emergency tariff") << "neotl.dbf";
    QTest::newRow("per-head norm") << "norm_pd.dbf";
}

void TestLocalRegister::missingFundFileIsNamed()
{
    QFETCH(QString, file);
    // This clinic gets no month of coupons, yet the missing file is still reported. If no Error is
    // thrown, message stays empty and the check below fails.
    TestClinic clinic;
    fillClinic(clinic);
    QVERIFY(QFile::remove(QDir(clinic.dbDir()).filePath(file)));
    QDir::setCurrent(clinic.startDir());
    QString message;
    try {
        makeLocalRegister(
            clinic.db(), clinic.config(), marchRequest(RegisterMode::Cases, QStringLiteral("2778")));
    } catch (const Error &e) {
        message = e.text();
    }
    QDir::setCurrent(m_clinic->startDir());
    // The message names both the file and the database directory in native form, and no register
    // is written.
    QVERIFY2(message.contains(file) && message.contains(QDir::toNativeSeparators(clinic.dbDir())),
        qPrintable(message));
    QVERIFY(!QFile::exists(clinic.startDir() + QStringLiteral("/Отчеты/2778/Реестр.xlsx")));
}

void TestLocalRegister::cancelledBetweenPhasesWritesNoWorkbook_data()
{
    QTest::addColumn<QString>("cancelledIn");
    QTest::addColumn<QStringList>("phases");
    QTest::newRow("pricing") << "Считаем посещения" << QStringList { "Считаем посещения" };
    QTest::newRow("cases") << "Собираем обращения"
                           << QStringList { "Считаем посещения", "Собираем обращения" };
}

void TestLocalRegister::cancelledBetweenPhasesWritesNoWorkbook()
{
    QFETCH(QString, cancelledIn);
    QFETCH(QStringList, phases);
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    QDir::setCurrent(clinic.startDir());
    // The callback answers true once the current phase equals cancelledIn, which stops the run in
    // that phase.
    RecordingFeedback feedback([&](const RecordingFeedback &f) { return f.phase() == cancelledIn; });
    QString message;
    try {
        makeLocalRegister(clinic.db(), clinic.config(),
            marchRequest(RegisterMode::Cases, QStringLiteral("2778")), feedback);
    } catch (const Error &e) {
        message = e.text();
    }
    QDir::setCurrent(m_clinic->startDir());
    // Cancelling throws an Error with the text Прервано. The phases list runs up to and including
    // the cancelled phase, and neither workbook is written.
    QCOMPARE(message, QStringLiteral("Прервано"));
    QCOMPARE(feedback.phases, phases);
    QVERIFY(!QFile::exists(clinic.startDir() + QStringLiteral("/Отчеты/2778/Реестр.xlsx")));
    QVERIFY(!QFile::exists(clinic.startDir() + QStringLiteral("/Отчеты/2778/Счет-факт.xlsx")));
}

// The cutoff is the 20th of the month before the start month, whatever the start day: 31 March
// still gives 20 February, and 15 January gives 20 December of the year before.
void TestLocalRegister::cutoffDate_data()
{
    QTest::addColumn<QDate>("periodStart");
    QTest::addColumn<QDate>("cutoff");
    QTest::newRow("March") << QDate(2019, 3, 1) << QDate(2019, 2, 20);
    QTest::newRow("from the middle of a month") << QDate(2019, 3, 31) << QDate(2019, 2, 20);
    QTest::newRow("January") << QDate(2019, 1, 15) << QDate(2018, 12, 20);
}

void TestLocalRegister::cutoffDate()
{
    QFETCH(QDate, periodStart);
    QFETCH(QDate, cutoff);
    QCOMPARE(billingCutoff(periodStart), cutoff);

    // a last service on the cutoff day is still billed, one day earlier is not
    TestClinic clinic;
    fillClinic(clinic);
    const QString own = QStringLiteral("110001");
    // Two coupons are made: card "on" has its last service on the cutoff day and card "before" one
    // day earlier. Both are filled on the period's start.
    for (const QDate &last : { cutoff, cutoff.addDays(-1) }) {
        CouponBuilder(clinic.db())
            .patient("Граничный", "Иван", "Иванович", "М", QDate(1970, 1, 1))
            .card(last == cutoff ? "on" : "before")
            .visit(last, "J06.9")
            .filled(periodStart)
            .set("Mkod", own)
            .line("101", "B01.047.001", last)
            .save();
    }
    // This clinic has no month of coupons, so only the two boundary coupons can be chosen, over
    // the single day periodStart.
    LocalRegisterRequest request = marchRequest(RegisterMode::Cases, QStringLiteral("2778"));
    request.from = periodStart;
    request.to = periodStart;
    QDir::setCurrent(clinic.startDir());
    const LocalRegisterOutcome outcome = makeLocalRegister(clinic.db(), clinic.config(), request);
    QDir::setCurrent(m_clinic->startDir());
    // Only card "on" is billed, in the first register row.
    QCOMPARE(outcome.coupons, 1);
    QCOMPARE(Workbook::openExisting(outcome.registerPath).cellText(6, 1), QStringLiteral("on"));
}

void TestLocalRegister::allInsurersMakesNothing()
{
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    QDir::setCurrent(clinic.startDir());
    // Without an insurer the request makes nothing: makesNothing says so, the run reports that it
    // did not run, and neither the Отчеты folder nor the error listing is created.
    const LocalRegisterRequest request = marchRequest(RegisterMode::Cases); // all insurers
    const LocalRegisterOutcome outcome = makeLocalRegister(clinic.db(), clinic.config(), request);
    QDir::setCurrent(m_clinic->startDir());
    QVERIFY(makesNothing(request));
    QVERIFY(!outcome.ran);
    QVERIFY(!QDir(clinic.startDir() + QStringLiteral("/Отчеты")).exists());
    QVERIFY(!QFile::exists(clinic.startDir() + QStringLiteral("/ошибки.prn")));
}

void TestLocalRegister::emptyDatesSelectNothing()
{
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    // Null dates do not stop the run: a register is still written, with 0 coupons and an empty
    // period in the title.
    LocalRegisterRequest request = marchRequest(RegisterMode::Cases, QStringLiteral("2778"));
    request.from = QDate();
    request.to = QDate();
    QDir::setCurrent(clinic.startDir());
    const LocalRegisterOutcome outcome = makeLocalRegister(clinic.db(), clinic.config(), request);
    QDir::setCurrent(m_clinic->startDir());
    QCOMPARE(outcome.coupons, 0);
    Workbook wb = Workbook::openExisting(outcome.registerPath);
    QCOMPARE(wb.cellText(2, 1), QStringLiteral("                за период с  по "));
    // With no coupon rows, the summary starts at row 7 instead of 15, and row 8 holds the attached
    // total of 0.
    QCOMPARE(wb.cellText(7, 2), QStringLiteral("Единица объема"));
    QCOMPARE(wb.cellText(8, 4), QStringLiteral("0"));
}

void TestLocalRegister::moreThanFiftyOtherClinics()
{
    TestClinic clinic;
    fillClinic(clinic);
    // Creates 55 other clinics with codes 120001 to 120055. Each is added to mo_reestr and gets
    // one coupon with a visit on 4 March under its own Mkod.
    for (int i = 1; i <= 55; ++i) {
        const QString code = QStringLiteral("12%1").arg(i, 4, 10, QLatin1Char('0'));
        clinic.insert(QStringLiteral("mo_reestr"), { { "KOD_MO", code }, { "NAME_S", "МО " + code } });
        CouponBuilder(clinic.db())
            .patient("Приезжий", "Иван", "Иванович", "М", QDate(1970, 1, 1))
            .card(QString::number(i))
            .visit(march(4), "J06.9")
            .set("Mkod", code)
            .line("101", "B01.047.001", march(4))
            .save();
    }
    QDir::setCurrent(clinic.startDir());
    const LocalRegisterOutcome outcome = makeLocalRegister(
        clinic.db(), clinic.config(), marchRequest(RegisterMode::Cases, QStringLiteral("2778")));
    QDir::setCurrent(m_clinic->startDir());
    Workbook wb = Workbook::openExisting(outcome.invoicePath);
    wb.selectSheet(QStringLiteral("неприкре"));
    for (int i = 1; i <= 55; ++i) {
        // Clinic blocks start at row 23, three rows each: clinic 55 sits at 23 + 3 × 54 = 185,
        // with its visit total at row 186, column 8.
        const int row = 23 + 3 * (i - 1);
        QCOMPARE(wb.cellText(row, 1), QStringLiteral("МО 12%1").arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(wb.cellText(row + 1, 8), QStringLiteral("350.5"));
    }
    // The signature row comes two rows after the last block: 23 + 165 + 2 = 190. Row 17, column 3
    // counts all 55 visits, so nothing is cut off at fifty.
    QCOMPARE(wb.cellText(23 + 3 * 55 + 2, 1), QStringLiteral("Руководитель "));
    QCOMPARE(wb.cellText(17, 3), QStringLiteral("55"));
}

void TestLocalRegister::commandLine()
{
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    // The date given after --today matches the one initTestCase fixes, so the title reads
    // 02.04.2019.
    const QStringList period
        = { "--today", "02.04.2019", "register", "local", "--from", "01.03.2019", "--to", "31.03.2019" };
    // Case mode for all insurers is refused with exit code 1 and a message on stderr, and no
    // Отчеты folder is created.
    const CliRun nothing = runCli(clinic.startDir(), period + QStringList { "--mode", "cases", "--all" });
    QCOMPARE(nothing.exitCode, 1);
    QVERIFY2(nothing.err.contains(QStringLiteral("формируется по отдельной страховой компании")),
        qPrintable(nothing.err));
    QVERIFY(!QDir(clinic.startDir() + QStringLiteral("/Отчеты")).exists());

    // Without --mode, the run gives the same figures as the shared run: 1900 in row 7 and 17383.86
    // in total row 39.
    const CliRun run = runCli(clinic.startDir(), period + QStringList { "--insurer", "2778" });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // stdout holds exactly two lines: the register path and the invoice path.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.value(0).startsWith(QStringLiteral("Реестр: ")));
    QVERIFY(lines.value(1).startsWith(QStringLiteral("Счет-фактура: ")));
    QCOMPARE(run.err, QString()); // no progress line when stderr is not a terminal
    QVERIFY(QFile::exists(clinic.startDir() + QStringLiteral("/ошибки.prn")));
    Workbook wb = Workbook::openExisting(clinic.startDir() + QStringLiteral("/Отчеты/2778/Реестр.xlsx"));
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных от \"02.04.2019\""));
    QCOMPARE(wb.cellText(7, 7), QStringLiteral("1900"));
    QCOMPARE(wb.cellText(39, 4), QStringLiteral("17383.86"));

    // An unknown insurer code fails, with that code named on stderr.
    const CliRun unknown = runCli(clinic.startDir(), period + QStringList { "--insurer", "9999" });
    QVERIFY(unknown.exitCode != 0);
    QVERIFY(unknown.err.contains(QStringLiteral("9999")));
}

void TestLocalRegister::insurerWithTrailingBlank_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("case mode") << "cases";
    QTest::newRow("invoice of one insurer") << "invoice";
}

// A code as a DBF field gives it ("2778 ") is the same insurer: the per-head
// norm counts its attached population (1000), not that of the others (500).
void TestLocalRegister::insurerWithTrailingBlank()
{
    QFETCH(QString, mode);
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    // Runs the command for insurer in the row's mode and returns rows 17 and 18 of the attached
    // sheet. On failure it returns stderr as a one-cell row, so the comparison shows the message.
    const auto perHeadRows = [&clinic, &mode](const QString &insurer) {
        const CliRun run = runCli(clinic.startDir(),
            { "register", "local", "--from", "01.03.2019", "--to", "31.03.2019", "--mode", mode, "--insurer",
                insurer });
        if (run.exitCode != 0)
            return QList<QStringList> { { run.err } };
        Workbook wb
            = Workbook::openExisting(clinic.startDir() + QStringLiteral("/Отчеты/2778/Счет-факт.xlsx"));
        wb.selectSheet(QStringLiteral("прикреприленному"));
        return QList<QStringList> { rowTexts(wb, 17, 8), rowTexts(wb, 18, 8) };
    };
    const QList<QStringList> exact = perHeadRows(QStringLiteral("2778"));
    QCOMPARE(exact.value(1).value(2), QStringLiteral("1000"));
    QCOMPARE(exact.value(1).value(4), QStringLiteral("12500"));
    // The code with a trailing blank must give exactly the same rows as the plain code.
    QCOMPARE(perHeadRows(QStringLiteral("2778 ")), exact);
}

void TestLocalRegister::libreOfficeOpensBoth()
{
    LibreOffice office;
    // Without LibreOffice the test is skipped, not failed.
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    QTemporaryDir work;
    for (const QString &path : { m_outcome.registerPath, m_outcome.invoicePath }) {
        // Each workbook is resaved as xlsx into a temporary directory under its own file name.
        // Reading back a name, a total and a clinic shows that the content survived.
        QVERIFY(office.resaveAsXlsx({ path }, work.path()));
        const QString converted = work.filePath(QFileInfo(path).fileName());
        QVERIFY2(QFile::exists(converted), office.errors().constData());
        Workbook back = Workbook::openExisting(converted);
        if (path == m_outcome.registerPath) {
            QCOMPARE(back.cellText(7, 3), QStringLiteral("Петрова Анна Сергеевна"));
            QCOMPARE(back.cellText(39, 4), QStringLiteral("17383.86"));
        } else {
            back.selectSheet(QStringLiteral("неприкре"));
            QCOMPARE(back.cellText(23, 1), QStringLiteral("Поликлиника № 2"));
        }
    }
}

QTEST_GUILESS_MAIN(TestLocalRegister)
#include "tst_localregister.moc"
