// Every command of veldora-cli that refuses what it was given exits non-zero
// with the text of the refusal, and writes nothing.
#include "testkit/TestKit.h"

#include <QDir>
#include <QTest>

// A data-driven test where each row runs the command line once in the clinic's start directory and
// expects a refusal.
class TestCliRefusals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void refusals_data();
    void refusals();

private:
    // One clinic serves every row, because a correct refusal leaves the start directory untouched
    // for the next row.
    std::unique_ptr<TestClinic> m_clinic;
};

// Runs once before all rows. The clinic is never reset between rows.
void TestCliRefusals::initTestCase()
{
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->fillDirectories();
}

void TestCliRefusals::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The shared text for any command given only part of its period, or none.
    const QString incomplete = QStringLiteral("Заданы не все условия выбора");
    // Appended to rows whose refusal concerns something else, so their period is complete and
    // cannot be the reason for the refusal.
    const QStringList march = { "--from", "01.03.2019", "--to", "31.03.2019" };

    // With no arguments at all the exit code is 2, not 1, and the output only has to contain the
    // program name.
    QTest::newRow("no command") << QStringList() << 2 << "veldora-cli";
    QTest::newRow("unknown command") << QStringList { "register", "foreign" } << 1 << "Неизвестная команда";
    QTest::newRow("unknown option") << QStringList { "archive", "out", "--since", "01.03.2019" } << 1
                                    << "Неизвестный параметр --since";
    QTest::newRow("option without its value")
        << QStringList { "archive", "out", "--from" } << 1 << "Не задано значение параметра --from";
    // 31.02.2019 has day and month fields in the right places but is no real date, so it is
    // refused as malformed.
    QTest::newRow("malformed date") << QStringList { "archive", "out", "--from", "31.02.2019", "--to",
        "31.03.2019" } << 1 << "Неверная дата 31.02.2019";

    QTest::newRow("archive out without a first date")
        << QStringList { "archive", "out", "--to", "31.03.2019" } << 1 << incomplete;
    QTest::newRow("archive back without a last date")
        << QStringList { "archive", "back", "--from", "01.03.2019" } << 1 << incomplete;
    QTest::newRow("OMS check without a period")
        << QStringList { "check", "oms", "coupons" } << 1 << incomplete;
    QTest::newRow("OMS check without a check")
        << QStringList { "check", "oms" } + march << 1 << "Укажите одну проверку";
    QTest::newRow("budget check without a last date")
        << QStringList { "check", "budget", "--from", "01.03.2019" } << 1 << incomplete;
    QTest::newRow("other payments check without a period")
        << QStringList { "check", "other" } << 1 << incomplete;
    QTest::newRow("oncology list without a first date")
        << QStringList { "onko", "list", "--to", "31.03.2019" } << 1 << incomplete;
    // The message check is a substring match, so this short text passes inside any longer refusal.
    QTest::newRow("oncology reasons without the filled list")
        << QStringList { "onko", "fill" } << 1 << "Нет файла";
    QTest::newRow("coupon search without a key")
        << QStringList { "coupon", "find" } << 1 << "Не заданы условия поиска";

    QTest::newRow("insurer export without a period")
        << QStringList { "export", "insurer", "--insurer", "2778" } << 1 << incomplete;
    QTest::newRow("insurer export without an insurer")
        << QStringList { "export", "insurer" } + march << 1 << "Задайте страховую компанию";
    QTest::newRow("insurer export of another territory")
        << QStringList { "export", "insurer", "--insurer", "2989" } + march << 1 << "\"2989\"";

    QTest::newRow("register without a scope")
        << QStringList { "register", "local" } + march << 1 << "Задайте либо --insurer, либо --all";
    QTest::newRow("register of one insurer and of all")
        << QStringList { "register", "local", "--all", "--insurer", "2778" } + march << 1
        << "Задайте либо --insurer, либо --all";
    QTest::newRow("register of an unknown mode")
        << QStringList { "register", "local", "--all", "--mode", "cards" } + march << 1
        << "Неизвестный режим cards";
    // The code carries a trailing space, yet the message must quote it without that space.
    QTest::newRow("register of an unknown insurer")
        << QStringList { "register", "local", "--insurer", "9999 " } + march << 1 << "\"9999\"";

    QTest::newRow("card of a malformed coupon number")
        << QStringList { "card", "print", "--iden", "x" } << 1 << "Неверный номер статталона";
    // A number made of a single space is treated as no policy at all.
    QTest::newRow("policy search without a policy")
        << QStringList { "polis", "find", "--number", " " } << 1 << "Полис отсутствует";
    QTest::newRow("demo without a folder") << QStringList { "demo" } << 1 << "Укажите один каталог";
}

// Lists the start directory (without . and ..) before and after the run. Equal lists prove the
// refusal added or removed nothing there. The message may appear on either stream, since standard
// output and standard error are searched together.
void TestCliRefusals::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QDir start(m_clinic->startDir());
    const QStringList before = start.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const CliRun run = runCli(start.path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2((run.out + run.err).contains(message), qPrintable(run.out + run.err));
    QCOMPARE(start.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

QTEST_GUILESS_MAIN(TestCliRefusals)
#include "tst_clirefusals.moc"
