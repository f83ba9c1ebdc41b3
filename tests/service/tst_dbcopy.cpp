// The copy of the coupon tables into a dated folder: reduced layouts, keys
// from 1 with every row linked to its coupon, a second copy of the day in
// place of the first, and a failed copy that leaves the earlier one whole.
#include "platform/Clock.h"
#include "platform/Error.h"
#include "service/DatabaseCopy.h"
#include "service/ui/CopyU.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fixed day names the copy folder, as run.folder and copyOf check.
const QDate today(2026, 12, 12);

// Each coupon's card and companion diagnosis differ, so rows in the copy show which coupon they
// follow.
qint64 coupon(TestClinic &clinic, const QString &card, const QString &companion)
{
    return CouponBuilder(clinic.db())
        .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 17))
        .policy("АБ 1")
        .card(card)
        .visit(QDate(2026, 12, 1), "J06.9")
        .filled(QDate(2026, 12, 2))
        .set("St_Mek", 10.5) // a field the copy leaves out
        .line("101", "B01.047.001", QDate(2026, 12, 1))
        .line("102", "B01.064.002", QDate(2026, 12, 2), 2)
        .companion(companion)
        .prescription("QW", card, QDate(2026, 12, 1))
        .save();
}

// Puts one archived coupon, with dependent rows, under the given key. A key far from 1 makes the
// copy's renumbering visible.
void archivedCoupon(TestClinic &clinic, qint64 iden)
{
    clinic.db().exec("INSERT INTO arxstat (Iden, Nub_k, D_zapol, dost) VALUES (?, 'A', ?, 'x')",
        { iden, Stored::date(QDate(2025, 1, 5)) });
    clinic.insert("arxsop", { { "Iden", iden }, { "Diag", "K01.1" }, { "Nub_k", "A" } });
    clinic.insert("arxrec", { { "Iden", iden }, { "S_re", "AA" }, { "N_re", "1" }, { "Nub_k", "A" } });
    clinic.insert(
        "arxusl", { { "Iden", iden }, { "O_s", "1" }, { "K_vr", "101" }, { "Nub_k", "A" }, { "YT", 1.5 } });
}

QString copyOf(const QString &drive)
{
    return copyFolder(drive, today);
}

// Joins the first column of every result row with commas.
QString joined(const TableSet &set, const QString &sql)
{
    QStringList v;
    QSqlQuery q = set.exec(sql);
    while (q.next())
        v << q.value(0).toString();
    return v.join(",");
}

} // namespace

class TestDbCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test sees the same today, and cleanup clears it so no other test inherits it.
    void init() { Clock::setToday(today); }
    void cleanup() { Clock::setToday(QDate()); }
    void copyKeepsLinksInReducedLayouts();
    void secondCopyOfTheDayReplacesTheFirst();
    void failedCopyLeavesTheEarlierOne();
    void windowAndCommandLine();
};

void TestDbCopy::copyKeepsLinksInReducedLayouts()
{
    TestClinic clinic;
    clinic.insert(
        "ffiov", { { "ShFiov", "101" }, { "Fiovi", "Петров П.П." }, { "Spez", "027" }, { "K_RMIS", "7" } });
    clinic.insert("ffiov", { { "ShFiov", "102" }, { "Fiovi", "Сидорова" } });
    clinic.insert(
        "registrat", { { "SNPOL", "АБ 1" }, { "NubKar", "1" }, { "Family", "Иванов" }, { "Iden", 5 } });
    const qint64 gone = coupon(clinic, "0", "K00.0");
    coupon(clinic, "1", "K01.1");
    coupon(clinic, "2", "K02.1");
    // Deleting card 0 leaves source keys 2 and 3, so keys of 1 and 2 in the copy prove it
    // renumbers.
    clinic.db().exec("DELETE FROM stat WHERE Iden = ?", { gone }); // keys of the source no longer start at 1
    archivedCoupon(clinic, 40);
    QTemporaryDir drive;

    const CopyRun run = copyDatabase(clinic.db(), drive.path());
    QCOMPARE(run.folder, drive.path() + "/12.12.2026");
    QCOMPARE(run.coupons, 2);
    QCOMPARE(run.archived, 1);
    QCOMPARE(run.caption, "Все");
    // The dated folder holds one database file and nothing else.
    QCOMPARE(QDir(run.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "veldora.sqlite" });

    auto copy = TableSet::open(run.folder);
    // Every copied table has exactly its reduced layout's columns, in order.
    for (const TableLayout &layout : copyLayouts()) {
        QStringList names;
        for (const FieldDef &f : layout.fields)
            names << f.name;
        QCOMPARE(copy->columnNames(layout.name), names);
    }
    QCOMPARE(copy->columnNames("stat").size(), 52);
    QCOMPARE(
        copy->columnNames("arxstat").mid(39, 4), QStringList({ "Company", "D_P_Usl", "D_zapol", "Zab_G" }));
    QCOMPARE(
        joined(*copy, "SELECT ShFiov || Fiovi FROM ffiov ORDER BY ShFiov"), "101Петров П.П.,102Сидорова");
    QCOMPARE(joined(*copy, "SELECT SNPOL || NubKar || Family FROM registrat"), "АБ 11Иванов");
    // keys from 1 in the source's order, every row under its coupon's new key
    QCOMPARE(joined(*copy, "SELECT Iden || Nub_k FROM stat ORDER BY Iden"), "11,22");
    QCOMPARE(joined(*copy, "SELECT Iden || Diag FROM soput ORDER BY Iden"), "1K01.1,2K02.1");
    QCOMPARE(joined(*copy, "SELECT Iden || N_re FROM recepr ORDER BY Iden"), "11,22");
    // "11011" is key 1, K_vr 101 and Nub_k 1: both lines of each coupon follow its new key.
    QCOMPARE(joined(*copy, "SELECT Iden || K_vr || Nub_k FROM usl_od ORDER BY Iden, K_vr"),
        "11011,11021,21012,21022");
    // The archived coupon's key 40 becomes 1 in the copy, and its dependent rows follow it.
    QCOMPARE(joined(*copy, "SELECT Iden || Nub_k || D_zapol FROM arxstat"), "1A2025-01-05");
    QCOMPARE(joined(*copy, "SELECT Iden || Diag FROM arxsop"), "1K01.1");
    QCOMPARE(joined(*copy, "SELECT Iden || N_re FROM arxrec"), "11");
    QCOMPARE(joined(*copy, "SELECT Iden || K_vr FROM arxusl"), "1101");
}

