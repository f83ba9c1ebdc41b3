// The coupon entry window driven by keys as operators use it: the user,
// identification by policy, the main diagnosis with its service lines, a
// companion diagnosis, F2, and the rows the save writes; a duplicate, a
// newborn's parent, a non-resident through the register, Enter's road and the
// lists it passes, the dental mode, Escape and closing with a coupon unsaved.
#include "EntryWindowDriver.h"
#include "entry/CouponEntry.h"
#include "entry/ui/VVReU.h"
#include "entry/ui/VVSoputU.h"
#include "entry/ui/VvStDiagnosisPage.h"
#include "entry/ui/VvStLinePages.h"
#include "entry/ui/VvStPatientPage.h"
#include "entry/ui/VvStPersonPages.h"
#include "entry/ui/VvStU.h"
#include "entry/ui/VvStUserPage.h"
#include "entry/ui/VvodU.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/OpenedFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

using namespace EntryWindowDriver;

namespace {

// Date, doctor and service code typed in the service dialog, then "Сохранить".
void enterServiceLine(TFVvod *d, const QString &dayMonth, const QString &doctor, const QString &code)
{
    // Only day and month are typed; wholeCouponByKeys reads "1103" back from the services grid as
    // 11.03.2024.
    typeInto(d->dateField(), dayMonth);
    enter();
    // Each focus check pins one step of the dialog's Enter order. If that order changes, the test
    // stops here instead of typing the doctor or the code into the wrong field.
    QCOMPARE(focused(), d->doctorField());
    typeText(d->doctorField(), doctor);
    enter();
    enter(); // the nurse
    enter(); // the level
    QCOMPARE(focused(), d->currentCodeField());
    // The code may be typed in the Cyrillic layout and with commas. wholeCouponByKeys shows
    // "и01.047.001" saved as B01.047.001 and "ф04,16,001" saved as A04.16.001.
    typeText(d->currentCodeField(), code);
    enter();
    QCOMPARE(focused(), d->olderCodeField());
    // The focus check just before proves that Enter left the current code and reached the older
    // code field. The line is then stored by the button, not by Enter.
    d->saveButton()->click();
}

} // namespace

// Each slot gets a new clinic from init, and cleanup tears everything down, so no window, row or
// pinned day carries from one test into the next.
class TestEntryWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Makes the TestClinic and fills it. The window is opened later by each test, so a test may
    // add rows first, as duplicateIsRefused and veteranAndPaidCouponShowTheirFields do.
    void init();
    // Drops the window before the clinic, the reverse of how they were made. Passing an invalid
    // QDate to Clock::setToday keeps a day set during a test out of the next one.
    void cleanup();
    // Runs from choosing the user to the rows in stat, usl_od and soput, then checks that the form
    // is reset for the next coupon.
    void wholeCouponByKeys();
    // A second coupon for the same card and date is refused, and the table still holds one row.
    void duplicateIsRefused();
    void enterWalksThePatientPage();
    void enterKeepsWhatTheListsShow();
    void dentalModeIsChosenWithTheUser();
    void escapeAndClosingKeepTheCoupon_data();
    void escapeAndClosingKeepTheCoupon();
    void newbornOpensTheParentFields();
    void nonResidentGoesIntoTheRegister();
    void prescriptionNeedsTheBenefitCategory();
    void veteranAndPaidCouponShowTheirFields();
    void f5PrintsTheCard();
    void screenshotOfEveryPage();

private:
    // Opens the window and chooses the user with Enter; the focus is then on the visit date.
    void openAndChooseUser();
    // Both typed forms, "110324" and "11.03.2024", go through here, followed by Enter.
    void typeVisitDate(const QString &typed);
    void saveWithF2();

    // Tests read what the save wrote through value and joined, which build one string from a
    // query.
    std::unique_ptr<TestClinic> m_clinic;
    // Stays null until a test opens the window. cleanup resets it even if the test stopped
    // halfway.
    std::unique_ptr<TFVvSt> m_window;
};

void TestEntryWindow::init()
{
    m_clinic = std::make_unique<TestClinic>();
    fill(*m_clinic);
}

void TestEntryWindow::cleanup()
{
    m_window.reset();
    m_clinic.reset();
    Clock::setToday(QDate());
}

