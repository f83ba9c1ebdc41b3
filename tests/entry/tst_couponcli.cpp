/*
 * Exercises coupon add on the command line over the entry fixture, feeding it a JSON coupon from a
 * file. It runs through runCli, or as separate QProcess runs on several start directories that
 * share one database directory. The checks cover how saved fields are normalised and that each
 * refusal leaves stat empty. They also check that only one of two simultaneous saves of the same
 * coupon wins, and that saves running beside month-end runs lose or double no coupon.
 */
#include "EntryFixture.h"
#include "billing/RegisterFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// The input uses lower-case names, a comma in the diagnosis, a two-digit year and a service code
// with a Cyrillic letter, and the saved row shows them normalised. refusals edits exact substrings
// of this text, so changes here must keep those substrings.
const QByteArray coupon = R"({
  "S_pol": "", "N_pol": "", "Nub_k": "321", "Fam": "сидоров", "Im": "пётр", "W": "м", "Dr": "01.02.1970",
  "Company": "2778", "D_za": "11.03.24", "Cel_p": "9", "D_os": "j06,9", "Disp_ra": "1",
  "lines": [ { "Data_ok": "11.03", "Kod_vr": "101", "Kod_ys_mz": "и01.047.001", "Kol": "2" } ],
  "companions": [ { "Diag": "K02.1", "lines": [ { "Data_ok": "12.03.2024", "Kod_vr": "102", "Kod_ys_mz": "B01.047.001" } ] } ],
  "referrals": [ { "NAPR_V": 1, "NAPR_DATE": "12.03.2024", "NAPR_MO": "110002", "NAPR_USL": "" } ]
})";

// Failures to open or write go unnoticed: the path is returned either way.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A second start directory on the same database directory with a scratch directory of its own.
QString secondWorkstation(const QTemporaryDir &dir, TestClinic &clinic)
{
    // The ini points IBDBase at the clinic's database directory and uses relative report and temp
    // directories, then appends the clinic's database section. The new start directory therefore
    // shares the data but has its own scratch space.
    writeFile(dir.path(), QStringLiteral("veldora.ini"),
        "[Options]\r\nIBDBase=" + clinic.dbDir().toUtf8() + "\r\nRBDIR=reports\r\nTEMP=temp\r\n"
            + clinic.databaseSection());
    return dir.path();
}

} // namespace

class TestCouponCli : public QObject
{
    Q_OBJECT

private slots:
    void addsACoupon();
    void refusals_data();
    void refusals();
    void concurrentSavesOfOneCoupon();
    void fourWorkstationsAndTheMonthEnd();
};

