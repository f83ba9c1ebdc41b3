// Every workbook the clinic prints, made from a small month, reads well on A4:
// each filled cell's text fits its column at the template's font (or wraps, or
// is merged across enough width), money shows two decimals, a print area
// covers the filled rows, the table's header rows repeat on every page, and
// LibreOffice prints it on A4 paper of the template's orientation.
#include "LibreOffice.h"
#include "billing/LocalRegister.h"
#include "billing/RegisterFixture.h"
#include "checks/CouponErrors.h"
#include "entry/OutpatientCard.h"
#include "platform/Clock.h"
#include "platform/XlsxTextFit.h"
#include "platform/XlsxWorkbook.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>

using namespace RegisterFixture;

namespace {

// Width of a column without one of its own, in characters.
constexpr double DefaultColumnWidth = 8.43;
// Height in points of a row of one line of Arial 10.
constexpr double StandardRowHeight = 12.75;

// A font as QFontMetricsF measures it in points: on a 72 dpi device.
QFontMetricsF metricsInPoints(const XlsxFontSpec &cellFont)
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(2835); // 72 dpi
        image.setDotsPerMeterY(2835);
        return image;
    }();
    QFont font(cellFont.name);
    font.setPointSizeF(cellFont.size);
    font.setBold(cellFont.bold);
    font.setItalic(cellFont.italic);
    return QFontMetricsF(font, &device);
}

// The text a cell shows: numbers by their format code, dates as dd.mm.yyyy.
QString shownText(const QVariant &value, const QString &numberFormat)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.typeId() != QMetaType::Double)
        return value.toString();
    const double number = value.toDouble();
    if (numberFormat == QLatin1String("#,##0.00"))
        return QLocale::c().toString(number, 'f', 2);
    if (numberFormat == QLatin1String("0.00"))
        return QString::number(number, 'f', 2);
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

bool showsTwoDecimals(const QString &numberFormat)
{
    return numberFormat.endsWith(QLatin1String("0.00"));
}

