// The dialogs of coupon entry driven by keys: the service dialog and its
// veterans' variant, and the companion diagnoses in the coupon browser's mode.
#include "EntryWindowDriver.h"
#include "entry/CouponEntry.h"
#include "entry/ui/VVSoputU.h"
#include "entry/ui/VvodU.h"
#include "entry/ui/VvodVU.h"
#include "testkit/ModalAnswerer.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace EntryWindowDriver;

class TestEntryDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void serviceFieldsKeepTheFocus_data();
    void serviceFieldsKeepTheFocus();
    void doctorAndNurseLabels();
    void checkBoxesOfTheServiceDialogs();
    void companionInBrowseModeWritesIntoTheCoupon();

private:
    std::unique_ptr<TestClinic> m_clinic;
    std::unique_ptr<CouponEntry> m_entry;
};

void TestEntryDialogs::init()
{
    m_clinic = std::make_unique<TestClinic>();
    fill(*m_clinic);
    m_entry = std::make_unique<CouponEntry>(m_clinic->config());
    // Both steps are verified, so a refused user or visit date stops the test here rather than
    // leaving a dialog in an odd state. The date rows below are measured against the visit date
    // 11.03.2024 set here.
    QVERIFY(m_entry->chooseUser(1, true).accepted());
    QVERIFY(m_entry->leaveVisitDate(QStringLiteral("11.03.2024")).accepted());
}

void TestEntryDialogs::cleanup()
{
    // Released in the reverse order of init: the entry was built from the clinic's config, so it
    // goes first.
    m_entry.reset();
    m_clinic.reset();
    // Puts the Clock back to an empty date, so a today fixed by one test does not carry into the
    // next.
    Clock::setToday(QDate());
}

// In each row, field picks the line edit, typed is what goes into it before Enter, and label is
// the expected warning text afterwards. An empty label means the field refuses the input without a
// warning text. In the date rows only day and month are typed: 1003 reads as 10 March, one day
// before the visit date, so the label names that cause.
void TestEntryDialogs::serviceFieldsKeepTheFocus_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::newRow("unknown service") << "current"
                                     << "A99.99.999" << QString();
    QTest::newRow("first letter neither A nor B") << "current"
                                                  << "C04.16.001" << QString();
    QTest::newRow("older code not А and seven digits") << "older"
                                                       << "Х1234567" << QString();
    QTest::newRow("day before the visit") << "date"
                                          << "1003"
                                          << "Дата оказания услуги раньше даты обращения";
    QTest::newRow("after today") << "date"
                                 << "2103" << QString();
}

void TestEntryDialogs::serviceFieldsKeepTheFocus()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, label);
    // J06.9 is the same diagnosis the coupon builder and the MES directory use elsewhere.
    TFVvod dialog(m_entry->serviceEntry(QStringLiteral("J06.9")));
    dialog.show();
    // Keys typed before the window is active would not reach its fields.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Any field value other than current or older selects the date field.
    QLineEdit *edit = field == QLatin1String("current") ? dialog.currentCodeField()
        : field == QLatin1String("older")               ? dialog.olderCodeField()
                                                        : dialog.dateField();
    typeInto(edit, typed);
    enter();
    // The focus check is polled, because the refused field gets its focus back only after the key
    // events have been processed.
    QTRY_COMPARE(focused(), edit);
    QCOMPARE(dialog.warningLabel()->text(), label);
}

