// The plain directory windows driven by keys as the operator drives them.
#include "JobDriver.h"
#include "ModalAnswerer.h"
#include "TestKit.h"
#include "app/WindowFactory.h"
#include "platform/EditableRows.h"
#include "directories/ui/DirectoryWindow.h"
#include "directories/ui/RegStU.h"
#include "directories/ui/SpSpezU.h"
#include "widgets/EditGrid.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Makes the clinic's start directory current and records it in Config before creating the window,
// so the window is built against this clinic's files. Returns null if no window of type W comes
// back or if it never becomes active, so each test's QVERIFY(w) covers both cases.
template<typename W> std::unique_ptr<W> openWindow(TestClinic &c, const QString &windowClass)
{
    QDir::setCurrent(c.startDir());
    Config::recordStartDir(c.startDir());
    std::unique_ptr<W> w(qobject_cast<W *>(createOperationWindow(windowClass, QString(), nullptr)));
    if (w) {
        w->show();
        w->activateWindow();
        // Key clicks below go to the focused widget of the active window, so a window that cannot
        // be activated is deleted by reset rather than driven.
        if (!QTest::qWaitForWindowActive(w.get()))
            w.reset();
    }
    return w;
}

// Sends each character to the given widget as a key click that carries only its text. No events
// are processed between characters, which suits line edits that already hold the focus.
void type(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Types into the focused widget (the grid opens its cell editor on the first character).
void typeFocused(const QString &text)
{
    // The focused widget is looked up again for every character because the first one hands the
    // focus to the grid's cell editor. Processing events after each click lets that editor appear
    // before the next character arrives.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(
            QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QApplication::processEvents();
    }
}

// The window active again after a message box, its widget focused.
void refocus(QWidget *window, QWidget *widget)
{
    // QVERIFY in a void helper returns from the helper only, so a window that fails to become
    // active is recorded as a failure while the calling test goes on.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    widget->setFocus();
}

// Processing events and the 20 ms wait let the work a key starts, such as posting a row or moving
// the current cell, finish before the test checks its result.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    QApplication::processEvents();
    QTest::qWait(20);
}

} // namespace

// QTest runs these slots in the order declared. Each test builds its own TestClinic, so none
// depends on another's data.
class TestDirectoryWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gridKeysInsertPostDeleteAndDrop();
    void navigationBarMovesAndPosts();
    void registrySearchByKeys();
    void holidayAddedShowsAtOnce();
    void insurersFollowTheSelectedTerritory();
    void captionsAndColumnsOfTheWindows_data();
    void captionsAndColumnsOfTheWindows();
};

