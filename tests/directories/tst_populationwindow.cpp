// The population window driven by keys as the operator drives it, and the
// same operations from the command line.
#include "JobDriver.h"
#include "ModalAnswerer.h"
#include "PopulationFiles.h"
#include "TestKit.h"
#include "app/WindowFactory.h"
#include "directories/ui/SpZastrU.h"
#include "reports/Workbook.h"
#include "widgets/Fields.h"
#include "widgets/ProgressPanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace population;

namespace {

// Four people for the window tests. The first has mcod 999999 and the others keep the default. The
// list and act tests count three of the four.
QList<Person> persons()
{
    // Aksenova is the one person with a series (АБ), so the series and number search in
    // searchesByKeys lands on her by number 0000301.
    const Person aksenova = withSeries(person("Аксенова", "Мария", "0000301", "Ж", "10.10.2010"), "АБ");
    Person elsewhere = person("Маслов", "Алексей", "0000101");
    elsewhere.mcod = QStringLiteral("999999");
    // Маслов has the smallest number, 0000101, and searchesByKeys expects him in the first row of
    // the window.
    return { elsewhere, person("Мартынова", "Оксана", "0000102", "Ж"),
        person("Мартынова", "Анна", "0000103", "Ж"), aksenova };
}

// Points both the current directory and the recorded start directory at the clinic before the
// window is created. Returns null if the factory gives no TFSpZastr or the window is never
// exposed, so each caller's QVERIFY(w) fails there.
std::unique_ptr<TFSpZastr> openWindow(TestClinic &c)
{
    QDir::setCurrent(c.startDir());
    Config::recordStartDir(c.startDir());
    std::unique_ptr<TFSpZastr> w(
        qobject_cast<TFSpZastr *>(createOperationWindow("TFSpZastr", QString(), nullptr)));
    if (w) {
        w->show();
        // Key and focus events need an exposed window. Resetting makes the caller see null rather
        // than drive a hidden widget.
        if (!QTest::qWaitForWindowExposed(w.get()))
            w.reset();
    }
    return w;
}

// Sends each character as a text-only key click with Key_unknown, so the widget gets typed text
// the way a keyboard gives it. Case changes such as "мартынова" becoming "Мартынова" therefore
// come from the window itself.
void type(QWidget *w, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void enter()
{
    // Presses Return on whatever holds focus, so the tests follow focus from field to field as the
    // operator does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Joins columns 3 and 4 of the grid's current row with a space. searchesByKeys reads column 3 as
// the surname.
QString family(TFSpZastr &w)
{
    const QModelIndex at = w.grid()->currentIndex();
    return w.model()->index(at.row(), 3).data().toString() + QLatin1Char(' ')
        + w.model()->index(at.row(), 4).data().toString();
}

} // namespace

class TestPopulationWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void searchesByKeys();
    void actHidesTheGridWhileItRuns();
    void listAsksBeforeWriting();
    void rebuildNamesEachInsurerOnItsButton();
    void commandLineSaysWhatTheWindowShows();
};

void TestPopulationWindow::searchesByKeys()
{
    TestClinic c;
    writeIndexedPopulation(c.dbDir(), persons());
    auto w = openWindow(c);
    QVERIFY(w);
    // All four people are shown, including the one with the other mcod. Each of the 23 columns has
    // a header, the first being "Серия".
    QCOMPARE(w->model()->rowCount(), 4);
    QCOMPARE(w->model()->columnCount(), 23);
    QCOMPARE(w->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Серия"));
    QCOMPARE(w->model()->index(0, 3).data().toString(), QStringLiteral("Маслов")); // SnPol order

    // Surname search: Return capitalises the typed text and moves focus to the second entry. The
    // next Return moves focus to the search button.
    w->firstEntry()->setFocus();
    type(w->firstEntry(), QStringLiteral("мартынова"));
    enter();
    QCOMPARE(w->firstEntry()->text(), QStringLiteral("Мартынова"));
    QCOMPARE(QApplication::focusWidget(), w->secondEntry());
    type(w->secondEntry(), QStringLiteral("Оксана"));
    enter();
    QCOMPARE(QApplication::focusWidget(), w->searchButton());
    // The search runs later than the key press, so the result is polled with QTRY_COMPARE.
    enter(); // the button is pressed a moment later, as a click shows
    QTRY_COMPARE(family(*w), QStringLiteral("Мартынова Оксана"));

    // Button 1 of the group switches to series and number. After the second Return the series is
    // right-aligned to 6 characters ("    АБ") and the number is zero-padded to 7 and then
    // right-aligned to 16.
    w->searchBy()->button(1)->click();
    w->firstEntry()->setFocus();
    type(w->firstEntry(), QStringLiteral("аб"));
    enter();
    QCOMPARE(w->firstEntry()->text(), QStringLiteral("АБ"));
    type(w->secondEntry(), QStringLiteral("301"));
    enter();
    QCOMPARE(w->firstEntry()->text(), QStringLiteral("    АБ"));
    QCOMPARE(w->secondEntry()->text(), QStringLiteral("         0000301"));
    enter();
    QTRY_COMPARE(family(*w), QStringLiteral("Аксенова Мария"));
}

// provideActTemplate must succeed before the clinic is built. ModalAnswerer accepts every message
// box and records its text.
void TestPopulationWindow::actHidesTheGridWhileItRuns()
{
    QVERIFY(provideActTemplate());
    TestClinic c;
    c.fillDirectories();
    writeIndexedPopulation(c.dbDir(), persons());
    auto w = openWindow(c);
    QVERIFY(w);
    w->dateField()->setDate(QDate(2024, 3, 15));
    ModalAnswerer ok;
    QTest::mouseClick(w->actButton(), Qt::LeftButton);
    // While the job runs, the wait label takes the grid's place. Both are checked again after the
    // job to see them swapped back.
    QVERIFY(w->waitLabel()->isVisible());
    QCOMPARE(w->waitLabel()->text(), QStringLiteral("Формирование началось. Ждите..."));
    QVERIFY(!w->grid()->isVisible());
    QVERIFY(waitForJob(w.get()));
    QTRY_COMPARE(ok.texts.size(), 1);
    QVERIFY2(ok.texts[0].startsWith(QStringLiteral("Акт успешно сформирован и сохранены в папку\n")),
        qPrintable(ok.texts[0]));
    QVERIFY(w->grid()->isVisible());
    QVERIFY(!w->waitLabel()->isVisible());
    // Cell (11, 1) of the written act holds 3, matching the three people counted in
    // listAsksBeforeWriting.
    QCOMPARE(Workbook::openExisting(w->writtenPath()).cellText(11, 1), QStringLiteral("3"));
}

void TestPopulationWindow::listAsksBeforeWriting()
{
    TestClinic c;
    c.fillDirectories();
    c.copyTemplates();
    writeIndexedPopulation(c.dbDir(), persons());
    auto w = openWindow(c);
    QVERIFY(w);
    {
        // Answering No to the second question records both texts and leaves writtenPath empty.
        ModalAnswerer no(QMessageBox::No);
        QTest::mouseClick(w->listButton(), Qt::LeftButton);
        QVERIFY(waitForJob(w.get()));
        QTRY_COMPARE(no.texts, QStringList({ "3 человек прикреплено к ЛПУ", "Вывести список в файл xls?" }));
    }
    QVERIFY(w->writtenPath().isEmpty());
    ModalAnswerer ok;
    QTest::mouseClick(w->listButton(), Qt::LeftButton);
    QVERIFY(waitForJob(w.get()));
    QTRY_VERIFY(!w->writtenPath().isEmpty());
    // The job is awaited a second time because the workbook is written after the question is
    // answered, and only then is its content read.
    QVERIFY(waitForJob(w.get()));
    QCOMPARE(Workbook::openExisting(w->writtenPath()).cellText(5, 2), QStringLiteral("Аксенова"));
}

// The index holds only the first person, while polis2778 holds the first three and polis2989 the
// fourth. After the rebuild the window shows 4 rows, not 5, so the rebuild replaces the indexed
// rows rather than adding to them.
void TestPopulationWindow::rebuildNamesEachInsurerOnItsButton()
{
    TestClinic c;
    writeIndexedPopulation(c.dbDir(), persons().mid(0, 1));
    writePopulation(joinPath(c.dbDir(), QStringLiteral("polis2778.dbf")), persons().mid(0, 3));
    writePopulation(joinPath(c.dbDir(), QStringLiteral("polis2989.dbf")), persons().mid(3));
    auto w = openWindow(c);
    QVERIFY(w);
    QCOMPARE(w->model()->rowCount(), 1);
    QStringList captions;
    // Records the button's caption at each phaseShown signal, because the button names each
    // insurer's file as it is loaded.
    connect(w->progressPanel(), &ProgressPanel::phaseShown, w.get(),
        [&] { captions << w->rebuildButton()->text(); });
    QTest::mouseClick(w->rebuildButton(), Qt::LeftButton);
    QVERIFY(waitForJob(w.get()));
    QVERIFY2(captions.contains(QStringLiteral("2778 загружен")), qPrintable(captions.join('|')));
    QCOMPARE(w->rebuildButton()->text(), QStringLiteral("Закончено"));
    QCOMPARE(w->model()->rowCount(), 4);
}

// The same operations through the command line, checked by exit code and printed text. The insurer
// files here are 2779 and 2989.
void TestPopulationWindow::commandLineSaysWhatTheWindowShows()
{
    TestClinic c;
    c.fillDirectories();
    c.copyTemplates();
    QList<Person> delivered = persons();
    writePopulation(joinPath(c.dbDir(), QStringLiteral("polis2779.dbf")), delivered.mid(0, 2));
    writePopulation(joinPath(c.dbDir(), QStringLiteral("polis2989.dbf")), delivered.mid(2));

    CliRun run = runCli(c.startDir(), { "polis", "rebuild" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("2779 загружен\n2989 загружен\nЗакончено\n"));
    // A second rebuild on the same start directory exits non-zero, and its error names
    // polis2778.dbf.
    run = runCli(c.startDir(), { "polis", "rebuild" });
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(QStringLiteral("polis2778.dbf")), qPrintable(run.err));

    run = runCli(c.startDir(), { "polis", "search", "--surname", "мартынова", "--name", "Оксана" });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("Фамилия: Мартынова\nИмя: Оксана\n")), qPrintable(run.out));
    run = runCli(c.startDir(), { "polis", "search", "--series", "аб", "--number", "301" });
    QVERIFY2(run.out.contains(QStringLiteral("Фамилия: Аксенова\n")), qPrintable(run.out));
    // A number that matches no one makes the search exit non-zero.
    run = runCli(c.startDir(), { "polis", "search", "--number", "777" });
    QVERIFY(run.exitCode != 0);

    run = runCli(c.startDir(), { "polis", "list-attached", "--xlsx" });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(
        run.out.startsWith(QStringLiteral("3 человек прикреплено к ЛПУ\nВывести список в файл xls? OK\n")),
        qPrintable(run.out));
    QVERIFY(QFileInfo::exists(c.startDir() + QStringLiteral("/Отчеты/прикрепление.xlsx")));

    run = runCli(c.startDir(), { "polis", "make-act", "--date", "15.03.2024" });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("Акт успешно сформирован и сохранены в папку\n")),
        qPrintable(run.out));
    // The second output line of make-act is taken as the folder and joined directly to the file
    // name, so it must end with a separator. If that line is missing, value(1) gives an empty
    // string.
    const QString folder = run.out.split(QLatin1Char('\n')).value(1);
    QCOMPARE(Workbook::openExisting(folder + QStringLiteral("akt_110001_15.03.2024.xlsx")).cellText(11, 1),
        QStringLiteral("3"));
}

QTEST_MAIN(TestPopulationWindow)
#include "tst_populationwindow.moc"
