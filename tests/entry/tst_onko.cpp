// The oncology cases of entered coupons: the list written on the register
// template for the operator, and the reasons read back from the filled list.
#include "LibreOffice.h"
#include "ModalAnswerer.h"
#include "TestKit.h"
#include "WorkbookRows.h"
#include "app/WindowFactory.h"
#include "widgets/Fields.h"
#include "entry/OncologyCases.h"
#include "entry/ui/VV_ONKOU.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Zip.h"
#include "reports/Workbook.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>

namespace {

// The list header carries this date, and the command line run passes it as --today.
const QDate Today(2024, 4, 2);

QDate march(int day)
{
    return QDate(2024, 3, day);
}

// Every .xlsx from the build's template folder is copied into the clinic's start folder, so
// writing the list finds the templates there.
void copyTemplates(const QString &startDir)
{
    const QString built = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");
    QDir().mkpath(startDir + QStringLiteral("/Шаблоны"));
    for (const QString &name : QDir(built).entryList({ QStringLiteral("*.xlsx") }, QDir::Files))
        QFile::copy(built + QLatin1Char('/') + name, startDir + QStringLiteral("/Шаблоны/") + name);
}

// The rows of a query, each as its values joined by "|" (NULL as "~").
QStringList rows(TableSet &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// The rows are ordered by IDENT, so the expected lists follow the order in which the coupons were
// saved.
QStringList oncologyRows(TableSet &db)
{
    return rows(db,
        QStringLiteral("SELECT IDENT, DS1_T, STAD, ONK_T, ONK_N, ONK_M, MTSTZ FROM onko_sl ORDER BY IDENT"));
}

// A clinic whose March holds coupons of every kind the selection tells apart;
// the ones selected are named, the others are there to be left out.
struct OncologyClinic
{
    TestClinic clinic;
    qint64 stomach = 0;  // C16.2, filled in March
    qint64 inSitu = 0;   // D05.1, DS_ONK 0
    qint64 lastDay = 0;  // D09.9 filled on the last day of the period
    qint64 refused = 0;  // C18.0 filled in January, refused and re-submitted
    qint64 firstDay = 0; // D00.0 filled on the first day of the period

    // The March coupons left out are D10.1, C50.1 with DS_ONK 1, J06.9 and the April one. Of the
    // January C18.0 coupons only the one with VIB and a nonzero St_Mek is selected, and the C20
    // without VIB is left out. Five coupons are selected in all.
    OncologyClinic()
    {
        Clock::setToday(Today);
        clinic.fillDirectories();
        copyTemplates(clinic.startDir());
        TableSet &db = clinic.db();
        auto coupon
            = [&db](const QString &card, const QString &fam, const QString &diagnosis, const QDate &filled) {
                  // The visit is one day before the fill date. firstDay, filled 01.03 after a
                  // visit on 29.02, is still selected, so selection goes by the fill date.
                  return std::move(CouponBuilder(db)
                                       .card(card)
                                       .policy(QStringLiteral("АБ 00") + card)
                                       .patient(fam, QStringLiteral("Анна"), QStringLiteral("Петровна"),
                                           QStringLiteral("Ж"), QDate(1961, 3, 5))
                                       .visit(filled.addDays(-1), diagnosis)
                                       .filled(filled));
              };
        stomach = coupon("101", "Жукова", "C16.2", march(10)).save();
        coupon("102", "Орлова", "D10.1", march(10)).save();
        // DS_ONK 0 keeps the in situ case in the list, while the C50.1 coupon with DS_ONK 1 drops
        // out.
        inSitu = coupon("103", "Титова", "D05.1", march(11)).set("DS_ONK", 0).save();
        coupon("104", "Белова", "C50.1", march(12)).set("DS_ONK", 1).save();
        coupon("105", "Попова", "J06.9", march(12)).save();
        lastDay = coupon("106", "Зуева", "D09.9", march(31)).save();
        refused = coupon("107", "Котова", "C18.0", QDate(2024, 1, 10))
                      .set("VIB", true)
                      .set("St_Mek", 150.5)
                      .save();
        coupon("108", "Лосева", "C18.0", QDate(2024, 1, 10)).set("VIB", true).set("St_Mek", 0).save();
        coupon("109", "Марова", "C20", QDate(2024, 1, 10)).set("St_Mek", 50).save();
        coupon("110", "Носова", "C34.1", QDate(2024, 4, 1)).save();
        firstDay = coupon("111", "Осипова", "D00.0", march(1)).save();
    }
    Config config() const { return clinic.config(); }
    TableSet &db() { return clinic.db(); }
    QString listPath() const { return clinic.startDir() + QStringLiteral("/Отчеты/Реестр.xlsx"); }

    // The period is the whole of March, 1 to 31.
    OncologyList writeMarch() { return writeOncologyList(db(), config(), march(1), march(31)); }
};

// Writes the operator's answers into the list's columns 7 to 12 and saves it.
void fillIn(const QString &path, const QList<QVariantList> &answers)
{
    Workbook wb = Workbook::openExisting(path);
    wb.selectSheet(QStringLiteral("Счет"));
    for (int i = 0; i < answers.size(); ++i) {
        for (int j = 0; j < answers.at(i).size(); ++j) {
            const QVariant v = answers.at(i).at(j);
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                wb.setCell(6 + i, 7 + j, v.toDouble());
            else if (v.isValid())
                wb.setCell(6 + i, 7 + j, v.toString());
        }
    }
    wb.saveAs(path);
}

} // namespace

class TestOnko : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listHoldsTheCasesHeaderAndLegend();
    void emptyListStillCarriesTheLegend();
    void fillAppendsOnlyForCouponsWithoutOncologyData();
    void badCellStopsAtItsRow_data();
    void badCellStopsAtItsRow();
    void missingListDoesNothing();
    void readsBackAListSavedByLibreOffice();
    void commandLine();
    void window();
};