void TestEntryWindow::openAndChooseUser()
{
    m_window = std::make_unique<TFVvSt>();
    m_window->show();
    // Key clicks go to the focused widget, so the window must be active before the first Enter.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(m_window->currentPage(), TFVvSt::User);
    // QTRY is used because the focus lands on the list only after the show's events have run.
    QTRY_COMPARE(focused(), m_window->userPage()->userList());
    // Enter on the list's current row chooses user number 1, "Оператор", and moves the window on
    // to the patient page.
    enter();
    QCOMPARE(m_window->entry()->draft().userNumber, 1);
    QCOMPARE(m_window->userPage()->userName()->text(), QStringLiteral("Оператор"));
    QCOMPARE(m_window->currentPage(), TFVvSt::Patient);
    // dentalModeIsChosenWithTheUser shows this box visible before the choice.
    QVERIFY(m_window->userPage()->dentalModeBox()->isHidden());
    QTRY_COMPARE(focused(), m_window->patientPage()->visitDate());
}

void TestEntryWindow::typeVisitDate(const QString &typed)
{
    typeInto(m_window->patientPage()->visitDate(), typed);
    enter();
}

void TestEntryWindow::saveWithF2()
{
    m_window->activateWindow(); // back from the dialogs
    // After a modal dialog closes, no field may have focus. F2 then goes to the window itself.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QWidget *field = focused();
    QTest::keyClick(field ? field : m_window.get(), Qt::Key_F2);
    // Lets the save and the form's reset run before the test reads the tables.
    settle();
}

void TestEntryWindow::wholeCouponByKeys()
{
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    // Six digits are day, month and a two-digit year: "110324" gives 11.03.2024.
    typeVisitDate(QStringLiteral("110324"));
    QCOMPARE(p->visitDate()->text(), QStringLiteral("11.03.2024"));
    QCOMPARE(focused(), p->fillingDate());
    // The filling date comes filled in with the fixture's day, and the next Enter keeps it.
    QCOMPARE(p->fillingDate()->date(), EntryFixture::today);
    enter();
    // Lower-case "аб" is shown as upper-case "АБ".
    typeText(p->policySeries(), QStringLiteral("аб"));
    QCOMPARE(p->policySeries()->text(), QStringLiteral("АБ"));
    enter();
    typeText(p->policyNumber(), QStringLiteral("123"));
    // Enter on the number looks up the policy. The insured person fills in surname, birth date,
    // insurer 2779 and the diagnosis page's header, and the focus skips ahead to SNILS.
    enter();
    QCOMPARE(p->surname()->text(), QStringLiteral("ЖУКОВА"));
    QCOMPARE(p->birthDate()->date(), QDate(1961, 3, 5));
    QCOMPARE(p->insurerList()->currentCode(), QStringLiteral("2779"));
    QCOMPARE(m_window->diagnosisPage()->headerText(), QStringLiteral("ЖУКОВА АННА ПЕТРОВНА"));
    QCOMPARE(focused(), p->snils());
    enter();
    typeText(p->cardNumber(), QStringLiteral("5001"));
    enter();
    // Index 8 of the purpose list is saved as Cel_p 9, as the stat check below shows.
    p->purposeChoice()->setCurrentIndex(8);

    // Jumps to the page directly. The Enter walk off the patient page is the subject of
    // enterKeepsWhatTheListsShow.
    m_window->pages()->setCurrentIndex(TFVvSt::MainDiagnosis);
    DiagnosisPage *d = m_window->diagnosisPage();
    // "j06,9" becomes J06.9, and its name comes from the lookup.
    typeInto(d->diagnosisField(), QStringLiteral("j06,9"));
    enter();
    QCOMPARE(d->diagnosisField()->text(), QStringLiteral("J06.9"));
    QCOMPARE(d->diagnosisName()->text(), QStringLiteral("ОРВИ"));
    // The handler is registered before the click that opens the dialog. The grid is read right
    // after the second click, with both lines already in it.
    whenOpened<TFVvod>([](TFVvod *s) { enterServiceLine(s, "1103", "101", "и01.047.001"); });
    d->enterServiceButton()->click();
    whenOpened<TFVvod>([](TFVvod *s) { enterServiceLine(s, "1203", "102", "ф04,16,001"); });
    d->enterServiceButton()->click();
    QCOMPARE(d->servicesGrid()->rowCount(), 2);
    // Column 4 holds the service code and column 0 the date.
    QCOMPARE(d->servicesGrid()->value(0, 4).toString(), QStringLiteral("B01.047.001"));
    QCOMPARE(d->servicesGrid()->value(1, 4).toString(), QStringLiteral("A04.16.001"));
    QCOMPARE(d->servicesGrid()->value(0, 0).toString(), QStringLiteral("11.03.2024"));

    // The companion dialog opens a service dialog of its own. The inner whenOpened, set inside the
    // outer handler, answers that one, and its label carries the companion diagnosis K02.1.
    whenOpened<TFVVSoput>([](TFVVSoput *c) {
        typeInto(c->diagnosisField(), QStringLiteral("k02,1"));
        QCOMPARE(c->diagnosisName()->text(), QStringLiteral("Кариес дентина"));
        whenOpened<TFVvod>([](TFVvod *s) {
            QCOMPARE(s->diagnosisLabel()->text(), QStringLiteral("Диагноз K02.1"));
            enterServiceLine(s, "1303", "101", "B01.047.001");
        });
        c->addServicesButton()->click();
        c->closeButton()->click();
    });
    m_window->companionPage()->addButton()->click();
    QCOMPARE(m_window->companionPage()->grid()->rowCount(), 1);

    // Collects the text of every message box. An empty list after F2 means the save raised none.
    ModalAnswerer answerer;
    saveWithF2();
    QCOMPARE(answerer.texts, QStringList());
    // The fields are joined with '|' so one compare covers the row. The surname is saved as
    // "Жукова", the series and number as "АБ 0000123" (seven digits), Sp1 as the first line's
    // doctor 101, and D_P_Usl as 13.03, the latest of the three line dates.
    QCOMPARE(
        m_clinic
            ->value("SELECT Fam || '|' || Sn_pol || '|' || Nub_k || '|' || D_os || '|' || Cel_p || '|' || "
                    "Sp1 || '|' || D_P_Usl || '|' || Pol || '|' || Terr || '|' || Company FROM stat")
            .toString(),
        QStringLiteral("Жукова|АБ 0000123|5001|J06.9|9|101|2024-03-13|1|1137|2779"));
    // Rows are ordered by date, then by the database's row identity as a tie-break. O_s is 1 for
    // the main diagnosis' lines and 2 for the companion's, and each line carries its own
    // diagnosis.
    QCOMPARE(m_clinic->joined("SELECT O_s || K_usl_mz || Diag FROM usl_od ORDER BY D_okaz, " + m_clinic->db().rowIdentity()),
        QStringLiteral("1B01.047.001J06.9,1A04.16.001J06.9,2B01.047.001K02.1"));
    // soput gets the companion diagnosis alone.
    QCOMPARE(m_clinic->joined("SELECT Diag FROM soput"), QStringLiteral("K02.1"));

    // The window is ready for the next coupon.
    QCOMPARE(m_window->currentPage(), TFVvSt::Patient);
    // The consent choice returns to index 2, not 0; enterKeepsWhatTheListsShow names that entry
    // "Нет данных".
    QTRY_COMPARE(focused(), p->visitDate());
    QVERIFY(p->surname()->text().isEmpty());
    QVERIFY(p->cardNumber()->text().isEmpty());
    QCOMPARE(p->purposeChoice()->currentIndex(), 0);
    QCOMPARE(p->consentChoice()->currentIndex(), 2);
    QVERIFY(d->diagnosisField()->text().isEmpty());
    QCOMPARE(d->servicesGrid()->rowCount(), 0);
    QCOMPARE(m_window->companionPage()->grid()->rowCount(), 0);
    // The chosen user stays for the next coupon.
    QCOMPARE(m_window->entry()->draft().userNumber, 1);
}

