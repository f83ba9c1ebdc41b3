// The repair of the links between coupons and their rows: rows that name a
// coupon of their own card, date and policy keep it, orphans find their
// coupon, a line under another diagnosis stays, and a repair that would
// collide with a key changes nothing.
#include "platform/Error.h"
#include "service/LinkRepair.h"
#include "service/ui/VostU.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QDate day(2019, 3, 5);

// Every dependent row's table, key and a telling field, in table order.
QString links(TestClinic &clinic)
{
    const QString order = " ORDER BY " + clinic.db().rowIdentity();
    return clinic.joined("SELECT 's' || Iden || Diag FROM soput" + order) + ";"
        + clinic.joined("SELECT 'r' || Iden || N_re FROM recepr" + order) + ";"
        + clinic.joined("SELECT 'u' || Iden || O_s || Diag FROM usl_od" + order);
}

void orphanLine(TestClinic &clinic, qint64 iden, const QString &card, const QString &kind,
    const QString &diagnosis, const QString &policy = "ВГ 2")
{
    clinic.insert("usl_od",
        { { "Iden", iden }, { "O_s", kind }, { "K_vr", "101" }, { "K_usl_mz", "B01.047.001" },
            { "D_okaz", day }, { "Diag", diagnosis }, { "Kol", 1 }, { "Nub_k", card }, { "D_za", day },
            { "Sn_pol", policy } });
}

void orphanCompanion(TestClinic &clinic, qint64 iden, const QString &card, const QString &diagnosis)
{
    clinic.insert("soput",
        { { "Iden", iden }, { "Diag", diagnosis }, { "Nub_k", card }, { "D_za", day },
            { "Sn_pol", "ВГ 2" } });
    clinic.insert("recepr",
        { { "Iden", iden }, { "S_re", "QW" }, { "N_re", diagnosis }, { "Nub_k", card }, { "D_za", day },
            { "Sn_pol", "ВГ 2" } });
}

} // namespace

class TestRelink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoCouponsOfOneDayKeepTheirRows();
    void orphansFindTheirCoupon();
    void collisionChangesNothing_data();
    void collisionChangesNothing();
    void secondRepairFromItsKey_data();
    void secondRepairFromItsKey();
    void windowAndCommandLine();
};

// Two main diagnoses of one patient on one day: each coupon keeps its own rows.
void TestRelink::twoCouponsOfOneDayKeepTheirRows()
{
    TestClinic clinic;
    for (const auto &[main, companion, number] :
        { std::tuple { "J06.9", "K02.1", "1" }, std::tuple { "I10", "K03.0", "2" } }) {
        CouponBuilder(clinic.db())
            .policy("АБ 1")
            .card("1")
            .visit(day, main)
            .line("101", "B01.047.001", day)
            .companion(companion)
            .prescription("QW", number, day)
            .save();
    }
    const QString before = links(clinic);
    QCOMPARE(before, "s1K02.1,s2K03.0;r11,r22;u11J06.9,u21I10");
    QCOMPARE(relinkCoupons(clinic.db()).caption, "2 из 2");
    QCOMPARE(links(clinic), before);
}

void TestRelink::orphansFindTheirCoupon()
{
    TestClinic clinic;
    const qint64 first = CouponBuilder(clinic.db()).policy("ВГ 2").card("2").visit(day, "J06.9").save();
    const qint64 last = CouponBuilder(clinic.db()).policy("ВГ 2").card("2").visit(day, "J06.9").save();
    orphanCompanion(
        clinic, 900, "2", "K05.0"); // names no coupon: goes to the last of its card, day and policy
    orphanCompanion(clinic, first, "2", "K06.0");       // names a coupon of its own: stays
    orphanCompanion(clinic, 902, "9", "K07.0");         // no coupon of its card: stays
    orphanLine(clinic, 900, "2", "1", "J06.9");         // the main line found for the first coupon...
    orphanLine(clinic, 900, "2", "2", "K05.0");         // ...takes the lines under its key with it
    orphanLine(clinic, 901, "2", "1", "I10");           // main line of another diagnosis: stays
    orphanLine(clinic, 903, "2", "1", "J06.9", "ДЕ 3"); // another policy: stays

    const RepairRun run = relinkCoupons(clinic.db());
    QCOMPARE(run.caption, "2 из 2"); // the second coupon finds the first one's line again and takes it
    const QString l = QString::number(last), f = QString::number(first);
    QCOMPARE(links(clinic),
        "s" + l + "K05.0,s" + f + "K06.0,s902K07.0;r" + l + "K05.0,r" + f + "K06.0,r902K07.0;u" + l
            + "1J06.9,u" + l + "2K05.0,u9011I10,u9031J06.9");
}