void TestOnko::listHoldsTheCasesHeaderAndLegend()
{
    OncologyClinic c;
    const OncologyList list = c.writeMarch();
    // Five cases, matching the five coupons named in OncologyClinic.
    QCOMPARE(list.cases, 5);
    QCOMPARE(list.path, c.listPath());

    Workbook wb = Workbook::openExisting(list.path);
    QCOMPARE(wb.sheetCount(), 1);
    // The only sheet can be selected both by index and by the name Счет.
    wb.selectSheet(1);
    wb.selectSheet(QStringLiteral("Счет"));
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных с онко от \"02.04.2024\""));
    // The leading blanks are part of the expected cell text.
    QCOMPARE(wb.cellText(2, 1), QStringLiteral("                за период с 01.03.2024 по 31.03.2024"));
    // Row 5 holds the headers. Column 13 is empty and column 14 holds the coupon id.
    QCOMPARE(rowTexts(wb, 5, 1, 14),
        (QStringList { "№ карты", "Полис", "Фамилия, имя, отчество", "Дата рождения", "Диагноз",
            "Дата обращения", "Повод обращения", "Стадия заболевания ",
            "Значение Tumor (при поводе обращения 0 и старше 18 лет)",
            "Значение Nodus (при поводе обращения 0 и старше 18 лет)",
            "Значение Metastatisis (при поводе обращения 0 и старше 18 лет)",
            "Признак выявления отдаленных метастазов (при поводе обращения 1 или 2)", "", "Id статталона" }));

    // In the order of Iden: the coupons of the period and the refused one from January.
    const QList<std::pair<qint64, QStringList>> expected {
        { c.stomach, { "101", "АБ 00101", "Жукова Анна Петровна", "05.03.1961", "C16.2", "09.03.2024" } },
        { c.inSitu, { "103", "АБ 00103", "Титова Анна Петровна", "05.03.1961", "D05.1", "10.03.2024" } },
        { c.lastDay, { "106", "АБ 00106", "Зуева Анна Петровна", "05.03.1961", "D09.9", "30.03.2024" } },
        { c.refused, { "107", "АБ 00107", "Котова Анна Петровна", "05.03.1961", "C18.0", "09.01.2024" } },
        { c.firstDay, { "111", "АБ 00111", "Осипова Анна Петровна", "05.03.1961", "D00.0", "29.02.2024" } },
    };
    for (int i = 0; i < expected.size(); ++i) {
        const int row = 6 + i;
        QCOMPARE(rowTexts(wb, row, 1, 6), expected.at(i).second);
        // The birth date is stored as a date value, even though it reads as text in the row
        // comparison.
        QCOMPARE(wb.cell(row, 4), QVariant(QDate(1961, 3, 5)));
        // The answer columns are left empty for the operator.
        QCOMPARE(rowTexts(wb, row, 7, 13), QStringList(7, QString()));
        // The id is stored as a number, so the reader can match each row back to its coupon.
        QCOMPARE(wb.cell(row, 14), QVariant(double(expected.at(i).first)));
    }
    // The row right after the five cases stays blank.
    QCOMPARE(rowTexts(wb, 11, 1, 14), QStringList(14, QString()));
}

