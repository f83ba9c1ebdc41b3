// The coupon browser and the archive browser driven as the operator does.
#include "BrowserFixture.h"
#include "entry/EntryWindowDriver.h"
#include "entry/ui/VvodU.h"
#include "review/CouponRows.h"
#include "review/ui/PrArxU.h"
#include "review/ui/PrStU.h"
#include "service/Archive.h"
#include "testkit/ModalAnswerer.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace EntryWindowDriver;

namespace {

// Returns the index of the first column whose horizontal header text equals caption, or -1 when no
// header matches.
int columnOf(const QAbstractItemModel *model, const QString &caption)
{
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    }
    return -1;
}

// Reads the text the coupon model holds in the grid's current row under the captioned column. It
// reads the model, so it answers for hidden columns too.
QString shown(const BrowserWindow &w, const QString &caption)
{
    const QModelIndex current = w.couponGrid()->currentIndex();
    return w.coupons()->data(w.coupons()->index(current.row(), columnOf(w.coupons(), caption))).toString();
}

// Clicks the search-choice button with that id, then lets the resulting events run before the test
// goes on.
void choose(BrowserWindow &w, int choice)
{
    w.searchChoice()->button(choice)->click();
    settle();
}

// The cell of the first coupon in the column: its editor opened by F2 and the
// text typed over what it holds; then Enter. The editor, or none when it did not open.
QLineEdit *editCell(TFPrSt &w, const QString &caption, const QString &text)
{
    w.couponGrid()->setCurrentIndex(w.coupons()->index(0, columnOf(w.coupons(), caption)));
    w.couponGrid()->setFocus();
    QTest::keyClick(w.couponGrid(), Qt::Key_F2);
    // F2 opens an editor in the cell, and the focus widget is taken as that editor. Anything other
    // than a QLineEdit counts as no editor.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        return nullptr;
    editor->selectAll();
    typeText(editor, text);
    // Return commits the edit, and settle lets the model's write and any message box run before
    // the caller checks.
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    return editor;
}

} // namespace

class TestBrowserWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void opensOnTheCouponsWithTheirRows();
    void search_data();
    void search();
    void editingTheSurnameVoidsIdentification();
    void gridEditsPassTheEntryRules_data();
    void gridEditsPassTheEntryRules();
    void typingOnARowEditsNothing();
    void insurerAndPolicyShownWholeAndChildGridsFiveRows();
    void addingAndDeletingLinesMoveLastServiceDate_data();
    void addingAndDeletingLinesMoveLastServiceDate();
    void deletingACoupon_data();
    void deletingACoupon();
    void deletingACompanionDiagnosis();
    void mekFilterAndResubmission();
    void archiveBrowser();

private:
    // Runs a query with one Iden bound and returns the result as one string, in the form the
    // clinic's joined gives it.
    QString stored(const QString &sql, qint64 iden) { return m_clinic->joined(sql, { iden }); }

    std::unique_ptr<TestClinic> m_clinic;
    BrowserFixture::Coupons m_coupons;
};

// Config is pointed at this clinic's start directory before any window in the test is built.
void TestBrowserWindows::init()
{
    m_clinic = std::make_unique<TestClinic>();
    m_coupons = BrowserFixture::fill(*m_clinic);
    Config::recordStartDir(m_clinic->startDir());
}

