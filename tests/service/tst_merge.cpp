// Coupons of another workstation's set, and of a health centre's two dBASE
// files, merged under new keys with every dependent row; a set merged again,
// or a merge stopped half-way and run again, gives every coupon exactly once.
#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "service/CouponMerge.h"
#include "service/ui/DobStU.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QtEndian>
#include <numeric>

namespace {

// Names the nine tables every exchange set holds, each created by exchangeSet in the clinic's
// layout, so a set missing any one of them is refused.
const QStringList setTables
    = { "stat", "soput", "onko_sl", "consil", "napr", "recepr", "usl_od", "family", "registrat" };
// Pairs each dependent table with the column linking its rows to a coupon's Iden; the case of that
// name differs between tables, so rowsOf compares it case-insensitively, and couponRows reads the
// tables in this order so expected and merged lists line up.
const QList<std::pair<QString, QString>> dependents
    = { { "soput", "Iden" }, { "onko_sl", "IDENT" }, { "consil", "IDENT" }, { "napr", "IDENT" },
          { "recepr", "Iden" }, { "usl_od", "Iden" }, { "family", "Iden" } };

// Gives the path of the single file holding the exchange set. The tests expect it gone after a
// complete merge and still there, byte for byte, after a refused or failed one.
QString setFile(const TestClinic &clinic)
{
    return TableSet::filePath(mergeFolder(clinic.config()));
}

// The exchange folder's set with the nine tables in the clinic's layouts,
// without their keys, so that a faulty set can be written.
std::unique_ptr<TableSet> exchangeSet(const TestClinic &clinic)
{
    const QString folder = mergeFolder(clinic.config());
    // A fresh clinic may lack the merge folder; mkpath creates any missing parents and also
    // succeeds when the folder is already there.
    QDir().mkpath(folder);
    auto set = TableSet::create(folder);
    for (const QString &t : setTables)
        set->createTable(Catalogue::table(t), false);
    return set;
}

// Builds one coupon with a row in every dependent table and returns its key. Together with the
// onko_sl and consil inserts below, couponRows finds nine rows: the stat row, two service lines
// (the second a day later with a count of 2) and one in each other table.
qint64 fullCoupon(TableSet &set, const QString &card, const QString &policy, const QDate &day)
{
    const qint64 iden = CouponBuilder(set)
                            .patient("Петров", "Пётр", "Петрович", "М", QDate(1975, 2, 3))
                            .policy(policy)
                            .card(card)
                            .visit(day, "J06.9")
                            .filled(day)
                            .set("St", 123.4567)
                            .set("VIB", true)
                            .line("101", "B01.047.001", day)
                            .line("102", "B01.064.002", day.addDays(1), 2)
                            .companion("K02.1")
                            .referral(1, day, "110002")
                            .prescription("QW", "123", day)
                            .parent("Петрова", "Анна", "Ивановна", QDate(1950, 1, 1))
                            .save();
    // Both inserts pass the key returned by save(), so the rows link to this coupon. consil's date
    // goes through Stored::date to be kept the way the set stores dates.
    set.exec("INSERT INTO onko_sl (IDENT, DS1_T, STAD) VALUES (?, 1, 3)", { iden });
    set.exec("INSERT INTO consil (IDENT, PR_CONS, DT_CONS) VALUES (?, 2, ?)", { iden, Stored::date(day) });
    return iden;
}

// A stored value as the program reads it, the same on either engine.
QString shown(const FieldDef &f, const QVariant &v)
{
    // Null text reads as an empty string, just as a stored empty string does, while a null of any
    // other type gives "<null>" and so stays apart from a stored zero, false or date.
    if (v.isNull())
        return f.type == FieldType::Text ? QString() : QStringLiteral("<null>");
    switch (f.type) {
    case FieldType::Date:
        return Stored::toDate(v).toString(Qt::ISODate);
    case FieldType::Money:
        return Stored::toMoney(v).toString();
    case FieldType::Logical:
        return Stored::toLogical(v) ? "1" : "0";
    case FieldType::Float:
        // QString::number's default keeps six significant digits, so 123.4567 reads as 123.457.
        return QString::number(v.toDouble());
    default:
        return v.toString();
    }
}

// The rows of one table linked to a key, every field but the link, as text.
QStringList rowsOf(const TableSet &db, const QString &table, const QString &link, qint64 key)
{
    const TableLayout &layout = Catalogue::table(table);
    QStringList names;
    for (const FieldDef &f : layout.fields)
        names << quotedName(f.name);
    // Fields are selected in layout order so query column i matches layout.fields[i] below, and
    // ordering by the row identity keeps rows such as the two service lines in a stable order.
    QSqlQuery q = db.exec(QString("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                              .arg(names.join(", "), table, link, db.rowIdentity()),
        { key });
    QStringList rows;
    while (q.next()) {
        QStringList v;
        for (int i = 0; i < layout.fields.size(); ++i) {
            // The link column is left out because the merge gives every row a new key; comparing
            // it would make each merged row differ from its source.
            if (layout.fields[i].name.compare(link, Qt::CaseInsensitive) != 0)
                v << shown(layout.fields[i], q.value(i));
        }
        // The table name prefix keeps rows with equal values in different tables apart in the
        // compared lists.
        rows << table + ":" + v.join("|");
    }
    return rows;
}

// A coupon with all its dependent rows.
QStringList couponRows(const TableSet &db, qint64 key)
{
    // A coupon row is found by its own Iden, then each dependent table by its link column.
    QStringList rows = rowsOf(db, "stat", "Iden", key);
    for (const auto &[table, link] : dependents)
        rows << rowsOf(db, table, link, key);
    return rows;
}

int count(TestClinic &clinic, const QString &table)
{
    return clinic.value("SELECT count(*) FROM " + table).toInt();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array instead of an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // WriteOnly truncates an existing file, so writing saved bytes back restores the set exactly.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A dBASE III file made byte by byte: character fields in code page 866.
struct Column
{
    const char *name;
    char type;
    int length;
};

// Builds a dBASE III file: a 32-byte header, one 32-byte descriptor per column, a carriage return,
// then fixed-length records each led by a one-byte deletion flag, and 0x1A at the end.
QByteArray dbf(const QList<Column> &columns, const QList<QStringList> &records)
{
    const int recordLength = 1
        + std::accumulate(
            columns.cbegin(), columns.cend(), 0, [](int sum, const Column &c) { return sum + c.length; });
    // Holds 32 bytes of file header, 32 per column descriptor and one for the terminating carriage
    // return; healthStat's fifteen columns give 32 + 480 + 1 = 513.
    const int headerLength = 32 + 32 * int(columns.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = 0x03;
    out[1] = char(124);
    out[2] = 1;
    out[3] = 15;
    // The record count goes at offset 4 as 32 bits, the header and record lengths at 8 and 10 as
    // 16 bits, all little-endian as the dBASE header lays them out.
    qToLittleEndian<quint32>(quint32(records.size()), out.data() + 4);
    qToLittleEndian<quint16>(quint16(headerLength), out.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), out.data() + 10);
    out[29] = 0x26;
    for (const Column &c : columns) {
        QByteArray d(32, '\0');
        // The name fills the start of a zeroed 32-byte descriptor, the type letter goes at offset
        // 11 and the length at 16, so a column's length must fit one byte.
        d.replace(0, int(qstrlen(c.name)), c.name);
        d[11] = c.type;
        d[16] = char(c.length);
        out += d;
    }
    // The extra 1 is the deletion-flag byte that starts each record; for healthLines, nine columns
    // of 53 bytes in all give 54.
    out += '\r';
    QStringEncoder cp866("IBM866");
    for (const QStringList &r : records) {
        // A space in the flag byte marks the record as not deleted.
        out += ' ';
        for (int i = 0; i < columns.size(); ++i) {
            // r.value(i) is an empty string past the end of a short record, so a record may give
            // only its first values and the rest are written as spaces, as
            // healthCentreRepeatedIdenIsRefused relies on.
            QByteArray v = cp866.encode(r.value(i));
            // A value longer than its column is cut to the column's length. Code page 866 takes
            // one byte per character, so the cut falls between characters and the pad length never
            // goes below zero.
            v.truncate(columns[i].length);
            const QByteArray pad(columns[i].length - v.size(), ' ');
            // Numeric columns are right-aligned by padding on the left, every other type
            // left-aligned. VET " 1" already fills its two bytes, while an empty date becomes
            // eight spaces.
            out += columns[i].type == 'N' ? pad + v : v + pad;
        }
    }
    // 0x1A closes the file after the last record.
    out += '\x1a';
    return out;
}

// Column layouts of the health centre's coupon file and service-line file, with IDEN linking a
// line to its coupon; test records list their values in this column order.
const QList<Column> healthStat = { { "IDEN", 'N', 10 }, { "NUB_K", 'C', 10 }, { "SN_POL", 'C', 25 },
    { "FAM", 'C', 40 }, { "IM", 'C', 40 }, { "DR", 'D', 8 }, { "D_ZA", 'D', 8 }, { "VID_O", 'C', 1 },
    { "D_OS", 'C', 7 }, { "XAR_Z", 'C', 1 }, { "XAR_Z_G", 'C', 1 }, { "DB_ZA", 'D', 8 },
    { "D_P_USL", 'D', 8 }, { "D_STAT", 'D', 8 }, { "VET", 'N', 2 } };
const QList<Column> healthLines
    = { { "IDEN", 'N', 10 }, { "O_S", 'C', 1 }, { "K_VR", 'C', 5 }, { "K_USL", 'C', 8 }, { "D_OKAZ", 'D', 8 },
          { "KOL", 'N', 3 }, { "NUB_K", 'C', 10 }, { "DIAG", 'C', 7 }, { "UROV", 'C', 1 } };

} // namespace

class TestMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mergesEveryRowUnderNewKeys();
    void stoppedMergeRunAgainGivesEveryCouponOnce();
    void faultySetIsRefusedWhole_data();
    void faultySetIsRefusedWhole();
    void olderLayoutLeavesMissingFieldsEmpty();
    void healthCentrePairMapsItsFields();
    void healthCentreRepeatedIdenIsRefused();
    void windowAndCommandLine();
};

void TestMerge::mergesEveryRowUnderNewKeys()
{
    TestClinic clinic;
    // local coupons under the keys the set uses too
    for (const QString card : { "L1", "L2" })
        CouponBuilder(clinic.db()).card(card).visit(QDate(2019, 3, 1), "J06.9").save();
    // The clinic's registry already holds policy АБ 1 with a Snils the set's rows lack; after the
    // merge this row is replaced, not doubled. Of the set's registry rows, the ДЕ 3 one names key
    // 9, which none of the set's coupons has, so it is not taken.
    clinic.insert("registrat",
        { { "SNPOL", "АБ 1" }, { "NubKar", "A" }, { "Family", "Старая" }, { "City", "Омск" },
            { "Snils", "111" } });
    QList<qint64> keys;
    {
        auto set = exchangeSet(clinic);
        keys << fullCoupon(*set, "A", "АБ 1", QDate(2019, 3, 5))
             << fullCoupon(*set, "B", "ВГ 2", QDate(2019, 3, 6))
             << fullCoupon(*set, "A", "АБ 1", QDate(2019, 3, 9));
        // The fresh set numbers its coupons 1 to 3 while the clinic's two already hold 1 and 2, so
        // every merged coupon must move to a new key.
        QCOMPARE(keys, QList<qint64>({ 1, 2, 3 }));
        // one registry row per coupon, as the regional transfer set holds them: the latest coupon's stands
        set->exec(
            "INSERT INTO registrat (SNPOL, NubKar, Iden, Family, City) VALUES ('АБ 1', 'A', 3, 'Новая', "
            "'Томск'), ('АБ 1', 'A', 1, 'Прежняя', 'Тара'), ('ВГ 2', 'B', 2, 'Сидоров', 'Омск'), "
            "('ДЕ 3', 'C', 9, 'Чужой', 'Омск')");
    }
    QList<QStringList> expected;
    {
        // The expected rows are read from the set before merging, since a successful merge removes
        // the set's file.
        auto set = TableSet::open(mergeFolder(clinic.config()));
        for (qint64 k : keys)
            expected << couponRows(*set, k);
    }
    // Nine rows for the first coupon: its stat row and eight dependent rows, two of them service
    // lines.
    QCOMPARE(expected.first().size(), 9);

    RecordingFeedback feedback;
    // Passing 2 as the last argument processes coupons two at a time; the stopped-merge test shows
    // a failing coupon undoes only its own pair.
    const MergeRun run = mergeCoupons(clinic.db(), clinic.config(), feedback, 2);
    QCOMPARE(run.coupons, 3);
    QCOMPARE(run.label, "Добавление прошло успешно");
    QVERIFY(feedback.percents.contains(100));
    // Set keys 1, 2, 3 become 3, 4, 5 in their original order, the next keys after the clinic's
    // two.
    QCOMPARE(clinic.joined("SELECT Iden FROM stat WHERE Nub_k IN ('A', 'B') ORDER BY Iden"), "3,4,5");
    // 3 + i is the new key of the set's i-th coupon, and every row of it must match its source
    // apart from the link.
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(couponRows(clinic.db(), 3 + i), expected[i]);
    // merge_log pairs each source key with the new key it was given.
    QCOMPARE(
        clinic.joined("SELECT Src_key || '>' || New_key FROM merge_log ORDER BY Src_key"), "1>3,2>4,3>5");

    // the known patient overwritten by the latest coupon's row (a field the row leaves empty too),
    // the new one added, nobody else's row taken
    QCOMPARE(clinic.joined("SELECT Family || '/' || City || '/' || Snils FROM registrat ORDER BY SNPOL"),
        "Новая/Томск/,Сидоров/Омск/");
    // the nine tables gone, and with them the set's file
    QVERIFY(!QFile::exists(setFile(clinic)));
}

void TestMerge::stoppedMergeRunAgainGivesEveryCouponOnce()
{
    TestClinic clinic;
    // The local coupon has no service lines and takes key 1, so usl_od below holds merged lines
    // only.
    CouponBuilder(clinic.db()).card("L").visit(QDate(2019, 3, 1), "J06.9").save();
    {
        auto set = exchangeSet(clinic);
        // Builds five coupons with cards "1" to "5", one per day in March, all under one policy.
        for (int i = 1; i <= 5; ++i)
            fullCoupon(*set, QString::number(i), "АБ 1", QDate(2019, 3, i));
    }
    // These bytes are kept to prove the failed merge leaves the file untouched and to hand the
    // same set in again later.
    const QByteArray original = fileBytes(setFile(clinic));
    // the fourth coupon's line cannot be written (say, the disk is full)
    clinic.refuseInserts("usl_od", "NEW.Nub_k = '4'", "disk is full");
    // Only inserts of card 4's lines are refused, so in the second pair coupon 3 is written and
    // coupon 4 fails.
    try {
        mergeCoupons(clinic.db(), clinic.config(), Feedback::none(), 2);
        QFAIL("the failing line must stop the merge");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("disk is full"), qPrintable(e.text()));
    }
    // the first batch stays, the failing batch left nothing, the set is untouched
    QCOMPARE(clinic.joined("SELECT Nub_k FROM stat ORDER BY Iden"), "L,1,2");
    // Two service lines each for cards 1 and 2; coupon 3's lines went with its pair.
    QCOMPARE(count(clinic, "usl_od"), 4);
    QCOMPARE(fileBytes(setFile(clinic)), original);