void TestEntryWindow::duplicateIsRefused()
{
    // Saves a coupon for card 5001 on 11.03.2024 straight into the database, so the one entered
    // through the window collides with it.
    CouponBuilder(m_clinic->db()).card("5001").visit(QDate(2024, 3, 11), "J06.9").save();
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    typeVisitDate(QStringLiteral("11.03.2024"));
    typeInto(p->cardNumber(), QStringLiteral("5001"));
    enter();
    // "сидоров" is shown as "Сидоров", with only the first letter capital, unlike the policy
    // series. The sick-leave page's header follows it.
    typeInto(p->surname(), QStringLiteral("сидоров"));
    enter();
    QCOMPARE(p->surname()->text(), QStringLiteral("Сидоров"));
    QCOMPARE(m_window->sickLeavePage()->headerText(), QStringLiteral("Сидоров"));
    p->purposeChoice()->setCurrentIndex(0);
    typeInto(m_window->diagnosisPage()->diagnosisField(), QStringLiteral("J06.9"));
    ModalAnswerer answerer;
    saveWithF2();
    // QTRY is used because the message may come after the F2 call returns. The stat count stays at
    // the one row built above.
    QTRY_COMPARE(
        answerer.texts, QStringList { QStringLiteral("Статталон по пациенту на данную дату уже введен") });
    QCOMPARE(m_clinic->value("SELECT count(*) FROM stat").toInt(), 1);
    QVERIFY(p->surname()->text().isEmpty()); // the refusal ends the coupon too
    QCOMPARE(m_window->currentPage(), TFVvSt::Patient);
}