// The window opens on the local coupon, first in order of entry. Its child grids hold two main
// services, a referral, a parent, two companion diagnoses, and the first companion's single
// service of 4 March.
void TestBrowserWindows::opensOnTheCouponsWithTheirRows()
{
    TFPrSt w;
    w.show();
    QCOMPARE(w.countLabel()->text(), QStringLiteral("4"));
    QCOMPARE(w.currentIden(), m_coupons.local);
    // The local coupon is identified in the fixture, so the identification label shows.
    QVERIFY(w.identifiedLabel()->isVisibleTo(&w));
    QCOMPARE(w.mainServices()->rowCount(), 2);
    QCOMPARE(w.referrals()->rowCount(), 1);
    QCOMPARE(w.parents()->rowCount(), 1);
    QCOMPARE(w.companions()->rowCount(), 2);
    QCOMPARE(w.companionServices()->rowCount(), 1);
    QCOMPARE(w.companionServices()->value(0, 0).toString(), QStringLiteral("04.03.2024"));
    QCOMPARE(shown(w, "Специалист"), QStringLiteral("Смирнов А.А."));
    QCOMPARE(shown(w, "Наименование цели"), QStringLiteral("По заболеванию"));
    QCOMPARE(shown(w, "ЛПУ прикр."), QStringLiteral("ГП № 1"));
    const int work = columnOf(w.coupons(), "Место работы");
    // The work-place column stays hidden while the local coupon is current.
    QVERIFY(w.couponGrid()->isColumnHidden(work));

    // The companion services follow the companion diagnosis selected.
    w.companions()->setCurrentIndex(w.companions()->model()->index(1, 0));
    QCOMPARE(w.companionServices()->value(0, 0).toString(), QStringLiteral("02.03.2024"));

    // A paid coupon shows its work place; a non-resident one with K_SUM is identified.
    w.selectRow(2);
    QCOMPARE(w.currentIden(), m_coupons.paid);
    QVERIFY(!w.couponGrid()->isColumnHidden(work));
    QCOMPARE(shown(w, "Место работы"), QStringLiteral("Завод"));
    QVERIFY(!w.identifiedLabel()->isVisibleTo(&w));
    // The paid coupon has no main service lines.
    QCOMPARE(w.mainServices()->rowCount(), 0);
    // Back on row 1 the label shows again and the work-place column hides again, so both follow
    // the selected row.
    w.selectRow(1);
    QVERIFY(w.identifiedLabel()->isVisibleTo(&w));
    QVERIFY(w.couponGrid()->isColumnHidden(work));
}

void TestBrowserWindows::search_data()
{
    // choice is the id of the search button: 0 for card, 1 for policy, 2 for filling date. "0203"
    // is typed as day and month, which is 2 March, the refused coupon's filling date.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // the coupon selected, or the text left in the field
    QTest::addColumn<bool>("byEnter");     // Enter in the search field instead of "Искать"
    QTest::newRow("card") << 0 << "300"
                          << "unfilled" << false;
    QTest::newRow("card by Enter") << 0 << "300"
                                   << "unfilled" << true;
    QTest::newRow("filling date by Enter") << 2 << "0203"
                                           << "refused" << true;
    // An empty search moves nothing and leaves the message "Не заданы условия поиска" in the text
    // field, whether started by button or by Enter.
    QTest::newRow("empty text by Enter") << 0 << ""
                                         << "Не заданы условия поиска" << true;
    QTest::newRow("card in capitals") << 0 << "КА12"
                                      << "refused" << false;
    // A card that is not found leaves the paid coupon, selected beforehand, as the current one.
    QTest::newRow("card not found keeps the selection") << 0 << "999"
                                                        << "paid" << false;
    // A policy typed in lower case finds the paid coupon's "АБ 654321".
    QTest::newRow("policy") << 1 << "аб 654321"
                            << "paid" << false;
    QTest::newRow("filling date") << 2 << "0203"
                                  << "refused" << false;
    QTest::newRow("empty text") << 0 << ""
                                << "Не заданы условия поиска" << false;
    QTest::newRow("empty date") << 2 << ""
                                << "Не заданы условия поиска" << false;
}