    clinic.allowInserts("usl_od");
    const MergeRun again = mergeCoupons(clinic.db(), clinic.config(), Feedback::none(), 2);
    // Coupons 1 and 2 are recognised as already added and skipped; only 3, 4 and 5 are written,
    // each once.
    QCOMPARE(again.coupons, 3);
    QCOMPARE(again.skipped, 2);
    QCOMPARE(clinic.joined("SELECT Nub_k FROM stat ORDER BY Iden"), "L,1,2,3,4,5");
    for (const auto &[table, link] : dependents)
        QCOMPARE(clinic.value("SELECT count(*) FROM " + table).toInt(), table == "usl_od" ? 10 : 5);
    // This set carries no registry rows, so the clinic's registry stays empty.
    QCOMPARE(clinic.value("SELECT count(*) FROM registrat").toInt(), 0);
    QVERIFY(!QFile::exists(setFile(clinic)));

    // the same set handed in once more adds nothing and is emptied again
    writeBytes(setFile(clinic), original);
    const MergeRun twice = mergeCoupons(clinic.db(), clinic.config());
    QCOMPARE(twice.coupons, 0);
    // All five coupons are recognised and skipped, leaving stat with the local coupon plus five.
    QCOMPARE(twice.skipped, 5);
    QCOMPARE(count(clinic, "stat"), 6);
    QVERIFY(!QFile::exists(setFile(clinic)));
}