void TestDirectoryWindows::gridKeysInsertPostDeleteAndDrop()
{
    // One stored district, code 01, so the grid opens on row 0.
    TestClinic c;
    c.insert("uchas", { { "Sh", "01" }, { "Name", "Первый" } });
    auto w = openWindow<DirectoryWindow>(c, "TFUch");
    QVERIFY(w);
    EditGrid *grid = w->grid();
    grid->setFocus();
    QCOMPARE(grid->currentIndex().row(), 0);

    // Ins, a code, Enter to the name, the name, Enter, then Up leaves the new row: it is posted.
    key(Qt::Key_Insert);
    // Insert puts the rows into the inserting state; the code typed next goes into the new row's
    // first column.
    QVERIFY(w->rows()->isInserting());
    typeFocused("02");
    key(Qt::Key_Return);
    // Return after the code moves the current cell to the name column.
    QCOMPARE(grid->currentIndex().column(), 1);
    typeFocused("Второй");
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    // Leaving the new row posts it; QTRY_VERIFY polls, so the post may finish after further
    // events.
    QTRY_VERIFY(!w->rows()->isEditing());
    QCOMPARE(
        c.joined("SELECT Sh || ':' || Name FROM uchas ORDER BY Sh"), QStringLiteral("01:Первый,02:Второй"));

    // Esc drops the changes of the row in edit.
    grid->setCurrentIndex(w->rows()->index(0, 0));
    // Typing over row 0 puts the stored row into edit; Return keeps it in edit and moves to column
    // 1.
    typeFocused("09");
    key(Qt::Key_Return);
    QVERIFY(w->rows()->isEditing());
    QCOMPARE(grid->currentIndex(), w->rows()->index(0, 1));
    // Escape cancels the edit without closing the window, and the code shows 01 again.
    key(Qt::Key_Escape);
    QVERIFY(!w->rows()->isEditing());
    QVERIFY(w->isVisible());
    QCOMPARE(w->rows()->shown(0, 0), QStringLiteral("01"));

    // Ctrl+Del asks; No keeps the row, OK deletes it.
    {
        // This answerer replies No to the confirmation and keeps the text it was shown.
        ModalAnswerer no(QMessageBox::No);
        key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(no.texts, QStringList { "Удалить запись?" });
    }
    refocus(w.get(), grid);
    // Answering No deleted nothing: both rows are still stored.
    QCOMPARE(c.value("SELECT COUNT(*) FROM uchas").toInt(), 2);
    {
        ModalAnswerer ok(QMessageBox::Ok);
        key(Qt::Key_Delete, Qt::ControlModifier);
    }
    refocus(w.get(), grid);
    // The current row was row 0, so code 01 is the one deleted.
    QCOMPARE(c.joined("SELECT Sh FROM uchas"), QStringLiteral("02"));

    // A refused row stays in edit with its message; Esc then drops it.
    key(Qt::Key_Insert);
    // A second row with code 02 collides with the stored 02 once it is posted.
    typeFocused("02");
    key(Qt::Key_Return);
    {
        ModalAnswerer ok;
        key(Qt::Key_Down);
        // Leaving the row tries to post it, and the refusal's message box comes from that post, so
        // QTRY_COMPARE waits for its text.
        QTRY_COMPARE(ok.texts, QStringList { "Таблица uchas: запись с ключом Sh = 02 уже есть" });
    }
    refocus(w.get(), grid);
    // The refused row is still being inserted with its typed values; Escape removes it, leaving
    // the one stored row.
    QVERIFY(w->rows()->isInserting());
    key(Qt::Key_Escape);
    QCOMPARE(w->rows()->rowCount(), 1);
}

void TestDirectoryWindows::navigationBarMovesAndPosts()
{
    TestClinic c;
    for (const char *code : { "2778", "2779", "2989" })
        c.insert("D_str", { { "Kod_s", code }, { "Name", "СМО" } });
    auto w = openWindow<DirectoryWindow>(c, "TFDStrax");
    QVERIFY(w && w->bar());
    QCOMPARE(w->windowTitle(), QStringLiteral("Данные страховщиков"));
    // Last moves the current row to 2 and Prior moves it back to 1, the 2779 insurer that is
    // edited below.
    QTest::mouseClick(w->bar()->button(NavigationBar::Last), Qt::LeftButton);
    QCOMPARE(w->grid()->currentIndex().row(), 2);
    QTest::mouseClick(w->bar()->button(NavigationBar::Prior), Qt::LeftButton);
    QCOMPARE(w->grid()->currentIndex().row(), 1);
    w->grid()->setFocus();
    // Column 1 is the name. Typing there and pressing Return leave the row in edit, which enables
    // Post.
    w->grid()->setCurrentIndex(w->rows()->index(1, 1));
    typeFocused("Новое имя");
    key(Qt::Key_Return);
    QVERIFY(w->bar()->button(NavigationBar::Post)->isEnabled());
    // Clicking Post stores the edit: the row leaves the edit state and the 2779 insurer carries
    // the new name.
    QTest::mouseClick(w->bar()->button(NavigationBar::Post), Qt::LeftButton);
    QVERIFY(!w->rows()->isEditing());
    QCOMPARE(c.value("SELECT Name FROM D_str WHERE Kod_s = '2779'").toString(), QStringLiteral("Новое имя"));
}

