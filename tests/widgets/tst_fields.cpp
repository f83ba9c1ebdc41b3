// The field behaviours every window shares, driven by keys as an operator
// types: Enter moving on, letter rules, dates completing their year and
// taking digits where they are empty, open lists keeping what they show, checks
// that keep the focus, closing a window that holds work, and the one catch
// site for an operation's error.
#include "db/ui/IndeU.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "testkit/JobDriver.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/TestKit.h"
#include "widgets/Fields.h"
#include "widgets/OperationWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Sends each character as a click with Qt::Key_unknown that carries only its text, so fields react
// to the typed character rather than to a key code.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void pressEnter(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

// An operation window with work closing would lose while `holdsWork` says so.
class WorkWindow : public OperationWindow
{
public:
    // With asks false no closing question is installed, so the window closes on Escape and on
    // close() whatever holdsWork says.
    explicit WorkWindow(bool asks)
        : OperationWindow("Окно")
    {
        auto *form = new QFormLayout(this);
        form->addRow("Поле", field);
        // The predicate reads holdsWork when it is called rather than when it is installed, so a
        // value set after construction decides whether closing asks.
        if (asks)
            askBeforeClosing([this] { return holdsWork; }, "Закрыть окно?");
    }
    // The default member initialiser runs before the constructor body, so the form row above
    // already receives a live field.
    QLineEdit *field = new QLineEdit(this);
    bool holdsWork = false;
};

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows that its
// namesake reads with QFETCH and QTEST.
class TestFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enterMovesToTheNextFieldSkippingLabels();
    void letterRules_data();
    void letterRules();
    void dateCompletesItsYear();
    void dateCursorStandsAtTheFirstEmptyPosition_data();
    void dateCursorStandsAtTheFirstEmptyPosition();
    void openListKeepsWhatItShows_data();
    void openListKeepsWhatItShows();
    void failedCheckKeepsTheFocus();
    void choiceGroupIsOneField();
    void escapeAndClosingKeepUnsavedWork_data();
    void escapeAndClosingKeepUnsavedWork();
    void errorIsShownWithItsOwnText();
    void reindexWindowWithoutGroupSaysSo();
    void reindexWindowShowsTheLabels();
    void reindexWindowStaysOpenOnError();
};

void TestFields::enterMovesToTheNextFieldSkippingLabels()
{
    QDialog window;
    auto *form = new QFormLayout(&window);
    auto *first = new QLineEdit(&window);
    auto *list = new LookupCombo(&window);
    list->setRows({ { "1", "один" }, { "2", "два" } });
    auto *last = new QLineEdit(&window);
    form->addRow("Первое", first);
    form->addRow("Список", list);
    form->addRow("Последнее", last);
    EnterMovesOn::install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    pressEnter(first);
    QTRY_VERIFY(list->hasFocus());
    // A list entered by Enter drops its popup down, so the popup is closed here to check Enter on
    // a closed list.
    list->hidePopup();
    pressEnter(list); // a closed list moves on too
    QTRY_VERIFY(last->hasFocus());
}

void TestFields::letterRules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The other Cyrillic letters are capitalised while ё stays lower-case and the space is kept.
    QTest::newRow("series upper-cased, ё kept") << int(LetterField::UpperRussian32) << "аб ё"
                                                << "АБ ё";
    // The letter is capitalised and the comma becomes a point, so j06,9 shows as J06.9.
    QTest::newRow("diagnosis code") << int(LetterField::LatinCapitals) << "j06,9"
                                    << "J06.9";
    // Each Cyrillic letter becomes the Latin capital on the same key whatever its case (й to Q, ц
    // to W, Ф to A, ы to S), and digits pass through.
    QTest::newRow("prescription series on Latin keys") << int(LetterField::LatinOnSameKey) << "йцФы1"
                                                       << "QWAS1";
}

void TestFields::letterRules()
{
    QFETCH(int, rule);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    LetterField field(static_cast<LetterField::Rule>(rule));
    field.show();
    field.setFocus();
    typeText(&field, typed);
    QCOMPARE(field.text(), shown);
}