void TestBrowserWindows::search()
{
    QFETCH(int, choice);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, byEnter);
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    choose(w, choice);
    QVERIFY(w.searchButton()->isVisible());
    // The date choice has a field of its own and hides the text field, which the check below
    // asserts.
    QLineEdit *field = choice == 2 ? static_cast<QLineEdit *>(w.searchDateField()) : w.searchField();
    QVERIFY(field->isVisible());
    QCOMPARE(w.searchField()->isVisible(), choice != 2);
    const QMap<QString, qint64> coupons = { { "local", m_coupons.local }, { "refused", m_coupons.refused },
        { "paid", m_coupons.paid }, { "unfilled", m_coupons.unfilled } };
    // Start from the paid coupon, wherever the order puts it.
    for (int row = 0; row < w.coupons()->rowCount(); ++row) {
        if (w.coupons()->iden(row) == m_coupons.paid)
            w.selectRow(row);
    }
    if (!typed.isEmpty())
        typeInto(field, typed);
    if (byEnter) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
    } else {
        w.searchButton()->click();
    }
    // When expected names a coupon, the search must select it and load its main services, counted
    // as the usl_od rows with O_s '1'. Otherwise expected is the message left in the text field.
    if (coupons.contains(expected)) {
        QCOMPARE(w.currentIden(), coupons.value(expected));
        QCOMPARE(w.mainServices()->rowCount(),
            m_clinic->value("SELECT count(*) FROM usl_od WHERE Iden = ? AND O_s = '1'", { w.currentIden() })
                .toInt());
    } else {
        // Even for the date choice, the message appears in the text field, which is shown again
        // for it.
        QVERIFY(w.searchField()->isVisible());
        QCOMPARE(w.searchField()->text(), expected);
    }

    // "откл. поиск" hides the search and returns to the order of entry.
    choose(w, 3);
    QVERIFY(
        !w.searchButton()->isVisible() && !w.searchField()->isVisible() && !w.searchDateField()->isVisible());
    // Back in order of entry, the local coupon is first again.
    QCOMPARE(w.coupons()->iden(0), m_coupons.local);
}

// Editing the surname cell through F2 stores the new surname and clears Mkod, and the model shows
// the new text at once.
void TestBrowserWindows::editingTheSurnameVoidsIdentification()
{
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.identifiedLabel()->isVisible());
    const QModelIndex surname = w.coupons()->index(0, columnOf(w.coupons(), "Фамилия"));
    QVERIFY(editCell(w, "Фамилия", QStringLiteral("Иваненко")));
    QCOMPARE(stored("SELECT Fam || '|' || Mkod FROM stat WHERE Iden = ?", m_coupons.local),
        QStringLiteral("Иваненко|"));
    QCOMPARE(w.coupons()->data(surname).toString(), QStringLiteral("Иваненко"));
    // Moving away and back makes the window read the coupon's identification again, and the label
    // is now hidden.
    w.selectRow(1);
    w.selectRow(0);
    QVERIFY(!w.identifiedLabel()->isVisible());

    // A field outside the identification keeps it.
    m_clinic->db().exec("UPDATE stat SET Mkod = '110001' WHERE Iden = ?", { m_coupons.local });
    // setData on the model writes just as the editor does, and the СНИЛС column is not part of the
    // identification.
    QVERIFY(w.coupons()->setData(w.coupons()->index(0, columnOf(w.coupons(), "СНИЛС")), "111-222-333 44"));
    QCOMPARE(stored("SELECT Ss || '|' || Mkod FROM stat WHERE Iden = ?", m_coupons.local),
        QStringLiteral("111-222-333 44|110001"));
    // Looked-up columns are not edited.
    QVERIFY(!(
        w.coupons()->flags(w.coupons()->index(0, columnOf(w.coupons(), "ЛПУ прикр."))) & Qt::ItemIsEditable));
}

