// The search for coupons entered twice ("doubl.prn"): runs of coupons with
// the same card, visit date and main diagnosis beside near misses, the count
// in the label, the progress of the walk, the window and the command.
#include "CheckFixture.h"
#include "checks/DoubleCoupons.h"
#include "checks/ui/DoublStU.h"
#include "platform/Error.h"
#include "testkit/JobDriver.h"
#include "widgets/ProgressPanel.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace CheckFixture;

namespace {

// Checks findDoubleCoupons, which lists in doubl.prn each card, visit date and diagnosis entered
// more than once, and returns a label, a count and a caption. It then checks the dialog and the
// command-line tool that run the same search. Entered describes one coupon to store, and store
// turns each one into a saved coupon through the fixture's builder. init gives every test a fresh
// clinic, registers its start directory with Config and makes that directory current; cleanup
// undoes this. search is data driven, while progress, window, cli and the terminal test each store
// their own coupons.
struct Entered
{
    QString card;
    QDate visit;
    QString diagnosis;
    // Each coupon defaults to payment kind 1.
    QString kind = QStringLiteral("1");
    // When invalid, store leaves the filling date to the builder.
    QDate filled = QDate();
};
using Coupons = QList<Entered>;

void store(TestClinic &clinic, const Coupons &coupons)
{
    for (const Entered &s : coupons) {
        // coupon() is given card, date and kind, so the diagnosis is set afterwards through
        // visit() with the same date.
        CouponBuilder b = coupon(clinic, s.card, s.visit, s.kind);
        b.visit(s.visit, s.diagnosis);
        if (s.filled.isValid())
            b.filled(s.filled);
        b.save();
    }
}

} // namespace

// Needed for QTest::addColumn<Coupons>.
Q_DECLARE_METATYPE(Coupons)

class TestDoublCoupons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void search_data();
    void search();
    void progress();
    void window();
    void cli();
    void cliProgressLineOnATerminal();

private:
    // Replaced in init and released in cleanup, so each test starts from an empty clinic.
    std::unique_ptr<TestClinic> m_clinic;
    QString m_oldCurrent;
};

void TestDoublCoupons::init()
{
    m_clinic = std::make_unique<TestClinic>();
    fillDirectories(*m_clinic);
    Config::recordStartDir(m_clinic->startDir());
    m_oldCurrent = QDir::currentPath();
    // window reads doubl.prn by a relative path, which relies on this.
    QDir::setCurrent(m_clinic->startDir());
}

void TestDoublCoupons::cleanup()
{
    // The working directory is restored before the clinic is released.
    QDir::setCurrent(m_oldCurrent);
    m_clinic.reset();
}

void TestDoublCoupons::search_data()
{
    QTest::addColumn<Coupons>("coupons");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("label");
    const QString none = QStringLiteral("Двойников не обнаружено ");

    // Even with nothing found the file holds its date line, and the label ends in a blank.
    QTest::newRow("empty stat") << Coupons() << QStringList() << none;
    // Three equal coupons still count as one double, with one listing line.
    QTest::newRow("three coupons make one double")
        << Coupons { { "100", march(4), "J06.9" }, { "100", march(4), "J06.9" },
               { "100", march(4), "J06.9" } }
        << QStringList { "100 04.03.2019 J06.9" }
        << "Двойников обнаружено 1. Результат проверки в файле doubl.prn";
    // Each coupon shares only two of card, date and diagnosis with the first, so none match. The
    // next row expects lines in card order. Its А7 pair matches despite letter case in card and
    // diagnosis and is listed in the spelling of the first coupon stored.
    QTest::newRow("one key part differs") << Coupons { { "100", march(4), "J06.9" },
        { "100", march(4), "K02.1" }, { "100", march(5), "J06.9" }, { "101", march(4), "J06.9" } }
                                          << QStringList() << none;
    // Every payment kind and filling date: the whole of stat is searched.
    QTest::newRow("other kinds and periods, letters in either case")
        << Coupons { { "А7", QDate(2018, 1, 9), "j06.9", "2", QDate(2018, 1, 10) },
               { "а7", QDate(2018, 1, 9), "J06.9", "3" }, { "099", march(4), "K02.1" },
               { "100", march(4), "J06.9", "5" }, { "099", march(4), "K02.1", "4" },
               { "100", march(4), "J06.9" } }
        << QStringList { "099 04.03.2019 K02.1", "100 04.03.2019 J06.9", "А7 09.01.2018 j06.9" }
        << "Двойников обнаружено 3. Результат проверки в файле doubl.prn";
}