// The pieces a wrapping cell may break a text into: words, and parts of a
// word after its hyphens.
QStringList wrapPieces(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("(?<=-)|\\s+"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

// Lines a wrapped text takes in a width.
int wrappedLines(const QFontMetricsF &metrics, const QString &text, double width)
{
    int lines = 1;
    double used = 0;
    for (const QString &word : wrapPieces(text)) {
        const double w = metrics.horizontalAdvance(word);
        const double withBlank = used > 0 ? used + metrics.horizontalAdvance(QLatin1Char(' ')) + w : w;
        if (used > 0 && withBlank > width) {
            ++lines;
            used = w;
        } else {
            used = withBlank;
        }
    }
    return lines;
}

// One sheet of a written workbook, measured as the spreadsheet shows it.
//
// The rule of fitting: a column of N characters holds N widths of "0" in the
// workbook's standard font (the padding its file width adds is left to the
// cell's margins); a text fits when its width at the cell's font is no more
// than that. A merged cell has the width of all its columns. A wrapping cell
// needs room for its longest word (a hyphen may end a line) and, when it
// takes more than one line, a row height holding all its lines: a
// spreadsheet grows no row for wrapped lines by itself. A text without
// borders may run on into empty cells to its right, as the spreadsheet shows
// it; a number never does.
class PrintedSheet
{
public:
    PrintedSheet(XlsxWorkbook &book, int sheet)
        : m_book(book)
        , m_sheet(sheet)
        , m_zeroWidth(metricsInPoints(book.cellFormat(sheet, XlsxMaxRow, XlsxMaxColumn).font)
                          .horizontalAdvance(QLatin1Char('0')))
    {
    }

    // What does not fit, one line per cell; empty when all fits. A cell
    // filled right of the print area is not printed at all.
    QStringList overflows(int lastRow, int lastColumn)
    {
        QStringList faults;
        for (int row = 1; row <= lastRow; ++row) {
            for (int column = 1; column <= lastColumn + ColumnsBeyondTheArea; ++column) {
                const QString fault = column <= lastColumn ? overflow(row, column, lastColumn)
                                                           : (m_book.value(m_sheet, row, column).isValid()
                                                                   ? QStringLiteral("right of the print area")
                                                                   : QString());
                if (!fault.isEmpty())
                    faults << XlsxRange(row, column, row, column).toA1() + QStringLiteral(": ") + fault;
            }
        }
        return faults;
    }

    // Date cells of a table that are not centered: a date right-aligned in
    // its column touches the text of the next one.
    QStringList uncenteredDates(int headerRow, int lastRow, int lastColumn)
    {
        QStringList faults;
        for (int row = headerRow + 1; row <= lastRow; ++row) {
            for (int column = 1; column <= lastColumn; ++column) {
                if (m_book.value(m_sheet, row, column).typeId() == QMetaType::QDate
                    && m_book.cellFormat(m_sheet, row, column).horizontal != QLatin1String("center"))
                    faults << XlsxRange(row, column, row, column).toA1();
            }
        }
        return faults;
    }

    // Right-aligned numbers of a table followed at once by a left-aligned
    // text with no indent on either side: the two print touching.
    QStringList numbersTouchingTexts(int headerRow, int lastRow, int lastColumn)
    {
        const auto alignedRight = [](const XlsxCellFormat &f) {
            return f.horizontal.isEmpty() || f.horizontal == QLatin1String("right");
        };
        const auto alignedLeft = [](const XlsxCellFormat &f) {
            return f.horizontal.isEmpty() || f.horizontal == QLatin1String("left");
        };
        QStringList faults;
        for (int row = headerRow + 1; row <= lastRow; ++row) {
            for (int column = 1; column < lastColumn; ++column) {
                if (m_book.value(m_sheet, row, column).typeId() != QMetaType::Double
                    || m_book.value(m_sheet, row, column + 1).typeId() != QMetaType::QString)
                    continue;
                const XlsxCellFormat number = m_book.cellFormat(m_sheet, row, column);
                const XlsxCellFormat text = m_book.cellFormat(m_sheet, row, column + 1);
                if (alignedRight(number) && number.indent == 0 && alignedLeft(text) && text.indent == 0)
                    faults << XlsxRange(row, column, row, column + 1).toA1();
            }
        }
        return faults;
    }

    // Filled cells above a table, in rows taller than the standard one, that
    // do not sit at the top: a label shows on the last line of the wrapped
    // value beside it.
    QStringList sunkenLabels(int headerRow, int lastColumn)
    {
        QStringList faults;
        for (int row = 1; row < headerRow; ++row) {
            if (m_book.rowHeight(m_sheet, row) <= StandardRowHeight)
                continue;
            for (int column = 1; column <= lastColumn; ++column) {
                if (m_book.value(m_sheet, row, column).isValid()
                    && m_book.cellFormat(m_sheet, row, column).vertical != QLatin1String("top"))
                    faults << XlsxRange(row, column, row, column).toA1();
            }
        }
        return faults;
    }

    // Number cells with a fraction, or in a money column below the header,
    // that do not show two decimals.
    QStringList moneyWithoutTwoDecimals(int headerRow, int lastRow, int lastColumn,
        const QList<int> &moneyColumns, const QString &moneyFormat)
    {
        QStringList faults;
        for (int row = headerRow + 1; row <= lastRow; ++row) {
            for (int column = 1; column <= lastColumn; ++column) {
                const QVariant v = m_book.value(m_sheet, row, column);
                if (v.typeId() != QMetaType::Double)
                    continue;
                const QString code = m_book.cellFormat(m_sheet, row, column).numberFormat;
                const bool money = moneyColumns.contains(column) || v.toDouble() != std::trunc(v.toDouble());
                const bool right
                    = moneyColumns.contains(column) ? code == moneyFormat : showsTwoDecimals(code);
                if (money && !right)
                    faults << QStringLiteral("%1 = %2 shown by «%3»")
                                  .arg(XlsxRange(row, column, row, column).toA1())
                                  .arg(v.toDouble())
                                  .arg(code);
            }
        }
        return faults;
    }

private:
    // How far right of the print area filled cells are looked for.
    static constexpr int ColumnsBeyondTheArea = 16;

    double columnPoints(int column)
    {
        const double characters = m_book.columnWidth(m_sheet, column);
        return (characters > 0 ? characters : DefaultColumnWidth) * m_zeroWidth;
    }

    XlsxRange mergeAt(int row, int column)
    {
        for (const XlsxRange &m : m_book.merges(m_sheet)) {
            if (m.contains(row, column))
                return m;
        }
        return XlsxRange(row, column, row, column);
    }

    QString overflow(int row, int column, int lastColumn)
    {
        const QVariant value = m_book.value(m_sheet, row, column);
        if (!value.isValid())
            return {};
        const XlsxRange cell = mergeAt(row, column);
        if (cell.firstColumn != column || cell.firstRow != row)
            return {};
        const XlsxCellFormat format = m_book.cellFormat(m_sheet, row, column);
        const QString text = shownText(value, format.numberFormat);
        const QFontMetricsF metrics = metricsInPoints(format.font);
        // an indent step is three spaces
        double room = -format.indent * 3 * metrics.horizontalAdvance(QLatin1Char(' '));
        for (int c = cell.firstColumn; c <= cell.lastColumn; ++c)
            room += columnPoints(c);
        if (format.wrap) {
            for (const QString &word : wrapPieces(text)) {
                if (metrics.horizontalAdvance(word) > room)
                    return QStringLiteral("the word «%1» is wider than the column").arg(word);
            }
            const double height = m_book.rowHeight(m_sheet, row);
            const int lines = wrappedLines(metrics, text, room);
            if (lines > 1 && height == 0)
                return QStringLiteral("«%1» takes %2 lines, the row has no height").arg(text).arg(lines);
            if (height > 0 && lines * metrics.lineSpacing() > height + 1)
                return QStringLiteral("«%1» takes %2 lines, the row's height %3 pt holds fewer")
                    .arg(text)
                    .arg(lines)
                    .arg(height);
            return {};
        }
        if (value.typeId() == QMetaType::QString && format.borders == 0) {
            for (int c = cell.lastColumn + 1; c <= lastColumn && !m_book.value(m_sheet, row, c).isValid();
                 ++c)
                room += columnPoints(c);
        }
        const double width = metrics.horizontalAdvance(text);
        if (width <= room)
            return {};
        return QStringLiteral("«%1» is %2 pt wide, its room %3 pt")
            .arg(text)
            .arg(width, 0, 'f', 1)
            .arg(room, 0, 'f', 1);
    }

    XlsxWorkbook &m_book;
    int m_sheet;
    double m_zeroWidth;
};

// The widths of the pages of a PDF in points.
QList<double> pageWidths(const QString &pdfPath)
{
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString pdf = QString::fromLatin1(file.readAll());
    static const QRegularExpression mediaBox(
        QStringLiteral("/MediaBox\\s*\\[\\s*[-\\d.]+\\s+[-\\d.]+\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
    QList<double> widths;
    for (auto it = mediaBox.globalMatch(pdf); it.hasNext();)
        widths << it.next().captured(1).toDouble();
    return widths;
}

// A coupon's error rows with the longest texts the check writes.
QList<CouponError> couponErrors()
{
    return {
        { QStringLiteral("1001"), QStringLiteral("Константинопольская Александра Владимировна"),
            QDate(1980, 5, 10), QDate(2019, 3, 4), QStringLiteral("Не заполнены данные матери"),
            QStringLiteral("Иванова Мария Петровна"), {} },
        { QStringLiteral("100234"), QStringLiteral("Петрова Анна Сергеевна"), QDate(1990, 2, 1),
            QDate(2019, 3, 5),
            QStringLiteral("Услуга B01.047.001 не может быть оказана врачом этой специальности по лицензии "
                           "медицинской организации на дату оказания услуги"),
            QStringLiteral("Оператор"), errorSeverity },
        { QStringLiteral("1003"), QStringLiteral("Сидоров Петр Петрович"), QStringLiteral("нет"), {},
            QStringLiteral("Диагноз не оплачивается по ОМС"), QStringLiteral("Оператор"), warningSeverity },
    };
}

OutpatientCard patientCard()
{
    OutpatientCard card;
    card.clinicName
        = QStringLiteral("Государственное бюджетное учреждение здравоохранения «Городская поликлиника № 2»");
    card.clinicAddress = QStringLiteral("167000, г. Сыктывкар, ул. Первомайская, д. 32, тел. 21-11-11");
    card.clinicOgrn = QStringLiteral("1021100000001");
    card.cardNumber = QStringLiteral("100234");
    card.insurerName = QStringLiteral("АО «Страховая медицинская компания «Надежда»");
    card.policy = QStringLiteral("1234567890123456");
    card.benefit = QStringLiteral("081");
    card.snils = QStringLiteral("123-456-789 01");
    card.documentSeries = QStringLiteral("87 04");
    card.documentNumber = QStringLiteral("123456");
    card.fam = QStringLiteral("Константинопольская");
    card.im = QStringLiteral("Александра");
    card.ot = QStringLiteral("Владимировна");
    card.sex = QStringLiteral("Ж");
    card.birth = QDate(1980, 5, 10);
    card.territoryName = QStringLiteral("Республика");
    card.district = QStringLiteral("Эжвинский");
    card.settlement = QStringLiteral("Сыктывкар");
    card.street = QStringLiteral("Октябрьский проспект");
    card.house = QStringLiteral("131");
    card.flat = QStringLiteral("45");
    card.disabilityGroupName = QStringLiteral("вторая группа");
    return card;
}

} // namespace

class TestPrintouts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cellsFitTheirColumns_data();
    void cellsFitTheirColumns();
    void datesAreCentered_data();
    void datesAreCentered();
    void numbersKeepApartFromTexts_data();
    void numbersKeepApartFromTexts();
    void labelsAboveTheTableSitAtTheTop_data();
    void labelsAboveTheTableSitAtTheTop();
    void moneyShowsTwoDecimals_data();
    void moneyShowsTwoDecimals();
    void printAreaAndTitles_data();
    void printAreaAndTitles();
    void printsOnA4_data();
    void printsOnA4();
    void widthEstimatesAreNeverNarrowerThanPrinted_data();
    void widthEstimatesAreNeverNarrowerThanPrinted();

private:
    // One check of the printed sheet of the current case: its faults, given the
    // table's header row and the print area.
    using SheetCheck = std::function<QStringList(PrintedSheet &, int headerRow, const XlsxRange &area)>;
    enum class Sheets { All, TablesOnly };

    void addCases();
    void verifySheet(Sheets which, const SheetCheck &check);
    QString kept(const QString &written, const QString &name);

    std::unique_ptr<TestClinic> m_clinic;
    QTemporaryDir m_printouts;
    QString m_oldCurrent;
};

void TestPrintouts::initTestCase()
{
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    fillClinic(*m_clinic);
    // Names and addresses as long as a real clinic's: they must wrap within
    // the page, not run past its edge or under the next label.
    m_clinic->db().exec(QStringLiteral(
        "UPDATE \"D_LPU\" SET \"Name\" = 'Государственное бюджетное учреждение здравоохранения"
        " «Нижнереченская городская поликлиника № 2»', \"Adres\" = '627300, Нижнереченская обл.,"
        " г. Нижнереченск, ул. Матросова, д. 32', \"GL_Vr\" = 'Гусева Ирина Леонидовна',"
        " \"GL_Bux\" = 'Островская Тамара Олеговна'"));
    m_clinic->db().exec(QStringLiteral(
        "UPDATE \"D_str\" SET \"Name\" = 'Акционерное общество «Страховая медицинская компания"
        " «Надежда»', \"Adres\" = '627300, Нижнереченская обл., г. Нижнереченск, ул. Некрасова,"
        " д. 80, корп. 2, офис 14' WHERE \"Kod_s\" = '2778'"));
    // The longest clinic name of the demonstration's list.
    m_clinic->db().exec(QStringLiteral("UPDATE \"mo_reestr\" SET \"NAME_S\" = 'Нижнереченская городская"
                                       " больница скорой медицинской помощи' WHERE \"KOD_MO\" = '110002'"));
    m_clinic->copyTemplates();
    addMonth(*m_clinic);
    addOlderModeCoupons(*m_clinic);
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(m_clinic->startDir());
    TableSet &db = m_clinic->db();
    const Config config = m_clinic->config();

    const LocalRegisterOutcome cases
        = makeLocalRegister(db, config, marchRequest(RegisterMode::Cases, QStringLiteral("2778")));
    kept(cases.registerPath, QStringLiteral("Реестр с учетом обращений.xlsx"));
    kept(cases.invoicePath, QStringLiteral("Счет-факт с учетом обращений.xlsx"));
    const LocalRegisterOutcome insurer
        = makeLocalRegister(db, config, marchRequest(RegisterMode::PatientRegister, QStringLiteral("2778")));
    kept(insurer.registerPath, QStringLiteral("Реестр компании.xlsx"));
    const LocalRegisterOutcome allRegister
        = makeLocalRegister(db, config, marchRequest(RegisterMode::PatientRegister));
    kept(allRegister.registerPath, QStringLiteral("Реестр по всем.xlsx"));
    const LocalRegisterOutcome allInvoice
        = makeLocalRegister(db, config, marchRequest(RegisterMode::Invoice));
    kept(allInvoice.invoicePath, QStringLiteral("Счет-факт по всем.xlsx"));
    kept(writeCouponErrors(m_clinic->startDir(), couponErrors(), Clock::today()),
        QStringLiteral("ошибки.xlsx"));
    kept(patientCard().print(config), QStringLiteral("карта.xlsx"));
}

void TestPrintouts::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    Clock::setToday(QDate());
}

// A copy of a written workbook under a name of its own, as later runs write
// over the same output.
QString TestPrintouts::kept(const QString &written, const QString &name)
{
    const QString path = m_printouts.filePath(name);
    if (!QFile::copy(written, path))
        qFatal("cannot keep %s", qPrintable(written));
    return path;
}

// Each printed sheet: its workbook, its header row, its money columns and
// their format, its orientation.
void TestPrintouts::addCases()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("headerRow"); // 0: a form without a table header
    QTest::addColumn<QList<int>>("moneyColumns");
    QTest::addColumn<QString>("moneyFormat");
    QTest::addColumn<bool>("landscape");
    const QString plain = QStringLiteral("0.00");
    const QString grouped = QStringLiteral("#,##0.00");
    QTest::newRow("case register") << "Реестр с учетом обращений.xlsx"
                                   << "Счет" << 5 << QList<int> { 7, 14 } << plain << true;
    QTest::newRow("case invoice, attached")
        << "Счет-факт с учетом обращений.xlsx"
        << "прикреприленному" << 15 << QList<int> { 4, 5, 8 } << grouped << false;
    QTest::newRow("case invoice, other clinics")
        << "Счет-факт с учетом обращений.xlsx"
        << "неприкре" << 15 << QList<int> { 5, 8 } << grouped << false;
    QTest::newRow("insurer register") << "Реестр компании.xlsx"
                                      << "Счет" << 5 << QList<int> { 7, 14 } << plain << true;
    QTest::newRow("register of all") << "Реестр по всем.xlsx"
                                     << "Реестр" << 5 << QList<int> { 7 } << plain << true;
    QTest::newRow("invoice of all") << "Счет-факт по всем.xlsx"
                                    << "Счет" << 15 << QList<int> { 5, 9 } << grouped << false;
    QTest::newRow("error listing") << "ошибки.xlsx"
                                   << "Лист1" << 4 << QList<int> {} << plain << true;
    QTest::newRow("card") << "карта.xlsx"
                          << "Лист1" << 0 << QList<int> {} << plain << false;
}