void TestBrowserWindows::gridEditsPassTheEntryRules_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // stored is what the column holds afterwards. When the edit is refused that is the fixture's
    // value. When it is taken it is the converted value, e.g. " 200 " trimmed to "200", "2" stored
    // as "Ж", "k02.1" as "K02.1", and "02.03.24" as 2024-03-02.
    QTest::addColumn<QString>("message"); // empty when the value is taken

    QTest::newRow("card beginning with 0") << "№ карты"
                                           << "0123"
                                           << "100"
                                           << "Поле № карты: значение \"0123\" не принято";
    // The message sets the card column's limit at 10 characters.
    QTest::newRow("surname too long for a card") << "№ карты"
                                                 << "Преображенская"
                                                 << "100"
                                                 << "Поле № карты: \"Преображенская\" длиннее 10 символов";
    QTest::newRow("card trimmed") << "№ карты"
                                  << " 200 "
                                  << "200"
                                  << "";
    QTest::newRow("surname as entry saves it") << "Фамилия"
                                               << "петрова-водкина"
                                               << "Петрова-Водкина"
                                               << "";
    QTest::newRow("sex by its digit") << "Пол"
                                      << "2"
                                      << "Ж"
                                      << "";
    // W19 is refused as an external cause and Z99.9 as absent from the directory, so both leave
    // J06.9 stored.
    QTest::newRow("external cause for a diagnosis") << "Диагноз"
                                                    << "W19"
                                                    << "J06.9"
                                                    << "Это внешняя причина, а не диагноз";
    QTest::newRow("diagnosis missing from the directory")
        << "Диагноз"
        << "Z99.9"
        << "J06.9"
        << "Диагноз Z99.9 не найден в справочнике диагнозов";
    QTest::newRow("diagnosis in Latin lower case") << "Диагноз"
                                                   << "k02.1"
                                                   << "K02.1"
                                                   << "";
    QTest::newRow("filling date after today") << "Дата заполнения"
                                              << "21.03.2024"
                                              << "2024-03-05"
                                              << "Поле Дата заполнения: значение \"21.03.2024\" не принято";
    QTest::newRow("visit date with a two-digit year") << "Дата обращения"
                                                      << "02.03.24"
                                                      << "2024-03-02"
                                                      << "";
    // 31 February is not a date, so the birth date stays 1980-05-17.
    QTest::newRow("birth date that is no date") << "Дата рождения"
                                                << "31.02.1980"
                                                << "1980-05-17"
                                                << "Неверная дата: 31.02.1980";
    // "0" is outside the purpose codes, so the stored code stays "9".
    QTest::newRow("purpose outside its list") << "Цель посещения"
                                              << "0"
                                              << "9"
                                              << "Поле Цель посещения: недопустимый код \"0\"";
}

// Typed into a cell and Enter pressed: a refused value is not written, stays
// in the editor and its message is shown; a taken one is stored as entry stores it.
void TestBrowserWindows::gridEditsPassTheEntryRules()
{
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The model's column list maps the caption to its stat field, which is used to read the stored
    // value back.
    const QString field = w.coupons()->columns().at(columnOf(w.coupons(), caption)).field;
    // ok collects the text of each message box shown during the edit, so an empty list means none
    // appeared.
    ModalAnswerer ok;
    QLineEdit *editor = editCell(w, caption, typed);
    QVERIFY(editor);
    QCOMPARE(ok.texts, message.isEmpty() ? QStringList() : QStringList { message });
    QCOMPARE(this->stored("SELECT " + field + " FROM stat WHERE Iden = ?", m_coupons.local), stored);
    if (message.isEmpty())
        return;
    // A refused value keeps the editor open, focused and holding what was typed, so the operator
    // can correct it.
    QVERIFY(editor->isVisible());
    QCOMPARE(w.focusWidget(), editor);
    QCOMPARE(editor->text(), typed);
    // Escape leaves the cell as it was.
    QTest::keyClick(editor, Qt::Key_Escape);
    settle();
    // Escape closes the editor without a second message, and the stored value is still the old
    // one.
    QCOMPARE(ok.texts.size(), 1);
    QCOMPARE(this->stored("SELECT " + field + " FROM stat WHERE Iden = ?", m_coupons.local), stored);
}

