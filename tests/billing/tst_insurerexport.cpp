// The insurer data export: a small clinic whose coupons sit on every side of
// the selection, the exported set read back table by table.
#include "widgets/Fields.h"
#include "billing/ui/ReeSFU.h"
#include "exports/InsurerExport.h"
#include "platform/Error.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

QDate march(int day)
{
    return QDate(2024, 3, day);
}

InsurerExportRequest marchOf(const QString &insurer)
{
    return { march(1), march(31), insurer };
}

// Builds an unsaved coupon for card with a 16-digit policy, Mkod 110101, and a visit and a single
// service line on the day before filled. Callers change one field with set() and then save(), so
// each coupon differs from the base by that field.
CouponBuilder localCoupon(TableSet &db, const QString &card, const QDate &filled)
{
    CouponBuilder b(db);
    b.patient(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
         QStringLiteral("М"), QDate(1980, 5, 1))
        .policy(QStringLiteral("1234567890123456"))
        .card(card)
        .visit(filled.addDays(-1), QStringLiteral("J06.9"))
        .filled(filled)
        .set(QStringLiteral("Mkod"), QStringLiteral("110101"))
        .line(QStringLiteral("101"), QStringLiteral("B01.047.001"), filled.addDays(-1));
    return b;
}

// Adds an fys tariff valid from 1 January 2020 to end. The four calls below put end dates on both
// sides of each bound of March 2024.
void addTariff(TestClinic &clinic, const QString &code, const QVariant &end)
{
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", code }, { "Kod_usl", "9" }, { "Da_n", QDate(2020, 1, 1) }, { "Da_k", end },
            { "Kod_sp", "027" } });
}

// The clinic of the export tests. Coupon keys of the clinic start above the
// exported ones, so a key copied unchanged shows.
class ExportClinic : public TestClinic
{
public:
    qint64 full = 0;     // filled in March, with every kind of dependent row
    qint64 selected = 0; // marked VIB, filled in February

    // Cards 900 to 904 each change one field of the base coupon: another Company, filled in April,
    // no Mkod, a Terr, or Vid_o 2. None of them reaches the export.
    ExportClinic()
    {
        fillDirectories();
        localCoupon(db(), QStringLiteral("900"), march(2)).set(QStringLiteral("Company"), "2779").save();
        localCoupon(db(), QStringLiteral("901"), QDate(2024, 4, 1)).save();
        localCoupon(db(), QStringLiteral("902"), march(3)).set(QStringLiteral("Mkod"), QString()).save();
        localCoupon(db(), QStringLiteral("903"), march(3)).set(QStringLiteral("Terr"), "1101").save();
        localCoupon(db(), QStringLiteral("904"), march(3)).set(QStringLiteral("Vid_o"), "2").save();
        // Card 777 gets S_zn, Zyb and YT on its first line, a second service line, and companion,
        // referral, prescription and parent rows, so every dependent table has a row to re-key.
        full = localCoupon(db(), QStringLiteral("777"), march(20))
                   .set(QStringLiteral("S_zn"), "+")
                   .lineField(QStringLiteral("Zyb"), "11")
                   .lineField(QStringLiteral("YT"), 1.5)
                   .line(QStringLiteral("101"), QStringLiteral("B04.047.002"), march(19), 1,
                       QStringLiteral("3"))
                   .companion(QStringLiteral("K02.1"))
                   .referral(1, march(19), QStringLiteral("110102"))
                   .prescription(QStringLiteral("АБ"), QStringLiteral("123"), march(19))
                   .parent(QStringLiteral("Иванова"), QStringLiteral("Анна"), QStringLiteral("Петровна"),
                       QDate(1960, 1, 1))
                   .save();
        // Card 555 is filled in February, outside the period, and is selected only through its VIB
        // mark.
        selected = localCoupon(db(), QStringLiteral("555"), QDate(2024, 2, 10))
                       .set(QStringLiteral("VIB"), true)
                       .save();
        // The oncology and consultation rows point at card 777 by its key in the clinic, full.
        insert(QStringLiteral("onko_sl"), { { "IDENT", full }, { "DIAG_TIP", 1 }, { "STAD", 2 } });
        insert(QStringLiteral("consil"), { { "IDENT", full }, { "PR_CONS", 1 }, { "DT_CONS", march(18) } });
        // Two registry records share card 777 under different policies; the first has Iden 0 and
        // the second none, and both are expected under the new key 2. The card 900 record does not
        // appear in the export.
        insert(QStringLiteral("registrat"),
            { { "SNPOL", "1234567890123456" }, { "NubKar", "777" }, { "Family", "Иванов" }, { "Iden", 0 } });
        insert(QStringLiteral("registrat"),
            { { "SNPOL", "6543210987654321" }, { "NubKar", "777" }, { "Family", "Иванов" } });
        insert(QStringLiteral("registrat"),
            { { "SNPOL", "1111" }, { "NubKar", "900" }, { "Family", "Другой" } });
        // This doctor's SS is expected blank in the exported ffiov while Fiovi is kept.
        insert(QStringLiteral("ffiov"),
            { { "ShFiov", "301" }, { "Fiovi", "Петров" }, { "SS", "123-456-789 00" } });
        // Of these tariffs, the export carries those ending on 1 and 31 March, not those ending on
        // 29 February or 1 April.
        addTariff(*this, QStringLiteral("T.ENDS.D1"), march(1));
        addTariff(*this, QStringLiteral("T.ENDS.D2"), march(31));
        addTariff(*this, QStringLiteral("T.AFTER.D2"), QDate(2024, 4, 1));
        addTariff(*this, QStringLiteral("T.BEFORE.D1"), QDate(2024, 2, 29));
    }

