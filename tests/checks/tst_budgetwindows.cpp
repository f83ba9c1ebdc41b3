// The windows "Проверка на ошибки бюджет" and "Проверка ошибок по платным,
// ДМС и другим" and the commands check budget and check other: the period
// test, the caption after a run, the listing in the current directory.
#include "CheckFixture.h"
#include "widgets/Fields.h"
#include "checks/ui/PrOshBU.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace CheckFixture;

// Registers PaymentCheck as a metatype so that QTest::addColumn<PaymentCheck> and QFETCH can carry
// it through the data rows.
Q_DECLARE_METATYPE(PaymentCheck)

namespace {

// Picks the window for a data row: Budget gets TFPrOshB and any other value gets TFPrOshDr. The
// caller owns the result, which here is always held by a unique_ptr.
PaymentCheckWindow *makeWindow(PaymentCheck check)
{
    if (check == PaymentCheck::Budget)
        return new TFPrOshB;
    return new TFPrOshDr;
}

} // namespace

// Each test function runs against a fresh clinic from init. The current directory points at the
// clinic's start directory, so listings named without a path are written and read there.
class TestBudgetWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void window_data();
    void window();
    void periodNeeded_data();
    void periodNeeded();
    void cli_data();
    void cli();
    void cliRefusals();

private:
    // Created anew in init and destroyed in cleanup, so coupons from one data row never reach the
    // next.
    std::unique_ptr<TestClinic> m_clinic;
    // The current directory as it was before init changed it; cleanup puts it back.
    QString m_oldCurrent;
};

void TestBudgetWindows::init()
{
    m_clinic = std::make_unique<TestClinic>();
    fillDirectories(*m_clinic);
    fillMesDirectories(*m_clinic);
    // The two coupons differ only in the fourth argument. The rows below expect 0100 in the second
    // line of the budget listing and 0200 in the other listing, so that argument decides which
    // check picks up which coupon.
    coupon(*m_clinic, "0100", march(4), "2").line("101", "B01.047.001", march(4), 1, "1", "J06.9").save();
    coupon(*m_clinic, "0200", march(4), "4").line("101", "B01.047.001", march(4), 1, "1", "J06.9").save();
    // The start directory is recorded in Config and also made current, so both the windows and the
    // bare listing names used in window() resolve to the clinic.
    Config::recordStartDir(m_clinic->startDir());
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(m_clinic->startDir());
}

void TestBudgetWindows::cleanup()
{
    // The old directory is restored first, and only then is the clinic dropped.
    QDir::setCurrent(m_oldCurrent);
    m_clinic.reset();
}

void TestBudgetWindows::window_data()
{
    QTest::addColumn<PaymentCheck>("check");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("card");
    // Each row holds the window's caption, the listing file name relative to the current directory
    // and the card expected on the listing's second line.
    QTest::newRow("budget") << PaymentCheck::Budget << "Проверка на ошибки бюджет"
                            << "статалоныбюд.prn"
                            << "0100";
    QTest::newRow("other") << PaymentCheck::Other << "Проверка ошибок по платным, ДМС и другим"
                           << "статалоныдр.prn"
                           << "0200";
}

void TestBudgetWindows::window()
{
    QFETCH(PaymentCheck, check);
    QFETCH(QString, caption);
    QFETCH(QString, listing);
    QFETCH(QString, card);
    std::unique_ptr<PaymentCheckWindow> w(makeWindow(check));
    QCOMPARE(w->windowTitle(), caption);
    // Before a run the button reads "Проверить".
    QCOMPARE(w->checkButton()->text(), QStringLiteral("Проверить"));
    w->show();
    // The window must be active before the button click, because periodNeeded checks focus the
    // same way.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->fromField()->setDate(march(1));
    w->toField()->setDate(march(31));
    w->checkButton()->click();
    // After a run that succeeds, the same button shows the finished caption and the message label
    // stays empty.
    QCOMPARE(w->checkButton()->text(), QStringLiteral("Проверка закончена"));
    QVERIFY(w->messageLabel()->text().isEmpty());
    const QStringList lines = listingLines(listing);
    // The heading carries 10.04.2019, which lies outside the chosen March period, so the run's
    // date does not come from the period fields.
    QCOMPARE(lines.value(0), QStringLiteral("Дата формирования 10.04.2019"));
    // The second line holds the card, the patient's full name, the visit date, the message and the
    // operator who entered the coupon.
    QCOMPARE(lines.value(1),
        card + " Иванов Иван Иванович 04.03.2019 № карты начинается с 0 автор ввода Оператор");
}