// Typing while the grid itself has focus, without F2, must not open an editor. The card stays
// "100", focus and selection stay on the grid and the local coupon, and no message appears.
void TestBrowserWindows::typingOnARowEditsNothing()
{
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ModalAnswerer ok;
    w.couponGrid()->setCurrentIndex(w.coupons()->index(0, columnOf(w.coupons(), "№ карты")));
    w.couponGrid()->setFocus();
    typeText(w.couponGrid(), QStringLiteral("Иванов"));
    QTest::keyClick(w.couponGrid(), Qt::Key_Return);
    settle();
    QCOMPARE(QApplication::focusWidget(), w.couponGrid());
    QCOMPARE(stored("SELECT Nub_k FROM stat WHERE Iden = ?", m_coupons.local), QStringLiteral("100"));
    QCOMPARE(w.currentIden(), m_coupons.local);
    QVERIFY(ok.texts.isEmpty());
}

// A long insurer name is added to Compan and given to the local coupon, together with a 16-digit
// policy number.
void TestBrowserWindows::insurerAndPolicyShownWholeAndChildGridsFiveRows()
{
    const QString insurer = QStringLiteral("Филиал ООО «Капитал Медицинское Страхование» в Оренбурге");
    m_clinic->insert(
        QStringLiteral("Compan"), { { "Kod_ter", "1137" }, { "Kod_Kom", "2990" }, { "Name", insurer } });
    m_clinic->db().exec(
        "UPDATE stat SET Company = '2990', Sn_pol = '5601234567890123' WHERE Iden = ?", { m_coupons.local });
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QFontMetrics metrics = w.couponGrid()->fontMetrics();
    QCOMPARE(shown(w, "Компания"), insurer);
    // Each column must be wider than its whole text in the grid's font, so neither the name nor
    // the policy is cut off.
    QVERIFY(
        w.couponGrid()->columnWidth(columnOf(w.coupons(), "Компания")) > metrics.horizontalAdvance(insurer));
    // The shown policy puts the series "АБ" before the number.
    QVERIFY(w.couponGrid()->columnWidth(columnOf(w.coupons(), "Серия № полиса"))
        > metrics.horizontalAdvance(QStringLiteral("АБ 5601234567890123")));
    // Each child grid's viewport must fit at least five rows of the default height.
    for (const TableGrid *grid :
        { w.mainServices(), w.referrals(), w.parents(), w.companions(), w.companionServices() })
        QVERIFY(grid->viewport()->height() >= 5 * grid->verticalHeader()->defaultSectionSize());
}

void TestBrowserWindows::addingAndDeletingLinesMoveLastServiceDate_data()
{
    QTest::addColumn<bool>("companion");
    // line is O_s followed by Diag. A main line gets 1 with J06.9, and a companion line gets 2
    // with K02.1, the first companion diagnosis.
    QTest::addColumn<QString>("line"); // O_s and Diag of the line added
    QTest::newRow("main diagnosis") << false << "1J06.9";
    QTest::newRow("companion diagnosis") << true << "2K02.1";
}

