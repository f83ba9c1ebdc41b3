/*
 * Tests the Workbook spreadsheet wrapper against the xlsx templates built with the programs. It
 * opens the templates directly, fills copies made under a temporary start directory, saves them
 * and reads the results back. initTestCase copies the built templates into that start directory's
 * "Шаблоны" folder, and every later fromTemplate call relies on that copy and on m_start. errorOf
 * turns a thrown Error into its text so a test can check the message. The last test also hands the
 * filled files to LibreOffice and reopens the converted files, and it is skipped where LibreOffice
 * is not installed.
 */
#include "LibreOffice.h"
#include "platform/Error.h"
#include "reports/Workbook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Folder where the build leaves the xlsx templates; the macro must expand to a string literal so
// that it joins the folder name at compile time.
const QString BuiltTemplates = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");

// A start directory with the built templates in its "Шаблоны".
QString makeStartDir(const QTemporaryDir &dir)
{
    const QString start = dir.filePath(QStringLiteral("start"));
    QDir().mkpath(start + QStringLiteral("/Шаблоны"));
    // Only plain *.xlsx files are copied, and the result of each QFile::copy is ignored, so a copy
    // that fails shows up only later, when a test opens that template.
    for (const QString &name : QDir(BuiltTemplates).entryList({ QStringLiteral("*.xlsx") }, QDir::Files))
        QFile::copy(BuiltTemplates + QLatin1Char('/') + name, start + QStringLiteral("/Шаблоны/") + name);
    return start;
}

// Creates any missing parent folders before writing; a failing QVERIFY here returns only from this
// helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives the text of an Error thrown by action, or an empty string when action finishes normally;
// exceptions of any other type pass through.
template<typename F> QString errorOf(F &&action)
{
    try {
        action();
    } catch (const Error &e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestWorkbook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void templatesCarryTheirSheetsAndTexts_data();
    void templatesCarryTheirSheetsAndTexts();
    void earlierOutputStaysUntilTheSaveReplacesIt();
    void missingTemplateFailsAtFirstUse_data();
    void missingTemplateFailsAtFirstUse();
    void templateThatIsNoWorkbookFailsAtOnce();
    void sheetsByNameAndNumber();
    void callerChosenFolders();
    void programFolderVariant();
    void readsBackAWorkbookTheOperatorSaved();
    void libreOfficeOpensEveryFilledTemplate();

private:
    // Every file the tests write lives under this directory, which is removed together with the
    // test object.
    QTemporaryDir m_dir;
    QString m_start;
};

void TestWorkbook::initTestCase()
{
    // Stops the whole test case at once if the templates have not been built, instead of letting
    // every test fail on a missing file.
    QVERIFY2(QFile::exists(BuiltTemplates + QStringLiteral("/Реестр.xlsx")),
        "templates are built with the programs");
    m_start = makeStartDir(m_dir);
}

void TestWorkbook::templatesCarryTheirSheetsAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // Each row names a template without its extension, its sheet names, and one sheet, row and
    // column holding a known text; for example, "Реестр" has the single sheet "Счет", whose cell
    // at row 5, column 1 reads "№ карты".
    QTest::newRow("карта") << "карта" << QStringList { "Лист1" } << "Лист1" << 14 << 1 << "Фамилия";
    QTest::newRow("Реестр") << "Реестр" << QStringList { "Счет" } << "Счет" << 5 << 1 << "№ карты";
    QTest::newRow("Счет-факт") << "Счет-факт" << QStringList { "прикреприленному", "неприкре" } << "неприкре"
                               << 15 << 1 << "Наименование";
    QTest::newRow("ошибки") << "ошибки" << QStringList { "Лист1" } << "Лист1" << 4 << 5 << "Ошибка";
}

void TestWorkbook::templatesCarryTheirSheetsAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, sheets);
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    // Opens the built file itself, not the copy under m_start, so this test checks what the build
    // produced.
    Workbook book
        = Workbook::openExisting(BuiltTemplates + QLatin1Char('/') + name + QStringLiteral(".xlsx"));
    QCOMPARE(book.sheetCount(), sheets.size());
    // Each listed name must select without throwing; an unknown name raises Error, which QtTest
    // reports as a failure.
    for (const QString &s : sheets)
        book.selectSheet(s);
    book.selectSheet(sheet);
    QCOMPARE(book.cellText(row, column), text);
}

