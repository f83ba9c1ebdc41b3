// The browser's searches, corrections and deletions on saved coupons.
#include "BrowserFixture.h"
#include "entry/ScratchTables.h"
#include "platform/Error.h"
#include "review/CouponCorrections.h"
#include "review/CouponRows.h"
#include "review/CouponView.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Registers CouponOrder with Qt's meta-type system so the data tables below can hold it in a
// column and QFETCH can take it back out.
Q_DECLARE_METATYPE(CouponOrder)

class TestBrowserLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void searchPositions_data();
    void searchPositions();
    void searchFindsEveryCouponWithTheKey();
    void ordersAndSearchesGoThroughTheirIndex_data();
    void ordersAndSearchesGoThroughTheirIndex();
    void rowsReadByPages();
    void pageThatCannotBeReadIsReportedOnce();
    void editVoidsIdentification_data();
    void editVoidsIdentification();
    void editRefusesBadValues_data();
    void editRefusesBadValues();
    void deletedCouponLeavesNoRowBehind();
    void serviceLinesMoveLastServiceDate();
    void companionAndReferralDeletion();
    void resubmission_data();
    void resubmission();

private:
    // Rebuilt by init before every test function, so the edits and deletions one test makes never
    // reach the next.
    std::unique_ptr<TestClinic> m_clinic;
    // The row ids of the fixture's coupons (local, paid, refused, unfilled) that the tests look up
    // and change.
    BrowserFixture::Coupons m_coupons;
};

// QTest calls this before each test function and each data row. Assigning the new clinic destroys
// the previous one, and the fixture is filled afresh into it.
void TestBrowserLogic::init()
{
    m_clinic = std::make_unique<TestClinic>();
    m_coupons = BrowserFixture::fill(*m_clinic);
}

void TestBrowserLogic::searchPositions_data()
{
    QTest::addColumn<CouponOrder>("order");
    QTest::addColumn<bool>("refusedOnly");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<int>("row"); // -1: not found

    // Card "100" is held by two coupons, and the position is that of the first of them in card
    // order, row 0.
    QTest::newRow("card, first of two") << CouponOrder::ByCard << false << QVariant("100") << 0;
    // The key is typed in capitals and the grid check below compares upper-cased text, so this row
    // shows that the search folds case for Cyrillic letters.
    QTest::newRow("card, folded case") << CouponOrder::ByCard << false << QVariant("КА12") << 3;
    QTest::newRow("card, missing") << CouponOrder::ByCard << false << QVariant("999") << -1;
    // "10" is only the start of "100", so no position is given: the key must match whole.
    QTest::newRow("card, prefix only") << CouponOrder::ByCard << false << QVariant("10") << -1;
    QTest::newRow("policy") << CouponOrder::ByPolicy << false << QVariant("вг 777") << 2;
    QTest::newRow("policy, second of a series")
        << CouponOrder::ByPolicy << false << QVariant("АБ 654321") << 1;
    // The expected row counts the coupon without a filling date among the rows ahead of 5 March.
    QTest::newRow("filling date after an unfilled coupon")
        << CouponOrder::ByFillingDate << false << QVariant(QDate(2024, 3, 5)) << 2;
    QTest::newRow("filling date, last")
        << CouponOrder::ByFillingDate << false << QVariant(QDate(2024, 3, 10)) << 3;
    // 6 March falls between filled dates, and a date search gives a position only for an exact
    // date.
    QTest::newRow("filling date, missing")
        << CouponOrder::ByFillingDate << false << QVariant(QDate(2024, 3, 6)) << -1;
    // With refusedOnly the view holds only refused coupons, so the one matching lower-case "ка12"
    // is row 0 there.
    QTest::newRow("MEK filter, refused card") << CouponOrder::ByCard << true << QVariant("ка12") << 0;
    // Card "100" exists, but its coupons are not refused, so the filter hides them.
    QTest::newRow("MEK filter hides the others") << CouponOrder::ByCard << true << QVariant("100") << -1;
    // Ordered by Iden there is no search key, so position gives nothing even for a card that
    // exists.
    QTest::newRow("no search order") << CouponOrder::ByIden << false << QVariant("100") << -1;
}