void TestPrintouts::cellsFitTheirColumns_data()
{
    addCases();
}

void TestPrintouts::verifySheet(Sheets which, const SheetCheck &check)
{
    QFETCH(QString, workbook);
    QFETCH(QString, sheet);
    QFETCH(int, headerRow);
    if (which == Sheets::TablesOnly && headerRow == 0)
        QSKIP("a form without a table");
    XlsxWorkbook book = XlsxWorkbook::open(m_printouts.filePath(workbook));
    const int s = book.sheetIndex(sheet);
    const std::optional<XlsxRange> area = book.printArea(s);
    QVERIFY(area);
    PrintedSheet printed(book, s);
    const QStringList faults = check(printed, headerRow, *area);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestPrintouts::cellsFitTheirColumns()
{
    verifySheet(Sheets::All, [](PrintedSheet &printed, int, const XlsxRange &area) {
        return printed.overflows(area.lastRow, area.lastColumn);
    });
}

void TestPrintouts::datesAreCentered_data()
{
    addCases();
}

void TestPrintouts::datesAreCentered()
{
    verifySheet(Sheets::TablesOnly, [](PrintedSheet &printed, int headerRow, const XlsxRange &area) {
        return printed.uncenteredDates(headerRow, area.lastRow, area.lastColumn);
    });
}

void TestPrintouts::numbersKeepApartFromTexts_data()
{
    addCases();
}

void TestPrintouts::numbersKeepApartFromTexts()
{
    verifySheet(Sheets::TablesOnly, [](PrintedSheet &printed, int headerRow, const XlsxRange &area) {
        return printed.numbersTouchingTexts(headerRow, area.lastRow, area.lastColumn);
    });
}

void TestPrintouts::labelsAboveTheTableSitAtTheTop_data()
{
    addCases();
}

void TestPrintouts::labelsAboveTheTableSitAtTheTop()
{
    verifySheet(Sheets::All, [](PrintedSheet &printed, int headerRow, const XlsxRange &area) {
        return printed.sunkenLabels(headerRow, area.lastColumn);
    });
}

void TestPrintouts::moneyShowsTwoDecimals_data()
{
    addCases();
}

void TestPrintouts::moneyShowsTwoDecimals()
{
    QFETCH(QList<int>, moneyColumns);
    QFETCH(QString, moneyFormat);
    verifySheet(Sheets::All, [&](PrintedSheet &printed, int headerRow, const XlsxRange &area) {
        return printed.moneyWithoutTwoDecimals(
            headerRow, area.lastRow, area.lastColumn, moneyColumns, moneyFormat);
    });
}

void TestPrintouts::printAreaAndTitles_data()
{
    addCases();
}

void TestPrintouts::printAreaAndTitles()
{
    QFETCH(QString, workbook);
    QFETCH(QString, sheet);
    QFETCH(int, headerRow);
    XlsxWorkbook book = XlsxWorkbook::open(m_printouts.filePath(workbook));
    const int s = book.sheetIndex(sheet);
    const std::optional<XlsxRange> area = book.printArea(s);
    QVERIFY(area);
    QCOMPARE(area->firstRow, 1);
    QCOMPARE(area->firstColumn, 1);
    QVERIFY2(area->lastRow >= book.lastRow(s), qPrintable(area->toA1()));
    if (headerRow > 0)
        QCOMPARE(book.printTitleRows(s), std::optional(XlsxRange(headerRow, 1, headerRow, XlsxMaxColumn)));
}

void TestPrintouts::printsOnA4_data()
{
    addCases();
}

void TestPrintouts::printsOnA4()
{
    QFETCH(QString, workbook);
    QFETCH(bool, landscape);
    LibreOffice office;
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    QTemporaryDir out;
    QVERIFY(office.convertToPdf({ m_printouts.filePath(workbook) }, out.path()));
    const QString pdf = out.filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".pdf"));
    const QList<double> widths = pageWidths(pdf);
    QVERIFY2(!widths.isEmpty(), office.errors().constData());
    const double a4 = landscape ? 841.89 : 595.28;
    for (const double width : widths)
        QVERIFY2(std::abs(width - a4) <= 2, qPrintable(QString::number(width)));
}