void TestEntryWindow::enterWalksThePatientPage()
{
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    p->sex()->setText(QStringLiteral("М"));
    p->townOrVillage()->setText(QStringLiteral("1"));
    p->purposeChoice()->setCurrentIndex(0);
    // fieldsInOrder gives the page's full order. The four removed fields are the ones the walk
    // does not reach in this state.
    QList<QWidget *> expected = p->fieldsInOrder();
    expected.removeOne(p->workPlaceList()); // shown only for paid services
    expected.removeOne(p->socialCode());    // shown only for the social status "6"
    expected.removeOne(p->insurerKind());   // leaving the disability choice goes to the insurer list
    expected.removeOne(p->territoryList());
    // The walk starts at the visit date and takes one nextField step for each expected field after
    // it.
    QList<QWidget *> walked { focused() };
    for (int i = 1; i < expected.size(); ++i) {
        nextField();
        walked << focused();
    }
    QCOMPARE(walked, expected);
    // The walk goes down a column of the page or on to a column on its right.
    for (int i = 1; i < walked.size(); ++i) {
        // mapTo(p, QPoint()) gives each field's top-left corner in page coordinates, so fields
        // inside different group boxes compare on one grid.
        const QRect from(walked[i - 1]->mapTo(p, QPoint()), walked[i - 1]->size());
        const QRect to(walked[i]->mapTo(p, QPoint()), walked[i]->size());
        // "Below" needs the next field lower and overlapping horizontally; any other step must
        // start right of the previous field's right edge. A field at x 10–110 followed by one at x
        // 50–150 lower down counts as below, and one starting at x 120 counts as the next column.
        const bool below = to.top() > from.top() && to.left() < from.right() && to.right() > from.left();
        // On failure the message names the pair of steps, as "3 -> 4".
        QVERIFY2(below || to.left() > from.right(), qPrintable(QStringLiteral("%1 -> %2").arg(i - 1).arg(i)));
    }
    // The walk passed an empty policy, so the page reports no policy, the territory shows 1137 and
    // the draft is marked unidentified.
    QCOMPARE(p->policyMessage()->text(), QStringLiteral("Полис отсутствует"));
    QCOMPARE(p->territoryList()->currentCode(), QStringLiteral("1137"));
    QVERIFY(m_window->entry()->draft().unidentified);

    // A field whose rule fails keeps the focus: the card number may not begin with "0".
    typeInto(p->cardNumber(), QStringLiteral("0123"));
    enter();
    QCOMPARE(focused(), p->cardNumber());
    typeInto(p->cardNumber(), QStringLiteral("123"));
    enter();
    // A valid card number lets the focus move on to the district list.
    QCOMPARE(focused(), p->districtList());
    // The digit "2" typed into the sex field is shown as "Ж".
    typeInto(p->sex(), QStringLiteral("2"));
    enter();
    QCOMPARE(p->sex()->text(), QStringLiteral("Ж"));
    QCOMPARE(focused(), p->birthDate());
}

