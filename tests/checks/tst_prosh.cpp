// The window "Проверка на ошибки ОМС" and the command check oms: the period
// test of the first two buttons, the captions after a run, the files written
// into the current directory and the start directory.
#include "CheckFixture.h"
#include "app/WindowFactory.h"
#include "widgets/Fields.h"
#include "checks/ui/PrOshU.h"
#include "reports/Workbook.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/OpenedFiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace CheckFixture;

// Registers OmsCheck with Qt's meta-type system, so periodNeeded_data can declare a column of it
// and QFETCH can read it back.
Q_DECLARE_METATYPE(OmsCheck)


class TestPrOsh : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void controlsAsOpened();
    void periodNeeded_data();
    void periodNeeded();
    void couponCheckWithNurses();
    void checksWithoutPeriod();
    void errorKeepsTheCaption();
    void cli_data();
    void cli();
    void cliRefusals();

private:
    std::unique_ptr<TestClinic> m_clinic;
    std::unique_ptr<OpenedFiles> m_opened;
    // The working directory from before init changed it; cleanup puts it back, so later tests and
    // the process don't keep the clinic's start directory as current.
    QString m_oldCurrent;
};

// Runs before every test function, so each test gets a fresh clinic holding one coupon line (101,
// B01.047.001, dated march(4), with K_ss set to 201). The start directory is recorded in Config
// and also made current, because the window writes its listings into the current directory. The
// OpenedFiles recorder is created last, after the directory change.
void TestPrOsh::init()
{
    m_clinic = std::make_unique<TestClinic>();
    fillDirectories(*m_clinic);
    copyErrorTemplate(m_clinic->startDir());
    writeDocumentTypes(m_clinic->dbDir());
    coupon(*m_clinic).line("101", "B01.047.001", march(4)).lineField("K_ss", "201").save();
    Config::recordStartDir(m_clinic->startDir());
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(m_clinic->startDir());
    m_opened = std::make_unique<OpenedFiles>();
}

// Undoes init in reverse order: the recorder goes first, then the working directory is restored,
// and only then is the clinic destroyed, so the clinic's directory is no longer current when it is
// removed.
void TestPrOsh::cleanup()
{
    m_opened.reset();
    QDir::setCurrent(m_oldCurrent);
    m_clinic.reset();
}

void TestPrOsh::controlsAsOpened()
{
    // The dialog is created by the class name "TFPrOsh" with no parent, so the unique_ptr owns it.
    // If the factory returns some other type, qobject_cast gives null and the QVERIFY fails.
    std::unique_ptr<QDialog> made(createOperationWindow(QStringLiteral("TFPrOsh"), QString(), nullptr));
    auto *w = qobject_cast<TFPrOsh *>(made.get());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Проверка на ошибки ОМС"));
    QCOMPARE(w->nursesBox()->text(), QStringLiteral("с проверкой м/сестер"));
    QVERIFY(!w->nursesBox()->isChecked());
    QVERIFY(w->fromField()->isBlank());
    QCOMPARE(w->button(OmsCheck::Coupons)->text(), QStringLiteral("Проверить"));
    QCOMPARE(w->button(OmsCheck::PolicySeries)->text(),
        QStringLiteral("Соответствие серии полиса страховой компании"));
    QCOMPARE(
        w->button(OmsCheck::ArchiveDoubles)->text(), QStringLiteral("Поиск в архиве дублей статталонов"));
    QCOMPARE(w->button(OmsCheck::NonResidents)->text(), QStringLiteral("Проверка данных по иногородним"));
    QCOMPARE(w->button(OmsCheck::Veterans)->text(), QStringLiteral("Проверка данных по участникам ВОВ"));
}

// Each row must be refused. The rows are Coupons with neither date, Coupons with only the from
// date, and PolicySeries with only the from date. The to field is never filled, so a period
// missing its end counts as incomplete.
void TestPrOsh::periodNeeded_data()
{
    QTest::addColumn<OmsCheck>("check");
    QTest::addColumn<bool>("fromGiven");
    QTest::newRow("Проверить, no dates") << OmsCheck::Coupons << false;
    QTest::newRow("Проверить, no end") << OmsCheck::Coupons << true;
    QTest::newRow("policy series, no end") << OmsCheck::PolicySeries << true;
}

void TestPrOsh::periodNeeded()
{
    QFETCH(OmsCheck, check);
    QFETCH(bool, fromGiven);
    TFPrOsh w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (fromGiven)
        w.fromField()->setDate(march(1));
    // Focus is first moved away from the from field, so the later hasFocus check shows that the
    // refusal itself puts focus back on the from field.
    w.button(OmsCheck::Veterans)->setFocus();
    w.button(check)->click();
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(w.fromField()->hasFocus());
    // A refused run keeps the button's usual caption and writes no listing file.
    QCOMPARE(w.button(check)->text(), checkButtonCaption(check));
    QVERIFY(!QFile::exists(listingFileName(check)));
}