void TestDirectoryWindows::registrySearchByKeys()
{
    TestClinic c;
    // Thirty filler rows with policies 00000 1 to 00029 1, so the wanted row is not the one the
    // window opens on (policy 00000 1).
    for (int i = 0; i < 30; ++i)
        c.insert("registrat",
            { { "SNPOL", QStringLiteral("%1 1").arg(i, 5, 10, QChar('0')) }, { "NubKar", QString::number(i) },
                { "Family", "Фамилия" }, { "Name", "Имя" } });
    c.insert("registrat",
        { { "SNPOL", "00012 0034567" }, { "NubKar", "77" }, { "Family", "Ёлкина" }, { "Name", "Анна" },
            { "Father", "Юрьевна" } });
    auto w = openWindow<TFRegSt>(c, "TFRegSt");
    QVERIFY(w);
    QCOMPARE(w->countLabel()->text(), QStringLiteral("В файле 31"));
    QVERIFY(w->personLabel()->text().startsWith(QStringLiteral("полис 00000 1 Фамилия Имя")));
    // The search button stays hidden until a search mode has been left with Return.
    QVERIFY(!w->searchButton()->isVisible());

    w->searchBy()->setFocus();
    key(Qt::Key_Down);
    key(Qt::Key_Down); // "Серии и № полиса"
    QCOMPARE(w->searchBy()->currentIndex(), 1);
    QVERIFY(!w->firstEntry()->isVisible());
    key(Qt::Key_Return); // leaving the choice shows its fields
    QTRY_COMPARE(QApplication::focusWidget(), w->firstEntry());
    // Policy search labels the first field Серия and shows the search button.
    QCOMPARE(w->firstLabel()->text(), QStringLiteral("Серия"));
    QVERIFY(w->searchButton()->isVisible());
    type(w->firstEntry(), "12");
    key(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->secondEntry());
    type(w->secondEntry(), "34567");
    key(Qt::Key_Return);
    // Return pads each field as the search needs it. Series 12 becomes 00012 plus a blank (6
    // characters), number 34567 becomes 0034567 plus three blanks (10 characters), and the focus
    // moves to the search button.
    QCOMPARE(w->firstEntry()->text(), QStringLiteral("00012 "));
    QCOMPARE(w->secondEntry()->text(), QStringLiteral("0034567   "));
    QCOMPARE(QApplication::focusWidget(), w->searchButton());
    key(Qt::Key_Return);
    // Return on the button runs the search, and the label then shows the found person with card
    // 77.
    QTRY_COMPARE(
        w->personLabel()->text(), QStringLiteral("полис 00012 0034567 Ёлкина Анна Юрьевна № амб.карты 77"));
}