void TestWorkbook::earlierOutputStaysUntilTheSaveReplacesIt()
{
    const QString folder = m_start + QStringLiteral("/Отчеты/2778");
    const QString output = folder + QStringLiteral("/Реестр.xlsx");
    writeFile(output, "earlier run");
    // What a write killed half-way leaves: the package and a sheet of this
    // workbook; another workbook's staging file is not this one's to remove,
    // nor a fresh one of this workbook (another workstation's write under way).
    const QStringList leftovers
        = { QStringLiteral(".~Реестр.xlsx.a1B2c3"), QStringLiteral(".~Реестр.xlsx.sheet.d4E5f6") };
    for (const QString &name : leftovers) {
        writeFile(folder + QLatin1Char('/') + name, QByteArray(1000, 'x'));
        QFile left(folder + QLatin1Char('/') + name);
        QVERIFY(left.open(QIODevice::ReadWrite));
        // Backdating by 120 seconds makes these two leftovers stale, while the files written next
        // keep the current time and so count as a write still under way.
        QVERIFY(left.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }
    writeFile(folder + QStringLiteral("/.~Реестр.xlsx.j1K2l3"), "a write under way");
    writeFile(folder + QStringLiteral("/.~Счет-факт.xlsx.g7H8i9"), "another workbook");

    Workbook book
        = Workbook::fromTemplate(m_start, QStringLiteral("Реестр.xls"), QStringLiteral("Отчеты/2778"));
    QCOMPARE(book.outputPath(), output);
    book.setCell(1, 1, QStringLiteral("РЕЕСТР"));
    // Writing a cell does not touch the output file yet: it still holds the 11 bytes of "earlier
    // run".
    QCOMPARE(QFile(output).size(), qint64(11));

    book.setCell(1, 1, QStringLiteral("РЕЕСТР пролеченных больных от \"05.03.2024\""));
    book.setCell(3, 2, QStringLiteral("по ЛПУ Поликлиника № 1"));
    book.save();
    for (const QString &name : leftovers)
        QVERIFY2(!QFile::exists(folder + QLatin1Char('/') + name), qPrintable(name));
    QVERIFY(QFile::exists(folder + QStringLiteral("/.~Счет-факт.xlsx.g7H8i9")));
    QVERIFY(QFile::remove(folder + QStringLiteral("/.~Реестр.xlsx.j1K2l3")));
    // After the fresh staging file is removed, only the saved output and the other workbook's
    // staging file are left, which gives 2.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // These cells are set after the save and exist only in memory, so the copy reopened below must
    // not show row 6 until the second save.
    book.setCell(6, 1, QStringLiteral("000123"));
    book.setCell(6, 4, QDate(1980, 5, 17));
    book.setCell(6, 14, 1534.25);
    book.setCell(6, 9, 43);

    Workbook saved = Workbook::openExisting(output);
    saved.selectSheet(QStringLiteral("Счет"));
    QCOMPARE(saved.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных от \"05.03.2024\""));
    QCOMPARE(saved.cellText(5, 1), QStringLiteral("№ карты"));
    QVERIFY(!saved.cell(6, 1).isValid());

    book.save();
    Workbook final = Workbook::openExisting(output);
    // The text "000123" keeps its leading zeros, the date comes back as a QDate shown dd.MM.yyyy,
    // and the integer 43 reads back as "43".
    QCOMPARE(final.cellText(6, 1), QStringLiteral("000123"));
    QCOMPARE(final.cell(6, 4), QVariant(QDate(1980, 5, 17)));
    QCOMPARE(final.cellText(6, 4), QStringLiteral("17.05.1980"));
    QCOMPARE(final.cell(6, 14), QVariant(1534.25));
    QCOMPARE(final.cellText(6, 9), QStringLiteral("43"));
    QCOMPARE(final.lastRow(), 6);
}

void TestWorkbook::missingTemplateFailsAtFirstUse_data()
{
    // Each value picks one branch of the lambda below: 0 writes a cell, 1 saves and 2 selects a
    // sheet.
    QTest::addColumn<int>("firstUse");
    QTest::newRow("cell write") << 0;
    QTest::newRow("save") << 1;
    QTest::newRow("sheet") << 2;
}

