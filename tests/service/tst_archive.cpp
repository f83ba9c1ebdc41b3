// Coupons move into the archive and back whole: a new key in each table, every
// dependent row relinked, every other field equal; refused coupons leave with
// any period; a failing row, or a cancel, leaves every coupon whole in one place.
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/SqlDialect.h"
#include "service/Archive.h"
#include "service/ui/IvArxU.h"
#include "service/ui/OutArxU.h"
#include "testkit/JobDriver.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/TestKit.h"
#include "widgets/Fields.h"
#include "widgets/ProgressPanel.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>

namespace {

const QStringList dependentTables = { "soput", "onko_sl", "napr", "consil", "family", "recepr", "usl_od" };
const QStringList archiveTables
    = { "arxsop", "arx_onko", "arx_napr", "arxcons", "arxfam", "arxrec", "arxusl" };

// Builds one coupon with a row in every dependent table. With its two service lines it has nine
// rows: one in stat and eight under it, the count that placesOf and the first test expect. The
// card number is how tests find the coupon again after its key changes.
qint64 fullCoupon(TestClinic &clinic, const QString &card, const QDate &filled)
{
    // St keeps four decimals and Id_RMIS varies with the card, so a move that rounds a value or
    // mixes up coupons shows up as a changed row in couponRows.
    const qint64 iden = CouponBuilder(clinic.db())
                            .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 17))
                            .policy("АБ 123456")
                            .card(card)
                            .visit(filled, "J06.9")
                            .filled(filled)
                            .set("St", 123.4567)
                            .set("Id_RMIS", "rmis-" + card)
                            .line("101", "B01.047.001", filled)
                            .line("102", "B01.064.002", filled.addDays(1), 2)
                            .companion("K02.1")
                            .referral(1, filled, "110002")
                            .prescription("QW", "123", filled)
                            .parent("Иванова", "Мария", "Петровна", QDate(1960, 1, 1))
                            .save();
    // onko_sl and consil are filled directly, outside the builder, and link to the coupon through
    // IDENT rather than Iden.
    clinic.insert("onko_sl", { { "IDENT", iden }, { "DS1_T", 1 }, { "STAD", 3 } });
    clinic.insert("consil", { { "IDENT", iden }, { "PR_CONS", 2 }, { "DT_CONS", filled } });
    return iden;
}

// Every row of the coupon's tables with the link field left out, as text.
QStringList couponRows(TableSet &db, bool archive, qint64 iden)
{
    // Rows are compared as text, so any field a move loses or changes makes two lists differ.
    QStringList rows;
    const QString stat = archive ? "arxstat" : "stat";
    // The loop below starts at column 1, which keeps the coupon's own key out of the comparison,
    // since each move gives the coupon a new key.
    QSqlQuery q = db.exec("SELECT * FROM " + stat + " WHERE Iden = ?", { iden });
    while (q.next()) {
        QStringList v;
        for (int i = 1; i < q.record().count(); ++i) {
            if (!db.dialect().isHiddenColumn(q.record().fieldName(i)))
                v << q.value(i).toString();
        }
        // stat.right(4) is "stat" for both "stat" and "arxstat", so a coupon's own row reads the
        // same from either place.
        rows << stat.right(4) + ":" + v.join("|");
    }
    // Index t names the same data in both lists, so archiveTables[t] is read when archive is set
    // and dependentTables[t] otherwise.
    for (int t = 0; t < dependentTables.size(); ++t) {
        const QString table = archive ? archiveTables[t] : dependentTables[t];
        // onko_sl, napr and consil, and their archive twins arx_onko, arx_napr and arxcons, link
        // through IDENT. Every other table links through Iden. The name test matches both sets, so
        // one rule serves both places.
        const QString link
            = (table.contains("onko") || table.contains("napr") || table.contains("cons")) ? "IDENT" : "Iden";
        QSqlQuery d = db.exec(
            "SELECT * FROM " + table + " WHERE " + link + " = ? ORDER BY " + db.rowIdentity(), { iden });
        while (d.next()) {
            QStringList v;
            for (int i = 0; i < d.record().count(); ++i) {
                const QString name = d.record().fieldName(i);
                if (name.compare(link, Qt::CaseInsensitive) != 0 && !db.dialect().isHiddenColumn(name))
                    v << d.value(i).toString();
            }
            // Archive rows are labelled with the work table's name too, so lists read from the two
            // places come out equal.
            rows << dependentTables[t] + ":" + v.join("|");
        }
    }
    return rows;
}

