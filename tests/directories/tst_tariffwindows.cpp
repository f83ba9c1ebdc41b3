// The tariff directory windows driven as the operator drives them, and the
// same operations from the command line.
#include "JobDriver.h"
#include "ModalAnswerer.h"
#include "TariffFixture.h"
#include "app/WindowFactory.h"
#include "directories/ui/SpUslPlU.h"
#include "directories/ui/SpUslU.h"
#include "directories/ui/SpUslVeU.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tariffs;

namespace {

// Opens a window of the given class the way the application does from the clinic's start
// directory. The current directory and the recorded start directory are set first because the
// created window reads its files from there. The result is null when the factory's object is not a
// W or the window is never exposed, so each caller checks it with QVERIFY.
template<typename W> std::unique_ptr<W> openWindow(TestClinic &c, const QString &windowClass)
{
    QDir::setCurrent(c.startDir());
    Config::recordStartDir(c.startDir());
    // qobject_cast gives null when the created object has another type, and the unique_ptr then
    // holds null.
    std::unique_ptr<W> w(qobject_cast<W *>(createOperationWindow(windowClass, QString(), nullptr)));
    if (w) {
        w->show();
        // A window that never becomes exposed is dropped, so the test stops at QVERIFY instead of
        // sending clicks to a window that is not shown.
        if (!QTest::qWaitForWindowExposed(w.get()))
            w.reset();
    }
    return w;
}

} // namespace

// Each slot builds its own TestClinic, so no files or rows carry over from one slot to the next.
class TestTariffWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadAsksBeforeLoadingADateAgain();
    void loadedDatesTakeASecondLineWhenLong_data();
    void loadedDatesTakeASecondLineWhenLong();
    void paidLabelsFollowTheGrid();
    void veteransLoadAndClear();
    void commandLine();
};