// The operator's Enter walk after the policy found the patient: the open lists
// keep what they show (the insurer found, the social status) or stay empty
// (district, specialist, outcome, disability, trauma), the choices are made by
// the arrows; the save says so in the status line and the next coupon's
// digits go into the visit date.
void TestEntryWindow::enterKeepsWhatTheListsShow()
{
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    DiagnosisPage *d = m_window->diagnosisPage();
    typeText(p->visitDate(), QStringLiteral("110324"));
    enter();
    // Keeps the filling date that comes filled in.
    enter();
    typeText(p->policySeries(), QStringLiteral("аб"));
    enter();
    typeText(p->policyNumber(), QStringLiteral("123"));
    enter();
    QCOMPARE(p->insurerList()->currentCode(), QStringLiteral("2779"));
    QCOMPARE(p->socialStatus()->currentCode(), QStringLiteral("3"));
    // Each entry maps a field to what the operator does on reaching it. For any other field
    // QHash::value returns an empty std::function, which tests false, so the walk just presses on.
    const QHash<QWidget *, std::function<void()>> onArrival {
        { p->cardNumber(), [p] { typeText(p->cardNumber(), QStringLiteral("5001")); } },
        { p->purposeChoice(), [] { key(Qt::Key_Down); } },
        { p->consentChoice(), [] { key(Qt::Key_Down); } }, // "Да", after "Нет данных"
    };
    // Sixty steps cap a walk that never leaves the page. The loop stops once Enter on the last
    // field opens the main diagnosis page.
    for (int step = 0; step < 60 && m_window->currentPage() == TFVvSt::Patient; ++step) {
        if (const auto act = onArrival.value(focused()))
            act();
        nextField();
    }
    QCOMPARE(m_window->currentPage(), TFVvSt::MainDiagnosis);
    QTRY_COMPARE(focused(), d->diagnosisField());
    typeText(d->diagnosisField(), QStringLiteral("j06.9"));
    // At most five steps to reach the previous-diagnosis field; the check after the loop fails if
    // it was not reached.
    for (int step = 0; step < 5 && focused() != d->previousDiagnosisField(); ++step)
        nextField(); // the character, the dispensary choice, the trauma list
    QCOMPARE(focused(), d->previousDiagnosisField());
    // The staff list stays at -1, so Enter over an empty list picks no row. One Down from the
    // default index 2 left the consent at index 0.
    QCOMPARE(p->staffList()->currentIndex(), -1);
    QCOMPARE(p->consentChoice()->currentIndex(), 0);

    ModalAnswerer answerer;
    saveWithF2();
    QCOMPARE(answerer.texts, QStringList());
    // coalesce turns NULL into '' so a NULL column leaves an empty slot. Without it, SQL's ||
    // would make the whole string NULL. The four empty slots show disability, Ny, trauma and
    // outcome saved empty, and purpose index 0 is saved as Cel_p 1.
    QCOMPARE(
        m_clinic
            ->value("SELECT Nub_k || '|' || Company || '|' || Soc || '|' || coalesce(Inval, '') || '|' || "
                    "coalesce(Ny, '') || '|' || coalesce(Travma, '') || '|' || coalesce(ISX_L, '') || "
                    "'|' || Cel_p || '|' || Disp_ra FROM stat")
            .toString(),
        QStringLiteral("5001|2779|3|||||1|1"));
    // The status line repeats the card number and the visit date of the coupon just saved.
    QCOMPARE(m_window->statusLine()->text(),
        QStringLiteral("Статталон сохранен: № мед.карты 5001, дата обращения 11.03.2024"));
    QCOMPARE(p->purposeChoice()->currentIndex(), 0);
    QCOMPARE(p->consentChoice()->currentIndex(), 2); // "Нет данных": never the last patient's
    QTRY_COMPARE(focused(), p->visitDate());
    // Eight digits, with a four-digit year, give 12.03.2024 as well.
    typeText(p->visitDate(), QStringLiteral("12032024"));
    QCOMPARE(p->visitDate()->text(), QStringLiteral("12.03.2024"));
}

// The dental-mode box stands on the user page until the user is chosen; the
// operator ticks it on the way from the list.
void TestEntryWindow::dentalModeIsChosenWithTheUser()
{
    // Opened by hand, because openAndChooseUser presses Enter on the list straight away.
    m_window = std::make_unique<TFVvSt>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    UserPage *u = m_window->userPage();
    QVERIFY(u->dentalModeBox()->isVisible());
    QTRY_COMPARE(focused(), u->userList());
    // Tab leaves the list for the box without choosing a user.
    key(Qt::Key_Tab);
    QCOMPARE(focused(), u->dentalModeBox());
    QCOMPARE(m_window->currentPage(), TFVvSt::User); // not chosen yet
    // Space ticks the box. Enter from the box then chooses user 1 with dental mode on, and the box
    // hides.
    key(Qt::Key_Space);
    enter();
    QCOMPARE(m_window->currentPage(), TFVvSt::Patient);
    QCOMPARE(m_window->entry()->draft().userNumber, 1);
    QVERIFY(m_window->entry()->dentalMode());
    QVERIFY(u->dentalModeBox()->isHidden());
}

void TestEntryWindow::escapeAndClosingKeepTheCoupon_data()
{
    // typed goes into the visit date; answer is the button ModalAnswerer presses; closed is
    // whether the window is gone after close().
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    // With nothing typed no question is asked, so the answer is never used.
    QTest::newRow("nothing entered: closes") << "" << int(QMessageBox::No) << true;
    QTest::newRow("a coupon kept by No") << "11032024" << int(QMessageBox::No) << false;
    QTest::newRow("a coupon given up by Yes") << "11032024" << int(QMessageBox::Yes) << true;
}

// Escape in a field leaves the window and its coupon as they are; closing a
// window holding an unsaved coupon asks first.
void TestEntryWindow::escapeAndClosingKeepTheCoupon()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    typeText(p->visitDate(), typed);
    enter();
    // Escape right after Enter must neither close the window nor clear the typed date.
    key(Qt::Key_Escape);
    QVERIFY(m_window->isVisible());
    QCOMPARE(p->visitDate()->isBlank(), typed.isEmpty());
    // Built only now, so it records just what close() raises.
    ModalAnswerer answerer { QMessageBox::StandardButton(answer) };
    m_window->close();
    const QStringList question { QStringLiteral("Статталон не сохранен. Закрыть окно без сохранения?") };
    QCOMPARE(answerer.texts, typed.isEmpty() ? QStringList() : question);
    // Compares against the row's "closed" column.
    QTEST(!m_window->isVisible(), "closed");
}

