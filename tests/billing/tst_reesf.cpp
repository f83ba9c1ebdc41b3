// The local register window: its controls, the insurer list, the dispatch of
// "Сформировать" on a worker thread, the phase shown on the button and the
// progress panel, and "Прервать".
#include "RegisterFixture.h"
#include "app/WindowFactory.h"
#include "billing/ui/ReeSFU.h"
#include "platform/Clock.h"
#include "reports/Workbook.h"
#include "testkit/JobDriver.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/OpenedFiles.h"
#include "widgets/Fields.h"
#include "widgets/ProgressPanel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace RegisterFixture;

namespace {

// Sends each character as its own key click that carries only the text, so the field gets input
// the way typing gives it rather than through a setter, and it has to parse that text itself.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// Each test builds its own clinic in init and drops it in cleanup, so every window starts from the
// same data, the fixed today and the clinic's folder as the working directory.
class TestReeSF : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void controlsAsOpened();
    void insurerListFollowsTheSecondGroup();
    void enterInADateMovesOn();
    void caseModeForOneInsurer();
    void caseModeForAllInsurersDoesNothing();
    void noModeChosen();
    void oneInsurerNotChosen();
    void olderModesMakeOneWorkbook_data();
    void olderModesMakeOneWorkbook();
    void olderModeErrorKeepsTheWindow();
    void cancelledRunSaysSoAndWritesNothing();

private:
    // Replaced in every init; tests that need billed data call addMonth on it before they open the
    // window.
    std::unique_ptr<TestClinic> m_clinic;
    // Collects the paths the window hands over to be opened, in order; tests compare it with the
    // expected workbooks or check that it stays empty.
    std::unique_ptr<OpenedFiles> m_opened;
    // Working directory from before init, put back in cleanup.
    QString m_oldCurrent;
};

void TestReeSF::init()
{
    // Fixed today, so runs do not depend on the real date.
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    fillClinic(*m_clinic);
    // An insurer of territory 1100, outside the local one: it must not appear in the window's
    // list, which controlsAsOpened checks by counting two entries.
    m_clinic->insert(QStringLiteral("Compan"),
        { { "Kod_ter", "1100" }, { "Kod_Kom", "5001" }, { "Name", "Страховая другой территории" } });
    Config::recordStartDir(m_clinic->startDir());
    m_oldCurrent = QDir::currentPath();
    // The window finds its templates and writes Отчеты and ошибки.prn under the start dir, and
    // relative paths resolve there too.
    QDir::setCurrent(m_clinic->startDir());
    // Created last, so only files opened during the test are recorded.
    m_opened = std::make_unique<OpenedFiles>();
}

void TestReeSF::cleanup()
{
    // The recorder is dropped first and the working directory restored before the clinic goes, so
    // the clinic's folder is no longer current when it is torn down.
    m_opened.reset();
    QDir::setCurrent(m_oldCurrent);
    m_clinic.reset();
    Clock::setToday(QDate());
}

void TestReeSF::controlsAsOpened()
{
    // Built by class name through the factory; the unique_ptr owns the dialog, and the cast checks
    // that the factory gave the expected class.
    std::unique_ptr<QDialog> made(createOperationWindow(QStringLiteral("TFReeSF"), QString(), nullptr));
    auto *w = qobject_cast<TFReeSF *>(made.get());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Формирование счет-фактуры и реестра для местного населения"));
    QVERIFY(w->isModal());
    QCOMPARE(w->patientRegisterButton()->text(), QStringLiteral("Реестр пролеченных больных"));
    QCOMPARE(w->invoiceButton()->text(), QStringLiteral("Счет-фактуру"));
    QCOMPARE(w->casesButton()->text(), QStringLiteral("Формирование с учетом обращений"));
    QCOMPARE(w->allInsurersButton()->text(), QStringLiteral("По всем страховым компаниям"));
    QCOMPARE(w->oneInsurerButton()->text(), QStringLiteral("По отдельной страховой компании"));
    // Cases mode and all insurers are preselected, which is why caseModeForAllInsurersDoesNothing
    // reaches its refusal without any clicks.
    QVERIFY(w->casesButton()->isChecked());
    QVERIFY(w->allInsurersButton()->isChecked());
    QCOMPARE(w->makeButton()->text(), QStringLiteral("Сформировать"));
    QCOMPARE(w->exportButton()->text(), QStringLiteral("Выгрузка данных по компании"));
    // the insurers of the local territory, by name, keyed on the code
    QCOMPARE(w->insurerList()->count(), 2);
    // Items show the insurer's name and carry its code as data; selectCode in the other tests
    // picks by that code.
    QCOMPARE(w->insurerList()->itemText(0), QStringLiteral("Страховая компания А"));
    QCOMPARE(w->insurerList()->itemData(1).toString(), QStringLiteral("2779"));
}