void TestFields::dateCompletesItsYear()
{
    // Today is fixed at 21 March 2019, so 0503, typed without a year, completes to 5 March 2019.
    Clock::setToday(QDate(2019, 3, 21));
    DateField field;
    field.show();
    field.setFocus();
    field.setCursorPosition(0);
    typeText(&field, "0503");
    QCOMPARE(field.date(), QDate(2019, 3, 5));
    // The rule maps a month to a year: 1511 has month 11, which is at least 10, so the year is
    // 2018.
    field.setYearRule([](int month) { return month >= 10 ? 2018 : 2019; });
    field.clear();
    field.setCursorPosition(0);
    typeText(&field, "1511");
    QCOMPARE(field.date(), QDate(2018, 11, 15));
    field.setYearRule({}); // a birth date: the year is typed
    field.clear();
    field.setCursorPosition(0);
    // With no rule all eight digits are needed, and 05031961 becomes 5 March 1961.
    typeText(&field, "05031961");
    QCOMPARE(field.date(), QDate(1961, 3, 5));
    // A null date replaces the fixed day so that 2019 does not stay set for later tests.
    Clock::setToday(QDate());
}

// A masked field entered by Enter or by the program after its text was set
// (the cursor left past the mask, as after a reset) takes the digits typed.
void TestFields::dateCursorStandsAtTheFirstEmptyPosition_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("typed");
    QTest::newRow("blank, entered by Enter") << "" << true << "11032024";
    QTest::newRow("blank, entered by the program") << "" << false << "11032024";
    // With the day 11 already set the cursor must land on the month, so typing only 032024
    // completes 11.03.2024.
    QTest::newRow("day given") << "11" << false << "032024";
    // A full date has no empty position, so typing starts again at the first digit and overwrites
    // all eight.
    QTest::newRow("complete: typed over from the start") << "01.01.2020" << true << "11032024";
}

void TestFields::dateCursorStandsAtTheFirstEmptyPosition()
{
    QFETCH(QString, before);
    QFETCH(bool, byEnter);
    QDialog window;
    auto *form = new QFormLayout(&window);
    auto *previous = new QLineEdit(&window);
    auto *date = new DateField(&window);
    form->addRow("Поле", previous);
    form->addRow("Дата", date);
    date->setYearRule({});
    EnterMovesOn::install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Position 10 is just past the ten characters of dd.MM.yyyy, where a reset leaves the cursor;
    // entering the field must bring it back to the first empty place.
    date->setText(before);
    date->setCursorPosition(10);
    // The focus starts outside the date so that it is entered either by Enter or by setFocus with
    // OtherFocusReason, as the program does.
    previous->setFocus();
    QTRY_VERIFY(previous->hasFocus());
    if (byEnter)
        pressEnter(previous);
    else
        date->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(date->hasFocus());
    QFETCH(QString, typed);
    typeText(date, typed);
    // Every row must end with the same shown date, whatever the field held before.
    QCOMPARE(date->displayText(), QString("11.03.2024"));
}

// Enter in an open list selects what is highlighted: the list's value when
// the operator did not move the highlight, nothing when it had none.
void TestFields::openListKeepsWhatItShows_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("mayBeEmpty");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("kept");
    const int enter = Qt::Key_Return;
    QTest::newRow("value kept") << "2" << false << QList<int> { enter } << "2";
    QTest::newRow("no value: stays empty") << "" << true << QList<int> { enter } << "";
    // Down moves the highlight from 2 to 3 before Enter, so 3 is selected.
    QTest::newRow("highlight moved") << "2" << false << QList<int> { Qt::Key_Down, enter } << "3";
    // With no value, Down highlights the first row, so code 1 is selected.
    QTest::newRow("no value, highlight moved") << "" << true << QList<int> { Qt::Key_Down, enter } << "1";
    QTest::newRow("Delete empties") << "2" << true << QList<int> { Qt::Key_Delete } << "";
    QTest::newRow("Backspace empties") << "3" << true << QList<int> { Qt::Key_Backspace } << "";
    // A list that may not be empty ignores Delete, and Enter then keeps 2.
    QTest::newRow("a required list keeps its value")
        << "2" << false << QList<int> { Qt::Key_Delete, enter } << "2";
}