void TestEntryWindow::newbornOpensTheParentFields()
{
    // Made before the window opens, because a message box comes up in the middle of the parent
    // fields.
    ModalAnswerer answerer;
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    typeVisitDate(QStringLiteral("11.03.2024"));
    // An empty policy number gives "Полис отсутствует" on the page, as in
    // enterWalksThePatientPage.
    typeInto(p->policyNumber(), QString());
    enter();
    QCOMPARE(p->policyMessage()->text(), QStringLiteral("Полис отсутствует"));
    typeInto(p->cardNumber(), QStringLiteral("9001"));
    // A birth date ten days before the visit sends the window back to the user page, where the
    // parent box opens.
    typeInto(p->birthDate(), QStringLiteral("01032024"));
    enter();
    UserPage *u = m_window->userPage();
    QCOMPARE(m_window->currentPage(), TFVvSt::User);
    QVERIFY(u->parentBox()->isVisible());
    QTRY_COMPARE(focused(), u->parentSurname());
    typeText(u->parentSurname(), QStringLiteral("иванова"));
    enter();
    typeText(u->parentName(), QStringLiteral("мария"));
    typeInto(u->parentPolicyNumber(), QString());
    enter(); // no policy: the focus goes to the series
    // The parent's missing policy is reported by a message box, not on the page.
    QTRY_COMPARE(answerer.texts, QStringList { QStringLiteral("Полис отсутствует") });
    // After the message box the window is made active again so the keys reach its fields.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_COMPARE(focused(), u->parentPolicySeries());
    typeText(u->parentPolicySeries(), QStringLiteral("12"));
    typeInto(u->parentPolicyNumber(), QStringLiteral("345"));
    enter();
    // Both are padded: "12" becomes " 00012" (six characters) and "345" becomes "   0000345"
    // (ten).
    QCOMPARE(u->parentPolicySeries()->text(), QStringLiteral(" 00012"));
    QCOMPARE(u->parentPolicyNumber()->text(), QStringLiteral("   0000345"));
    // Saving the parent hides the box and returns to the patient page, with the focus on the area.
    u->saveParentButton()->click();
    settle();
    QCOMPARE(m_window->currentPage(), TFVvSt::Patient);
    QVERIFY(!u->parentBox()->isVisible());
    QTRY_COMPARE(focused(), p->area());

    p->purposeChoice()->setCurrentIndex(0);
    typeInto(m_window->diagnosisPage()->diagnosisField(), QStringLiteral("J06.9"));
    saveWithF2();
    // Still only the one message from the parent's policy; the save added none.
    QCOMPARE(answerer.texts.size(), 1);
    // The family row gets the parent, with the two padded parts joined by one space.
    QCOMPARE(m_clinic->value("SELECT Fam || '|' || Im || '|' || Sn_pol FROM family").toString(),
        QStringLiteral("Иванова|Мария| 00012    0000345"));
    // The newborn's card number also gets a row in registrat.
    QCOMPARE(m_clinic->value("SELECT count(*) FROM registrat WHERE NubKar = '9001'").toInt(), 1);
}