void TestReeSF::insurerListFollowsTheSecondGroup()
{
    TFReeSF w;
    w.show();
    // With all insurers chosen, the list and the export button both start hidden; choosing one
    // insurer shows both, and going back hides only the list.
    QVERIFY(!w.insurerList()->isVisible());
    QVERIFY(!w.exportButton()->isVisible());
    w.oneInsurerButton()->click();
    QVERIFY(w.insurerList()->isVisible());
    QVERIFY(w.exportButton()->isVisible());
    w.allInsurersButton()->click();
    QVERIFY(!w.insurerList()->isVisible());
    QVERIFY(w.exportButton()->isVisible()); // the button stays
}

void TestReeSF::enterInADateMovesOn()
{
    TFReeSF w;
    w.show();
    // Focus checks need an active window, so the test waits for activation before it sets focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.fromField()->setFocus();
    typeText(w.fromField(), QStringLiteral("01.03.2019"));
    // Return in the from field moves focus on to the to field rather than closing the dialog, and
    // the typed text is kept as the date.
    QTest::keyClick(w.fromField(), Qt::Key_Return);
    QVERIFY(w.toField()->hasFocus());
    QCOMPARE(w.fromField()->date(), march(1));
}

void TestReeSF::caseModeForOneInsurer()
{
    addMonth(*m_clinic);
    TFReeSF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    w.oneInsurerButton()->click();
    QVERIFY(w.insurerList()->selectCode(QStringLiteral("2778")));
    ModalAnswerer answerer;
    // The run goes to a worker thread: right after the click the button is disabled and the panel
    // shown, before waitForJob lets the run finish.
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QVERIFY(!w.makeButton()->isEnabled());
    QVERIFY(w.progressPanel()->isVisible());
    QVERIFY(waitForJob(&w));
    // ModalAnswerer records every message box raised; an empty list means there were none.
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(w.makeButton()->text(), QStringLiteral("Сформировать")); // the caption back after the run
    QVERIFY(w.makeButton()->isEnabled());
    // After the run the panel keeps the last phase and a full bar, while the button has its
    // caption back and is enabled.
    QCOMPARE(w.progressPanel()->phaseLabel()->text(), QStringLiteral("Формируем реестр"));
    QCOMPARE(w.progressPanel()->bar()->value(), 100);
    // Cases mode for one insurer writes into a folder named by the insurer's code; the label shows
    // that folder with native separators and no trailing slash, hence chopped(1).
    const QString folder = m_clinic->startDir() + QStringLiteral("/Отчеты/2778/");
    QCOMPARE(w.messageLabel()->text(),
        QStringLiteral("Записано в папку ") + QDir::toNativeSeparators(folder.chopped(1)));
    // Both workbooks are opened, the register first and then the invoice.
    QCOMPARE(m_opened->paths, (QStringList { folder + "Реестр.xlsx", folder + "Счет-факт.xlsx" }));
    QCOMPARE(Workbook::openExisting(folder + "Реестр.xlsx").cellText(7, 7), QStringLiteral("1900"));
    // The error listing is written at the start dir even when the run succeeds.
    QVERIFY(QFile::exists(m_clinic->startDir() + QStringLiteral("/ошибки.prn")));
}

