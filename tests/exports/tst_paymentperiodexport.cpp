// The budget, other-payment and all-payment period exports over one small
// clinic holding coupons of every payment kind, an old budget coupon, a
// veteran's additional line, two cards of one policy, two cards without a
// policy and oncology rows: each set read back, its layouts read by an
// outside reader, the commands and the three windows.
#include "db/Catalogue.h"
#include "exports/PaymentPeriodExport.h"
#include "exports/ui/VigrBU.h"
#include "platform/Error.h"
#include "platform/SqlDialect.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"
#include "widgets/Fields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

// Registers PaymentExport with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry it as a data column.
Q_DECLARE_METATYPE(PaymentExport)

namespace {

// The period starts on 10 January: its billing cutoff is 20 December 2018.
const Period january { QDate(2019, 1, 10), QDate(2019, 1, 31) };
// Every kind, every command and every window is expected to report this exact text, so it is
// compared character for character.
const QString doneLabel = QStringLiteral("Выгрузка данных за период с 10.01.2019по 31.01.2019завершена");

// Runs the query on the set and returns the first column of each row as text, in the order the
// query yields them; no rows gives an empty list. Callers compare whole lists, so their queries
// fix the order.
QStringList column(const TableSet &set, const QString &sql)
{
    QStringList values;
    QSqlQuery q = set.exec(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// SHA-256 of the whole file. A file that cannot be opened gives an empty array, so two such files
// compare equal.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// AllPayments breaks out to the return after the switch, so that layout list is also what any
// other enum value gets.
const QList<TableLayout> &layoutsOf(PaymentExport kind)
{
    switch (kind) {
    case PaymentExport::Budget:
        return Catalogue::budgetPeriodExportTables();
    case PaymentExport::OtherPayments:
        return Catalogue::otherPaymentPeriodExportTables();
    case PaymentExport::AllPayments:
        break;
    }
    return Catalogue::allPaymentPeriodExportTables();
}

// Coupon keys start above the exported ones, so a key copied unchanged shows.
class PaymentClinic : public TestClinic
{
public:
    // Inserting key 500 and deleting it at once leaves stat empty. The tests rely on later coupon
    // keys not running 1, 2, …, so that the export's renumbering from 1 can be seen.
    PaymentClinic()
    {
        fillDirectories();
        insert(QStringLiteral("stat"), { { "Iden", 500 }, { "Nub_k", "placeholder" } });
        db().exec(QStringLiteral("DELETE FROM \"stat\""));
    }

    // A coupon of the card with a line, a companion diagnosis, a prescription
    // and a parent, filled on the day of January given.
    qint64 coupon(const QString &card, const QString &payment, int day, const QString &policy,
        const std::function<void(CouponBuilder &)> &more = {})
    {
        // For day 11 the visit is on 9 January, the line on 10 January and the coupon is filled on
        // 11 January. The prescription and the parent carry the card number, which the
        // dependent-row joins match against stat.Nub_k.
        const QDate filled(2019, 1, day);
        CouponBuilder b(db());
        b.patient(QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"),
             QStringLiteral("М"), QDate(1970, 2, 3))
            .policy(policy)
            .card(card)
            .visit(filled.addDays(-2), QStringLiteral("J06.9"))
            .filled(filled)
            .set(QStringLiteral("Vid_o"), payment)
            .set(QStringLiteral("Sp1"), QStringLiteral("1234567"))
            .line(QStringLiteral("101"), QStringLiteral("B01.047.001"), filled.addDays(-1))
            .companion(QStringLiteral("I10"))
            .prescription(QStringLiteral("АБ"), card, filled)
            .parent(QStringLiteral("Петрова"), QStringLiteral("Анна"), card, QDate(1950, 1, 1));
        // The extra builder step runs after the defaults, so it can overwrite a field (such as
        // D_P_Usl) or add a second line before save returns the new coupon's key.
        if (more)
            more(b);
        return b.save();
    }

    // The sets are compared in insertion order, so the order of these calls is part of what the
    // tests expect.
    void registry(const QString &policy, const QString &card, const QString &family)
    {
        insert(
            QStringLiteral("registrat"), { { "SNPOL", policy }, { "NubKar", card }, { "Family", family } });
    }

    // Coupons of every kind in January, in the order of filling, and one of February.
    void fill()
    {
        // The only coupon with Vid_o "1". Its oncology, referral and consilium rows are keyed by
        // its IDENT, and only the all-payments set is expected to carry them, under card 1.
        const qint64 oms = coupon(QStringLiteral("1"), QStringLiteral("1"), 11, QStringLiteral("P1"));
        insert(QStringLiteral("onko_sl"), { { "IDENT", oms }, { "STAD", 2 } });
        insert(QStringLiteral("napr"), { { "IDENT", oms }, { "NAPR_V", 1 } });
        insert(QStringLiteral("consil"), { { "IDENT", oms }, { "PR_CONS", 1 } });
        coupon(QStringLiteral("2"), QStringLiteral("2"), 12, QStringLiteral("P2"));
        // Its service date, 1 October 2018, lies before the 20 December 2018 cutoff. The budget
        // set still expects card OLD, while the all-payments set leaves it out.
        coupon(QStringLiteral("OLD"), QStringLiteral("2"), 13, QStringLiteral("P3"),
            [](CouponBuilder &b) { b.set(QStringLiteral("D_P_Usl"), QDate(2018, 10, 1)); });
        // The extra line gets O_s "3". The other-payments set is expected to copy it under card 3,
        // and the all-payments set is expected to drop it.
        coupon(QStringLiteral("3"), QStringLiteral("3"), 14, QStringLiteral("P4"), [](CouponBuilder &b) {
            b.line(QStringLiteral("101"), QStringLiteral("B04.047.002"), QDate(2019, 1, 13), 1,
                QStringLiteral("3"));
        });
        coupon(QStringLiteral("4"), QStringLiteral("4"), 15, QStringLiteral("P5"));
        coupon(QStringLiteral("5"), QStringLiteral("5"), 16, QStringLiteral("P6"));
        // An empty Vid_o. Only the other-payments and all-payments sets expect card E.
        coupon(QStringLiteral("E"), QString(), 17, QStringLiteral("P7"));
        // Two cards of one policy, another policy filled between them.
        coupon(QStringLiteral("7"), QStringLiteral("3"), 18, QStringLiteral("SHARED"));
        coupon(QStringLiteral("9"), QStringLiteral("5"), 19, QStringLiteral("Q"));
        coupon(QStringLiteral("8"), QStringLiteral("4"), 20, QStringLiteral("SHARED"));
        registry(QStringLiteral("SHARED"), QStringLiteral("7"), QStringLiteral("Первый"));
        registry(QStringLiteral("Q"), QStringLiteral("9"), QStringLiteral("Третий"));
        registry(QStringLiteral("SHARED"), QStringLiteral("8"), QStringLiteral("Второй"));
        // Two cards without a policy.
        coupon(QStringLiteral("10"), QStringLiteral("5"), 21, QString());
        coupon(QStringLiteral("11"), QStringLiteral("5"), 22, QString());
        registry(QString(), QStringLiteral("10"), QStringLiteral("Десятый"));
        registry(QString(), QStringLiteral("11"), QStringLiteral("Одиннадцатый"));
        // Filled on 1 February, outside the period, so no expected card list contains FEB even
        // though its Vid_o is "2".
        CouponBuilder(db())
            .card(QStringLiteral("FEB"))
            .filled(QDate(2019, 2, 1))
            .set(QStringLiteral("Vid_o"), "2")
            .save();
        // The budget set expects the rows with Mz 2 and 3, the other-payments set has no licen
        // table, and the all-payments set expects 1, 1, 2, 3.
        for (const char *kind : { "1", "2", "3" })
            insert(
                QStringLiteral("licen"), { { "OGRN", "1021100000001" }, { "ShSp", "064" }, { "Mz", kind } });
        // This tariff ended on 9 January, the day before the period starts. Every set must hold
        // none of it while fys itself is not empty.
        insert(QStringLiteral("fys"),
            { { "Kod_us_mz", "CLOSED" }, { "Kod_usl", "9" }, { "Da_k", january.from.addDays(-1) } });
    }

    QString folder(PaymentExport kind) const { return paymentExportFolder(config(), kind); }

    // The period is always January; callers pass a feedback only to fail or cancel the job.
    PeriodExportOutcome run(PaymentExport kind, Feedback &feedback = Feedback::none())
    {
        return exportPaymentPeriod(db(), config(), kind, january, feedback);
    }
};

// Stops the job with an error of its own once it starts copying coupons.
class FailingFeedback : public Feedback
{
protected:
    // The Error thrown here leaves exportPaymentPeriod and reaches the test's catch.
    void changed() override
    {
        if (phase() == QStringLiteral("Выгрузка статталонов"))
            throw Error(QStringLiteral("сбой записи"));
    }
};

// Shared by the two tests whose data rows differ only by kind.
void addKinds()
{
    QTest::addColumn<PaymentExport>("kind");
    QTest::newRow("budget") << PaymentExport::Budget;
    QTest::newRow("other payments") << PaymentExport::OtherPayments;
    QTest::newRow("all payments") << PaymentExport::AllPayments;
}

} // namespace

class TestPaymentPeriodExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportsTheCouponsOfItsRule_data();
    void exportsTheCouponsOfItsRule();
    void carriesDependentRowsUnderNewKeys_data() { addKinds(); }
    void carriesDependentRowsUnderNewKeys();
    void failedRunLeavesThePreviousSet_data();
    void failedRunLeavesThePreviousSet();
    void setsReadWithoutTheProgram_data() { addKinds(); }
    void setsReadWithoutTheProgram();
    void commandsPrintTheLabel_data();
    void commandsPrintTheLabel();
    void windowPerSetting_data();
    void windowPerSetting();
};

void TestPaymentPeriodExport::exportsTheCouponsOfItsRule_data()
{
    QTest::addColumn<PaymentExport>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("cards");      // of stat, in key order
    QTest::addColumn<QStringList>("tables");     // of the set
    QTest::addColumn<QStringList>("licences");   // Mz of licen; empty: no table
    QTest::addColumn<QStringList>("additional"); // Nub_k of the copied O_s "3" lines
    QTest::addColumn<QStringList>("registry");   // SNPOL|NubKar|Family in row order
    QTest::addColumn<QString>("specialty");      // Sp1 of the first coupon
    // Tables every kind's set holds; the rows below add licen, the oncology tables and fysb on top
    // of these.
    const QStringList common { "Family", "ffiov", "fys", "recepr", "registrat", "soput", "stat", "usl_od" };
    const QStringList perCoupon { "SHARED|7|Первый", "Q|9|Третий", "SHARED|8|Второй", "|10|Десятый",
        "|11|Одиннадцатый" };
    // Budget takes the two January coupons with Vid_o "2", including OLD. The coupon's Sp1 of
    // 1234567 is expected to come back as its first five characters.
    QTest::newRow("budget: no cutoff, licences 2 and 3, no oncology")
        << PaymentExport::Budget << "reports/Бюджет" << QStringList { "2", "OLD" }
        << QStringList(common + QStringList { "licen" }) << QStringList { "2", "3" } << QStringList()
        << QStringList() << "12345";
    // Vid_o 3, 4, 5 and empty, in key order. All five registry rows are kept, and card 3's O_s "3"
    // line is copied.
    QTest::newRow("other payments: an empty kind, no licences")
        << PaymentExport::OtherPayments << "reports/Выгрузка не ОМС"
        << QStringList { "3", "4", "5", "E", "7", "9", "8", "10", "11" } << common << QStringList()
        << QStringList { "3" } << perCoupon << "1234567";
    // Every January coupon except OLD. Registry rows are one per non-empty policy, and the
    // oncology tables and fysb are present.
    QTest::newRow("all payments: cutoff, one record per policy, oncology")
        << PaymentExport::AllPayments << "reports/Все"
        << QStringList { "1", "2", "3", "4", "5", "E", "7", "9", "8", "10", "11" }
        << QStringList(common + QStringList { "consil", "fysb", "licen", "napr", "onko_sl" })
        << QStringList { "1", "1", "2", "3" } << QStringList()
        << QStringList { "SHARED|8|Второй", "Q|9|Третий", "|10|Десятый", "|11|Одиннадцатый" } << "1234567";
}

void TestPaymentPeriodExport::exportsTheCouponsOfItsRule()
{
    QFETCH(PaymentExport, kind);
    QFETCH(QString, folder);
    QFETCH(QStringList, cards);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, licences);
    QFETCH(QStringList, additional);
    QFETCH(QStringList, registry);
    QFETCH(QString, specialty);
    PaymentClinic clinic;
    clinic.fill();
    // The folder must sit under the clinic's start directory and must not exist until the run
    // creates it.
    QCOMPARE(QDir::cleanPath(clinic.folder(kind)), QDir(clinic.startDir()).filePath(folder));
    QVERIFY(!QDir(clinic.folder(kind)).exists());