// No row gives an end date without a start date. Both kinds of check are tried with only the start
// date filled.
void TestBudgetWindows::periodNeeded_data()
{
    QTest::addColumn<PaymentCheck>("check");
    QTest::addColumn<bool>("fromGiven");
    QTest::newRow("budget, no dates") << PaymentCheck::Budget << false;
    QTest::newRow("budget, no end") << PaymentCheck::Budget << true;
    QTest::newRow("other, no end") << PaymentCheck::Other << true;
}

void TestBudgetWindows::periodNeeded()
{
    QFETCH(PaymentCheck, check);
    QFETCH(bool, fromGiven);
    std::unique_ptr<PaymentCheckWindow> w(makeWindow(check));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    if (fromGiven)
        w->fromField()->setDate(march(1));
    // Focus is put on the end field on purpose. The hasFocus check below then proves that a
    // refusal moves focus to the start field, even when that field already holds a date.
    w->toField()->setFocus();
    w->checkButton()->click();
    QCOMPARE(w->messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(w->fromField()->hasFocus());
    // A refusal leaves the button caption unchanged and writes no listing, so the period test runs
    // before any output is made.
    QCOMPARE(w->checkButton()->text(), QStringLiteral("Проверить"));
    QVERIFY(!QFile::exists(paymentCheckListingName(check)));
}

void TestBudgetWindows::cli_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("card");
    QTest::newRow("budget") << "budget"
                            << "статалоныбюд.prn"
                            << "0100";
    QTest::newRow("other") << "other"
                           << "статалоныдр.prn"
                           << "0200";
}

void TestBudgetWindows::cli()
{
    QFETCH(QString, command);
    QFETCH(QString, listing);
    QFETCH(QString, card);
    // --today pins the listing's heading date, and the start directory is passed in explicitly
    // instead of relying on the current directory.
    const CliRun run = runCli(m_clinic->startDir(),
        { "--today", "10.04.2019", "check", command, "--from", "01.03.2019", "--to", "31.03.2019" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("Проверка закончена"));
    // The path is built from the start directory, because the command writes its listing there.
    const QStringList lines = listingLines(QDir(m_clinic->startDir()).filePath(listing));
    QCOMPARE(lines.value(0), QStringLiteral("Дата формирования 10.04.2019"));
    // Only the card prefix is compared here; window() compares the whole line.
    QVERIFY2(lines.value(1).startsWith(card + " "), qPrintable(lines.value(1)));
}

void TestBudgetWindows::cliRefusals()
{
    const QString start = m_clinic->startDir();
    // A start date without an end date exits with code 1 and prints the same refusal text the
    // window shows, on stderr.
    const CliRun noEnd = runCli(start, { "check", "budget", "--from", "01.03.2019" });
    QCOMPARE(noEnd.exitCode, 1);
    QCOMPARE(noEnd.err.trimmed(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(!QFile::exists(QDir(start).filePath("статалоныбюд.prn")));

    // A stray positional argument after a complete period is also refused with code 1, the message
    // names the argument, and no listing appears.
    const CliRun extra
        = runCli(start, { "check", "other", "--from", "01.03.2019", "--to", "31.03.2019", "coupons" });
    QCOMPARE(extra.exitCode, 1);
    QVERIFY2(extra.err.contains("coupons"), qPrintable(extra.err));
    QVERIFY(!QFile::exists(QDir(start).filePath("статалоныдр.prn")));
}

QTEST_MAIN(TestBudgetWindows)
#include "tst_budgetwindows.moc"