void TestBrowserWindows::addingAndDeletingLinesMoveLastServiceDate()
{
    QFETCH(bool, companion);
    QFETCH(QString, line);
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    TableGrid *grid = companion ? w.companionServices() : w.mainServices();
    const int before = grid->rowCount();
    // The handler for the service entry window is set before the click that opens it. It types 6
    // March as "0603" and the code B01.047.001, then saves.
    whenOpened<TFVvod>([](TFVvod *s) {
        typeInto(s->dateField(), QStringLiteral("0603"));
        typeInto(s->currentCodeField(), QStringLiteral("B01.047.001"));
        enter();
        s->saveButton()->click();
    });
    (companion ? w.addCompanionServiceButton() : w.addMainServiceButton())->click();
    // The new 6 March line moves D_P_Usl forward to that date.
    QCOMPARE(
        stored("SELECT D_P_Usl FROM stat WHERE Iden = ?", m_coupons.local), QStringLiteral("2024-03-06"));
    QCOMPARE(
        stored("SELECT O_s || Diag FROM usl_od WHERE Iden = ? AND D_okaz = '2024-03-06'", m_coupons.local),
        line);
    QCOMPARE(w.currentIden(), m_coupons.local);
    // The grid gains one row, and the window stays on the local coupon.
    QCOMPARE(grid->rowCount(), before + 1);
    QCOMPARE(shown(w, "Дата оказания последней услуги"), QStringLiteral("06.03.2024"));

    // The new line is the last of its grid; "No" keeps it, OK deletes it.
    grid->setCurrentIndex(grid->model()->index(grid->rowCount() - 1, 0));
    {
        // This answerer answers the confirmation with No. Its block ends before ok is made, so the
        // two answerers never exist at the same time.
        ModalAnswerer no(QMessageBox::No);
        (companion ? w.deleteCompanionServiceButton() : w.deleteMainServiceButton())->click();
        QCOMPARE(no.texts, QStringList { "Удалить запись?" });
    }
    QCOMPARE(grid->rowCount(), before + 1);
    grid->setCurrentIndex(grid->model()->index(grid->rowCount() - 1, 0));
    ModalAnswerer ok;
    (companion ? w.deleteCompanionServiceButton() : w.deleteMainServiceButton())->click();
    QCOMPARE(ok.texts, QStringList { "Удалить запись?" });
    // Deleting the 6 March line brings D_P_Usl back to 4 March.
    QCOMPARE(
        stored("SELECT D_P_Usl FROM stat WHERE Iden = ?", m_coupons.local), QStringLiteral("2024-03-04"));
    // Four lines remain: the fixture's two main lines and two companion lines.
    QCOMPARE(m_clinic->value("SELECT count(*) FROM usl_od WHERE Iden = ?", { m_coupons.local }).toInt(), 4);
}

void TestBrowserWindows::deletingACoupon_data()
{
    // The button is carried as an int and cast back to StandardButton below.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("OK") << int(QMessageBox::Ok) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
}

void TestBrowserWindows::deletingACoupon()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    const int rows = BrowserFixture::rowsOf(*m_clinic, m_coupons.local);
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ModalAnswerer answerer { QMessageBox::StandardButton(answer) };
    w.deleteCouponButton()->click();
    QCOMPARE(answerer.texts, QStringList { "Удалить запись?" });
    // rowsOf must fall to zero after OK and stay as it was after No.
    QCOMPARE(BrowserFixture::rowsOf(*m_clinic, m_coupons.local), deleted ? 0 : rows);
    QCOMPARE(w.countLabel()->text(), deleted ? QStringLiteral("3") : QStringLiteral("4"));
    // After a deletion, the next coupon in order of entry, the refused one, becomes current.
    QCOMPARE(w.currentIden(), deleted ? m_coupons.refused : m_coupons.local);
}

void TestBrowserWindows::deletingACompanionDiagnosis()
{
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ModalAnswerer ok;
    w.deleteCompanionButton()->click(); // K02.1, the first
    // The companion's service line goes with it, leaving only K05.0 in both soput and usl_od.
    QCOMPARE(stored("SELECT Diag FROM soput WHERE Iden = ?", m_coupons.local),
        QStringLiteral("K05.0"));
    QCOMPARE(stored("SELECT Diag FROM usl_od WHERE Iden = ? AND O_s = '2'", m_coupons.local),
        QStringLiteral("K05.0"));
    QCOMPARE(w.companions()->rowCount(), 1);
    // The referral button removes the local coupon's only referral.
    w.deleteReferralButton()->click();
    QCOMPARE(m_clinic->value("SELECT count(*) FROM napr WHERE IDENT = ?", { m_coupons.local }).toInt(), 0);
    QCOMPARE(w.referrals()->rowCount(), 0);
    // Each of the two deletions asks for one confirmation.
    QCOMPARE(ok.texts.size(), 2);
}