void TestDbCopy::secondCopyOfTheDayReplacesTheFirst()
{
    TestClinic clinic;
    coupon(clinic, "1", "K01.1");
    QTemporaryDir drive;
    copyDatabase(clinic.db(), drive.path());
    coupon(clinic, "2", "K02.1");
    // The second copy of the same day goes into the same dated folder.
    copyDatabase(clinic.db(), drive.path());
    auto copy = TableSet::open(copyOf(drive.path()));
    // The folder now holds both coupons and their four lines, and still a single file.
    QCOMPARE(joined(*copy, "SELECT Iden || Nub_k FROM stat ORDER BY Iden"), "11,22");
    QCOMPARE(joined(*copy, "SELECT count(*) FROM usl_od"), "4");
    QCOMPARE(QDir(copyOf(drive.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "veldora.sqlite" });
}

void TestDbCopy::failedCopyLeavesTheEarlierOne()
{
    TestClinic clinic;
    coupon(clinic, "1", "K01.1");
    QTemporaryDir drive;
    copyDatabase(clinic.db(), drive.path());
    coupon(clinic, "2", "K02.1");
    archivedCoupon(clinic, 40);
    // stopped once the working coupons are copied, before the archive
    RecordingFeedback feedback(
        [](const RecordingFeedback &f) { return f.phases.contains("Копирование arxstat"); });
    try {
        copyDatabase(clinic.db(), drive.path(), feedback);
        QFAIL("a cancelled copy must stop");
    } catch (const Error &e) {
        QCOMPARE(e.text(), "Прервано");
    }
    auto copy = TableSet::open(copyOf(drive.path()));
    // The earlier copy is untouched: only card 1 and an empty archive.
    QCOMPARE(joined(*copy, "SELECT Nub_k FROM stat"), "1");
    QCOMPARE(joined(*copy, "SELECT count(*) FROM arxstat"), "0");
    QCOMPARE(QDir(copyOf(drive.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "veldora.sqlite" });

    try {
        // Copying to a folder that does not exist fails with the error text checked below.
        copyDatabase(clinic.db(), drive.filePath("нет такого"));
        QFAIL("a drive that is not there must stop the copy");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("не готов"), qPrintable(e.text()));
    }
}

void TestDbCopy::windowAndCommandLine()
{
    TestClinic clinic;
    Config::recordStartDir(clinic.startDir());
    coupon(clinic, "1", "K01.1");
    const QRegularExpression space("^необходимо свободного места на диске не менее (\\d+) Kb$");
    TFCopy window;
    QCOMPARE(window.windowTitle(), "Копирование базы данных (лучше делать ежедневно)");
    window.show();
    // QTRY waits because the space label may be filled after the window shows.
    QTRY_VERIFY(space.match(window.spaceLabel()->text()).hasMatch());
    // The figure shown is the same one copySpaceKb returns.
    QCOMPARE(space.match(window.spaceLabel()->text()).captured(1).toLongLong(), copySpaceKb(clinic.db()));
    QVERIFY(window.driveBox()->count() > 0);
    QCOMPARE(window.driveBox()->currentText(), preselectedDrive(clinic.startDir()));
    QTemporaryDir drive;
    window.driveBox()->addItem(drive.path());
    window.driveBox()->setCurrentText(drive.path());
    QCOMPARE(window.copyButton()->text(), "Копировать");
    window.copyButton()->click();
    QVERIFY(waitForJob(&window));
    // After the job the button shows the done caption, the same one copyDatabase returns as
    // run.caption.
    QCOMPARE(window.copyButton()->text(), "Все");
    QVERIFY(TableSet::existsIn(copyOf(drive.path())));

    // The --space option prints the same space sentence as the window.
    const CliRun estimate = runCli(clinic.startDir(), { "service", "copy", "--space" });
    QCOMPARE(estimate.exitCode, 0);
    QVERIFY2(space.match(estimate.out.trimmed()).hasMatch(), qPrintable(estimate.out));
    QTemporaryDir other;
    const CliRun copied
        = runCli(clinic.startDir(), { "--today", "12.12.2026", "service", "copy", "--drive", other.path() });
    QCOMPARE(copied.exitCode, 0);
    QCOMPARE(copied.out, QDir::toNativeSeparators(copyOf(other.path())) + ": stat 1, arxstat 0\nВсе\n");
}

QTEST_MAIN(TestDbCopy)
#include "tst_dbcopy.moc"