void TestOnko::emptyListStillCarriesTheLegend()
{
    TestClinic clinic;
    Clock::setToday(Today);
    clinic.fillDirectories();
    copyTemplates(clinic.startDir());
    // With no cases, the legend follows the header directly: row 6 is blank and the note starts in
    // row 7.
    QCOMPARE(writeOncologyList(clinic.db(), clinic.config(), march(1), march(31)).cases, 0);

    Workbook wb = Workbook::openExisting(clinic.startDir() + QStringLiteral("/Отчеты/Реестр.xlsx"));
    QStringList column;
    for (int row = 6; row <= 23; ++row)
        column << wb.cellText(row, 1);
    QCOMPARE(column,
        (QStringList { "", "У этих больных не проставлен повод обращения по ОНКО-заболеванию", "",
            "0 - Первичное лечение (лечение пациента за исключением прогрессирования и рецидива)",
            "1 - Лечение при рецидиве", "2 - Лечение при прогрессировании", "3 - Динамическое наблюдение",
            "4 - Диспансерное наблюдение (здоров/ремиссия)", "",
            "Проставьте в колонке \"Повод обращения\" код повода от 0 до 4",
            "Заполните остальные колонки по необходимости", "Стадия заболевания  - справочник N002",
            "Значение Tumor - справочник N003", "Значение Nodus - справочник N004",
            "Значение Metastasis - справочник N005", "",
            "Проставьте в колонках код из справочников. Справочники находятся на сайте федерального фонда.",
            "" }));
    // The last written row is 22, so row 23 in the column above reads as empty.
    QCOMPARE(wb.lastRow(), 22);
}

void TestOnko::fillAppendsOnlyForCouponsWithoutOncologyData()
{
    OncologyClinic c;
    c.writeMarch();
    // The coupon of the last day got its oncology data elsewhere meanwhile.
    c.clinic.insert(QStringLiteral("onko_sl"), { { "IDENT", c.lastDay }, { "DS1_T", 3 } });
    // Row 1, stomach, gives 0|2|3|0|1|0. The text 3 and the blank-padded 1 are read as whole
    // numbers. Row 4, refused, leaves its middle cells empty, so they become NULL while MTSTZ
    // takes 1. Row 5, firstDay, gives 2 for 2.0.
    fillIn(c.listPath(),
        { { 0, 2, "3", 0, " 1 ", 0 }, { 1 }, { 0, 9 }, { QStringLiteral("4"), {}, {}, {}, {}, 1 },
            { 2.0, 11, {}, 7 } });

    OncologyFill fill = fillOncologyReasons(c.db(), c.config());
    QVERIFY(fill.fileFound);
    QCOMPARE(fill.appended, 4);
    QCOMPARE(fill.skipped, 1);
    QCOMPARE(oncologyRows(c.db()),
        (QStringList { QStringLiteral("%1|0|2|3|0|1|0").arg(c.stomach),
            QStringLiteral("%1|1|~|~|~|~|~").arg(c.inSitu), QStringLiteral("%1|3|~|~|~|~|~").arg(c.lastDay),
            QStringLiteral("%1|4|~|~|~|~|1").arg(c.refused),
            QStringLiteral("%1|2|11|~|7|~|~").arg(c.firstDay) }));
    QCOMPARE(fill.summary(), QStringLiteral("Добавлено случаев: 4\nПропущено (ОНКО-данные уже есть): 1"));

    // A second pass finds data for all five cases, so it appends nothing and adds no duplicate
    // rows.
    fill = fillOncologyReasons(c.db(), c.config());
    QCOMPARE(fill.appended, 0);
    QCOMPARE(fill.skipped, 5);
    QCOMPARE(oncologyRows(c.db()).size(), 5);
}