// A full March period with the nurse box checked lets the Coupons check finish. The message label
// stays empty, the last line of статалоны.prn points to ошибки.xlsx, and that workbook is the only
// file the run opens.
void TestPrOsh::couponCheckWithNurses()
{
    TFPrOsh w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    w.nursesBox()->setChecked(true);
    w.button(OmsCheck::Coupons)->click();
    QCOMPARE(w.button(OmsCheck::Coupons)->text(), QStringLiteral("Проверка закончена"));
    QVERIFY(w.messageLabel()->text().isEmpty());
    QCOMPARE(listingLines("статалоны.prn").last(), QStringLiteral("другие ошибки в файле ошибки.xlsx"));
    const QString workbook = QDir(m_clinic->startDir()).filePath("Отчеты/ошибки.xlsx");
    QCOMPARE(m_opened->paths, QStringList { workbook });
    // The nurse 201 is a therapist like the service: nothing to report.
    QCOMPARE(Workbook::openExisting(workbook).lastRow(), 4);
}

void TestPrOsh::checksWithoutPeriod()
{
    TFPrOsh w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // These three checks are run with both dates blank and must still finish. Each leaves a
    // listing whose only line is the date line for 10.04.2019.
    for (OmsCheck check : { OmsCheck::ArchiveDoubles, OmsCheck::NonResidents, OmsCheck::Veterans }) {
        w.button(check)->click();
        QCOMPARE(w.button(check)->text(), finishedCaption(check));
        QCOMPARE(listingLines(listingFileName(check)),
            QStringList { QStringLiteral("Дата формирования 10.04.2019") });
    }
    QVERIFY(w.messageLabel()->text().isEmpty());
    QVERIFY(m_opened->paths.isEmpty());
}

// Deleting docs.dbf from the database directory makes the non-residents check fail. The
// ModalAnswerer is created before the click so it catches the error box: exactly one message
// naming the file. The caption does not change to a finished one, and the window stays open.
void TestPrOsh::errorKeepsTheCaption()
{
    QFile::remove(QDir(m_clinic->dbDir()).filePath("docs.dbf"));
    TFPrOsh w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ModalAnswerer answerer;
    w.button(OmsCheck::NonResidents)->click();
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains("docs.dbf"), qPrintable(answerer.texts.first()));
    QCOMPARE(w.button(OmsCheck::NonResidents)->text(), QStringLiteral("Проверка данных по иногородним"));
    QVERIFY(w.isVisible());
}

// Each row gives the words after "check oms", the expected standard output and the listing file.
// Coupons, policy series and non-residents get the March period, while archive doubles and
// veterans run without one. Only the coupons caption names no file.
void TestPrOsh::cli_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("listing");
    const QStringList period = { "--from", "01.03.2019", "--to", "31.03.2019" };
    QTest::newRow("coupons") << period + QStringList { "coupons", "--nurses" } << "Проверка закончена"
                             << "статалоны.prn";
    QTest::newRow("policy series") << period + QStringList { "policy-series" }
                                   << "Проверка закончена, результат в файле полис.prn"
                                   << "полис.prn";
    QTest::newRow("archive doubles") << QStringList { "archive-doubles" }
                                     << "Проверка закончена, результат в файле архив.prn"
                                     << "архив.prn";
    QTest::newRow("non-residents") << period + QStringList { "non-residents" }
                                   << "Проверка закончена, результат в файле регистр.prn"
                                   << "регистр.prn";
    QTest::newRow("veterans") << QStringList { "veterans" }
                              << "Проверка закончена, результат в файле уч_ВОВ.prn"
                              << "уч_ВОВ.prn";
}

void TestPrOsh::cli()
{
    QFETCH(QStringList, args);
    QFETCH(QString, caption);
    QFETCH(QString, listing);
    // "--today 10.04.2019" comes before the command, so the date line written into each listing
    // can be checked exactly.
    const CliRun run
        = runCli(m_clinic->startDir(), QStringList { "--today", "10.04.2019", "check", "oms" } + args);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), caption);
    const QStringList lines = listingLines(QDir(m_clinic->startDir()).filePath(listing));
    QCOMPARE(lines.first(), QStringLiteral("Дата формирования 10.04.2019"));
    // Only the coupon check also fills the workbook under Отчеты. Cell (3, 1) of that workbook
    // must carry the same date line as the listing.
    if (listing == QLatin1String("статалоны.prn")) {
        Workbook wb = Workbook::openExisting(QDir(m_clinic->startDir()).filePath("Отчеты/ошибки.xlsx"));
        QCOMPARE(wb.cellText(3, 1), QStringLiteral("Дата формирования 10.04.2019"));
    }
}

// Three refusals, each with exit code 1. The first is policy-series with only --from: it gives the
// incomplete-conditions text and leaves no полис.prn. The second is --nurses given to the veterans
// check, where the error must name the option. The third is the unknown check "everything", whose
// error must mention coupons.
void TestPrOsh::cliRefusals()
{
    const QString start = m_clinic->startDir();
    const CliRun noDates = runCli(start, { "check", "oms", "--from", "01.03.2019", "policy-series" });
    QCOMPARE(noDates.exitCode, 1);
    QCOMPARE(noDates.err.trimmed(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(!QFile::exists(QDir(start).filePath("полис.prn")));

    const CliRun nurses = runCli(start, { "check", "oms", "veterans", "--nurses" });
    QCOMPARE(nurses.exitCode, 1);
    QVERIFY2(nurses.err.contains("--nurses"), qPrintable(nurses.err));

    const CliRun unknown = runCli(start, { "check", "oms", "everything" });
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.err.contains("coupons"), qPrintable(unknown.err));
}

QTEST_MAIN(TestPrOsh)
#include "tst_prosh.moc"