void TestBrowserLogic::searchPositions()
{
    QFETCH(CouponOrder, order);
    QFETCH(bool, refusedOnly);
    QFETCH(QVariant, key);
    QFETCH(int, row);
    CouponView view;
    view.order = order;
    view.refusedOnly = refusedOnly;
    // position returns an empty optional when the key is not found, and the table writes that case
    // as -1.
    const std::optional<int> found = view.position(m_clinic->db(), key);
    QCOMPARE(found.value_or(-1), row);
    if (!found)
        return;
    // The position is where the grid shows that coupon.
    CouponRows rows(m_clinic->db(), couponColumns());
    rows.setView(view);
    // Any order other than filling date or policy that reaches this point is a card order, so the
    // card column is the default.
    const QString caption = order == CouponOrder::ByFillingDate ? "Дата заполнения"
        : order == CouponOrder::ByPolicy                        ? "Серия № полиса"
                                                                : "№ карты";
    int column = 0;
    // The column is found by its header text rather than a fixed index, so a change in column
    // layout does not break the check.
    while (rows.headerData(column, Qt::Horizontal).toString() != caption)
        ++column;
    const QString shown = rows.data(rows.index(*found, column)).toString();
    // A date key is compared in the grid's dd.MM.yyyy form, so 10 March 2024 becomes "10.03.2024".
    const QString expected
        = key.typeId() == QMetaType::QDate ? key.toDate().toString("dd.MM.yyyy") : key.toString();
    // Both sides are upper-cased because the key may be typed in a different case from the stored
    // card or policy.
    QCOMPARE(shown.toUpper(), expected.toUpper());
}

// find returns every matching Iden in order, not just the first: card "100" gives local and then
// paid, and 2 March gives only the refused coupon.
void TestBrowserLogic::searchFindsEveryCouponWithTheKey()
{
    CouponView view;
    view.order = CouponOrder::ByCard;
    QCOMPARE(view.find(m_clinic->db(), "100"), (QList<qint64> { m_coupons.local, m_coupons.paid }));
    view.order = CouponOrder::ByFillingDate;
    QCOMPARE(view.find(m_clinic->db(), QDate(2024, 3, 2)), QList<qint64> { m_coupons.refused });
}

void TestBrowserLogic::ordersAndSearchesGoThroughTheirIndex_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<CouponOrder>("order");
    QTest::addColumn<QString>("index");
    QTest::newRow("card") << "stat" << CouponOrder::ByCard << "stat_Amk_Da";
    QTest::newRow("policy") << "stat" << CouponOrder::ByPolicy << "stat_PolS";
    QTest::newRow("filling date") << "stat" << CouponOrder::ByFillingDate << "stat_dzap";
    QTest::newRow("archive card") << "arxstat" << CouponOrder::ByCard << "arxstat_Amk_Da";
    QTest::newRow("archive surname") << "arxstat" << CouponOrder::BySurname << "arxstat_fio";
}