    // The export folder of insurer 2778 under the clinic's start directory, where TableSet::open
    // reads the set back.
    QString folder() const { return QDir(startDir()).filePath(QStringLiteral("reports/Отчеты/2778")); }
};

// Runs sql and returns the first column of each row as a string; a query with no rows gives an
// empty list.
QStringList column(const TableSet &set, const QString &sql)
{
    QStringList values;
    QSqlQuery q = set.exec(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

} // namespace

class TestInsurerExport : public QObject
{
    Q_OBJECT

private slots:
    void exportsTheInsurersCouponsUnderNewKeys();
    void carriesTheDirectoriesNeededToReadThem();
    void tablesFollowTheirLayoutsWithoutIndexes();
    void doesNotStartWithoutConditions_data();
    void doesNotStartWithoutConditions();
    void repeatedExportReplacesTheSet();
    void failedRunLeavesThePreviousSet();
    void commandPrintsTheLabelAndRefusesForeignInsurers();
    void windowExportsTheChosenInsurer();
};

void TestInsurerExport::exportsTheInsurersCouponsUnderNewKeys()
{
    ExportClinic clinic;
    const InsurerExportOutcome outcome
        = exportInsurerData(clinic.db(), clinic.config(), marchOf(QStringLiteral("2778")));
    // folderCreated is true because the clinic starts without an export folder; the repeated run
    // in repeatedExportReplacesTheSet reports false.
    QVERIFY(outcome.ran);
    QVERIFY(outcome.folderCreated);
    // Only cards 555 and 777 qualify; the five cards 900 to 904 stay out.
    QCOMPARE(outcome.coupons, 2);
    QCOMPARE(outcome.done,
        QStringLiteral("Выгрузка данных за период с 01.03.2024по 31.03.2024 по компании 2778завершена"));

    auto set = TableSet::open(clinic.folder());
    // In the order of filling: the VIB coupon of February first.
    QCOMPARE(column(*set, QStringLiteral("SELECT Iden || ':' || Nub_k FROM stat ORDER BY Iden")),
        QStringList({ QStringLiteral("1:555"), QStringLiteral("2:777") }));
    // The S_zn mark of card 777 is dropped in the copy, while its surname comes through.
    QCOMPARE(set->scalar(QStringLiteral("SELECT S_zn FROM stat WHERE Iden = 2")).toString(), QString());
    QCOMPARE(set->scalar(QStringLiteral("SELECT Fam FROM stat WHERE Iden = 2")).toString(),
        QStringLiteral("Иванов"));
    // The stored counter of stat equals the last key handed out, 2.
    QCOMPARE(set->counterValue(QStringLiteral("stat")), 2);

    // The war veteran's additional line stays behind; Zyb and YT stay empty.
    QCOMPARE(column(*set,
                 QStringLiteral("SELECT Iden || ':' || K_usl_mz || ':' || Zyb || ':' || "
                                "coalesce(YT, '-') FROM usl_od ORDER BY Iden")),
        QStringList({ QStringLiteral("1:B01.047.001::-"), QStringLiteral("2:B01.047.001::-") }));
    // Every dependent table holds rows only under key 2: card 777 has them and card 555 has none.
    const QStringList keyedByTwo
        = { QStringLiteral("SELECT Iden FROM soput"), QStringLiteral("SELECT Iden FROM recepr"),
              QStringLiteral("SELECT Iden FROM Family"), QStringLiteral("SELECT IDENT FROM napr"),
              QStringLiteral("SELECT IDENT FROM onko_sl"), QStringLiteral("SELECT IDENT FROM consil") };
    for (const QString &sql : keyedByTwo)
        QCOMPARE(column(*set, sql), QStringList { QStringLiteral("2") });
    // STAD keeps its value, so the rows are copied with their content, not only re-keyed.
    QCOMPARE(set->scalar(QStringLiteral("SELECT STAD FROM onko_sl")).toInt(), 2);

    // Both registry records of card 777 carry the new number.
    QCOMPARE(column(*set, QStringLiteral("SELECT SNPOL || ':' || Iden FROM registrat ORDER BY SNPOL")),
        QStringList({ QStringLiteral("1234567890123456:2"), QStringLiteral("6543210987654321:2") }));
}

void TestInsurerExport::carriesTheDirectoriesNeededToReadThem()
{
    ExportClinic clinic;
    exportInsurerData(clinic.db(), clinic.config(), marchOf(QStringLiteral("2778")));
    auto set = TableSet::open(clinic.folder());
    // B01.047.001 is the service of the exported lines; of the added tariffs, only the two ending
    // inside March appear, and the clinic's Gd price of 400.25 is carried over.
    QCOMPARE(column(*set, QStringLiteral("SELECT Kod_us_mz FROM fys ORDER BY Kod_us_mz")),
        QStringList(
            { QStringLiteral("B01.047.001"), QStringLiteral("T.ENDS.D1"), QStringLiteral("T.ENDS.D2") }));
    QCOMPARE(
        set->scalar(QStringLiteral("SELECT Gd FROM fys WHERE Kod_us_mz = 'B01.047.001'")).toDouble(), 400.25);
    // licen and ffiov are copied with the same row counts as in the clinic.
    QCOMPARE(set->scalar(QStringLiteral("SELECT count(*) FROM licen")),
        clinic.value(QStringLiteral("SELECT count(*) FROM licen")));
    QCOMPARE(set->scalar(QStringLiteral("SELECT count(*) FROM ffiov")),
        clinic.value(QStringLiteral("SELECT count(*) FROM ffiov")));
    QCOMPARE(
        set->scalar(QStringLiteral("SELECT Fiovi || '|' || SS FROM ffiov WHERE ShFiov = '301'")).toString(),
        QStringLiteral("Петров|"));
}

void TestInsurerExport::tablesFollowTheirLayoutsWithoutIndexes()
{
    ExportClinic clinic;
    exportInsurerData(clinic.db(), clinic.config(), marchOf(QStringLiteral("2778")));
    auto set = TableSet::open(clinic.folder());
    // The set holds twelve tables, and each has exactly the fields of its layout, in layout order.
    QCOMPARE(set->tableNames().size(), 12);
    for (const TableLayout &layout : insurerExportLayouts()) {
        QStringList expected;
        for (const FieldDef &f : layout.fields)
            expected << f.name;
        QCOMPARE(set->columnNames(layout.name), expected);
    }
    // registrat gets Iden as its 22nd column, at index 21.
    QCOMPARE(set->columnNames(QStringLiteral("registrat")).at(21), QStringLiteral("Iden"));
    // A set handed to an insurer needs no collation of ours to be read.
    QCOMPARE(
        set->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).toInt(), 0);
    // The export leaves no side file next to the set.
    QVERIFY(!QFile::exists(QDir(clinic.folder()).filePath(QStringLiteral("veldora-export.sqlite"))));
}