    const PeriodExportOutcome outcome = clinic.run(kind);
    QCOMPARE(outcome.label, doneLabel);
    // The outcome's row count must equal the number of coupons copied into stat.
    QCOMPARE(outcome.rows, cards.size());
    auto set = TableSet::open(clinic.folder(kind));
    QStringList names = set->tableNames();
    // Both lists are sorted the same way, so the order in which tableNames returns names does not
    // matter.
    names.sort(Qt::CaseInsensitive);
    tables.sort(Qt::CaseInsensitive);
    QCOMPARE(names, tables);
    QCOMPARE(column(*set, QStringLiteral("SELECT Nub_k FROM stat ORDER BY Iden")), cards);
    QCOMPARE(column(*set, QStringLiteral("SELECT Sp1 FROM stat ORDER BY Iden")).value(0), specialty);
    // An empty list means the set has no licen table, so querying it would fail.
    if (!licences.isEmpty())
        QCOMPARE(
            column(*set, QStringLiteral("SELECT Mz FROM licen ORDER BY ") + set->rowIdentity()), licences);
    QCOMPARE(column(*set, QStringLiteral("SELECT Nub_k FROM usl_od WHERE O_s = '3'")), additional);
    QCOMPARE(column(*set,
                 QStringLiteral("SELECT SNPOL || '|' || NubKar || '|' || Family FROM registrat ORDER BY ")
                     + set->rowIdentity()),
        registry);
    // The tariffs of the period only; the budget tariffs' table stays empty.
    QCOMPARE(column(*set, QStringLiteral("SELECT count(*) FROM fys WHERE Kod_us_mz = 'CLOSED'")),
        QStringList { "0" });
    QVERIFY(column(*set, QStringLiteral("SELECT count(*) FROM fys")).value(0).toInt() > 0);
    // fysb exists only in the all-payments set.
    if (tables.contains(QStringLiteral("fysb")))
        QCOMPARE(column(*set, QStringLiteral("SELECT count(*) FROM fysb")), QStringList { "0" });
}