// Reads each engine's query plan for the view's ORDER BY and for a range condition on its key, and
// requires both plans to name the index for that table and order.
void TestBrowserLogic::ordersAndSearchesGoThroughTheirIndex()
{
    QFETCH(QString, table);
    QFETCH(CouponOrder, order);
    QFETCH(QString, index);
    CouponView view;
    view.table = table;
    view.order = order;
    // Each engine's own account of the plan; a server is told to scan and
    // sort only when nothing else serves, which a small table would not need.
    const bool onServer = TestClinic::serverPass();
    if (onServer) {
        m_clinic->db().exec(QStringLiteral("SET enable_seqscan = off"));
        m_clinic->db().exec(QStringLiteral("SET enable_sort = off"));
        // The server folds index names to lower case, so the expected name is lowered to match its
        // plan text.
        index = index.toLower();
    }
    auto plan = [&](const QString &sql) {
        QStringList details;
        // The server's EXPLAIN gives one text column per plan line. SQLite's EXPLAIN QUERY PLAN
        // gives rows whose fourth column, index 3, is the detail text.
        QSqlQuery q = m_clinic->db().exec((onServer ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql);
        while (q.next())
            details << q.value(onServer ? 0 : 3).toString();
        return details.join(QLatin1Char('\n'));
    };
    // The plan lines are joined into one text, so the checks below can search all of it at once.
    const QString ordered = plan("SELECT s.Iden, s.Fam FROM " + view.from() + " ORDER BY " + view.orderBy());
    // A server's index holds no Iden: ties of the key are put in order as they come (an incremental sort).
    static const QRegularExpression wholeSort(
        QStringLiteral("(^|->)\\s*Sort\\s+\\("), QRegularExpression::MultilineOption);
    // "TEMP B-TREE" is how SQLite reports a sort of its own, and a Sort node is the server's
    // equivalent. The pattern only accepts Sort at the start of a line or just after "->", so an
    // "Incremental Sort" node does not match.
    QVERIFY2(ordered.contains(index) && !ordered.contains("TEMP B-TREE") && !ordered.contains(wholeSort),
        qPrintable(ordered));
    // The search key's comparison is the one the index was built with.
    const QString search
        = plan("SELECT count(*) FROM " + view.from() + " WHERE " + view.keyExpression()
            + (order == CouponOrder::ByFillingDate ? " < '2024-03-05'" : " < '5'"));
    // A range comparison against a literal must show in the plan beside the index name. The
    // literal is a date for the filling-date order and '5' for the others.
    QVERIFY2(search.contains(index) && search.contains('<'), qPrintable(search));
}

void TestBrowserLogic::rowsReadByPages()
{
    TableSet &db = m_clinic->db();
    // Cards run "90000", "90001" and so on: arg pads i to four digits with zeros, so i = 12 gives
    // "90012".
    for (int i = 0; i < CouponRows::pageSize * 5 + 5; ++i)
        CouponBuilder(db)
            .card(QStringLiteral("9%1").arg(i, 4, 10, QChar('0')))
            .visit(QDate(2024, 3, 1), "J06.9")
            .save();
    CouponRows rows(db, couponColumns());
    CouponView view;
    view.order = CouponOrder::ByCard;
    rows.setView(view);
    // The fixture's four coupons come on top of the pageSize*5+5 coupons added here, hence +9.
    QCOMPARE(rows.rowCount(), CouponRows::pageSize * 5 + 9);
    // A row of the last page read first, then one of the first page.
    QCOMPARE(rows.data(rows.index(rows.rowCount() - 1, 0)).toString(), QStringLiteral("ка12"));
    // Rows 0 to 2 hold the fixture's cards "100", "100" and "300", so the added cards begin at row
    // 3. Row r shows "9" followed by r-3 padded to four digits.
    QCOMPARE(rows.data(rows.index(3, 0)).toString(), QStringLiteral("90000"));
    QCOMPARE(rows.iden(0), m_coupons.local);
    QCOMPARE(rows.rowOfIden(m_coupons.refused), rows.rowCount() - 1);

    // A search reads from the row found; the rows on either side of it read as before.
    const QString card = QStringLiteral("9%1").arg(CouponRows::pageSize * 3 + 7, 4, 10, QChar('0'));
    const int found = view.position(db, card).value_or(-1);
    QCOMPARE(found, CouponRows::pageSize * 3 + 10);
    // reload drops the pages read so far, and readFrom then reads a page that starts at the found
    // row.
    rows.reload();
    rows.readFrom(found, card);
    // The rows checked are the found row, the last row of its page, the rows just before and after
    // that page, and row 3 far above. Each must still show the card its position implies.
    for (int row : { found, found + CouponRows::pageSize - 1, found - 1, found + CouponRows::pageSize, 3 })
        QCOMPARE(
            rows.data(rows.index(row, 0)).toString(), QStringLiteral("9%1").arg(row - 3, 4, 10, QChar('0')));
}

// setView runs before the rename, so the failure comes when data first reads rows, and the message
// must name the socium table.
void TestBrowserLogic::pageThatCannotBeReadIsReportedOnce()
{
    CouponRows rows(m_clinic->db(), couponColumns());
    rows.setView(CouponView());
    m_clinic->db().exec("ALTER TABLE socium RENAME TO socium_gone");
    QSignalSpy failed(&rows, &CouponRows::readFailed);
    // A failed read yields an invalid QVariant, and the second read must not emit readFailed
    // again.
    QCOMPARE(rows.data(rows.index(0, 0)), QVariant());
    QCOMPARE(rows.data(rows.index(1, 0)), QVariant());
    QCOMPARE(failed.count(), 1);
    QVERIFY2(
        failed.first().first().toString().contains("socium"), qPrintable(failed.first().first().toString()));
}

// Field names match regardless of case ("fam"). Dates are typed as dd.MM.yyyy and stored as
// yyyy-MM-dd, and a comma decimal is stored with a point. voids is true only where an identifying
// field receives a new value.
void TestBrowserLogic::editVoidsIdentification_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("voids");
    QTest::addColumn<QString>("stored");

    QTest::newRow("surname changed") << "Fam"
                                     << "Иваненко" << true << "Иваненко";
    QTest::newRow("surname typed the same") << "fam"
                                            << "Иванов" << false << "Иванов";
    QTest::newRow("visit date") << "D_za"
                                << "02.03.2024" << true << "2024-03-02";
    QTest::newRow("birth date the same") << "Dr"
                                         << "17.05.1980" << false << "1980-05-17";
    QTest::newRow("insurer") << "Company"
                             << "2779" << true << "2779";
    QTest::newRow("document") << "Sn_dok"
                              << "45 01 123456" << true << "45 01 123456";
    QTest::newRow("card is not identifying") << "Nub_k"
                                             << "555" << false << "555";
    QTest::newRow("character of disease") << "Xar_z"
                                          << "2" << false << "2";
    QTest::newRow("cost") << "St"
                          << "12,5" << false << "12.5";
    // Clearing a date stores an empty string and leaves the identification in place.
    QTest::newRow("date cleared") << "Db_ot"
                                  << "" << false << "";
}