int count(TestClinic &clinic, const QString &table)
{
    return clinic.value("SELECT count(*) FROM " + table).toInt();
}

// Where each full coupon is, by card: "archive" or "work" when all its nine
// rows are there and none in the other place, else "split".
QStringList placesOf(TestClinic &clinic, const QStringList &cards)
{
    QStringList places;
    for (const QString &card : cards) {
        // A coupon is looked up by card because its key differs between the two places. A key of 0
        // counts as absent, and no rows are read for it.
        const qint64 work = clinic.value("SELECT Iden FROM stat WHERE Nub_k = ?", { card }).toLongLong();
        const qint64 archived
            = clinic.value("SELECT Iden FROM arxstat WHERE Nub_k = ?", { card }).toLongLong();
        const qsizetype inWork = work ? couponRows(clinic.db(), false, work).size() : 0;
        const qsizetype inArchive = archived ? couponRows(clinic.db(), true, archived).size() : 0;
        // Any other mix, such as rows in both places or fewer than nine in one, reads "split",
        // which catches a half-moved coupon.
        places << (inWork == 9 && inArchive == 0 ? "work"
                : inArchive == 9 && inWork == 0  ? "archive"
                                                 : "split");
    }
    return places;
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outAndBackRelinksEveryRow();
    void refusedCouponsLeaveWithAnyPeriod_data();
    void refusedCouponsLeaveWithAnyPeriod();
    void failingRowLeavesEveryCouponWhole_data();
    void failingRowLeavesEveryCouponWhole();
    void cancelLeavesWholeBatches();
    void savesBesideTheMoveSucceed();
    void missingDatesAndEmptyPeriod();
    void windowShowsTheLabel();
    void windowCancelsTheMove();
};

void TestArchive::outAndBackRelinksEveryRow()
{
    TestClinic clinic;
    clinic.fillDirectories();
    const qint64 march = fullCoupon(clinic, "1", QDate(2019, 3, 5));
    const qint64 april = fullCoupon(clinic, "2", QDate(2019, 4, 5));
    // This row sets the archive's highest key at 40, so the moved coupon must get 41, a key of the
    // archive's own. It has no fill date, so no period picks it up.
    clinic.db().exec("INSERT INTO arxstat (Iden, Nub_k) VALUES (40, 'old')"); // the archive has its own keys
    const QStringList before = couponRows(clinic.db(), false, march);
    QCOMPARE(before.size(), 9);

    // Only the first coupon was filled inside the period. The last argument is the batch size,
    // here one coupon per batch.
    const ArchiveRun out = moveCoupons(
        clinic.db(), ArchiveDirection::Out, QDate(2019, 3, 1), QDate(2019, 3, 31), Feedback::none(), 1);
    QCOMPARE(out.coupons, 1);
    QCOMPARE(out.label, "Данных за период с 01.03.2019по 31.03.2019в архив убраны");
    const qint64 archived = clinic.value("SELECT Iden FROM arxstat WHERE Nub_k = '1'").toLongLong();
    QCOMPARE(archived, 41);
    // The archived rows match the work rows taken beforehand, so every field and every dependent
    // row came across, relinked to key 41.
    QCOMPARE(couponRows(clinic.db(), true, archived), before);
    QCOMPARE(couponRows(clinic.db(), false, march), QStringList());
    QCOMPARE(clinic.value("SELECT Nub_k FROM stat").toString(), "2"); // April stays
    // No dependent table may keep a row under the old work key. The link column is chosen here the
    // same way couponRows chooses it.
    for (const QString &t : dependentTables)
        QCOMPARE(
            clinic
                .value("SELECT count(*) FROM " + t + " WHERE "
                        + (t == "usl_od" || t == "soput" || t == "family" || t == "recepr" ? "Iden" : "IDENT")
                        + " = ?",
                    { march })
                .toInt(),
            0);

    // Moving back uses the same period, so only the coupon moved out comes back. The old row stays
    // behind.
    const ArchiveRun back
        = moveCoupons(clinic.db(), ArchiveDirection::Back, QDate(2019, 3, 1), QDate(2019, 3, 31));
    QCOMPARE(back.label, "Данных за период с 01.03.2019по 31.03.2019добавлены из архива");
    const qint64 returned = clinic.value("SELECT Iden FROM stat WHERE Nub_k = '1'").toLongLong();
    // The returned coupon gets a fresh work key above the April coupon's, not the key it had
    // before.
    QVERIFY(returned != march && returned > april);
    QCOMPARE(couponRows(clinic.db(), false, returned), before);
    QCOMPARE(count(clinic, "arxusl"), 0);
    // The one row left is the row inserted at the start, which has no fill date and so matched
    // neither move.
    QCOMPARE(count(clinic, "arxstat"), 1); // the old one, filled on no date
}