void TestPaymentPeriodExport::carriesDependentRowsUnderNewKeys()
{
    QFETCH(PaymentExport, kind);
    PaymentClinic clinic;
    clinic.fill();
    const int rows = clinic.run(kind).rows;
    auto set = TableSet::open(clinic.folder(kind));
    // Keys must span 1 to the row count: with 11 coupons in the all-payments set, this gives
    // "1-11".
    QCOMPARE(column(*set, QStringLiteral("SELECT min(Iden) || '-' || max(Iden) FROM stat")),
        QStringList { QStringLiteral("1-%1").arg(rows) });
    // Each coupon's rows were made with its card: they sit under the key of the coupon of that card.
    const QStringList linked {
        "SELECT count(*) FROM soput d JOIN stat s ON s.Iden = d.Iden AND s.Nub_k = d.Nub_k",
        "SELECT count(*) FROM recepr d JOIN stat s ON s.Iden = d.Iden AND s.Nub_k = d.N_re",
        "SELECT count(*) FROM usl_od d JOIN stat s ON s.Iden = d.Iden AND s.Nub_k = d.Nub_k AND d.O_s <> '3'",
        "SELECT count(*) FROM Family d JOIN stat s ON s.Iden = d.Iden AND s.Nub_k = d.Ot"
    };
    // Each coupon has one companion, prescription, ordinary line and parent. Each must join on
    // both the new key and the card, giving exactly one match per coupon. O_s "3" is excluded
    // because card 3's additional line would add a second usl_od row.
    for (const QString &sql : linked)
        QCOMPARE(column(*set, sql), QStringList { QString::number(rows) });
    // Only the all-payments set has these tables; each must hold one row, under card 1's new key.
    if (kind == PaymentExport::AllPayments) {
        for (const char *table : { "onko_sl", "napr", "consil" })
            QCOMPARE(
                column(*set,
                    QStringLiteral("SELECT s.Nub_k FROM %1 d JOIN stat s ON s.Iden = d.IDENT").arg(table)),
                QStringList { "1" });
    }
}