// The first add prints that the policy is absent, then 1, and exits 0. The same file added again
// exits 1 with the duplicate-coupon message.
void TestCouponCli::addsACoupon()
{
    TestClinic clinic;
    EntryFixture::fill(clinic);
    const QString file = writeFile(clinic.startDir(), QStringLiteral("c.json"), coupon);
    const CliRun run
        = runCli(clinic.startDir(), { "--today", "20.03.2024", "coupon", "add", file, "--user", "1" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Полис отсутствует\n1\n"));
    // The names are capitalised, the sex is upper-cased, the two-digit year becomes a full ISO
    // date and the comma becomes a point. D_P_Usl takes the referral's date.
    QCOMPARE(
        clinic
            .value(QStringLiteral("SELECT Fam || '|' || Im || '|' || W || '|' || D_za || '|' || D_os || '|'"
                                  " || D_P_Usl || '|' || SL || '|' || Pol FROM stat"))
            .toString(),
        QStringLiteral("Сидоров|Пётр|М|2024-03-11|J06.9|2024-03-12|ON|1"));
    // Rows are ordered by O_s, then code. The main line (O_s 1) keeps Kol 2, and its code typed
    // with a Cyrillic letter is stored as B01.047.001. The companion line (O_s 2) gets Kol 1,
    // since its Kol is omitted.
    QCOMPARE(clinic.joined(QStringLiteral("SELECT O_s || K_usl_mz || Kol FROM usl_od ORDER BY O_s, K_usl_mz")),
        QStringLiteral("1B01.047.0012,2B01.047.0011"));
    QCOMPARE(clinic.value(QStringLiteral("SELECT registrat.NubKar FROM registrat")).toString(),
        QStringLiteral("321"));
    QCOMPARE(clinic.value(QStringLiteral("SELECT NAPR_USL FROM napr")).toString(), QString());

    const CliRun again
        = runCli(clinic.startDir(), { "--today", "20.03.2024", "coupon", "add", file, "--user", "1" });
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.out.endsWith(QStringLiteral("Статталон по пациенту на данную дату уже введен\n")));
}

// Each row replaces the text from with to in the coupon, then expects exit 1 and the error text on
// stderr. The unknown-user row leaves the text alone and changes only --user.
void TestCouponCli::refusals_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("error");
    QTest::newRow("sex") << QByteArray(R"("W": "м")") << QByteArray(R"("W": "")") << "1"
                         << "Поле W: значение \"\" не принято";
    QTest::newRow("external cause") << QByteArray("j06,9") << QByteArray("w19") << "1"
                                    << "Это внешняя причина, а не диагноз";
    QTest::newRow("quantity") << QByteArray(R"("Kol": "2")") << QByteArray(R"("Kol": "два")") << "1"
                              << "'два' не является целым числом (количество услуг)";
    QTest::newRow("date") << QByteArray(R"("Dr": "01.02.1970")") << QByteArray(R"("Dr": "31.02.1970")") << "1"
                          << "Поле Dr: \"31.02.1970\" не является датой ДД.ММ.ГГГГ";
    QTest::newRow("service before visit")
        << QByteArray(R"("Data_ok": "11.03")") << QByteArray(R"("Data_ok": "10.03")") << "1"
        << "Дата оказания услуги раньше даты обращения";
    QTest::newRow("doctor code") << QByteArray(R"("Kod_vr": "101")") << QByteArray(R"("Kod_vr": "12a")")
                                 << "1"
                                 << "Error at position: 3";
    QTest::newRow("unknown user") << QByteArray() << QByteArray() << "5"
                                  << "Пользователь с номером 5 не найден в справочнике пользователей";
    QTest::newRow("doctor code longer than its column")
        << QByteArray(R"("Kod_vr": "101")") << QByteArray(R"("Kod_vr": "10180000000")") << "1"
        << "Поле lines[1].Kod_vr: \"10180000000\" длиннее 10 символов";
    QTest::newRow("NUL in a name") << QByteArray(R"("Fam": "сидоров")")
                                   << QByteArray(R"("Fam": "сид\u0000оров")") << "1"
                                   << "Поле Fam: недопустимый символ с кодом 0";
    QTest::newRow("object for a text")
        << QByteArray(R"("Fam": "сидоров")") << QByteArray(R"("Fam": {"x": 1})") << "1"
        << "Поле Fam: ожидается значение, а не объект";
    QTest::newRow("lines not a list") << QByteArray(
        R"("lines": [ { "Data_ok": "11.03", "Kod_vr": "101", "Kod_ys_mz": "и01.047.001", "Kol": "2" } ],)")
                                      << QByteArray(R"("lines": "B01.047.001",)") << "1"
                                      << "Поле lines: ожидается список";
    QTest::newRow("zero quantity") << QByteArray(R"("Kol": "2")") << QByteArray(R"("Kol": "0")") << "1"
                                   << "Поле lines[1].Kol: количество должно быть больше нуля";
    QTest::newRow("negative quantity") << QByteArray(R"("Kol": "2")") << QByteArray(R"("Kol": "-3")") << "1"
                                       << "Поле lines[1].Kol: количество должно быть больше нуля";
    // Dropping the quotes from each "lines" key makes the file invalid JSON. QByteArray::replace
    // changes both occurrences, the top-level one and the companion's.
    QTest::newRow("broken JSON") << QByteArray("\"lines\"") << QByteArray("lines") << "1"
                                 << "неверный JSON";
}

void TestCouponCli::refusals()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, user);
    QFETCH(QString, error);
    TestClinic clinic;
    EntryFixture::fill(clinic);
    QByteArray text = coupon;
    // An empty from skips the replacement, which keeps the coupon unchanged for the unknown-user
    // row.
    if (!from.isEmpty())
        text.replace(from, to);
    const QString file = writeFile(clinic.startDir(), QStringLiteral("c.json"), text);
    const CliRun run
        = runCli(clinic.startDir(), { "--today", "20.03.2024", "coupon", "add", file, "--user", user });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // A refusal must leave no coupon in stat.
    QCOMPARE(clinic.value(QStringLiteral("SELECT count(*) FROM stat")).toInt(), 0);
}