void TestArchive::refusedCouponsLeaveWithAnyPeriod_data()
{
    QTest::addColumn<bool>("resubmitted");
    QTest::addColumn<double>("refused");
    QTest::addColumn<bool>("leaves");
    // Only a refused coupon (St_Mek above zero) that was not re-submitted (VIB false) moves. The
    // other two rows show that each condition alone is not enough.
    QTest::newRow("refused, not re-submitted") << false << 150.0 << true;
    QTest::newRow("refused, re-submitted") << true << 150.0 << false;
    QTest::newRow("not refused") << false << 0.0 << false;
}

void TestArchive::refusedCouponsLeaveWithAnyPeriod()
{
    QFETCH(bool, resubmitted);
    QFETCH(double, refused);
    QFETCH(bool, leaves);
    TestClinic clinic;
    // The visit falls months before the period, so only the refusal rule can move this coupon.
    CouponBuilder(clinic.db())
        .card("7")
        .visit(QDate(2018, 11, 2), "J06.9")
        .set("VIB", resubmitted)
        .set("St_Mek", refused)
        .save();
    moveCoupons(clinic.db(), ArchiveDirection::Out, QDate(2019, 3, 1), QDate(2019, 3, 31));
    QCOMPARE(count(clinic, "arxstat"), leaves ? 1 : 0);
    QCOMPARE(count(clinic, "stat"), leaves ? 0 : 1);
}

void TestArchive::failingRowLeavesEveryCouponWhole_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("said");
    // the fourth coupon's line cannot be written into the archive (say, the disk is full)
    QTest::newRow("line refused") << "arxusl" << "database or disk is full" << "disk is full";
    // the fourth coupon does not reach the archive while its lines would (a damaged page)
    QTest::newRow("coupon lost") << "arxstat" << "" << "В таблицу arxstat записано статталонов 0 из 1";
}

void TestArchive::failingRowLeavesEveryCouponWhole()
{
    QFETCH(QString, table);
    QFETCH(QString, refusal);
    QFETCH(QString, said);
    TestClinic clinic;
    clinic.fillDirectories();
    for (int i = 1; i <= 5; ++i)
        fullCoupon(clinic, QString::number(i), QDate(2019, 3, i));
    // Inserts into the given table for card 4 are made to fail with the given message. With an
    // empty message, the expected text is the run's own count check rather than a database error.
    clinic.refuseInserts(table, "NEW.Nub_k = '4'", refusal);
    try {
        // The batch of ten holds all five coupons, yet the first three still move. Wholeness is
        // kept per coupon, not per batch.
        moveCoupons(
            clinic.db(), ArchiveDirection::Out, QDate(2019, 3, 1), QDate(2019, 3, 31), Feedback::none(), 10);
        QFAIL("the failing row must stop the run");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(said), qPrintable(e.text()));
    }
    // coupons before the failing one moved; the failing one and those after stayed, each whole
    QCOMPARE(
        clinic.joined("SELECT Nub_k FROM arxstat ORDER BY Iden"),
        "1,2,3");
    QCOMPARE(
        clinic.joined("SELECT Nub_k FROM stat ORDER BY Iden"),
        "4,5");
    // 6 is three moved coupons with two lines each. The 4 in the next line is the two coupons that
    // stayed, with two lines each.
    QCOMPARE(count(clinic, "arxusl"), 6);
    QCOMPARE(count(clinic, "usl_od"), 4);
    // Each coupon has one onko row, so 5 means none was lost or doubled between the two tables.
    QCOMPARE(count(clinic, "arx_onko") + count(clinic, "onko_sl"), 5);

    // started again once the cause is gone, the run finishes the rest without doubling anything
    clinic.allowInserts(table);
    // The second run moves only coupons 4 and 5. 10 is five coupons with two lines each, and no
    // work table keeps a row.
    moveCoupons(clinic.db(), ArchiveDirection::Out, QDate(2019, 3, 1), QDate(2019, 3, 31));
    QCOMPARE(count(clinic, "arxstat"), 5);
    QCOMPARE(count(clinic, "arxusl"), 10);
    QCOMPARE(count(clinic, "stat") + count(clinic, "usl_od") + count(clinic, "napr"), 0);
}

