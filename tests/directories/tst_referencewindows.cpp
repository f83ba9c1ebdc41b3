// The staff, MES, licences and night reception windows driven by keys.
#include "JobDriver.h"
#include "TariffFixture.h"
#include "app/WindowFactory.h"
#include "directories/ui/ReferenceWindows.h"
#include "platform/EditableRows.h"
#include "widgets/EditGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Points both the process's current directory and the recorded start directory at the test
// clinic's folder before the window is built, so anything the window resolves through either one
// sees the test data. The result is null if the factory gives no window, if qobject_cast finds it
// is not a W, or if it never becomes active. Every caller checks this with QVERIFY.
template<typename W> std::unique_ptr<W> openWindow(TestClinic &c, const QString &windowClass)
{
    QDir::setCurrent(c.startDir());
    Config::recordStartDir(c.startDir());
    // The window is created with no parent, so this unique_ptr is its only owner and deletes it
    // when the test ends.
    std::unique_ptr<W> w(qobject_cast<W *>(createOperationWindow(windowClass, QString(), nullptr)));
    if (w) {
        w->show();
        w->activateWindow();
        // key() sends to QApplication::focusWidget(), and that widget can be null while no window
        // is active. A window that never activates is therefore dropped here, so the test fails at
        // its QVERIFY and not later on a null focus widget.
        if (!QTest::qWaitForWindowActive(w.get()))
            w.reset();
    }
    return w;
}

void key(Qt::Key k)
{
    // Goes to whichever widget holds focus, so each test sets focus before calling this.
    // processEvents lets the handlers the key triggers, such as the surname label following the
    // grid row, finish before the next check.
    QTest::keyClick(QApplication::focusWidget(), k);
    QApplication::processEvents();
}