void TestEntryDialogs::doctorAndNurseLabels()
{
    // The answerer collects in texts the messages of the modal boxes that pop up, so the staff
    // code error can be compared as text.
    ModalAnswerer answerer;
    TFVvod dialog(m_entry->serviceEntry(QStringLiteral("J06.9")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    typeInto(dialog.doctorField(), QStringLiteral("12a"));
    enter();
    // The letter is the third character, so the error points at position 3. FieldRules::staffCode
    // gives the same text for 12a.
    QTRY_COMPARE(answerer.texts, QStringList { QStringLiteral("Error at position: 3") });
    QCOMPARE(dialog.focusWidget(), dialog.doctorField());
    // The message box took the activation away, so the dialog is activated again before more keys
    // are typed.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The code is not refused. The label shows the name, the specialty and the note instead.
    typeInto(dialog.doctorField(), QStringLiteral("201")); // a nurse typed as the doctor
    enter();
    QCOMPARE(dialog.doctorLabel()->text(), QStringLiteral("Орлова В.В.спец. 027 не врач"));
    // typeText adds to what the field already holds, so after the second call the field reads 101.
    // That is a doctor's code, and the nurse label notes it.
    typeText(dialog.nurseField(), QStringLiteral("10")); // the name shows while typing
    QCOMPARE(dialog.nurseLabel()->text(), QString());
    typeText(dialog.nurseField(), QStringLiteral("1"));
    QCOMPARE(dialog.nurseLabel()->text(), QStringLiteral("Смирнов А.А. не м/сестра"));
    // f on the Latin layout becomes А1234567 by the older code rule. The level choice then falls
    // back to the clinic's level 4.
    typeInto(dialog.olderCodeField(), QStringLiteral("f1234567")); // empty "Услуга 2015"
    QCOMPARE(dialog.levelChoice()->currentIndex(), 1); // the clinic level 4 is "Городской"
}

void TestEntryDialogs::checkBoxesOfTheServiceDialogs()
{
    // The boxes are checked right after show. isVisible does not need the window to be active.
    TFVvod regular(m_entry->serviceEntry(QStringLiteral("J06.9")));
    regular.show();
    QVERIFY(regular.roundTheClockBox()->isVisible());
    QVERIFY(regular.dentalBox()->isVisible());
    QVERIFY(regular.dentalBox()->isChecked()); // dental mode
    QVERIFY(!regular.telemedicineBox()->isVisible());

    // The veteran variant keeps only the older code and the date. The current code field and all
    // three boxes are hidden.
    TFVvodV veteran(m_entry->veteranServiceEntry());
    veteran.show();
    QVERIFY(QTest::qWaitForWindowActive(&veteran));
    QCOMPARE(veteran.windowTitle(), QStringLiteral("Ввод дополнительных услуг ветеранам"));
    for (QWidget *hidden : std::initializer_list<QWidget *> { veteran.currentCodeField(),
             veteran.roundTheClockBox(), veteran.dentalBox(), veteran.telemedicineBox() })
        QVERIFY(!hidden->isVisible());
    // 1203 completes to 12.03.2024, the date that line() returns after saving.
    typeInto(veteran.dateField(), QStringLiteral("1203"));
    // The lower-case Cyrillic letter is raised to А on Enter, and the service name is then looked
    // up for the label.
    typeInto(veteran.olderCodeField(), QStringLiteral("а1234567"));
    enter();
    QCOMPARE(veteran.olderCodeField()->text(), QStringLiteral("А1234567"));
    QCOMPARE(veteran.serviceLabel()->text(), QStringLiteral("Осмотр ветерана"));
    veteran.saveButton()->click();
    QCOMPARE(veteran.result(), int(QDialog::Accepted));
    QCOMPARE(veteran.line().olderCode, QStringLiteral("А1234567"));
    QCOMPARE(veteran.line().date, QDate(2024, 3, 12));
}

void TestEntryDialogs::companionInBrowseModeWritesIntoTheCoupon()
{
    // The entry from init is released. The browser-mode dialog takes the database, its folder and
    // a coupon id instead.
    m_entry.reset();
    // The saved coupon has card 77, the visit of 11.03.2024 and one line by staff 101.
    const qint64 iden = CouponBuilder(m_clinic->db())
                            .card("77")
                            .visit(QDate(2024, 3, 11), "J06.9")
                            .line("101", "B01.047.001", QDate(2024, 3, 11))
                            .save();
    TFVVSoput dialog(m_clinic->db(), m_clinic->dbDir(), iden);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    typeInto(dialog.diagnosisField(), QStringLiteral("k02.1"));
    // Choice index 2 is stored as character 3, which shows in the K02.1377 compared below: K02.1,
    // then 3, then card 77.
    dialog.characterChoice()->setCurrentIndex(2);
    // The handler is registered before the click, because the click opens the service dialog and
    // the checks after it expect the line to be added already.
    whenOpened<TFVvod>([](TFVvod *s) {
        typeInto(s->dateField(), QStringLiteral("1003"));
        enter();
        // 10.03 is before the coupon's visit date of 11.03, so the date field keeps the focus.
        // This is the same rule the dialog applies in entry mode.
        QTRY_COMPARE(focused(), s->dateField()); // before the coupon's visit date
        // 15.03 is accepted, and it becomes the coupon's D_P_Usl checked at the end.
        typeInto(s->dateField(), QStringLiteral("1503"));
        typeInto(s->currentCodeField(), QStringLiteral("A04.16.001"));
        enter();
        s->saveButton()->click();
    });
    dialog.addServicesButton()->click();
    QCOMPARE(dialog.linesAdded(), 1);
    QCOMPARE(m_clinic->value("SELECT Diag || Xar_z || Nub_k FROM soput WHERE Iden = ?", { iden }).toString(),
        QStringLiteral("K02.1377"));
    // Companion lines carry O_s '2', the same mark the writer test checks for lines added through
    // CouponWriter.
    QCOMPARE(m_clinic
                 ->value("SELECT count(*) FROM usl_od WHERE Iden = ? AND O_s = '2' AND K_usl_mz = "
                         "'A04.16.001'",
                     { iden })
                 .toInt(),
        1);
    // The stored date moves from the first line's 11.03 to the new line's 15.03.
    QCOMPARE(m_clinic->value("SELECT D_P_Usl FROM stat WHERE Iden = ?", { iden }).toString(),
        QStringLiteral("2024-03-15"));
}

QTEST_MAIN(TestEntryDialogs)
#include "tst_entrywindowdialogs.moc"