void TestWorkbook::missingTemplateFailsAtFirstUse()
{
    QFETCH(int, firstUse);
    const QString output = m_start + QStringLiteral("/Отчеты/нет_шаблона.xlsx");
    writeFile(output, "earlier run");
    // With no folder argument the output goes to Отчеты under the start directory, and the missing
    // template does not throw here; a throw at this point would fail the test before errorOf runs.
    Workbook book = Workbook::fromTemplate(m_start, QStringLiteral("нет_шаблона.xls"));
    const QString error = errorOf([&] {
        if (firstUse == 0)
            book.setCell(3, 1, QStringLiteral("Дата формирования 05.03.2024"));
        else if (firstUse == 1)
            book.save();
        else
            book.selectSheet(QStringLiteral("Счет"));
    });
    // The message must name both the expected xlsx file and the templates folder.
    QVERIFY2(error.contains(QStringLiteral("нет_шаблона.xlsx")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Шаблоны")), qPrintable(error));
    // A second save fails again with the same file name, so the failure does not go away after it
    // is first reported.
    QVERIFY(errorOf([&] { book.save(); }).contains(QStringLiteral("нет_шаблона.xlsx")));
    QCOMPARE(QFile(output).size(), qint64(11)); // the earlier output is left as it was
}

// Unlike a missing template, a file that exists but is not a workbook makes fromTemplate throw at
// construction.
void TestWorkbook::templateThatIsNoWorkbookFailsAtOnce()
{
    writeFile(m_start + QStringLiteral("/Шаблоны/spfys.xlsx"), "Дата формирования");
    const QString error = errorOf([&] { Workbook::fromTemplate(m_start, QStringLiteral("spfys.xls")); });
    QVERIFY2(error.contains(QStringLiteral("spfys.xlsx")), qPrintable(error));
}

void TestWorkbook::sheetsByNameAndNumber()
{
    Workbook book
        = Workbook::fromTemplate(m_start, QStringLiteral("Счет-факт.xls"), QStringLiteral("Отчеты/2779"));
    book.selectSheet(QStringLiteral("прикреприленному"));
    book.setCell(16, 1, QStringLiteral("прикрепленному населению"));
    book.selectSheet(QStringLiteral("неприкре"));
    book.setCell(16, 1, QStringLiteral("неприкрепленному населению"));
    // A range can be given by row and column numbers, as here, or as an "A1:B2" string, as in the
    // calls that follow.
    book.setBorders(XlsxRange(17, 1, 25, 8));
    book.merge(QStringLiteral("B27:C27"));
    book.setFont(
        QStringLiteral("A27:E27"), XlsxFontSpec { QStringLiteral("Times New Roman"), 10, true, false });
    book.selectSheet(4); // sheets 3 and 4 are added
    // The number 1.0 reads back as "1", without a fractional part.
    book.setCell(3, 1, 1.0);
    // Unlike a number past the end, an unknown sheet name adds no sheet and throws an Error naming
    // it.
    QVERIFY(errorOf([&] { book.selectSheet(QStringLiteral("Лист9")); }).contains(QStringLiteral("Лист9")));
    book.save();

    Workbook back = Workbook::openExisting(book.outputPath());
    QCOMPARE(back.sheetCount(), 4);
    // Sheet numbers start at 1, and name lookup ignores case, so "НЕПРИКРЕ" finds "неприкре" and
    // the added fourth sheet is called "Лист4".
    back.selectSheet(1);
    QCOMPARE(back.cellText(16, 1), QStringLiteral("прикрепленному населению"));
    back.selectSheet(QStringLiteral("НЕПРИКРЕ"));
    QCOMPARE(back.cellText(16, 1), QStringLiteral("неприкрепленному населению"));
    QCOMPARE(back.cellText(15, 1), QStringLiteral("Наименование"));
    back.selectSheet(QStringLiteral("Лист4"));
    QCOMPARE(back.cellText(3, 1), QStringLiteral("1"));
}

void TestWorkbook::callerChosenFolders()
{
    const QString work = m_dir.filePath(QStringLiteral("xml-work"));
    // The caller gives the templates folder, the work folder, the template name and the output
    // name; the output still gets the ".xlsx" extension.
    Workbook book = Workbook::fromFolders(m_start + QStringLiteral("/Шаблоны"), work,
        QStringLiteral("Реестр.xls"), QStringLiteral("Реестрин.xls"));
    QCOMPARE(book.outputPath(), work + QStringLiteral("/Реестрин.xlsx"));
    book.setCell(2, 1, QStringLiteral("                за период с 01.02.2024 по 29.02.2024"));
    book.save();
    // The leading spaces of the cell text survive the save.
    QCOMPARE(Workbook::openExisting(book.outputPath()).cellText(2, 1),
        QStringLiteral("                за период с 01.02.2024 по 29.02.2024"));
}

void TestWorkbook::programFolderVariant()
{
    const QString error
        = errorOf([] { Workbook::fromProgramFolder(QStringLiteral("нет_такого_шаблона.xls")); });
    // The whole message is compared, not just the file name.
    QCOMPARE(error, QStringLiteral("Файл нет_такого_шаблона.xlsx не найден!"));

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Шаблоны");
    const bool folderExisted = QDir(folder).exists();
    // The process id keeps the file name apart from the names used by other test runs sharing the
    // program folder.
    const QString name = QStringLiteral("проба_%1.xlsx").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    QVERIFY(QFile::copy(BuiltTemplates + QStringLiteral("/ошибки.xlsx"), folder + QLatin1Char('/') + name));
    Workbook book = Workbook::fromProgramFolder(name);
    // The template and any folder created for it are removed right after construction; the
    // selectSheet and setCell calls below still work on the loaded workbook.
    QFile::remove(folder + QLatin1Char('/') + name);
    if (!folderExisted)
        QDir().rmdir(folder);
    book.selectSheet(1);
    book.setCell(11, 1, 9.0);
    const QString act = m_dir.filePath(QStringLiteral("Отчеты/akt_123_01.03.2024.xlsx"));
    // Here a plain save fails with an error naming the template, while saveAs with an explicit
    // path writes the file.
    QVERIFY(errorOf([&] { book.save(); }).contains(name));
    book.saveAs(act);
    QCOMPARE(Workbook::openExisting(act).cell(11, 1), QVariant(9.0));
}

// The oncology exchange reads the register back after the operator filled
// columns 7 to 12 and saved it in the spreadsheet application.
void TestWorkbook::readsBackAWorkbookTheOperatorSaved()
{
    // Opening a file that does not exist throws an Error naming that file.
    QVERIFY(errorOf([&] {
        Workbook::openExisting(m_start + QStringLiteral("/Отчеты/нет.xlsx"));
    }).contains(QStringLiteral("нет.xlsx")));
    Workbook book = Workbook::fromTemplate(m_start, QStringLiteral("Реестр.xls"));
    book.setCell(6, 1, QStringLiteral("77"));
    book.setCell(6, 7, 1.0);
    book.setCell(6, 8, QStringLiteral("T1"));
    book.setCell(6, 14, 5012.0);
    book.save();
    Workbook back = Workbook::openExisting(book.outputPath());
    back.selectSheet(QStringLiteral("Счет"));
    // 5012.0 reads back as "5012".
    QCOMPARE(back.cellText(6, 14), QStringLiteral("5012"));
    QCOMPARE(back.cellText(6, 7), QStringLiteral("1"));
    QCOMPARE(back.cellText(6, 8), QStringLiteral("T1"));
    // A row past the filled ones gives an empty string rather than an error.
    QCOMPARE(back.cellText(7, 14), QString());
}

void TestWorkbook::libreOfficeOpensEveryFilledTemplate()
{
    LibreOffice office;
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    QStringList filled;
    for (const QString &name : { QStringLiteral("карта"), QStringLiteral("Реестр"),
             QStringLiteral("Счет-факт"), QStringLiteral("ошибки") }) {
        // Bare template names without an extension are accepted too; every filled copy goes to the
        // "Проверка" folder.
        Workbook book = Workbook::fromTemplate(m_start, name, QStringLiteral("Проверка"));
        // The same cells and formats go into every template regardless of its layout, so the
        // conversion has to cope with merges, borders and widths at arbitrary places.
        book.setCell(3, 1, QStringLiteral("Дата формирования 05.03.2024"));
        book.setBold(QStringLiteral("A3:A5"));
        book.setCell(18, 3, QDate(1980, 5, 17));
        book.setBorders(QStringLiteral("A17:H21"));
        book.merge(QStringLiteral("B32:C32"));
        book.setColumnWidth(9, 15);
        book.save();
        filled.append(book.outputPath());
    }
    const QString outDir = m_dir.filePath(QStringLiteral("converted"));
    QVERIFY(office.resaveAsXlsx(filled, outDir, 300000));
    for (const QString &path : filled) {
        // The converted file keeps its file name inside outDir.
        const QString converted = outDir + QLatin1Char('/') + QFileInfo(path).fileName();
        QVERIFY2(QFile::exists(converted), qPrintable(converted));
        Workbook back = Workbook::openExisting(converted);
        QCOMPARE(back.cellText(3, 1), QStringLiteral("Дата формирования 05.03.2024"));
        QCOMPARE(back.cell(18, 3), QVariant(QDate(1980, 5, 17)));
    }
}

// Provides main with a QCoreApplication, which the applicationDirPath and applicationPid calls
// above need.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