// Loading without a date only moves the focus, and printing without a date writes no report. Once
// a date is set, the load button's caption shows how many rows were loaded. Loading the same date
// again asks first: No loads nothing and keeps the stored edition, Ok replaces it.
void TestTariffWindows::loadAsksBeforeLoadingADateAgain()
{
    TestClinic c;
    c.copyTemplates();
    // With the first edition of FYS.DBF the load later shows 2 rows, so the later checks expect
    // two records from it.
    writeDbf(dbFile(c, "FYS.DBF"), fysFields(), edition(0));
    auto w = openWindow<TFSpUsl>(c, "TFSpUsl");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Справочник посещений и услуг по ОМС"));

    // No date: the focus goes to the date field and nothing else happens.
    w->loadButton()->setFocus();
    // No date is set yet, so the click must not start a job.
    QTest::mouseClick(w->loadButton(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w->dateField());
    QCOMPARE(w->loadButton()->text(), QStringLiteral("Загрузить справочник"));
    QTest::mouseClick(w->printButton(), Qt::LeftButton);
    // The print button with no date writes no spfys.xlsx under Отчеты.
    QVERIFY(!QFile::exists(c.startDir() + "/Отчеты/spfys.xlsx"));

    w->dateField()->setDate(QDate(2025, 1, 1));
    QTest::mouseClick(w->loadButton(), Qt::LeftButton);
    // Loading runs as a job, so the captions and the grid are read only after waitForJob returns.
    QVERIFY(waitForJob(w.get()));
    QCOMPARE(w->loadButton()->text(), QStringLiteral("2"));
    QCOMPARE(w->grid()->rowCount(), 2);
    // Each loaded date is shown as dd.MM.yyyy followed by two spaces, which leaves the trailing
    // spaces in the compared text.
    QCOMPARE(w->datesLine()->text(), QStringLiteral("01.01.2025  "));

    // The source file is rewritten with another edition so that a repeated load has different
    // content to bring in.
    writeDbf(dbFile(c, "FYS.DBF"), fysFields(), edition(1));
    {
        // The answerer replies No to the question box while it runs modally and records its text.
        // Its scope ends before the next block, so the following Ok answer comes from a fresh
        // answerer.
        ModalAnswerer no(QMessageBox::No);
        QTest::mouseClick(w->loadButton(), Qt::LeftButton);
        QVERIFY(waitForJob(w.get()));
        QCOMPARE(no.texts, QStringList { "С 01.01.2025 уже был. Загрузить снова" });
    }
    // A caption of 0 and an unchanged edition list (the date with 2 rows) show that refusing the
    // question leaves the stored table as it was.
    QCOMPARE(w->loadButton()->text(), QStringLiteral("0"));
    QCOMPARE(editions(c.db()), QStringLiteral("2025-01-01 - 2"));
    {
        ModalAnswerer ok(QMessageBox::Ok);
        QTest::mouseClick(w->loadButton(), Qt::LeftButton);
        QVERIFY(waitForJob(w.get()));
    }
    // After Ok the grid has 3 rows, not 2 plus 3, so a repeated load replaces the rows of that
    // date instead of adding to them.
    QCOMPARE(w->loadButton()->text(), QStringLiteral("3"));
    QCOMPARE(w->grid()->rowCount(), 3);

    QTest::mouseClick(w->printButton(), Qt::LeftButton);
    QVERIFY(waitForJob(w.get()));
    QVERIFY(QFile::exists(w->printedPath()));
}

// Each row gives a number of loaded dates and how many of them the first line must show.
// Twenty-one is the most the first line holds.
void TestTariffWindows::loadedDatesTakeASecondLineWhenLong_data()
{
    QTest::addColumn<int>("dates");
    QTest::addColumn<int>("onFirstLine");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("21 fill the first line") << 21 << 21;
    QTest::newRow("22 need a second") << 22 << 21;
}

// With n loaded dates, the first line lists the earliest min(n, 21) dates in ascending order. The
// second line is visible only when n exceeds 21. With 22 dates it holds just the date at index 21.
void TestTariffWindows::loadedDatesTakeASecondLineWhenLong()
{
    QFETCH(int, dates);
    QFETCH(int, onFirstLine);
    TestClinic c;
    // Inserted latest first: the list goes by date.
    for (int i = dates - 1; i >= 0; --i) {
        // Two services, S0 and S1, share each date, so a date must appear only once in the line
        // even though several rows carry it.
        for (int copy = 0; copy < 2; ++copy)
            c.insert("fys",
                { { "Kod_usl", QStringLiteral("S%1").arg(copy) }, { "Nys", "x" },
                    { "Da_n", QDate(2020, 1, 1).addMonths(i) } });
    }
    auto w = openWindow<TFSpUsl>(c, "TFSpUsl");
    QVERIFY(w);
    QString first;
    for (int i = 0; i < onFirstLine; ++i)
        first += QDate(2020, 1, 1).addMonths(i).toString("dd.MM.yyyy") + "  ";
    QCOMPARE(w->datesLine()->text(), first);
    QCOMPARE(w->datesSecondLine()->isVisible(), dates > onFirstLine);
    if (dates > onFirstLine)
        QCOMPARE(w->datesSecondLine()->text(), QStringLiteral("01.10.2021  "));
}

// The code and name labels show the grid's current row. The first row is current on opening, and
// Key_Down moves both labels to the second row.
void TestTariffWindows::paidLabelsFollowTheGrid()
{
    TestClinic c;
    c.insert("fyspl",
        { { "Kod_usl", "P1" }, { "Kod_us_mz", "A1" }, { "Nys", "Массаж" }, { "Da_n", QDate(2025, 1, 1) } });
    c.insert("fyspl",
        { { "Kod_usl", "P2" }, { "Kod_us_mz", "A2" }, { "Nys", "Прием" }, { "Da_n", QDate(2025, 1, 1) } });
    auto w = openWindow<TFSpUslPl>(c, "TFSpUslPl");
    QVERIFY(w);
    QCOMPARE(w->codeLabel()->text() + " " + w->nameLabel()->text(), QStringLiteral("P1 Массаж"));
    // The grid gets the focus so that the key event reaches it.
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_Down);
    QCOMPARE(w->codeLabel()->text() + " " + w->nameLabel()->text(), QStringLiteral("P2 Прием"));
}