// The row heights the reports set rest on estimated text widths (the
// command-line program measures no fonts): every word and every whole label
// the reports wrap must be estimated at least as wide as it prints.
void TestPrintouts::widthEstimatesAreNeverNarrowerThanPrinted_data()
{
    QTest::addColumn<XlsxFontSpec>("font");
    const QString arial = QStringLiteral("Arial");
    const QString times = QStringLiteral("Times New Roman");
    QTest::newRow("Arial 10") << XlsxFontSpec { arial, 10 };
    QTest::newRow("Arial 10 bold") << XlsxFontSpec { arial, 10, true };
    QTest::newRow("Arial 12") << XlsxFontSpec { arial, 12 };
    QTest::newRow("Times 10") << XlsxFontSpec { times, 10 };
    QTest::newRow("Times 10 bold") << XlsxFontSpec { times, 10, true };
    QTest::newRow("Times 12 bold") << XlsxFontSpec { times, 12, true };
}

void TestPrintouts::widthEstimatesAreNeverNarrowerThanPrinted()
{
    QFETCH(XlsxFontSpec, font);
    const XlsxFontSpec standard { QStringLiteral("Arial"), 10 };
    const double zero = metricsInPoints(standard).horizontalAdvance(QLatin1Char('0'));
    const QFontMetricsF metrics = metricsInPoints(font);
    const QStringList labels {
        QStringLiteral("Медицинская помощь прикрепленному населению, всего"),
        QStringLiteral("Подушевой норматив финансирования амбулаторной медицинской помощи"),
        QStringLiteral("неотложная медицинская помощь(прочие специальности)"),
        QStringLiteral("с профилактическими и иными целями"),
        QStringLiteral("акушерство-гинекология"),
        QStringLiteral(" в т.ч. оплата за посещение: "),
        QStringLiteral("Оказанная медицинская помощь с 01.03.2019 по 31.03.2019 неприкрепленному населению"),
        QStringLiteral("Константинопольская Александра Владимировна"),
        QStringLiteral("Щукин Шамиль Жоржевич, Юлия Эдуардовна Щербакова"),
        QStringLiteral("ГОСУДАРСТВЕННОЕ БЮДЖЕТНОЕ УЧРЕЖДЕНИЕ ЗДРАВООХРАНЕНИЯ"),
        QStringLiteral("АО «Страховая медицинская компания «Надежда» № 2"),
        QStringLiteral("Услуга B01.047.001 не может быть оказана врачом (WWW mmm) 100%"),
    };
    QStringList faults;
    for (const QString &label : labels) {
        QStringList texts = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        texts << label;
        for (const QString &text : texts) {
            const double printed = metrics.horizontalAdvance(text) / zero;
            const double estimated = xlsxTextWidth(text, font, standard.size);
            if (estimated < printed)
                faults
                    << QStringLiteral("«%1»: estimated %2, printed %3").arg(text).arg(estimated).arg(printed);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPrintouts)
#include "tst_printouts.moc"