void TestPaymentPeriodExport::failedRunLeavesThePreviousSet_data()
{
    QTest::addColumn<PaymentExport>("kind");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("budget, failing batch") << PaymentExport::Budget << false;
    QTest::newRow("all payments, failing batch") << PaymentExport::AllPayments << false;
    QTest::newRow("all payments, cancelled") << PaymentExport::AllPayments << true;
}

// A first, successful run gives the set that the failed run must leave untouched.
void TestPaymentPeriodExport::failedRunLeavesThePreviousSet()
{
    QFETCH(PaymentExport, kind);
    QFETCH(bool, cancel);
    PaymentClinic clinic;
    clinic.fill();
    clinic.run(kind);
    const QString folder = clinic.folder(kind);
    // The file list and the set's hash are taken before the failing run, so leftovers or partial
    // writes would both show.
    const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QByteArray set = fileHash(TableSet::filePath(folder));
    // A new January coupon with Vid_o "2", so the later successful run is visibly different from
    // the first one.
    clinic.coupon(QStringLiteral("NEW"), QStringLiteral("2"), 25, QStringLiteral("P9"));

    FailingFeedback failing;
    RecordingFeedback cancelling(
        [](const RecordingFeedback &f) { return f.phases.contains(QStringLiteral("Выгрузка статталонов")); });
    // The cancelling feedback asks to stop at the same phase where the failing one throws, so both
    // paths break off at the same point.
    Feedback &feedback = cancel ? static_cast<Feedback &>(cancelling) : failing;
    try {
        clinic.run(kind, feedback);
        QFAIL("the run went on");
    } catch (const Error &e) {
        // A cancellation must surface as an Error carrying Feedback's cancelled text.
        QCOMPARE(e.text(), cancel ? Feedback::cancelledText() : QStringLiteral("сбой записи"));
    }
    // The set file must be identical byte for byte, and the folder must hold the same entries as
    // before.
    QCOMPARE(fileHash(TableSet::filePath(folder)), set);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
    // The next run goes through, without the index it built with.
    clinic.run(kind);
    // The set written after the failure must contain the coupon added in between, exactly once.
    QCOMPARE(TableSet::open(folder)
                 ->scalar(QStringLiteral("SELECT count(*) FROM stat WHERE Nub_k = 'NEW'"))
                 .toInt(),
        1);
}