void TestMerge::faultySetIsRefusedWhole_data()
{
    // Each row gives a statement that spoils an otherwise complete two-coupon set and the part of
    // the message the refusal must contain.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::newRow("two identical service lines")
        << "INSERT INTO usl_od SELECT * FROM usl_od WHERE Iden = 2 AND O_s = '1'"
        << "в таблице usl_od две строки с ключом 2, 1, 101";
    QTest::newRow("companion diagnosis twice") << "INSERT INTO soput SELECT * FROM soput WHERE Iden = 1"
                                               << "в таблице soput две строки с ключом 1, K02.1 (Iden, Diag)";
    QTest::newRow("referral twice")
        << "INSERT INTO napr SELECT * FROM napr WHERE IDENT = 1"
        << "в таблице napr две строки с ключом 1, 1, 2019-03-01 (IDENT, NAPR_V, NAPR_DATE)";
    // A whole missing table is refused just like a repeated key.
    QTest::newRow("table missing") << "DROP TABLE napr"
                                   << "нет таблицы napr";
}

void TestMerge::faultySetIsRefusedWhole()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    TestClinic clinic;
    {
        auto set = exchangeSet(clinic);
        fullCoupon(*set, "1", "АБ 1", QDate(2019, 3, 1));
        fullCoupon(*set, "2", "АБ 1", QDate(2019, 3, 2));
        // The spoiling statement runs only after both coupons are complete, so it is the only flaw
        // in the set.
        set->exec(fault);
    }
    try {
        mergeCoupons(clinic.db(), clinic.config());
        QFAIL("a faulty set must be refused");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(said), qPrintable(e.text()));
        // The message must also name the set's file, with the platform's separators.
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(setFile(clinic))), qPrintable(e.text()));
    }
    // Nothing is written before the refusal, and the set's file stays for correction.
    QCOMPARE(count(clinic, "stat"), 0);
    QVERIFY(QFile::exists(setFile(clinic)));
}