// Two workstations saving the same card, visit date and diagnosis at once: one wins.
void TestCouponCli::concurrentSavesOfOneCoupon()
{
    TestClinic clinic;
    EntryFixture::fill(clinic);
    QTemporaryDir otherDir;
    const QString other = secondWorkstation(otherDir, clinic);
    const QString file = writeFile(clinic.startDir(), QStringLiteral("c.json"), coupon);
    for (int round = 0; round < 5; ++round) {
        clinic.db().exec(QStringLiteral("DELETE FROM stat"));
        QList<QProcess *> runs;
        for (const QString &start : { clinic.startDir(), other }) {
            auto *p = new QProcess(this);
            p->start(QStringLiteral(VELDORA_CLI_PATH),
                { "--start", start, "--today", "20.03.2024", "coupon", "add", file, "--user", "1" });
            runs << p;
        }
        int saved = 0, refused = 0;
        for (QProcess *p : runs) {
            // Each process gets up to 60 seconds to finish.
            QVERIFY(p->waitForFinished(60000));
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            if (p->exitCode() == 0)
                ++saved;
            else if (out.contains(QStringLiteral("Статталон по пациенту на данную дату уже введен")))
                ++refused;
            else
                QFAIL(qPrintable(out + QString::fromUtf8(p->readAllStandardError())));
            delete p;
        }
        // Each round ends with exactly one save, one refusal and one row.
        QCOMPARE(saved, 1);
        QCOMPARE(refused, 1);
        QCOMPARE(clinic.value(QStringLiteral("SELECT count(*) FROM stat")).toInt(), 1);
    }
}

// Four workstations save coupons while a fifth makes the register and runs
// the OMS check over and over: every save is done, no coupon lost or doubled,
// and the month-end runs finish.
void TestCouponCli::fourWorkstationsAndTheMonthEnd()
{
    TestClinic clinic;
    EntryFixture::fill(clinic);
    clinic.copyTemplates();
    // The register run needs the emergency tariff and the per-head norm in the database directory.
    RegisterFixture::writeEmergencyTariff(clinic.dbDir());
    RegisterFixture::writePerHeadNorm(clinic.dbDir());
    constexpr int workstations = 4, couponsEach = 6;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    QStringList starts;
    for (int w = 0; w < workstations; ++w) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        starts << secondWorkstation(*dirs.back(), clinic);
    }
    const auto cli = [this](const QString &start, const QStringList &args) {
        auto *p = new QProcess(this);
        p->start(QStringLiteral(VELDORA_CLI_PATH), QStringList { "--start", start, "--today", "20.03.2024" } + args);
        return p;
    };
    const QStringList monthEnd[] = {
        { "register", "local", "--from", "01.03.2024", "--to", "31.03.2024", "--insurer", "2778" },
        { "check", "oms", "--from", "01.03.2024", "--to", "31.03.2024", "coupons" },
    };
    for (int i = 0; i < couponsEach; ++i) {
        QList<QProcess *> saves;
        for (int w = 0; w < workstations; ++w) {
            QByteArray json = coupon;
            json.replace("\"Nub_k\": \"321\"", QStringLiteral("\"Nub_k\": \"%1\"").arg(500 + 10 * w + i).toUtf8());
            // Each workstation writes its JSON into its own start directory under a per-round
            // name.
            const QString file = writeFile(starts[w], QStringLiteral("c%1.json").arg(i), json);
            saves << cli(starts[w], { "coupon", "add", file, "--user", "1" });
        }
        // Even rounds build the local register for insurer 2778, and odd rounds run the OMS check
        // over the month's coupons.
        QProcess *month = cli(clinic.startDir(), monthEnd[i % 2]);
        for (QProcess *p : saves) {
            // Each process gets up to 120 seconds, and a non-zero exit reports both of its output
            // streams.
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0,
                qPrintable(QString::fromUtf8(p->readAllStandardOutput() + p->readAllStandardError())));
            delete p;
        }
        QVERIFY(month->waitForFinished(120000));
        QVERIFY2(month->exitCode() == 0,
            qPrintable(QString::fromUtf8(month->readAllStandardOutput() + month->readAllStandardError())));
        delete month;
    }
    // 24 coupons with 24 distinct card numbers, two service rows each (main and companion line)
    // and one registration each mean nothing was lost or doubled.
    QCOMPARE(clinic.value(QStringLiteral("SELECT count(*) FROM stat")).toInt(), workstations * couponsEach);
    QCOMPARE(clinic.value(QStringLiteral("SELECT count(DISTINCT Nub_k) FROM stat")).toInt(),
        workstations * couponsEach);
    QCOMPARE(clinic.value(QStringLiteral("SELECT count(*) FROM usl_od")).toInt(), 2 * workstations * couponsEach);
    QCOMPARE(clinic.value(QStringLiteral("SELECT count(*) FROM registrat")).toInt(), workstations * couponsEach);
}

QTEST_GUILESS_MAIN(TestCouponCli)
#include "tst_couponcli.moc"