// Column is the sheet column of the bad cell. The bad cell always goes into the second case, sheet
// row 7.
void TestOnko::badCellStopsAtItsRow_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("problem");
    QTest::newRow("fraction") << 7 << QVariant(1.5) << "в колонке «Повод обращения» не целое число «1.5»";
    QTest::newRow("letter") << 7 << QVariant("а") << "в колонке «Повод обращения» не целое число «а»";
    QTest::newRow("no reason") << 7 << QVariant() << "не заполнена колонка «Повод обращения»";
    QTest::newRow("tumor as text") << 9 << QVariant("T1")
                                   << "в колонке «Значение Tumor (при поводе обращения 0 и старше 18 лет)» "
                                      "не целое число «T1»";
}

void TestOnko::badCellStopsAtItsRow()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    OncologyClinic c;
    c.writeMarch();
    // Every other answer is valid, so only the planted value can stop the fill.
    QList<QVariantList> answers { { 0 }, { 1, 2, 3 }, { 3 }, { 4 }, { 0 } };
    answers[1][column - 7] = value;
    fillIn(c.listPath(), answers);

    QString error;
    try {
        fillOncologyReasons(c.db(), c.config());
    } catch (const Error &e) {
        error = e.text();
    }
    // The error names the native path, sheet row 7 and the problem. It also reports the one case
    // already added, from row 6, and states that nothing was added from the bad row on.
    QCOMPARE(error,
        QDir::toNativeSeparators(c.listPath()) + QStringLiteral(", строка 7: ") + problem
            + QStringLiteral(". Добавлено случаев: 1; с этой строки ничего не добавлено"));
    // Only the stomach case from row 6 remains. The valid rows after the bad one are not read.
    QCOMPARE(oncologyRows(c.db()), QStringList { QStringLiteral("%1|0|~|~|~|~|~").arg(c.stomach) });
}

void TestOnko::missingListDoesNothing()
{
    OncologyClinic c;
    // No list was written, so the fill reports the file as not found, writes nothing, and names
    // the path it looked for.
    const OncologyFill fill = fillOncologyReasons(c.db(), c.config());
    QVERIFY(!fill.fileFound);
    QCOMPARE(fill.summary(), QStringLiteral("Нет файла ") + QDir::toNativeSeparators(c.listPath()));
    QVERIFY(oncologyRows(c.db()).isEmpty());
}

void TestOnko::readsBackAListSavedByLibreOffice()
{
    LibreOffice office;
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    OncologyClinic c;
    c.writeMarch();
    // Here column 12 and the second reason are text, while the rest are numbers.
    fillIn(c.listPath(), { { 0, 2, "3" }, { "1" }, { 3 }, { 4, {}, {}, {}, {}, "1" }, { 2 } });

    QTemporaryDir work;
    // The converted file keeps its name and lands in the temporary folder.
    QVERIFY(office.resaveAsXlsx({ c.listPath() }, work.path()));
    const QString converted = work.filePath(QStringLiteral("Реестр.xlsx"));
    QVERIFY2(QFile::exists(converted), office.errors().constData());
    // What LibreOffice writes: texts in the shared string table, numbers as numbers.
    QTemporaryDir parts;
    extractZip(converted, parts.path());
    QVERIFY(QFile::exists(parts.filePath(QStringLiteral("xl/sharedStrings.xml"))));
    // The converted copy replaces the written list, so the fill reads what LibreOffice saved.
    QFile::remove(c.listPath());
    QVERIFY(QFile::copy(converted, c.listPath()));

    const OncologyFill fill = fillOncologyReasons(c.db(), c.config());
    // All five are appended, and the text 1 in column 12 reads as MTSTZ 1.
    QCOMPARE(fill.appended, 5);
    QCOMPARE(oncologyRows(c.db()),
        (QStringList { QStringLiteral("%1|0|2|3|~|~|~").arg(c.stomach),
            QStringLiteral("%1|1|~|~|~|~|~").arg(c.inSitu), QStringLiteral("%1|3|~|~|~|~|~").arg(c.lastDay),
            QStringLiteral("%1|4|~|~|~|~|1").arg(c.refused),
            QStringLiteral("%1|2|~|~|~|~|~").arg(c.firstDay) }));
}