// Label, count, caption and file are all compared, and the count must equal the number of expected
// lines.
void TestDoublCoupons::search()
{
    QFETCH(Coupons, coupons);
    QFETCH(QStringList, lines);
    QFETCH(QString, label);
    store(*m_clinic, coupons);
    const DoubleCouponsOutcome outcome = findDoubleCoupons(m_clinic->db(), m_clinic->startDir());
    QCOMPARE(outcome.label, label);
    QCOMPARE(outcome.doubles, int(lines.size()));
    QCOMPARE(outcome.caption, QStringLiteral("Проверка закончена"));
    QCOMPARE(listingLines(QDir(m_clinic->startDir()).filePath("doubl.prn")),
        QStringList { "Дата проверки 10.04.2019" } + lines);
}

void TestDoublCoupons::progress()
{
    // Two equal coupons and then a third with another card, so the double is complete after the
    // second coupon.
    store(*m_clinic,
        { { "100", march(4), "J06.9" }, { "100", march(4), "J06.9" }, { "101", march(4), "J06.9" } });
    RecordingFeedback walked;
    findDoubleCoupons(m_clinic->db(), m_clinic->startDir(), walked);
    // One report per coupon: 1, 2 and 3 out of 3 as whole percents give 33, 66 and 100.
    QCOMPARE(walked.percents, (QList<int> { 33, 66, 100 }));
    // cancelled after the second coupon: the double found so far stays listed
    RecordingFeedback cancelled([](const RecordingFeedback &f) { return f.percent() >= 66; });
    QVERIFY_THROWS_EXCEPTION(Error, findDoubleCoupons(m_clinic->db(), m_clinic->startDir(), cancelled));
    QCOMPARE(cancelled.percents, (QList<int> { 33, 66 }));
    QCOMPARE(listingLines(QDir(m_clinic->startDir()).filePath("doubl.prn")).value(1),
        QStringLiteral("100 04.03.2019 J06.9"));
}

void TestDoublCoupons::window()
{
    store(*m_clinic,
        { { "100", march(4), "J06.9" }, { "100", march(4), "J06.9" }, { "101", march(4), "J06.9" } });
    TFDoublSt w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Проверка двойных статталонов"));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.startButton()->text(), QStringLiteral("Запустить проверку"));
    // The result label stays hidden until a run has finished.
    QVERIFY(!w.resultLabel()->isVisible());
    w.startButton()->click();
    // Waits for the run to end; afterwards the start button carries the caption.
    QVERIFY(waitForJob(&w));
    QCOMPARE(w.startButton()->text(), QStringLiteral("Проверка закончена"));
    QVERIFY(w.resultLabel()->isVisible());
    QCOMPARE(w.resultLabel()->text(),
        QStringLiteral("Двойников обнаружено 1. Результат проверки в файле doubl.prn"));
    QCOMPARE(w.progressPanel()->bar()->value(), 100);
    QCOMPARE(listingLines("doubl.prn").value(1), QStringLiteral("100 04.03.2019 J06.9"));
}

void TestDoublCoupons::cli()
{
    store(*m_clinic, { { "100", march(4), "J06.9" } });
    // --today fixes the date written in the listing, and a single coupon gives no double.
    const CliRun run = runCli(m_clinic->startDir(), { "--today", "10.04.2019", "check", "doubles" });
    QCOMPARE(run.exitCode, 0);
    // The caption comes first, then the label, each on its own line.
    QCOMPARE(run.out, QStringLiteral("Проверка закончена\nДвойников не обнаружено \n"));
    QCOMPARE(listingLines(QDir(m_clinic->startDir()).filePath("doubl.prn")),
        QStringList { "Дата проверки 10.04.2019" });
}

void TestDoublCoupons::cliProgressLineOnATerminal()
{
    // script runs the command on a pseudo-terminal, which the progress line needs; without script
    // the test is skipped.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is needed to give the command a terminal");
    store(*m_clinic, { { "100", march(4), "J06.9" } });
    QProcess p;
    p.setProgram(script);
    // -q drops script's own messages, -e returns the command's exit code and -c gives the command
    // line. The typescript goes to /dev/null.
    p.setArguments({ QStringLiteral("-qec"),
        QStringLiteral("'%1' --start '%2' check doubles")
            .arg(QStringLiteral(VELDORA_CLI_PATH), m_clinic->startDir()),
        QStringLiteral("/dev/null") });
    p.start();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString screen = QString::fromUtf8(p.readAllStandardOutput());
    // the line is drawn, then blanked before the command's own output
    const qsizetype drawn = screen.indexOf(QStringLiteral("\r100%"));
    const qsizetype blanked = screen.indexOf(QStringLiteral("\r    \r"));
    const qsizetype output = screen.indexOf(QStringLiteral("Проверка закончена"));
    // drawn >= 0 together with the ordering proves all three pieces are present, in this order.
    QVERIFY2(drawn >= 0 && drawn < blanked && blanked < output, qPrintable(screen));
}

QTEST_MAIN(TestDoublCoupons)
#include "tst_doublcoupons.moc"