void TestBrowserWindows::mekFilterAndResubmission()
{
    TFPrSt w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Both delete actions must exist in the window's menu.
    QVERIFY(w.menuAction("Удалить по дате заполнения") && w.menuAction("Удалить по № карты"));

    // A coupon without MEK is not put forward again.
    w.menuAction("Предъявить повторно")->trigger();
    // VIB stays null rather than false, so the action wrote nothing.
    QVERIFY(m_clinic->value("SELECT VIB FROM stat WHERE Iden = ?", { m_coupons.local }).isNull());

    // The filter leaves only the refused coupon, which becomes current.
    w.menuAction("Установить фильтр по МЭК")->trigger();
    QCOMPARE(w.countLabel()->text(), QStringLiteral("1"));
    QCOMPARE(w.currentIden(), m_coupons.refused);
    w.menuAction("Предъявить повторно")->trigger();
    // Resubmitting sets VIB and the grid shows "Да". Withdrawing sets it false, and the cell then
    // shows nothing.
    QCOMPARE(stored("SELECT CASE WHEN VIB THEN 1 ELSE 0 END FROM stat WHERE Iden = ?", m_coupons.refused), QStringLiteral("1"));
    QCOMPARE(shown(w, "Повторное предъявление"), QStringLiteral("Да"));
    w.menuAction("Отказаться от повторного")->trigger();
    QCOMPARE(stored("SELECT CASE WHEN VIB THEN 1 ELSE 0 END FROM stat WHERE Iden = ?", m_coupons.refused), QStringLiteral("0"));
    QCOMPARE(shown(w, "Повторное предъявление"), QString());

    // The filter holds under a search order too.
    choose(w, 0);
    // The count stays at one under card order as well.
    QCOMPARE(w.countLabel()->text(), QStringLiteral("1"));
    // Removing the filter brings back all four coupons.
    w.menuAction("Снять фильтр по МЕК")->trigger();
    QCOMPARE(w.countLabel()->text(), QStringLiteral("4"));
    // Triggering delete by card here removes nothing, and all four coupons remain.
    w.menuAction("Удалить по № карты")->trigger();
    QCOMPARE(w.countLabel()->text(), QStringLiteral("4"));
}

void TestBrowserWindows::archiveBrowser()
{
    // Moves the coupons of March 2024 out to the archive, and the archive browser then counts
    // three records.
    moveCoupons(m_clinic->db(), ArchiveDirection::Out, QDate(2024, 3, 1), QDate(2024, 3, 31));
    TFPrArx w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.countLabel()->text(), QStringLiteral("записей 3"));
    // The archive offers three search choices, and none of its cells can be edited.
    QCOMPARE(w.searchChoice()->count(), 3);
    QCOMPARE(w.coupons()->flags(w.coupons()->index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);

    // Choice 1 searches by surname regardless of case: "петров" finds Петров at row 2, and
    // "ИВАНОВ" finds row 0.
    choose(w, 1);
    typeInto(w.searchField(), QStringLiteral("петров"));
    w.searchButton()->click();
    QCOMPARE(shown(w, "Фамилия"), QStringLiteral("Петров"));
    QCOMPARE(w.couponGrid()->currentIndex().row(), 2);
    typeInto(w.searchField(), QStringLiteral("ИВАНОВ"));
    w.searchButton()->click();
    QCOMPARE(w.couponGrid()->currentIndex().row(), 0);
    // Row 0 fills the archive's child grids with its prescriptions, main services, companions and
    // companion services.
    QCOMPARE(w.prescriptions()->rowCount(), 1);
    QCOMPARE(w.mainServices()->rowCount(), 2);
    QCOMPARE(w.companions()->rowCount(), 2);
    QCOMPARE(w.companionServices()->rowCount(), 1);

    // Card search finds "ка12", which is Петров's coupon, and an empty search leaves the message
    // in the field.
    choose(w, 0);
    typeInto(w.searchField(), QStringLiteral("ка12"));
    w.searchButton()->click();
    QCOMPARE(shown(w, "Фамилия"), QStringLiteral("Петров"));
    w.searchField()->clear();
    w.searchButton()->click();
    QCOMPARE(w.searchField()->text(), QStringLiteral("Не заданы условия поиска"));
}

// The window tests need widgets, so QTEST_MAIN builds a widget application.
QTEST_MAIN(TestBrowserWindows)
#include "tst_browserwindows.moc"
