// The field behaviours every window shares, driven by keys as an operator
// types: Enter moving on, letter rules, dates completing their year, checks
// that keep the focus, and the one catch site for an operation's error.
#include "db/ui/IndeU.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "testkit/JobDriver.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/TestKit.h"
#include "widgets/Fields.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void pressEnter(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

class TestFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enterMovesToTheNextFieldSkippingLabels();
    void letterRules_data();
    void letterRules();
    void dateCompletesItsYear();
    void failedCheckKeepsTheFocus();
    void choiceGroupIsOneField();
    void errorIsShownWithItsOwnText();
    void reindexWindowWithoutGroupOnlyChangesItsCaption();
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
    list->hidePopup();
    pressEnter(list); // a closed list moves on too
    QTRY_VERIFY(last->hasFocus());
}

void TestFields::letterRules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("series upper-cased, ё kept") << int(LetterField::UpperRussian32) << "аб ё"
                                                << "АБ ё";
    QTest::newRow("diagnosis code") << int(LetterField::LatinCapitals) << "j06,9"
                                    << "J06.9";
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
    Clock::setToday(QDate(2019, 3, 21));
    DateField field;
    field.show();
    field.setFocus();
    field.setCursorPosition(0);
    typeText(&field, "0503");
    QCOMPARE(field.date(), QDate(2019, 3, 5));
    field.setYearRule([](int month) { return month >= 10 ? 2018 : 2019; });
    field.clear();
    field.setCursorPosition(0);
    typeText(&field, "1511");
    QCOMPARE(field.date(), QDate(2018, 11, 15));
    field.setYearRule({}); // a birth date: the year is typed
    field.clear();
    field.setCursorPosition(0);
    typeText(&field, "05031961");
    QCOMPARE(field.date(), QDate(1961, 3, 5));
    Clock::setToday(QDate());
}

void TestFields::failedCheckKeepsTheFocus()
{
    QDialog window;
    auto *form = new QFormLayout(&window);
    auto *sex = new QLineEdit(&window);
    auto *next = new QLineEdit(&window);
    form->addRow("Пол", sex);
    form->addRow("Дата", next);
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
    connect(choice, &ChoiceGroup::chosen, &window, [&chosen](int i) { chosen << i; });
    EnterMovesOn::install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(choice->currentIndex(), -1);
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    pressEnter(before);
    QTRY_VERIFY(choice->hasFocus()); // the group, not one of its buttons
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Up);
    QTest::keyClick(choice, Qt::Key_Up); // wraps round to the last
    QCOMPARE(chosen, QList<int>({ 0, 1, 0, 2 }));
    QVERIFY(choice->button(2)->isChecked());
    pressEnter(choice);
    QTRY_VERIFY(after->hasFocus());
    choice->setCurrentIndex(-1);
    QCOMPARE(choice->currentIndex(), -1);
    QVERIFY(!choice->button(2)->isChecked());
    QTest::mouseClick(choice->button(1), Qt::LeftButton);
    QCOMPARE(choice->currentIndex(), 1);
    QTRY_VERIFY(choice->hasFocus());
}

void TestFields::errorIsShownWithItsOwnText()
{
    ModalAnswerer answerer;
    QDialog window;
    window.setWindowTitle("Окно");
    QVERIFY(!runGuarded(&window, [] { throw Error("Таблица stat: database is locked"); }));
    QCOMPARE(answerer.texts, QStringList { "Таблица stat: database is locked" });
    QVERIFY(runGuarded(&window, [] {}));
}

void TestFields::reindexWindowWithoutGroupOnlyChangesItsCaption()
{
    TestClinic clinic;
    Config::recordStartDir(clinic.startDir());
    TFInde window;
    QCOMPARE(window.windowTitle(), "Индексация файлов базы данных");
    window.startButton()->click();
    QCOMPARE(window.startButton()->text(), "Идет Индексация");
    QCOMPARE(window.statusLabel()->text(), "");
}

void TestFields::reindexWindowShowsTheLabels()
{
    TestClinic clinic;
    Config::recordStartDir(clinic.startDir());
    TFInde window;
    window.directoriesBox()->setChecked(true);
    window.archiveBox()->setChecked(true);
    window.startButton()->click();
    QVERIFY(waitForJob(&window));
    QCOMPARE(window.statusLabel()->text(), "Архивы данных переиндексированы");
    QCOMPARE(window.findChild<QProgressBar *>()->value(), 100);
}

void TestFields::reindexWindowStaysOpenOnError()
{
    TestClinic clinic(TestClinic::WithoutDatabase);
    Config::recordStartDir(clinic.startDir());
    ModalAnswerer answerer;
    TFInde window;
    window.show();
    window.databaseBox()->setChecked(true);
    window.startButton()->click();
    QVERIFY(waitForJob(&window));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains("veldora.sqlite"), qPrintable(answerer.texts.first()));
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