void TestRelink::collisionChangesNothing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("said");
    QTest::newRow("companion diagnosis") << "soput"
                                         << "Таблица soput: после восстановления две строки с ключом "
                                            "Iden = 1, Diag = K05.0";
    QTest::newRow("service line") << "usl_od"
                                  << "Таблица usl_od: после восстановления две строки с ключом Iden = 1";
}

void TestRelink::collisionChangesNothing()
{
    QFETCH(QString, table);
    QFETCH(QString, said);
    TestClinic clinic;
    CouponBuilder(clinic.db())
        .policy("ВГ 2")
        .card("2")
        .visit(day, "J06.9")
        .line("101", "B01.047.001", day, 1, "2", "K05.0")
        .companion(table == "soput" ? "K05.0" : "K09.9")
        .save();
    orphanCompanion(clinic, 900, "2", "K05.0");
    orphanLine(clinic, 900, "2", "1", "J06.9");
    orphanLine(clinic, 900, "2", "2", table == "usl_od" ? "K05.0" : "K01.1");
    const QString before = links(clinic);
    try {
        relinkCoupons(clinic.db());
        QFAIL("a collision must stop the repair");
    } catch (const Error &e) {
        QVERIFY2(e.text().startsWith(said), qPrintable(e.text()));
    }
    QCOMPARE(links(clinic), before);
}

void TestRelink::secondRepairFromItsKey_data()
{
    QTest::addColumn<qint64>("firstKey");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("caption");
    // lines before the first line of the key stay; a line whose diagnosis is no coupon's main one stays
    QTest::newRow("from the line of the key") << qint64(248325) << "777,2,1,5001"
                                              << "2";
    QTest::newRow("from the first line") << qint64(777) << "1,2,1,5001"
                                         << "3";
    QTest::newRow("no line of the key") << qint64(1234) << "777,248325,5000,5001"
                                        << "0";
}

void TestRelink::secondRepairFromItsKey()
{
    QFETCH(qint64, firstKey);
    QFETCH(QString, lines);
    QFETCH(QString, caption);
    TestClinic clinic;
    CouponBuilder(clinic.db()).policy("ВГ 2").card("5").visit(day, "J06.9").save();
    CouponBuilder(clinic.db()).policy("ВГ 2").card("6").visit(day, "I10").save();
    orphanLine(clinic, 777, "5", "2", "J06.9");
    orphanLine(clinic, 248325, "6", "2", "I10");
    orphanLine(clinic, 5000, "5", "1", "J06.9", "ДЕ 3"); // matched by card, day and diagnosis alone
    orphanLine(clinic, 5001, "5", "2", "K00.0");
    const RepairRun run = relinkLinesByDiagnosis(clinic.db(), firstKey);
    QCOMPARE(clinic.joined("SELECT Iden FROM usl_od ORDER BY " + clinic.db().rowIdentity()), lines);
    QCOMPARE(run.caption, caption);
}

void TestRelink::windowAndCommandLine()
{
    TestClinic clinic;
    Config::recordStartDir(clinic.startDir());
    CouponBuilder(clinic.db()).policy("ВГ 2").card("2").visit(day, "J06.9").save();
    orphanLine(clinic, 900, "2", "1", "J06.9");
    TFVost window;
    QCOMPARE(window.windowTitle(), "Восстановление");
    QCOMPARE(window.firstKeyField()->text(), "248325");
    window.show();
    window.repairButton()->click();
    QVERIFY(waitForJob(&window));
    QCOMPARE(window.repairButton()->text(), "1 из 1");
    QCOMPARE(clinic.joined("SELECT Iden FROM usl_od"), "1");

    orphanLine(clinic, 248325, "2", "2", "J06.9");
    window.firstKeyField()->setText("248325");
    window.secondButton()->click();
    QVERIFY(waitForJob(&window));
    QCOMPARE(window.secondButton()->text(), "1");

    orphanLine(clinic, 900, "2", "1", "I10");
    const CliRun first = runCli(clinic.startDir(), { "service", "relink" });
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out, "1 из 1\n");
    const CliRun second = runCli(clinic.startDir(), { "service", "relink", "--second", "--from-key", "900" });
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, "0\n"); // its diagnosis is not the coupon's
    const CliRun wrong = runCli(clinic.startDir(), { "service", "relink", "--from-key", "900" });
    QCOMPARE(wrong.exitCode, 1);
}

QTEST_MAIN(TestRelink)
#include "tst_relink.moc"