void TestEntryWindow::nonResidentGoesIntoTheRegister()
{
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    typeVisitDate(QStringLiteral("11.03.2024"));
    // Policy 777 is not among the insured, as the page's message says.
    typeInto(p->policyNumber(), QStringLiteral("777"));
    enter();
    QCOMPARE(p->policyMessage()->text(), QStringLiteral("Такого полиса нет в базе застрахованных нет"));
    typeInto(p->cardNumber(), QStringLiteral("8001"));
    typeInto(p->surname(), QStringLiteral("Петров"));
    p->purposeChoice()->setCurrentIndex(0);

    // Jumps to the insurer-kind choice directly instead of walking there.
    p->insurerKind()->setFocus();
    settle();
    key(Qt::Key_Down);
    enter(); // "Иногородние": the territories by name, dropped down; the insurer list disabled
    QTRY_COMPARE(focused(), p->territoryList());
    // QTRY is used because the list drops down only after Enter's events have run.
    QTRY_VERIFY(p->territoryList()->view()->isVisible());
    QVERIFY(!p->insurerList()->isEnabled());
    closeList(p->territoryList());
    p->territoryList()->selectCode(QStringLiteral("4501"));
    // Choosing territory 4501 sets the disabled insurer list to 0001.
    QCOMPARE(p->insurerList()->currentCode(), QStringLiteral("0001"));
    enter();

    NonResidentPage *n = m_window->nonResidentPage();
    QCOMPARE(m_window->currentPage(), TFVvSt::NonResident);
    // The non-resident page opens with citizenship 643 and document 14 already chosen.
    QCOMPARE(n->citizenshipList()->currentCode(), QStringLiteral("643"));
    QCOMPARE(n->documentList()->currentCode(), QStringLiteral("14"));
    typeInto(n->seriesField(), QStringLiteral("4501"));
    typeInto(n->numberField(), QStringLiteral("123456"));
    enter();
    QTRY_COMPARE(focused(), n->seriesField()); // "4501" is not "99 99"
    typeInto(n->seriesField(), QStringLiteral("45 01"));
    // With a valid series, two Enters reach the reliability choice and two more reach the policy
    // end date. Enter there opens the main diagnosis page.
    enter();
    enter();
    QCOMPARE(focused(), n->reliabilityChoice());
    enter();
    enter();
    QCOMPARE(focused(), n->policyToField());
    enter();
    QCOMPARE(m_window->currentPage(), TFVvSt::MainDiagnosis);
    QTRY_COMPARE(focused(), m_window->diagnosisPage()->diagnosisField());
    typeText(m_window->diagnosisPage()->diagnosisField(), QStringLiteral("J06.9"));

    ModalAnswerer answerer;
    saveWithF2();
    QCOMPARE(answerer.texts, QStringList());
    // Sn_pol stores the number as typed, with no series or padding. Terr and Company follow the
    // chosen territory.
    QCOMPARE(m_clinic->value("SELECT Sn_pol || '|' || Terr || '|' || Company FROM stat").toString(),
        QStringLiteral("777|4501|0001"));
    // The registrat row joins the document's series and number into Pasp, with a space between
    // them.
    QCOMPARE(
        m_clinic
            ->value(
                "SELECT SNPOL || '|' || NubKar || '|' || Family || '|' || ShTerr || '|' || ShKomp || '|' || "
                "C_GR || '|' || C_DOC || '|' || Pasp || '|' || d_ko FROM registrat")
            .toString(),
        QStringLiteral("777|8001|Петров|4501|0001|643|14|45 01 123456|9999-12-31"));
}

void TestEntryWindow::prescriptionNeedsTheBenefitCategory()
{
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    typeVisitDate(QStringLiteral("11.03.2024"));
    // Without a benefit category, Add refuses, shows the message, goes back to the patient page
    // and puts the focus on the benefit code.
    m_window->pages()->setCurrentIndex(TFVvSt::Prescriptions);
    PrescriptionsPage *r = m_window->prescriptionsPage();
    r->addButton()->click();
    settle();
    QCOMPARE(r->messageLabel()->text(), QStringLiteral("Вы забыли ввести категорию льготы"));
    QCOMPARE(m_window->currentPage(), TFVvSt::Patient);
    QTRY_COMPARE(focused(), p->benefitCode());
    // Readable where the operator now is: beside the field.
    QCOMPARE(p->benefitName()->text(), QStringLiteral("Вы забыли ввести категорию льготы"));
    QVERIFY(p->benefitName()->isVisible());
    typeText(p->benefitCode(), QStringLiteral("011")); // found at the third character
    QCOMPARE(p->benefitName()->text(), QStringLiteral("Инвалиды войны"));
    // Once the code is found, the focus moves on to the social status.
    QTRY_COMPARE(focused(), p->socialStatus());

    m_window->pages()->setCurrentIndex(TFVvSt::Prescriptions);
    // The prescription's date is checked against the visit: 05.03 is earlier than 11.03 and keeps
    // the focus with a message, while 15.03 clears it.
    whenOpened<TFVVRe>([](TFVVRe *d) {
        typeInto(d->seriesField(), QStringLiteral("йц"));
        typeInto(d->numberField(), QStringLiteral("ф12"));
        typeInto(d->dateField(), QStringLiteral("0503"));
        QCOMPARE(d->dateField()->text(), QStringLiteral("05.03.2024"));
        enter();
        QCOMPARE(d->messageLabel()->text(), QStringLiteral("Дата выписки рецепта раньше даты обращения"));
        QCOMPARE(focused(), d->dateField());
        typeInto(d->dateField(), QStringLiteral("1503"));
        enter();
        QVERIFY(d->messageLabel()->text().isEmpty());
        d->saveButton()->click();
    });
    r->addButton()->click();
    QCOMPARE(r->grid()->rowCount(), 1);
    // Series and number are typed in the Cyrillic layout: "йц" and "ф12" come out as QW and A12.
    QCOMPARE(r->grid()->value(0, 0).toString() + r->grid()->value(0, 1).toString(), QStringLiteral("QWA12"));
    QCOMPARE(r->grid()->value(0, 2).toString(), QStringLiteral("15.03.2024"));
}