void TestInsurerExport::doesNotStartWithoutConditions_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("insurer");
    // Each row lacks one condition: a date, or an insurer code the export accepts.
    QTest::newRow("no first date") << QDate() << march(31) << QStringLiteral("2778");
    QTest::newRow("no second date") << march(1) << QDate() << QStringLiteral("2778");
    QTest::newRow("code 13") << march(1) << march(31) << QStringLiteral("13");
    QTest::newRow("code 1299") << march(1) << march(31) << QStringLiteral("1299");
    QTest::newRow("no code") << march(1) << march(31) << QString();
}

void TestInsurerExport::doesNotStartWithoutConditions()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, insurer);
    ExportClinic clinic;
    const InsurerExportOutcome outcome
        = exportInsurerData(clinic.db(), clinic.config(), { from, to, insurer });
    // The request is refused before any folder is made, so not even reports/Отчеты exists
    // afterwards.
    QVERIFY(!outcome.ran);
    QCOMPARE(outcome.message, QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(!QDir(QDir(clinic.startDir()).filePath(QStringLiteral("reports/Отчеты"))).exists());
}

void TestInsurerExport::repeatedExportReplacesTheSet()
{
    ExportClinic clinic;
    exportInsurerData(clinic.db(), clinic.config(), marchOf(QStringLiteral("2778")));
    const InsurerExportOutcome second
        = exportInsurerData(clinic.db(), clinic.config(), { QDate(2024, 4, 1), QDate(2024, 4, 30), "2778" });
    // The folder from the first run is reused, so folderCreated is false.
    QVERIFY(!second.folderCreated);
    auto set = TableSet::open(clinic.folder());
    // Keys restart at 1 in the new set. Card 555 comes again through VIB, card 901 (filled on 1
    // April) is the April coupon, and March's card 777 is gone.
    QCOMPARE(column(*set, QStringLiteral("SELECT Iden || ':' || Nub_k FROM stat ORDER BY Iden")),
        QStringList({ QStringLiteral("1:555"), QStringLiteral("2:901") }));
    // Another insurer's export lives in its own folder; none of its coupons qualify.
    const InsurerExportOutcome other
        = exportInsurerData(clinic.db(), clinic.config(), marchOf(QStringLiteral("2989")));
    // Insurer 2989 still gets its own folder, with an empty stat table rather than no set.
    QCOMPARE(other.coupons, 0);
    QCOMPARE(TableSet::open(other.folder)->scalar(QStringLiteral("SELECT count(*) FROM stat")).toInt(), 0);
}