void TestBrowserLogic::editVoidsIdentification()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, voids);
    QFETCH(QString, stored);
    TableSet &db = m_clinic->db();
    // K_SUM gets a value first so the check below can tell whether the edit cleared it. Mkod comes
    // from the fixture as 110001.
    db.exec("UPDATE stat SET K_SUM = 'answer' WHERE Iden = ?", { m_coupons.local });
    CouponCorrections::setField(db, m_coupons.local, field, typed);
    QCOMPARE(m_clinic->value("SELECT " + field + " FROM stat WHERE Iden = ?", { m_coupons.local }).toString(),
        stored);
    // A voiding edit leaves Mkod and K_SUM both empty, which gives "|". Otherwise both keep their
    // values.
    QCOMPARE(m_clinic->value("SELECT Mkod || '|' || K_SUM FROM stat WHERE Iden = ?", { m_coupons.local })
                 .toString(),
        voids ? QStringLiteral("|") : QStringLiteral("110001|answer"));
    // state must agree with the stored columns.
    QCOMPARE(CouponCorrections::state(db, m_coupons.local).identified(), !voids);
}

void TestBrowserLogic::editRefusesBadValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // setField must refuse each row before anything is written: a date that does not exist, words
    // where numbers belong, an unknown column, the Iden key, and the entry rules below.
    QTest::newRow("date") << "D_za"
                          << "31.02.2024";
    QTest::newRow("integer") << "Mes_Ot"
                             << "март";
    QTest::newRow("money") << "St_Mek"
                           << "сто";
    QTest::newRow("unknown field") << "Nope"
                                   << "1";
    QTest::newRow("the key") << "Iden"
                             << "5";
    // The entry rules of the fields, as `coupon set` meets them.
    QTest::newRow("card beginning with 0") << "Nub_k"
                                           << "0123";
    QTest::newRow("text longer than its column") << "Nub_k"
                                                 << "Преображенская";
    QTest::newRow("external cause for the diagnosis") << "D_os"
                                                      << "W19";
    QTest::newRow("filling date after today") << "D_zapol"
                                              << "21.03.2024";
    QTest::newRow("code outside its list") << "Vid_o"
                                           << "7";
}