// A set of an older layout lacks fields the clinic has now: they stay empty.
void TestMerge::olderLayoutLeavesMissingFieldsEmpty()
{
    TestClinic clinic;
    {
        auto set = exchangeSet(clinic);
        // stat and usl_od are rebuilt with only a few fields; the other seven tables keep the full
        // layout and stay empty.
        set->dropTable("stat");
        set->createTable(
            Catalogue::layout("stat", "Iden A; Nub_k T10; Sn_pol T25; D_za D; D_os T7; Fam T40"), false);
        set->dropTable("usl_od");
        set->createTable(
            Catalogue::layout("usl_od", "Iden I; O_s T1; K_vr T5; Diag T7; Kol I; D_okaz D"), false);
        set->exec(
            "INSERT INTO stat (Nub_k, Sn_pol, D_za, D_os, Fam) VALUES ('7', 'АБ 1', '2019-03-04', 'J06.9', "
            "'Иванов')");
        set->exec(
            "INSERT INTO usl_od (Iden, O_s, K_vr, Diag, Kol, D_okaz) VALUES (1, '1', '101', 'J06.9', 2, "
            "'2019-03-04')");
    }
    // The clinic has no coupons, so the one coupon gets key 1 and its line, linked to the set's
    // key 1, follows it.
    QCOMPARE(mergeCoupons(clinic.db(), clinic.config()).coupons, 1);
    QCOMPARE(
        clinic.joined("SELECT Nub_k || '/' || Fam || '/' || Ogrn || '/' || K_SUM FROM stat"), "7/Иванов//");
    // A date field the old set lacks is null rather than some default date.
    QVERIFY(clinic.value("SELECT D_zapol FROM stat").isNull());
    QCOMPARE(
        clinic.joined("SELECT Iden || '/' || K_vr || '/' || Kol || '/' || K_usl_mz FROM usl_od"), "1/101/2/");
}