void TestFields::openListKeepsWhatItShows()
{
    QFETCH(QString, value);
    QFETCH(bool, mayBeEmpty);
    QFETCH(QList<int>, keys);
    QDialog window;
    auto *form = new QFormLayout(&window);
    auto *previous = new QLineEdit(&window);
    auto *list = new LookupCombo(&window);
    list->setRows({ { "1", "один" }, { "2", "два" }, { "3", "три" } });
    list->selectCode(value);
    list->setMayBeEmpty(mayBeEmpty);
    form->addRow("Поле", previous);
    form->addRow("Список", list);
    int leaves = 0;
    // The check always passes; it only counts how often the list is left.
    checkOnLeave(list, [&leaves] { return ++leaves > 0; });
    EnterMovesOn::install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    previous->setFocus();
    QTRY_VERIFY(previous->hasFocus());
    pressEnter(previous);
    QTRY_VERIFY(list->view()->isVisible()); // a list entered drops down
    QCOMPARE(leaves, 0);                    // into its own list: not left
    for (const int key : keys)
        QTest::keyClick(list->view(), Qt::Key(key));
    // In every row the popup ends closed, whether by Enter or by an emptying key.
    QTRY_VERIFY(!list->view()->isVisible());
    QTEST(list->currentCode(), "kept");
}

void TestFields::failedCheckKeepsTheFocus()
{
    QDialog window;
    auto *form = new QFormLayout(&window);
    auto *sex = new QLineEdit(&window);
    auto *next = new QLineEdit(&window);
    form->addRow("Пол", sex);
    form->addRow("Дата", next);
    // The check fails while the field is empty, so the first Enter must leave the focus here;
    // after Ж is typed it passes and Enter moves on.
    checkOnLeave(sex, [sex] { return !sex->text().isEmpty(); });
    EnterMovesOn::install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    sex->setFocus();
    QTRY_VERIFY(sex->hasFocus());
    pressEnter(sex);
    QTRY_VERIFY(sex->hasFocus());
    typeText(sex, "Ж");
    pressEnter(sex);
    QTRY_VERIFY(next->hasFocus());
}

void TestFields::choiceGroupIsOneField()
{
    QDialog window;
    auto *form = new QFormLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *choice = new ChoiceGroup("Вид оплаты", { "ОМС", "Бюджет", "Платные услуги" }, &window, 2);
    auto *after = new QLineEdit(&window);
    form->addRow("Поле", before);
    form->addRow(choice);
    form->addRow("Поле", after);
    QList<int> chosen;
    // Records every index the group emits so that the order of the moves can be compared.
    connect(choice, &ChoiceGroup::chosen, &window, [&chosen](int i) { chosen << i; });
    EnterMovesOn::install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(choice->currentIndex(), -1);
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    pressEnter(before);
    QTRY_VERIFY(choice->hasFocus()); // the group, not one of its buttons
    // From nothing chosen, Down picks 0 and then 1, Up goes back to 0, and Up from 0 goes to 2,
    // which gives 0, 1, 0, 2.
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Up);
    QTest::keyClick(choice, Qt::Key_Up); // wraps round to the last
    QCOMPARE(chosen, QList<int>({ 0, 1, 0, 2 }));
    QVERIFY(choice->button(2)->isChecked());
    pressEnter(choice);
    QTRY_VERIFY(after->hasFocus());
    // Clearing with -1 must also uncheck every button.
    choice->setCurrentIndex(-1);
    QCOMPARE(choice->currentIndex(), -1);
    QVERIFY(!choice->button(2)->isChecked());
    // A mouse click on a button chooses it and leaves the focus on the group itself.
    QTest::mouseClick(choice->button(1), Qt::LeftButton);
    QCOMPARE(choice->currentIndex(), 1);
    QTRY_VERIFY(choice->hasFocus());
    QTest::keyClick(choice, Qt::Key_Delete); // a required choice keeps its value
    QCOMPARE(choice->currentIndex(), 1);
    // Once the group may be empty, Backspace clears it to -1.
    choice->setMayBeEmpty(true);
    QTest::keyClick(choice, Qt::Key_Backspace);
    QCOMPARE(choice->currentIndex(), -1);
}