void TestInsurerExport::failedRunLeavesThePreviousSet()
{
    ExportClinic clinic;
    exportInsurerData(clinic.db(), clinic.config(), marchOf(QStringLiteral("2778")));
    // Without consil, the second run fails partway, after the first run's set already exists.
    clinic.db().dropTable(QStringLiteral("consil"));
    try {
        exportInsurerData(clinic.db(), clinic.config(), { QDate(2024, 4, 1), QDate(2024, 4, 30), "2778" });
        QFAIL("the export ran without the clinic's consil table");
    } catch (const Error &e) {
        // The error text names the missing table.
        QVERIFY2(e.text().contains(QStringLiteral("consil")), qPrintable(e.text()));
    }
    auto set = TableSet::open(clinic.folder());
    QCOMPARE(set->scalar(QStringLiteral("SELECT count(*) FROM stat")).toInt(), 2);
    // The failed run leaves the March set with its two coupons and no extra files: the folder
    // holds only the set's own file.
    QCOMPARE(QDir(clinic.folder()).entryList(QDir::Files), QStringList { TableSet::fileName() });
}

void TestInsurerExport::commandPrintsTheLabelAndRefusesForeignInsurers()
{
    ExportClinic clinic;
    // The command line refuses 2989 with a non-zero exit and names that code on stderr.
    const CliRun refused = runCli(clinic.startDir(),
        { "export", "insurer", "--from", "01.03.2024", "--to", "31.03.2024", "--insurer", "2989" });
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("2989")), qPrintable(refused.err));

    const CliRun run = runCli(clinic.startDir(),
        { "export", "insurer", "--from", "01.03.2024", "--to", "31.03.2024", "--insurer", "2778" });
    QCOMPARE(run.exitCode, 0);
    // The folder is new for this clinic, so stdout reports its creation before the completion
    // line.
    QVERIFY2(run.out.contains(QStringLiteral("Создана папка")), qPrintable(run.out));
    QVERIFY2(
        run.out.contains(QStringLiteral("Выгрузка данных за период с 01.03.2024по 31.03.2024 по компании "
                                        "2778завершена")),
        qPrintable(run.out));
}

void TestInsurerExport::windowExportsTheChosenInsurer()
{
    ExportClinic clinic;
    // The window reads the start directory recorded here, so it works on this clinic.
    Config::recordStartDir(clinic.startDir());
    TFReeSF w;
    w.show();
    w.oneInsurerButton()->click();
    QVERIFY(w.insurerList()->selectCode(QStringLiteral("2778")));
    w.exportButton()->click();
    // The first click comes before any dates are set, so the window shows the condition message
    // and writes no folder.
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(!QDir(clinic.folder()).exists());

    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    w.exportButton()->click();
    // A successful run clears the earlier message and shows the completion text in its own label.
    QCOMPARE(w.messageLabel()->text(), QString());
    QCOMPARE(w.exportLabel()->text(),
        QStringLiteral("Выгрузка данных за период с 01.03.2024по 31.03.2024 по компании 2778завершена"));
    QCOMPARE(TableSet::open(clinic.folder())->scalar(QStringLiteral("SELECT count(*) FROM stat")).toInt(), 2);
}

QTEST_MAIN(TestInsurerExport)
#include "tst_insurerexport.moc"