void TestDirectoryWindows::holidayAddedShowsAtOnce()
{
    TestClinic c;
    c.insert("Prazd", { { "DaPrazd", QDate(2025, 1, 1) } });
    auto w = openWindow<TFSpPraz>(c, "TFSpPraz");
    QVERIFY(w);
    // The date field has the focus as soon as the window is shown.
    QTRY_COMPARE(QApplication::focusWidget(), w->dateField());
    // The first click on add leaves one row and gives the focus back to the date field.
    QTest::mouseClick(w->addButton(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w->dateField());
    QCOMPARE(w->rows()->rowCount(), 1);

    w->dateField()->setDate(QDate(2025, 5, 12));
    // A new date adds a row, makes it current and shows it as dd.MM.yyyy.
    QTest::mouseClick(w->addButton(), Qt::LeftButton);
    QCOMPARE(w->rows()->rowCount(), 2);
    QCOMPARE(w->grid()->currentIndex().row(), 1);
    QCOMPARE(w->rows()->shown(1, 0), QStringLiteral("12.05.2025"));
    {
        ModalAnswerer ok;
        // Adding the same date again is refused with a message that names the day.
        QTest::mouseClick(w->addButton(), Qt::LeftButton);
        QCOMPARE(ok.texts, QStringList { "Таблица Prazd: запись с ключом DaPrazd = 12.05.2025 уже есть" });
    }
    {
        ModalAnswerer ok;
        // Delete asks first; the confirmed delete removes the current row, leaving one.
        QTest::mouseClick(w->deleteButton(), Qt::LeftButton);
        QCOMPARE(ok.texts, QStringList { "Удалить запись?" });
    }
    QCOMPARE(w->rows()->rowCount(), 1);
}

void TestDirectoryWindows::insurersFollowTheSelectedTerritory()
{
    TestClinic c;
    c.insert("Terr", { { "Kod", "1101" }, { "Name", "г. Москва" } });
    c.insert("Terr", { { "Kod", "1137" }, { "Name", "Нижнереченская обл." } });
    c.insert("Compan", { { "Kod_ter", "1101" }, { "Kod_Kom", "0101" }, { "Name", "Московская СМО" } });
    c.insert("Compan", { { "Kod_ter", "1137" }, { "Kod_Kom", "2778" }, { "Name", "Первая СМО" } });
    c.insert("Compan", { { "Kod_ter", "1137" }, { "Kod_Kom", "2779" }, { "Name", "Вторая СМО" } });
    auto w = openWindow<TFStrCom>(c, "TFStrCom");
    QVERIFY(w);
    // The territory grid opens on 1101, so only its insurer shows. Down moves to 1137, and the
    // list follows with that territory's two insurers.
    QCOMPARE(w->insurers()->shownRows(), (QList<QStringList> { { "0101", "Московская СМО" } }));
    w->grid()->setFocus();
    key(Qt::Key_Down);
    QCOMPARE(w->insurers()->rowCount(), 2);
    QCOMPARE(w->insurers()->shown(0, 0), QStringLiteral("2778"));

    // A new insurer belongs to the selected territory.
    w->insurersGrid()->setFocus();
    // An insurer inserted in the lower grid gets the selected territory's code 1137 without it
    // being typed.
    key(Qt::Key_Insert);
    typeFocused("2989");
    key(Qt::Key_Return);
    typeFocused("Третья");
    key(Qt::Key_Return);
    // post() on the insurers grid returns true once the row is stored.
    QVERIFY(w->insurersGrid()->post());
    QCOMPARE(c.joined("SELECT Kod_Kom FROM Compan WHERE Kod_ter = '1137' ORDER BY Kod_Kom"),
        QStringLiteral("2778,2779,2989"));
}

void TestDirectoryWindows::captionsAndColumnsOfTheWindows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("headers"); // of the visible columns
    QTest::newRow("TFSpPolz") << "TFSpPolz"
                              << "Справочник пользователей (тех, кто вводит статталоны)"
                              << QStringList { "Пользователь" };
    QTest::newRow("TFM_work") << "TFM_work"
                              << "Справочник мест работы для платных" << QStringList { "Название" };
    QTest::newRow("TFParernt") << "TFParernt"
                               << "Родителей"
                               << QStringList { "Фамилия родителя", "Имя", "Отчество", "Дата рождения",
                                      "Серия и № полиса", "Адрес", "Серия и № документа" };
    QTest::newRow("TFSpRabot") << "TFSpRabot"
                               << "Работающие граждане"
                               << QStringList { "S_pol", "N_pol", "Ss", "Fam", "Im", "Ot", "Sex", "Dr",
                                      "D_obnov", "S_inn", "S_kpp" };
}

void TestDirectoryWindows::captionsAndColumnsOfTheWindows()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QStringList, headers);
    TestClinic c;
    if (window == "TFM_work")
        c.db().dropTable("m_work"); // made when the window opens
    auto w = openWindow<DirectoryWindow>(c, window);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    QStringList shown;
    // Only the columns the grid does not hide are collected, in model order, to compare with the
    // expected headers.
    for (int col = 0; col < w->rows()->columnCount(); ++col) {
        if (!w->grid()->isColumnHidden(col))
            shown << w->rows()->headerData(col, Qt::Horizontal).toString();
    }
    QCOMPARE(shown, headers);
}

// QTEST_MAIN creates a QApplication, which the shown windows need.
QTEST_MAIN(TestDirectoryWindows)
#include "tst_directorywindows.moc"