void TestPaymentPeriodExport::setsReadWithoutTheProgram()
{
    QFETCH(PaymentExport, kind);
    // The check needs an outside SQLite reader; without python3 the test is skipped rather than
    // failed.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    PaymentClinic clinic;
    clinic.fill();
    clinic.run(kind);
    auto set = TableSet::open(clinic.folder(kind));

    // The expected tables as "name|column type,column type,..." lines.
    QStringList expected;
    for (const TableLayout &layout : layoutsOf(kind)) {
        QStringList columns;
        for (const FieldDef &f : layout.fields)
            columns << f.name + QLatin1Char(' ')
                    + set->dialect().columnType(f).section(QLatin1Char(' '), 0, 0);
        expected << layout.name + QLatin1Char('|') + columns.join(QLatin1Char(','));
    }
    expected.sort();
    // No collation registered: a collated index would stop even the reading.
    const QString script = QStringLiteral(
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "print('indexes %d' % db.execute(\"SELECT count(*) FROM sqlite_master WHERE type = "
        "'index'\").fetchone()[0])\n"
        "for (t,) in db.execute(\"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
        "'sqlite_%' ORDER BY name\"):\n"
        "    db.execute('SELECT count(*) FROM \"%s\"' % t).fetchone()\n"
        "    print('%s|%s' % (t, ','.join(c[1] + ' ' + c[2].split(' ')[0] for c in db.execute('PRAGMA "
        "table_info(\"%s\")' % t))))\n");
    QProcess p;
    // The script is passed with -c and the set's file path becomes sys.argv[1].
    p.start(python, { QStringLiteral("-c"), script, set->path() });
    QVERIFY(p.waitForFinished(30000));
    // Any Python error, such as failing to read a table, shows up on stderr and fails here.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The script prints the index count first; it must be zero, and the table lines follow.
    QCOMPARE(lines.takeFirst(), QStringLiteral("indexes 0"));
    lines.sort();
    QCOMPARE(lines, expected);
}