void TestArchive::cancelLeavesWholeBatches()
{
    TestClinic clinic;
    clinic.fillDirectories();
    const QStringList cards = { "1", "2", "3", "4", "5" };
    for (int i = 0; i < cards.size(); ++i)
        fullCoupon(clinic, cards[i], QDate(2019, 3, i + 1));
    // cancelled while the first batch of two moves
    RecordingFeedback feedback([](const RecordingFeedback &f) { return f.percent() > 0; });
    try {
        moveCoupons(clinic.db(), ArchiveDirection::Out, QDate(2019, 3, 1), QDate(2019, 3, 31), feedback, 2);
        QFAIL("a cancelled move must stop");
    } catch (const Error &e) {
        QCOMPARE(e.text(), "Прервано");
    }
    // Two of five coupons done is 40 percent. Cancelling at that single report keeps the first
    // batch whole in the archive and stops the run before a second report.
    QCOMPARE(feedback.percents, QList<int> { 40 });
    QCOMPARE(placesOf(clinic, cards), QStringList({ "archive", "archive", "work", "work", "work" }));
}

// Another workstation saves coupons while the month leaves for the archive:
// each save waits for one batch at most, well within a second.
void TestArchive::savesBesideTheMoveSucceed()
{
    TestClinic clinic;
    // The recursive query makes 40000 March coupons. Each card is 1000000+i with its first digit
    // dropped, e.g. i=42 gives "1000042" and then "000042", so no card clashes with the saver's
    // 900000-and-up cards.
    clinic.db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                     "INSERT INTO stat (Nub_k, D_za, D_zapol, D_os, Fam) "
                     "SELECT substr(CAST(1000000 + i AS VARCHAR(7)), 2, 6), '2019-03-01', '2019-03-15', 'J06.9', 'Иванов' FROM n");
    // Each coupon gets one line, so the move also has dependent rows to carry.
    clinic.db().exec("INSERT INTO usl_od (Iden, O_s, K_vr, K_usl_mz, D_okaz, Kol) "
                     "SELECT Iden, '1', '101', 'B01.047.001', '2019-03-01', 1 FROM stat");
    QProcess mover;
    // The move runs in another process, so it and the saves below contend as two separate
    // connections.
    mover.start(QStringLiteral(VELDORA_CLI_PATH),
        { "--start", clinic.startDir(), "archive", "out", "--from", "01.03.2019", "--to", "31.03.2019" });
    QVERIFY(mover.waitForStarted());
    // The one-second timeout is set just around opening the saver and put back right after, before
    // anything else connects.
    TableSet::setBusyTimeout(1000);
    auto saver = ClinicDatabase::open(clinic.config());
    TableSet::setBusyTimeout(TestClinic::busyTimeoutMs);
    int saved = 0;
    // The loop keeps saving April coupons, outside the period, until the mover exits, with a 20 ms
    // pause between saves.
    while (mover.state() != QProcess::NotRunning) {
        CouponBuilder(*saver)
            .card(QString::number(900000 + saved))
            .visit(QDate(2019, 4, 2), "J06.9")
            .filled(QDate(2019, 4, 2))
            .save(); // throws when it waited over a second
        ++saved;
        QTest::qWait(20);
    }
    QVERIFY2(mover.exitCode() == 0, mover.readAllStandardError().constData());
    // More than five saves shows they ran alongside the move rather than only after it.
    QVERIFY(saved > 5);
    QCOMPARE(count(clinic, "arxstat"), 40000);
    // Every March coupon left and every April save stayed, so stat holds exactly the saved ones.
    QCOMPARE(count(clinic, "stat"), saved);
}