void TestMerge::healthCentrePairMapsItsFields()
{
    TestClinic clinic;
    // The local coupon takes key 1, so the health centre's coupons get keys from 2.
    CouponBuilder(clinic.db()).card("L").visit(QDate(2019, 3, 1), "J06.9").save();
    const QString folder = mergeFolder(clinic.config());
    QDir().mkpath(folder);
    // The records are given out of IDEN order, 10 before 3, to show the merge sorts them.
    writeBytes(joinPath(folder, "stat.dbf"),
        dbf(healthStat,
            { { "10", "55", "АБ 777", "Сидорова", "Анна", "19800102", "20190305", "1", "Z00.0", "2", "3",
                  "        ", "20190306", "20190310", " 1" },
                { "3", "44", "ВГ 1", "Котов", "Иван", "19700101", "20190304", "1", "J06.9", "1", "", "", "",
                    "", "" } }));
    // Two lines belong to IDEN 10 and one to IDEN 3. The line of IDEN 99 names no coupon in
    // stat.dbf and must not be added.
    writeBytes(joinPath(folder, "usl_od.dbf"),
        dbf(healthLines,
            { { "10", "1", "101", "B0104700", "20190305", "1", "55", "Z00.0", "3" },
                { "3", "1", "102", "B0106400", "20190304", "2", "44", "J06.9", "3" },
                { "10", "1", "101", "B0104701", "20190306", "1", "55", "Z00.0", "3" },
                { "99", "1", "103", "B0100000", "20190301", "1", "99", "J06.9", "3" } }));

    const MergeRun run = mergeHealthCentre(clinic.db(), clinic.config());
    // Both coupons of stat.dbf are added: IDEN 3, card 44, becomes key 2 and IDEN 10, card 55, key
    // 3. Котов's empty VET reads as null, hence the -1 below.
    QCOMPARE(run.coupons, 2);
    QCOMPARE(run.label, "Добавление прошло успешно");
    // in IDEN order under new keys; XAR_Z_G into Zab_G, D_STAT into D_zapol, the rest by name
    QCOMPARE(clinic.joined(
                 "SELECT Iden || '/' || Nub_k || '/' || Fam || '/' || Sn_pol || '/' || Xar_z || '/' || "
                 "Zab_G || '/' || D_os || '/' || COALESCE(Vet, -1) FROM stat WHERE Iden > 1 ORDER BY Iden"),
        "2/44/Котов/ВГ 1/1//J06.9/-1,3/55/Сидорова/АБ 777/2/3/Z00.0/1");
    QCOMPARE(Stored::toDate(clinic.value("SELECT D_zapol FROM stat WHERE Iden = 3")), QDate(2019, 3, 10));
    // DR, written as YYYYMMDD, is read as a date.
    QCOMPARE(Stored::toDate(clinic.value("SELECT Dr FROM stat WHERE Iden = 3")), QDate(1980, 1, 2));
    // The eight-space DB_ZA becomes no date at all.
    QVERIFY(clinic.value("SELECT Db_za FROM stat WHERE Iden = 3").isNull());
    // pr_tr, which usl_od.dbf lacks, comes out as 0. The IDEN 99 line is absent, leaving three
    // lines.
    QCOMPARE(
        clinic.joined("SELECT Iden || '/' || K_usl || '/' || Kol || '/' || pr_tr || '/' || Diag FROM usl_od "
                      "ORDER BY Iden, K_usl"),
        "2/B0106400/2/0/J06.9,3/B0104700/1/0/Z00.0,3/B0104701/1/0/Z00.0");
    // One log row for each added coupon.
    QCOMPARE(count(clinic, "merge_log"), 2);
    QVERIFY(!QFile::exists(joinPath(folder, "stat.dbf")));
    QVERIFY(!QFile::exists(joinPath(folder, "usl_od.dbf")));
}