void TestOnko::commandLine()
{
    OncologyClinic c;
    const QStringList today { QStringLiteral("--today"), QStringLiteral("02.04.2024") };
    // Without --to the run fails, writes its message on stderr and leaves no list file behind.
    const CliRun incomplete
        = runCli(c.clinic.startDir(), today + QStringList { "onko", "list", "--from", "01.03.2024" });
    QVERIFY(incomplete.exitCode != 0);
    QCOMPARE(incomplete.err.trimmed(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(!QFile::exists(c.listPath()));

    const CliRun list = runCli(c.clinic.startDir(),
        today + QStringList { "onko", "list", "--from", "01.03.2024", "--to", "31.03.2024" });
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out.trimmed(),
        QStringLiteral("Случаев ОНКО-лечения без повода обращения: 5\nФайл ")
            + QDir::toNativeSeparators(c.listPath()));
    fillIn(c.listPath(), { { 0 }, { 1 }, { 2 }, { 3 }, { 4 } });

    // The fill run needs no --today and no period. It reads the list from its fixed path.
    const CliRun fill = runCli(c.clinic.startDir(), { "onko", "fill" });
    QCOMPARE(fill.exitCode, 0);
    QCOMPARE(fill.out.trimmed(), QStringLiteral("Добавлено случаев: 5\nПропущено (ОНКО-данные уже есть): 0"));
    QCOMPARE(oncologyRows(c.db()).size(), 5);
}

void TestOnko::window()
{
    OncologyClinic c;
    // The working folder and the recorded start folder both point at the clinic before the window
    // is created by its name.
    QDir::setCurrent(c.clinic.startDir());
    Config::recordStartDir(c.clinic.startDir());
    std::unique_ptr<QDialog> created(createOperationWindow(QStringLiteral("TFVV_ONKO"), QString(), nullptr));
    auto *w = qobject_cast<TFVV_ONKO *>(created.get());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("ОНКО-случаи для введенных статталонов"));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));

    // Only the to date is set. The click is refused, and the focus moves to the empty from field.
    w->toField()->setDate(march(31));
    w->toField()->setFocus();
    QTest::mouseClick(w->listButton(), Qt::LeftButton);
    QCOMPARE(w->messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QCOMPARE(QApplication::focusWidget(), w->fromField());
    QVERIFY(!QFile::exists(c.listPath()));

    w->fromField()->setDate(march(1));
    QTest::mouseClick(w->listButton(), Qt::LeftButton);
    QVERIFY(
        w->messageLabel()->text().startsWith(QStringLiteral("Случаев ОНКО-лечения без повода обращения: 5")));
    QVERIFY(QFile::exists(c.listPath()));

    // A bad reason reaches the operator in a message box; the window stays.
    fillIn(c.listPath(), { { 0 }, { QStringLiteral("х") } });
    ModalAnswerer answerer;
    QTest::mouseClick(w->fillButton(), Qt::LeftButton);
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY(answerer.texts.first().contains(QStringLiteral("строка 7: в колонке «Повод обращения»")));
    QVERIFY(w->isVisible());
    QCOMPARE(oncologyRows(c.db()).size(), 1);
}

QTEST_MAIN(TestOnko)
#include "tst_onko.moc"