void TestReeSF::caseModeForAllInsurersDoesNothing()
{
    addMonth(*m_clinic);
    TFReeSF w;
    w.show();
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    // Cases mode with all insurers is refused before any job starts: no Отчеты folder, no listing
    // and nothing opened.
    QVERIFY(!w.progressPanel()->isVisible()); // no job started
    QCOMPARE(w.makeButton()->text(), QStringLiteral("Сформировать"));
    QCOMPARE(w.messageLabel()->text(),
        QStringLiteral("Реестр с учетом обращений формируется по отдельной страховой компании: выберите её"));
    QVERIFY(!QDir(m_clinic->startDir() + QStringLiteral("/Отчеты")).exists());
    QVERIFY(!QFile::exists(m_clinic->startDir() + QStringLiteral("/ошибки.prn")));
    QVERIFY(m_opened->paths.isEmpty());

    // the export button stays, but an insurer picked before "all" was chosen is not exported
    w.oneInsurerButton()->click();
    // The insurer stays selected in the hidden list after switching back to all insurers, yet
    // export refuses rather than use it.
    QVERIFY(w.insurerList()->selectCode(QStringLiteral("2778")));
    w.allInsurersButton()->click();
    QTest::mouseClick(w.exportButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
}

void TestReeSF::noModeChosen()
{
    TFReeSF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *group = w.casesButton()->group();
    // An exclusive group does not let its only checked button be unchecked, so exclusivity is
    // lifted for that call and then restored, which leaves no mode chosen.
    group->setExclusive(false);
    w.casesButton()->setChecked(false);
    group->setExclusive(true);
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    // The refusal puts focus on the first mode button, and no listing is written because no job
    // ran.
    QVERIFY(w.patientRegisterButton()->hasFocus());
    QVERIFY(!QFile::exists(m_clinic->startDir() + QStringLiteral("/ошибки.prn")));
}

void TestReeSF::oneInsurerNotChosen()
{
    TFReeSF w;
    w.show();
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    w.oneInsurerButton()->click();
    // Index -1 leaves the visible list with no insurer chosen.
    w.insurerList()->setCurrentIndex(-1);
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(!w.progressPanel()->isVisible()); // no job started
}

void TestReeSF::olderModesMakeOneWorkbook_data()
{
    QTest::addColumn<bool>("invoice");
    QTest::addColumn<QString>("insurer"); // empty: all insurers
    // Path of the single workbook expected to be opened, relative to the start dir.
    QTest::addColumn<QString>("written");
    QTest::newRow("register of all insurers") << false << QString() << "/Отчеты/Реестр.xlsx";
    QTest::newRow("invoice of all insurers") << true << QString() << "/Отчеты/Счет-факт.xlsx";
    // A single insurer's workbook goes into a subfolder named by its code, while all insurers'
    // goes straight into Отчеты.
    QTest::newRow("register of one insurer") << false << "2778"
                                             << "/Отчеты/2778/Реестр.xlsx";
    QTest::newRow("invoice of one insurer") << true << "2779"
                                            << "/Отчеты/2779/Счет-факт.xlsx";
}

void TestReeSF::olderModesMakeOneWorkbook()
{
    QFETCH(bool, invoice);
    QFETCH(QString, insurer);
    QFETCH(QString, written);
    addMonth(*m_clinic);
    TFReeSF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    (invoice ? w.invoiceButton() : w.patientRegisterButton())->click();
    if (!insurer.isEmpty()) {
        w.oneInsurerButton()->click();
        QVERIFY(w.insurerList()->selectCode(insurer));
    }
    ModalAnswerer answerer;
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QVERIFY(waitForJob(&w));
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(w.makeButton()->text(), QStringLiteral("Сформировать"));
    // Exactly one file is opened, the one the row names.
    QCOMPARE(m_opened->paths, QStringList { m_clinic->startDir() + written });
    QVERIFY(QFile::exists(m_clinic->startDir() + QStringLiteral("/ошибки.prn")));
}

void TestReeSF::olderModeErrorKeepsTheWindow()
{
    // Without the all-insurers register template the run fails inside the job.
    QFile::remove(m_clinic->startDir() + QStringLiteral("/Шаблоны/Реестр по всем.xlsx"));
    TFReeSF w;
    w.show();
    w.patientRegisterButton()->click();
    ModalAnswerer answerer;
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QVERIFY(waitForJob(&w));
    // The failure arrives as one message box naming the missing template; the window stays open
    // and nothing is opened.
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("Реестр по всем.xlsx")),
        qPrintable(answerer.texts.first()));
    QVERIFY(w.isVisible());
    QVERIFY(m_opened->paths.isEmpty());
}

void TestReeSF::cancelledRunSaysSoAndWritesNothing()
{
    addMonth(*m_clinic);
    TFReeSF w;
    w.show();
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    w.oneInsurerButton()->click();
    QVERIFY(w.insurerList()->selectCode(QStringLiteral("2778")));
    ModalAnswerer answerer;
    {
        // While the hold lives, the job blocks at its first database read, so Прервать is clicked
        // with the job still running; leaving the block releases the hold so the job can see the
        // request and end.
        DatabaseHold hold(m_clinic->config()); // the run waits at its first read
        QTest::mouseClick(w.makeButton(), Qt::LeftButton);
        QVERIFY(w.progressPanel()->cancelButton()->isEnabled());
        QTest::mouseClick(w.progressPanel()->cancelButton(), Qt::LeftButton);
    }
    QVERIFY(waitForJob(&w));
    // The only message is Прервано; the button is restored, and nothing is written: neither the
    // insurer's folder nor the listing.
    QCOMPARE(answerer.texts, QStringList { QStringLiteral("Прервано") });
    QCOMPARE(w.makeButton()->text(), QStringLiteral("Сформировать"));
    QVERIFY(w.makeButton()->isEnabled());
    QVERIFY(m_opened->paths.isEmpty());
    QVERIFY(!QDir(m_clinic->startDir() + QStringLiteral("/Отчеты/2778")).exists());
    QVERIFY(!QFile::exists(m_clinic->startDir() + QStringLiteral("/ошибки.prn")));
}

QTEST_MAIN(TestReeSF)
#include "tst_reesf.moc"