void TestMerge::healthCentreRepeatedIdenIsRefused()
{
    TestClinic clinic;
    const QString folder = mergeFolder(clinic.config());
    QDir().mkpath(folder);
    writeBytes(
        joinPath(folder, "stat.dbf"), dbf(healthStat, { { "3", "44" }, { "5", "45" }, { "3", "46" } }));
    writeBytes(joinPath(folder, "usl_od.dbf"), dbf(healthLines, { { "3", "1", "101" } }));
    try {
        mergeHealthCentre(clinic.db(), clinic.config());
        QFAIL("a repeated IDEN must be refused");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("stat.dbf") && e.text().contains("IDEN 3"), qPrintable(e.text()));
    }
    // Nothing from either file is written, and both files stay in the folder.
    QCOMPARE(count(clinic, "stat") + count(clinic, "usl_od"), 0);
    QVERIFY(QFile::exists(joinPath(folder, "stat.dbf")));
    QVERIFY(QFile::exists(joinPath(folder, "usl_od.dbf")));
}

void TestMerge::windowAndCommandLine()
{
    TestClinic clinic;
    // The window and the command line find the clinic through its recorded start folder.
    Config::recordStartDir(clinic.startDir());
    {
        auto set = exchangeSet(clinic);
        fullCoupon(*set, "1", "АБ 1", QDate(2019, 3, 1));
    }
    TFDobSt window;
    QCOMPARE(window.windowTitle(), "Пополнение статалонов с других ПК");
    window.show();
    QVERIFY(window.mergeButton()->isVisible());
    // The health-centre button exists but is hidden here, so only its caption is checked.
    QVERIFY(!window.healthCentreButton()->isVisible());
    QCOMPARE(window.healthCentreButton()->text(), "Добавление из центров здоровья");
    window.mergeButton()->click();
    // The click starts a job; the result label is read only after waitForJob reports it finished.
    QVERIFY(waitForJob(&window));
    QCOMPARE(window.resultLabel()->text(), "Добавление прошло успешно");
    QCOMPARE(count(clinic, "stat"), 1);

    // The window's merge removed the set, so the command line finds none and exits with 1.
    const CliRun none = runCli(clinic.startDir(), { "service", "merge" });
    QCOMPARE(none.exitCode, 1);
    QVERIFY2(none.err.contains("Нет набора для добавления"), qPrintable(none.err));
    {
        auto set = exchangeSet(clinic);
        fullCoupon(*set, "2", "АБ 1", QDate(2019, 3, 1));
    }
    // A fresh set of one coupon merges with exit code 0, printing the count line before the
    // success line.
    const CliRun merged = runCli(clinic.startDir(), { "service", "merge" });
    QCOMPARE(merged.exitCode, 0);
    QCOMPARE(merged.out, "Добавлено статталонов: 1\nДобавление прошло успешно\n");
    QCOMPARE(count(clinic, "stat"), 2);
}

QTEST_MAIN(TestMerge)
#include "tst_merge.moc"