void typeFocused(const QString &text)
{
    // Each character is sent as text with Key_unknown, so Cyrillic letters and lower-case input
    // arrive as typed text without needing a key code. No events are processed afterwards, so a
    // key() call or a button press follows.
    for (const QChar ch : text)
        QTest::sendKeyEvent(
            QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void press(QPushButton *button)
{
    // Giving the button focus first also takes focus away from any editor, so that editor's leave
    // handling runs before the click.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

} // namespace

class TestReferenceWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void staffLabelFollowsTheGridAndExportReports();
    void mesSearchByKeysAndServicesOfTheCurrentMes();
    void licenceLabelShowsTheLastForeignRecord();
    void nightReceptionRuns();
};

void TestReferenceWindows::staffLabelFollowsTheGridAndExportReports()
{
    // The first staff row has "pr" set and the second does not. Only one record is counted by the
    // export checked below.
    TestClinic c;
    c.insert("ffiov", { { "ShFiov", "20" }, { "Fiovi", "Борисова" }, { "pr", 1 } });
    c.insert("ffiov", { { "ShFiov", "12" }, { "Fiovi", "Яковлев" } });
    auto w = openWindow<TFSpVr>(c, "TFSpVr");
    QVERIFY(w);
    // The label follows the grid's current row: row 0 on opening, then row 1 after Key_Down.
    QCOMPARE(w->surnameLabel()->text(), QStringLiteral("Борисова"));
    w->grid()->setFocus();
    key(Qt::Key_Down);
    QCOMPARE(w->surnameLabel()->text(), QStringLiteral("Яковлев"));

    // "Шифру" then "Сортировать": 12 comes first.
    w->orderButton(2)->setFocus();
    QTest::keyClick(w->orderButton(2), Qt::Key_Space);
    press(w->sortButton());
    QCOMPARE(w->rows()->shown(0, 0), QStringLiteral("12"));

    press(w->exportButton());
    // The export runs as a job, so the labels are checked only after waitForJob reports that it
    // finished.
    QVERIFY(waitForJob(w.get()));
    QCOMPARE(w->exportLabel(1)->text(), QStringLiteral("записей 1"));
    QVERIFY(w->exportLabel(0)->isVisible());
    // Splits button texts by visibility once the export has finished. The five listed buttons must
    // be visible, and the one whose text ends in a space, "Загрузить ", must be hidden. The
    // trailing space keeps it apart from "Загрузить коды из РМИСа".
    QStringList shown, hidden;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        (b->isVisible() ? shown : hidden) << b->text();
    for (const char *text : { "Сортировать", "Печать", "Выгрузить участковых", "Загрузить коды из РМИСа",
             "Перекодировать коды ЕРМИС" })
        QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
    QVERIFY(hidden.contains(QStringLiteral("Загрузить ")));
}

void TestReferenceWindows::mesSearchByKeysAndServicesOfTheCurrentMes()
{
    TestClinic c;
    // M1 has only a diagnosis service and M2 only a treatment service, so the two service grids
    // show which MES is current. On opening, the current MES is M1.
    c.insert("amb_mes", { { "Id", "M1" }, { "Mkb", "A01" }, { "Mes", "1.1" } });
    c.insert("amb_mes", { { "Id", "M2" }, { "Mkb", "J06" }, { "Mes", "2.2AB" } });
    c.insert("usl_lec", { { "Id", "M2" }, { "Kod_us", "A02" }, { "Count", 1 } });
    c.insert("usl_diag", { { "Id", "M1" }, { "Kod_us", "D01" }, { "Count", 1 } });
    auto w = openWindow<TFSpMES>(c, "TFSpMES");
    QVERIFY(w);
    QVERIFY(!w->searchField()->isVisible());
    QCOMPARE(w->diagnosisGrid()->rows()->rowCount(), 1);
    QCOMPARE(w->treatmentGrid()->rows()->rowCount(), 0);

    w->byMes()->setFocus();
    QTest::keyClick(w->byMes(), Qt::Key_Space);
    // Choosing search by MES shows the search field and moves focus into it, which is why
    // typeFocused can write there directly.
    QVERIFY(w->searchField()->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->searchField());
    typeFocused("2.2ab");
    key(Qt::Key_Return); // leaves the field: upper case
    QCOMPARE(w->searchField()->text(), QStringLiteral("2.2AB"));
    // The upper-cased text matches M2's "2.2AB", so the grid moves to row 1. Both service grids
    // then follow: the treatment grid shows A02 and the diagnosis grid becomes empty.
    press(w->findButton());
    QCOMPARE(w->grid()->currentIndex().row(), 1);
    QCOMPARE(w->treatmentGrid()->rows()->shown(0, 0), QStringLiteral("A02"));
    QCOMPARE(w->diagnosisGrid()->rows()->rowCount(), 0);
}

void TestReferenceWindows::licenceLabelShowsTheLastForeignRecord()
{
    TestClinic c;
    // The clinic's OGRN matches the first license record. The second record carries another OGRN,
    // and that foreign value is the one the message quotes, with no space before it, as the
    // expected text shows.
    c.db().exec("UPDATE \"D_LPU\" SET \"OGRN\" = '1021100000001'");
    tariffs::writeDbf(tariffs::dbFile(c, "license.dbf"),
        { { "OGPH", 'C', 15 }, { "SPEZ_CODE", 'C', 3 }, { "KATEGOR", 'C', 1 }, { "UROV", 'C', 1 },
            { "VOZRAST", 'C', 1 }, { "DATE_BEG", 'D', 8 }, { "DATE_END", 'D', 8 }, { "MZ", 'N', 1 },
            { "VOZ_B", 'C', 1 }, { "UR_B", 'C', 1 } },
        { { { "OGPH", "1021100000001" }, { "SPEZ_CODE", "027" }, { "DATE_BEG", "20240101" }, { "MZ", "1" } },
            { { "OGPH", "1027700000000" }, { "SPEZ_CODE", "064" }, { "MZ", "1" } } });
    auto w = openWindow<TFSpLic>(c, "TFSpLic");
    QVERIFY(w);
    QVERIFY(!w->messageLabel()->isVisible());
    press(w->loadButton());
    QVERIFY(waitForJob(w.get()));
    QVERIFY(w->messageLabel()->isVisible());
    QCOMPARE(
        w->messageLabel()->text(), QStringLiteral("Код ОГРН ЛПУ 1021100000001 ОГРН в лицензии1027700000000"));
    // After the load the table holds one row.
    QCOMPARE(w->rows()->rowCount(), 1);
}

void TestReferenceWindows::nightReceptionRuns()
{
    TestClinic c;
    // The clinic's pr_tr is 39, and staff member 5 has specialty 039. The usl_od row for that
    // doctor starts with pr_tr 0, and after the run the single usl_od row must read 1.
    c.db().exec("UPDATE \"D_LPU\" SET \"pr_tr\" = 39");
    c.insert("ffiov", { { "ShFiov", "5" }, { "Spez", "039" } });
    c.insert("stat", { { "Iden", 1 }, { "D_zapol", "2015-01-10" } });
    c.insert("usl_od", { { "Iden", 1 }, { "O_s", "1" }, { "K_vr", "5" }, { "K_usl", "A" }, { "pr_tr", 0 } });
    auto w = openWindow<TFUsl_n>(c, "TFUsl_n");
    QVERIFY(w);
    press(w->runButton());
    QVERIFY(waitForJob(w.get()));
    QCOMPARE(c.value("SELECT \"pr_tr\" FROM \"usl_od\"").toInt(), 1);
}

QTEST_MAIN(TestReferenceWindows)
#include "tst_referencewindows.moc"