void TestEntryWindow::veteranAndPaidCouponShowTheirFields()
{
    // Inserted before the window opens, so the workplace list has a row at index 0.
    m_clinic->insert(QStringLiteral("m_work"), { { "Name_w", "Завод" } });
    openAndChooseUser();
    PatientPage *p = m_window->patientPage();
    DiagnosisPage *d = m_window->diagnosisPage();
    // isVisibleTo(d) is used because the diagnosis page is not the one on screen, and isVisible
    // would be false for any of its widgets.
    QVERIFY(!d->veteranButton()->isVisibleTo(d));
    p->socialStatus()->setFocus();
    settle();
    closeList(p->socialStatus());
    // Social status 9 ticks the veteran mark and shows the veteran button and grid on the
    // diagnosis page.
    p->socialStatus()->selectCode(QStringLiteral("9"));
    enter();
    QVERIFY(p->veteranMark()->isChecked());
    QVERIFY(d->veteranButton()->isVisibleTo(d));
    QVERIFY(d->veteranGrid()->isVisibleTo(d));

    p->paymentChoice()->setFocus();
    settle();
    key(Qt::Key_Down);
    key(Qt::Key_Down); // "Платные услуги"
    // The workplace list appears only for paid services, as the walk in enterWalksThePatientPage
    // assumes.
    QVERIFY(p->workPlaceList()->isVisible());
    p->workPlaceList()->setCurrentIndex(0);
    p->workPlaceList()->setFocus(Qt::MouseFocusReason);
    settle();
    enter();
    // Enter on the list hides it again and records the choice in the draft.
    QVERIFY(!p->workPlaceList()->isVisible());
    QCOMPARE(m_window->entry()->draft().paidWorkPlace, 1);
}

void TestEntryWindow::f5PrintsTheCard()
{
    // Copies the report templates under the clinic's start folder, where the card is written.
    m_clinic->copyTemplates();
    // Records the paths the window asks to open.
    OpenedFiles opened;
    openAndChooseUser();
    // F5 goes to the visit date, the focused field. It writes the card under "Отчеты" and opens
    // that one file.
    QTest::keyClick(focused(), Qt::Key_F5);
    const QString card = QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/карта.xlsx"));
    QVERIFY(QFile::exists(card));
    QCOMPARE(opened.paths, QStringList { card });
}

// Each page as the operator sees it; written as PNG files when
// VELDORA_SCREENSHOTS names a folder (under a real display, with fonts).
void TestEntryWindow::screenshotOfEveryPage()
{
    openAndChooseUser();
    // Both are hidden in this state, so they are shown by hand to appear on the pages' shots.
    m_window->userPage()->parentBox()->show();
    m_window->patientPage()->socialCode()->show();
    const QString folder = qEnvironmentVariable("VELDORA_SCREENSHOTS");
    // Every page is grabbed even with no folder set, so each page must at least render to a pixmap
    // that is not null.
    for (int i = 0; i < m_window->pages()->count(); ++i) {
        m_window->pages()->setCurrentIndex(i);
        settle();
        const QPixmap shot = m_window->grab();
        QVERIFY(!shot.isNull());
        if (!folder.isEmpty())
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("entry-page-%1.png").arg(i))));
    }
    // Shows the dialog, waits until it is exposed, saves it when a folder is set, then closes it.
    auto grabDialog = [&folder](QWidget *dialog, const QString &name) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (!folder.isEmpty())
            QVERIFY(dialog->grab().save(QDir(folder).filePath(name)));
        dialog->close();
    };
    CouponEntry &e = *m_window->entry();
    // The service dialog is built from serviceEntry for J06.9; the companion and prescription
    // dialogs take the entry itself. All three live on the stack until the slot ends.
    TFVvod service(e.serviceEntry(QStringLiteral("J06.9")));
    grabDialog(&service, QStringLiteral("entry-service.png"));
    TFVVSoput companion(e);
    grabDialog(&companion, QStringLiteral("entry-companion.png"));
    TFVVRe prescription(e);
    grabDialog(&prescription, QStringLiteral("entry-prescription.png"));
}

// Runs each private slot, with init before it and cleanup after it.
QTEST_MAIN(TestEntryWindow)
#include "tst_entrywindow.moc"