// Loading the veterans' file sets the button caption to Все instead of a count. Clearing empties
// both the grid and the fysv table at once, without a job to wait for.
void TestTariffWindows::veteransLoadAndClear()
{
    TestClinic c;
    // Each field is given as name, type, length and decimals. KOD_SP is declared but left empty in
    // the single record.
    writeDbf(dbFile(c, "FYSV.DBF"),
        { { "KOD_USL", 'C', 8 }, { "NAME_YSL", 'C', 90 }, { "KOD_SP", 'C', 3 }, { "STOIM", 'N', 10, 2 } },
        { { { "KOD_USL", "V1" }, { "NAME_YSL", "Осмотр" }, { "STOIM", "5" } } });
    auto w = openWindow<TFSpUslVe>(c, "TFSpUslVe");
    QVERIFY(w);
    QTest::mouseClick(w->loadButton(), Qt::LeftButton);
    QVERIFY(waitForJob(w.get()));
    QCOMPARE(w->loadButton()->text(), QStringLiteral("Все"));
    QCOMPARE(w->grid()->rowCount(), 1);
    QTest::mouseClick(w->clearButton(), Qt::LeftButton);
    QCOMPARE(w->grid()->rowCount(), 0);
    // The table itself is counted, so clearing must delete the stored rows and not only hide them
    // from the grid.
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"fysv\"").toInt(), 0);
}

// Runs the same load, show, print and clear steps through the command line. A repeated load prints
// the question with its answer: нет without --again, OK with it, each followed by the loaded
// count.
void TestTariffWindows::commandLine()
{
    TestClinic c;
    c.copyTemplates();
    writeDbf(dbFile(c, "FYS.DBF"), fysFields(), edition(0));
    const QStringList load = { "directory", "tariffs", "load", "--kind", "oms", "--date", "01.01.2025" };
    CliRun run = runCli(c.startDir(), load);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("2\n"));

    // Without --again the question is printed and nothing loads.
    run = runCli(c.startDir(), load);
    QCOMPARE(run.out, QStringLiteral("С 01.01.2025 уже был. Загрузить снова: нет\n0\n"));
    run = runCli(c.startDir(), load + QStringList { "--again" });
    QCOMPARE(run.out, QStringLiteral("С 01.01.2025 уже был. Загрузить снова: OK\n2\n"));
    QCOMPARE(editions(c.db()), QStringLiteral("2025-01-01 - 2"));

    run = runCli(c.startDir(), { "directory", "tariffs", "show", "--kind", "oms" });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("Загружены справочники на дату\n01.01.2025  \nKod_us_mz\tKod_usl\t"),
        qPrintable(run.out));
    // Five line breaks: the heading, the dates line, the column header and the two data rows.
    QCOMPARE(run.out.count("\n"), 5);

    run = runCli(c.startDir(), { "directory", "tariffs", "print", "--kind", "oms", "--date", "01.01.2025" });
    QCOMPARE(run.exitCode, 0);
    // print writes the report's path to stdout, and the trimmed path must exist.
    QVERIFY(QFile::exists(run.out.trimmed()));

    // A bad file: the message names it, the exit code says so.
    QFile::remove(dbFile(c, "FYS.DBF"));
    // With FYS.DBF removed, a load of the paid kind fails and its error names FYS.DBF.
    run = runCli(c.startDir(), { "directory", "tariffs", "load", "--kind", "paid", "--date", "01.02.2025" });
    QCOMPARE(run.exitCode == 0, false);
    QVERIFY2(run.err.contains("Не найден файл FYS.DBF"), qPrintable(run.err));

    run = runCli(c.startDir(), { "directory", "tariffs", "clear", "--kind", "oms" });
    QVERIFY(run.exitCode != 0);
    // clear of the oms kind exits non-zero, and both loaded rows stay in fys.
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"fys\"").toInt(), 2);
}

QTEST_MAIN(TestTariffWindows)
#include "tst_tariffwindows.moc"