void TestBrowserLogic::editRefusesBadValues()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    // The compared columns are joined into one string, so a single comparison shows that neither
    // the fields these rows aim at nor Mkod changed.
    const QString columns = "Nub_k || D_za || Mkod || D_os || D_zapol || Vid_o";
    const QString before
        = m_clinic->value("SELECT " + columns + " FROM stat WHERE Iden = ?", { m_coupons.local }).toString();
    // The refusal comes as an Error exception, not as a return value.
    QVERIFY_THROWS_EXCEPTION(
        Error, CouponCorrections::setField(m_clinic->db(), m_coupons.local, field, typed));
    QCOMPARE(
        m_clinic->value("SELECT " + columns + " FROM stat WHERE Iden = ?", { m_coupons.local }).toString(),
        before);
}

void TestBrowserLogic::deletedCouponLeavesNoRowBehind()
{
    // rowsOf counts the rows carrying a coupon's Iden. The refused coupon's count checks that the
    // deletion touches only the chosen coupon.
    const int others = BrowserFixture::rowsOf(*m_clinic, m_coupons.refused);
    // More than ten rows ensure the deletion has rows in several places to remove.
    QVERIFY(BrowserFixture::rowsOf(*m_clinic, m_coupons.local) > 10);
    CouponCorrections::deleteCoupon(m_clinic->db(), m_coupons.local);
    QCOMPARE(BrowserFixture::rowsOf(*m_clinic, m_coupons.local), 0);
    QCOMPARE(BrowserFixture::rowsOf(*m_clinic, m_coupons.refused), others);
    // Deleting a coupon that no longer exists throws Error instead of passing quietly.
    QVERIFY_THROWS_EXCEPTION(Error, CouponCorrections::deleteCoupon(m_clinic->db(), m_coupons.local));
}

// D_P_Usl follows the latest service date of the coupon as lines are added and deleted. The
// fixture's lines put it at 4 March.
void TestBrowserLogic::serviceLinesMoveLastServiceDate()
{
    TableSet &db = m_clinic->db();
    const qint64 iden = m_coupons.local;
    auto last
        = [&] { return m_clinic->value("SELECT D_P_Usl FROM stat WHERE Iden = ?", { iden }).toString(); };
    QCOMPARE(last(), QStringLiteral("2024-03-04"));

    EnteredService later;
    later.date = QDate(2024, 3, 6);
    later.doctor = "101";
    later.currentCode = "B01.047.001";
    later.olderCode = "1001";
    later.level = "4";
    later.dental = true;
    // A line dated after the current latest date moves D_P_Usl forward to that date.
    CouponCorrections::addServiceLine(db, iden, "1", "J06.9", later);
    QCOMPARE(last(), QStringLiteral("2024-03-06"));
    // The new line takes card "100", policy "АБ 123456" and visit date 2024-03-01 from the coupon.
    // The digits after them come from the remaining columns, with level "4" first.
    QCOMPARE(
        m_clinic
            ->value("SELECT Nub_k || Sn_pol || D_za || Urov || pr_tr || Pr_stom || npl || Kol FROM usl_od "
                    "WHERE Iden = ? AND D_okaz = '2024-03-06'",
                { iden })
            .toString(),
        QStringLiteral("100АБ 1234562024-03-0140101"));
    EnteredService earlier = later;
    earlier.date = QDate(2024, 3, 2);
    // An earlier line, dated 2 March, leaves D_P_Usl at 6 March.
    CouponCorrections::addServiceLine(db, iden, "2", "K02.1", earlier);
    QCOMPARE(last(), QStringLiteral("2024-03-06"));

    // Builds the key of a main-diagnosis line of doctor 101 with code B01.047.001. The older code
    // stays empty unless given.
    auto key = [](const QDate &date, const QString &older = {}) {
        ServiceLineKey k;
        k.kind = "1";
        k.doctor = "101";
        k.currentCode = "B01.047.001";
        k.olderCode = older;
        k.diagnosis = "J06.9";
        k.date = date;
        return k;
    };
    // The 6 March line was saved with older code "1001", so its key must carry that code. D_P_Usl
    // then falls back to 4 March, the date of the companion line.
    CouponCorrections::deleteServiceLine(db, iden, key(QDate(2024, 3, 6), "1001"));
    QCOMPARE(last(), QStringLiteral("2024-03-04")); // the companion line
    // This removes the fixture's main lines of 3 and 1 March, while the companion line keeps
    // D_P_Usl at 4 March.
    CouponCorrections::deleteServiceLine(db, iden, key(QDate(2024, 3, 3)));
    CouponCorrections::deleteServiceLine(db, iden, key(QDate(2024, 3, 1)));
    QCOMPARE(last(), QStringLiteral("2024-03-04"));
    // A line already deleted is not found, and that raises Error.
    QVERIFY_THROWS_EXCEPTION(Error, CouponCorrections::deleteServiceLine(db, iden, key(QDate(2024, 3, 1))));
    // Removes every line except the 4 March one directly, so that deleting the last line leaves
    // the coupon with no service at all.
    db.exec("DELETE FROM usl_od WHERE Iden = ? AND D_okaz <> '2024-03-04'", { iden });
    ServiceLineKey companion = key(QDate(2024, 3, 4));
    companion.kind = "2";
    companion.doctor = "102";
    companion.currentCode = "B01.064.002";
    companion.diagnosis = "K02.1";
    CouponCorrections::deleteServiceLine(db, iden, companion);
    // With no line left, D_P_Usl becomes null rather than an empty string.
    QVERIFY(m_clinic->value("SELECT D_P_Usl FROM stat WHERE Iden = ?", { iden }).isNull());
}