void TestFields::escapeAndClosingKeepUnsavedWork_data()
{
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("holdsWork");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("escapeCloses");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("closed");
    const QStringList asked { "Закрыть окно?" };
    // With nothing to lose, closing asks nothing and the window closes.
    QTest::newRow("no work to lose") << true << false << int(QMessageBox::No) << false << QStringList()
                                     << true;
    // When the window holds work the question is asked: No keeps the window open and Yes closes
    // it.
    QTest::newRow("work kept by No") << true << true << int(QMessageBox::No) << false << asked << false;
    QTest::newRow("work given up by Yes") << true << true << int(QMessageBox::Yes) << false << asked << true;
    // Without a question Escape itself closes the window, so the test returns before close().
    QTest::newRow("a window that does not ask")
        << false << true << int(QMessageBox::No) << true << QStringList() << true;
}

// Escape in a field of a window holding work does nothing; closing it asks first.
void TestFields::escapeAndClosingKeepUnsavedWork()
{
    QFETCH(bool, asks);
    QFETCH(bool, holdsWork);
    QFETCH(int, answer);
    QFETCH(bool, escapeCloses);
    WorkWindow window(asks);
    window.holdsWork = holdsWork;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.field->setFocus();
    QTRY_VERIFY(window.field->hasFocus());
    typeText(window.field, "текст");
    // The typed text must survive Escape in every row, and this is checked even when Escape closed
    // the window.
    QTest::keyClick(window.field, Qt::Key_Escape);
    QCOMPARE(window.isVisible(), !escapeCloses);
    QCOMPARE(window.field->text(), QString("текст"));
    if (escapeCloses)
        return;
    // The answerer is created before close() because the question is asked inside that call.
    ModalAnswerer answerer { QMessageBox::StandardButton(answer) };
    window.close();
    QTEST(answerer.texts, "questions");
    QTEST(!window.isVisible(), "closed");
}

void TestFields::errorIsShownWithItsOwnText()
{
    ModalAnswerer answerer;
    QDialog window;
    window.setWindowTitle("Окно");
    // runGuarded returns false when the operation throws Error, and the one message shown is
    // exactly the error's text.
    QVERIFY(!runGuarded(&window, [] { throw Error("Таблица stat: database is locked"); }));
    QCOMPARE(answerer.texts, QStringList { "Таблица stat: database is locked" });
    // An operation that throws nothing makes it return true.
    QVERIFY(runGuarded(&window, [] {}));
}

void TestFields::reindexWindowWithoutGroupSaysSo()
{
    TestClinic clinic;
    // The start directory is recorded before TFInde is built, so the window is constructed against
    // the test clinic.
    Config::recordStartDir(clinic.startDir());
    TFInde window;
    QCOMPARE(window.windowTitle(), "Индексация файлов базы данных");
    // With no group of files checked, start does not begin indexing: the button keeps its label
    // and the status says the conditions are incomplete.
    window.startButton()->click();
    QCOMPARE(window.startButton()->text(), "Создать индекс");
    QCOMPARE(window.statusLabel()->text(), "Заданы не все условия выбора");
}

void TestFields::reindexWindowShowsTheLabels()
{
    TestClinic clinic;
    Config::recordStartDir(clinic.startDir());
    TFInde window;
    window.directoriesBox()->setChecked(true);
    window.archiveBox()->setChecked(true);
    window.startButton()->click();
    // The button reads Идет Индексация while the job runs and returns to Создать индекс once the
    // job is done.
    QCOMPARE(window.startButton()->text(), "Идет Индексация");
    QVERIFY(waitForJob(&window));
    QCOMPARE(window.statusLabel()->text(), "Архивы данных переиндексированы");
    QCOMPARE(window.startButton()->text(), "Создать индекс");
    QCOMPARE(window.findChild<QProgressBar *>()->value(), 100);
}

void TestFields::reindexWindowStaysOpenOnError()
{
    // The clinic is built without a database, so indexing the database fails.
    TestClinic clinic(TestClinic::WithoutDatabase);
    Config::recordStartDir(clinic.startDir());
    ModalAnswerer answerer;
    TFInde window;
    window.show();
    window.databaseBox()->setChecked(true);
    window.startButton()->click();
    QVERIFY(waitForJob(&window));
    // The failure gives exactly one message, which names the database, and the window stays open.
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(clinic.databaseLabel()), qPrintable(answerer.texts.first()));
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