void TestPaymentPeriodExport::commandsPrintTheLabel_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("folder");
    QTest::newRow("budget") << "budget"
                            << "reports/Бюджет";
    QTest::newRow("non-oms") << "non-oms"
                             << "reports/Выгрузка не ОМС";
    QTest::newRow("all") << "all"
                         << "reports/Все";
}

void TestPaymentPeriodExport::commandsPrintTheLabel()
{
    QFETCH(QString, command);
    QFETCH(QString, folder);
    PaymentClinic clinic;
    clinic.fill();
    // Without --from the command must fail with the missing-conditions message and create no
    // folder.
    const CliRun refused = runCli(clinic.startDir(), { "export", command, "--to", "31.01.2019" });
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("Заданы не все условия выбора")), qPrintable(refused.err));
    QVERIFY(!QDir(QDir(clinic.startDir()).filePath(folder)).exists());

    const CliRun run
        = runCli(clinic.startDir(), { "export", command, "--from", "10.01.2019", "--to", "31.01.2019" });
    // A full run exits with 0 and prints only the completion label.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), doneLabel);
    QVERIFY(TableSet::existsIn(QDir(clinic.startDir()).filePath(folder)));
}

void TestPaymentPeriodExport::windowPerSetting_data()
{
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<PaymentExport>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("TFVigrB") << "TFVigrB" << PaymentExport::Budget
                             << "Выгрузка данных за отчетный период по бюджету";
    QTest::newRow("TFVigrNOMS") << "TFVigrNOMS" << PaymentExport::OtherPayments
                                << "Выгрузка данных за отчетный период все, кроме ОМС и бюджета";
    QTest::newRow("TFVigrVse") << "TFVigrVse" << PaymentExport::AllPayments
                               << "Выгрузка данных по всем видам оплаты";
}

void TestPaymentPeriodExport::windowPerSetting()
{
    QFETCH(QString, windowClass);
    QFETCH(PaymentExport, kind);
    QFETCH(QString, caption);
    PaymentClinic clinic;
    clinic.fill();
    // Records the clinic's start directory before the window is created.
    Config::recordStartDir(clinic.startDir());
    // Any class name other than the first two falls through to TFVigrVse.
    std::unique_ptr<PaymentExportWindow> w;
    if (windowClass == QLatin1String("TFVigrB"))
        w = std::make_unique<TFVigrB>();
    else if (windowClass == QLatin1String("TFVigrNOMS"))
        w = std::make_unique<TFVigrNOMS>();
    else
        w = std::make_unique<TFVigrVse>();
    w->show();
    // Focus checks below only hold once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(w->windowTitle(), caption);
    QStringList labels;
    // Only visible labels count; labels with empty text are removed next, so the list holds just
    // the fixed captions in child order.
    for (const QLabel *label : w->findChildren<QLabel *>()) {
        if (label->isVisible())
            labels << label->text();
    }
    labels.removeAll(QString());
    QCOMPARE(labels, QStringList({ "За период", "С", "по" }));
    QCOMPARE(w->exportButton()->text(), QStringLiteral("Выгрузить"));
    QStringList buttons;
    for (const QPushButton *button : w->findChildren<QPushButton *>()) {
        if (button->isVisible())
            buttons << button->text();
    }
    // The export button must be the only visible push button.
    QCOMPARE(buttons, QStringList { "Выгрузить" });

    // Enter moves from the first date to the second; a missing date is refused.
    w->fromField()->setFocus();
    w->fromField()->setDate(january.from);
    QTest::keyClick(w->fromField(), Qt::Key_Return);
    QVERIFY(w->toField()->hasFocus());
    // Focus is moved off the date fields first, so the refusal's return of focus to the first date
    // can be checked.
    w->exportButton()->setFocus();
    w->exportButton()->click();
    QVERIFY(w->messageLabel()->isVisible());
    QCOMPARE(w->messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(w->fromField()->hasFocus());
    // The refused click must not create the export folder.
    QVERIFY(!QDir(clinic.folder(kind)).exists());

    w->toField()->setDate(january.to);
    w->exportButton()->click();
    // The export runs as a job; the result label is read only after it has finished.
    QVERIFY(waitForJob(w.get()));
    QVERIFY(!w->messageLabel()->isVisible());
    QCOMPARE(w->resultLabel()->text(), doneLabel);
    QVERIFY(TableSet::existsIn(clinic.folder(kind)));
}

QTEST_MAIN(TestPaymentPeriodExport)
#include "tst_paymentperiodexport.moc"