void TestArchive::missingDatesAndEmptyPeriod()
{
    TestClinic clinic;
    // An invalid from-date makes moveCoupons throw.
    QVERIFY_THROWS_EXCEPTION(
        Error, moveCoupons(clinic.db(), ArchiveDirection::Out, QDate(), QDate(2019, 3, 1)));
    // The command line given only --to exits with 1 and prints the message on stderr.
    const CliRun missing = runCli(clinic.startDir(), { "archive", "out", "--to", "31.03.2019" });
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.err, QString("Заданы не все условия выбора\n"));
    // Moving back from an empty archive is no error: exit 0 and the usual period label.
    const CliRun empty
        = runCli(clinic.startDir(), { "archive", "back", "--from", "01.03.2019", "--to", "31.03.2019" });
    QCOMPARE(empty.exitCode, 0);
    QCOMPARE(empty.out, QString("Данных за период с 01.03.2019по 31.03.2019добавлены из архива\n"));
}

void TestArchive::windowShowsTheLabel()
{
    TestClinic clinic;
    // Recording the start folder makes the window open this clinic's database.
    Config::recordStartDir(clinic.startDir());
    CouponBuilder(clinic.db()).card("9").visit(QDate(2019, 3, 9), "J06.9").save();
    TFIvArx window;
    QCOMPARE(window.windowTitle(), "Убрать в архив за период");
    QCOMPARE(window.moveButton()->text(), "Убрать в архив");
    window.show();
    window.toField()->setDate(QDate(2019, 3, 31));
    // The first click has only the to-date, so it is refused and focus goes to the from-date
    // field.
    window.moveButton()->click();
    QCOMPARE(window.resultLabel()->text(), "Заданы не все условия выбора");
    QTRY_VERIFY(window.fromField()->hasFocus());
    window.fromField()->setDate(QDate(2019, 3, 1));
    window.moveButton()->click();
    QVERIFY(waitForJob(&window));
    QCOMPARE(window.resultLabel()->text(), "Данных за период с 01.03.2019по 31.03.2019в архив убраны");
    // A finished move leaves the progress bar at 100.
    QCOMPARE(window.progressPanel()->bar()->value(), 100);
    QCOMPARE(count(clinic, "arxstat"), 1);
}

void TestArchive::windowCancelsTheMove()
{
    TestClinic clinic;
    clinic.fillDirectories();
    Config::recordStartDir(clinic.startDir());
    const QStringList cards = { "1", "2", "3" };
    for (int i = 0; i < cards.size(); ++i)
        fullCoupon(clinic, cards[i], QDate(2019, 3, i + 1));
    // All three coupons are archived first, so they start in the archive before the window's job
    // runs.
    moveCoupons(clinic.db(), ArchiveDirection::Out, QDate(2019, 3, 1), QDate(2019, 3, 31));
    TFOutArx window;
    window.show();
    window.fromField()->setDate(QDate(2019, 3, 1));
    window.toField()->setDate(QDate(2019, 3, 31));
    ModalAnswerer answerer;
    {
        // The hold keeps the database busy until the block ends. The job started by the click
        // stalls at its first read, and the cancel lands before it moves anything.
        DatabaseHold hold(clinic.config()); // the job waits at its first read
        window.moveButton()->click();
        QVERIFY(window.progressPanel()->isVisible());
        QVERIFY(!window.moveButton()->isEnabled());
        QTest::qWait(50); // the window answers meanwhile
        QTest::mouseClick(window.progressPanel()->cancelButton(), Qt::LeftButton);
    }
    QVERIFY(waitForJob(&window));
    // The cancel message comes as a modal box that the answerer closes and records. The result
    // label stays empty and the button is enabled again.
    QCOMPARE(answerer.texts, QStringList { "Прервано" });
    QCOMPARE(window.resultLabel()->text(), "");
    QVERIFY(window.moveButton()->isEnabled());
    // After the cancel, all three coupons are still whole in the archive.
    QCOMPARE(placesOf(clinic, cards), QStringList({ "archive", "archive", "archive" }));
}

QTEST_MAIN(TestArchive)
#include "tst_archive.moc"