void TestBrowserLogic::companionAndReferralDeletion()
{
    TableSet &db = m_clinic->db();
    const qint64 iden = m_coupons.local;
    // Deleting companion diagnosis K02.1 also takes its service lines: one companion line (O_s
    // '2') remains, and both main lines (O_s '1') are untouched.
    CouponCorrections::deleteCompanion(db, iden, "K02.1");
    QCOMPARE(
        m_clinic->joined("SELECT Diag FROM soput WHERE Iden = ?", { iden }), "K05.0");
    QCOMPARE(
        m_clinic->value("SELECT count(*) FROM usl_od WHERE Iden = ? AND O_s = '2'", { iden }).toInt(), 1);
    QCOMPARE(
        m_clinic->value("SELECT count(*) FROM usl_od WHERE Iden = ? AND O_s = '1'", { iden }).toInt(), 2);

    // A referral is matched by number and date together, so a wrong date deletes nothing and
    // raises no error.
    CouponCorrections::deleteReferral(db, iden, 1, QDate(2024, 3, 2)); // another date: nothing
    QCOMPARE(m_clinic->value("SELECT count(*) FROM napr WHERE IDENT = ?", { iden }).toInt(), 1);
    CouponCorrections::deleteReferral(db, iden, 1, QDate(2024, 3, 1));
    QCOMPARE(m_clinic->value("SELECT count(*) FROM napr WHERE IDENT = ?", { iden }).toInt(), 0);
}

void TestBrowserLogic::resubmission_data()
{
    // changed is what setResubmission returns, and vib is the flag afterwards. A coupon without a
    // refusal is not marked, and a withdrawal clears a flag set beforehand.
    QTest::addColumn<bool>("refusedCoupon");
    QTest::addColumn<bool>("resubmit");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("vib");
    QTest::newRow("refused coupon resubmitted") << true << true << true << 1;
    QTest::newRow("coupon without MEK stays") << false << true << false << 0;
    QTest::newRow("resubmission withdrawn") << true << false << true << 0;
}

void TestBrowserLogic::resubmission()
{
    QFETCH(bool, refusedCoupon);
    QFETCH(bool, resubmit);
    QFETCH(bool, changed);
    QFETCH(int, vib);
    TableSet &db = m_clinic->db();
    const qint64 iden = refusedCoupon ? m_coupons.refused : m_coupons.local;
    // For the withdrawal row the flag is set first, so there is something to withdraw.
    if (!resubmit)
        db.exec("UPDATE stat SET VIB = TRUE WHERE Iden = ?", { iden });
    QCOMPARE(CouponCorrections::setResubmission(db, iden, resubmit), changed);
    // CASE reads the boolean as 1 or 0 whatever form the engine stores it in, and a null VIB also
    // gives 0.
    QCOMPARE(m_clinic->value("SELECT CASE WHEN VIB THEN 1 ELSE 0 END FROM stat WHERE Iden = ?", { iden }).toInt(), vib);
}

// The logic tests need no widgets, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestBrowserLogic)
#include "tst_browserlogic.moc"
