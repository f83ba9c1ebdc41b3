// Answers taken into the coupons: the identification answer (its match on
// card, names, dates and diagnosis, its three kinds of update, the registry
// record of the card), the MEK amounts, the fields of the population file and
// the registry fill of a folder. A bad input changes nothing.
#include "db/Catalogue.h"
#include "db/PolisFile.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/RowInserter.h"
#include "platform/Zip.h"
#include "service/AnswerIntake.h"
#include "service/PolicyFill.h"
#include "service/ui/IntakeU.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Every coupon and every default answer row share these two dates, so an answer row matches a
// coupon on birth date and visit date unless a test overrides one of them.
const QDate visitDay(2024, 3, 5);
const QDate born(1961, 3, 5);
// Each coupon carries this OGRN; MEK rows written with it belong to the clinic, and mekAmounts
// writes a row with a different OGRN to stand for another clinic.
const QString clinicOgrn = "1026301000001";

// Builds one coupon with policy "П 1", Terr 1101, Company 0501 and Mkod 110001 and returns its
// Iden. Default answer rows carry "ЕН 777", 0502 and 110002 instead, so a coupon the answer
// changed is told apart by those values.
qint64 coupon(TestClinic &clinic, const QString &card, const QString &fam, const QString &im = "Анна",
    const QString &ot = "Петровна", const QDate &birth = born)
{
    return CouponBuilder(clinic.db())
        .patient(fam, im, ot, "Ж", birth)
        .card(card)
        .policy("П 1")
        .visit(visitDay, "J06.9")
        .set("Ogrn", clinicOgrn)
        .set("Terr", "1101")
        .set("Company", "0501")
        .set("Mkod", "110001")
        .save();
}

// Terr|Company|Mkod|Sn_pol|K_SUM of a coupon.
QString answerFields(TestClinic &clinic, qint64 iden)
{
    // Joins the five columns into one string so a single QCOMPARE checks them all, e.g.
    // "1101|0501|110001|П 1|" for an untouched coupon.
    return clinic.joined("SELECT Terr || '|' || Company || '|' || Mkod || '|' || Sn_pol || '|' || K_SUM FROM "
                         "stat WHERE Iden = ?",
        { iden });
}

QString allAnswerFields(TestClinic &clinic)
{
    // Snapshot of every coupon ordered by Iden, joined with ";". A failing run must leave this
    // string exactly as it was before.
    return clinic.joined("SELECT Iden || ':' || Terr || '|' || Company || '|' || Mkod || '|' || Sn_pol || "
                         "'|' || K_SUM FROM stat "
                         "ORDER BY Iden",
        {}, ";");
}

// An answer row: the patient of coupon() by default, values given replace.
QVariantMap answerRow(const QVariantMap &values)
{
    // The defaults match coupon(clinic, "101", "Жукова") on card, names, dates and diagnosis. They
    // differ from it in Sn_pol, Company and Mkod, so taking the answer shows in the coupon.
    QVariantMap row { { "Nub_k", "101" }, { "Fam", "Жукова" }, { "Im", "Анна" }, { "Ot", "Петровна" },
        { "Dr", born }, { "D_za", visitDay }, { "D_os", "J06.9" }, { "Sn_pol", "ЕН 777" }, { "Terr", "1101" },
        { "Company", "0502" }, { "Mkod", "110002" } };
    // Keys already present are replaced; new keys such as K_SUM are added to the row.
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// A zip holding a set whose stat has the rows (fields of the clinic layout).
void writeAnswer(const QString &zipPath, const QList<QVariantMap> &rows, const QString &layoutFields = {})
{
    // The set lives only as long as this temporary folder, which is long enough to zip it.
    QTemporaryDir dir;
    {
        // The inner block destroys the set and the inserter before the set's file is zipped.
        auto set = TableSet::create(dir.path());
        // With no field list, the full catalogue stat table is used. A field list builds a reduced
        // layout, which badAnswerChangesNothing uses to leave out K_SUM or to make Dr text.
        const TableLayout layout
            = layoutFields.isEmpty() ? Catalogue::table("stat") : Catalogue::layout("stat", layoutFields);
        set->createTable(layout, false);
        RowInserter insert(*set, layout);
        for (const QVariantMap &row : rows)
            insert.insert(row);
    }
    // Creates folders such as BASE under the answer folder when the name includes them.
    QDir().mkpath(QFileInfo(zipPath).path());
    // Only the set's file goes into the zip, with no folder of its own.
    createZip(zipPath, { TableSet::filePath(dir.path()) });
}

QString answerPath(TestClinic &clinic, const QString &name)
{
    // Answer zips sit under the start folder's "Идентификация" folder. A name may also carry a
    // subfolder, such as "BASE/pol110001i.zip".
    return clinic.startDir() + "/Идентификация/" + name;
}

// Returns an empty string when the listing was never written, so startsWith and contains checks
// then fail.
QString readListing(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The listing is decoded as windows-1251 text before it is searched.
    QStringDecoder decoder("windows-1251");
    return decoder.decode(file.readAll());
}

// Nine fields in the order writeMek fills them by index. S_SUM is numeric, 12 wide with 2
// decimals.
QList<DbfField> mekFields()
{
    return { { "OGRN", 'C', 15 }, { "NUB_K", 'C', 10 }, { "FAM", 'C', 40 }, { "IM", 'C', 40 },
        { "OT", 'C', 40 }, { "DR", 'D', 8 }, { "D_OS", 'C', 7 }, { "D_ZA", 'D', 8 },
        { "S_SUM", 'N', 12, 2 } };
}

// One MEK record. The amount is raw bytes so that malformed numbers such as "12,5x" or a blank can
// be written.
struct MekRow
{
    QString ogrn, card, fam;
    QByteArray amount;
};

void writeMek(const QString &folder, const QList<MekRow> &rows)
{
    // The MEK file is written in code page 866 into the given folder as mek.dbf.
    DbfWriter w(folder + "/mek.dbf", mekFields(), CodePage::Cp866);
    for (const MekRow &r : rows) {
        w.setText(0, r.ogrn);
        w.setText(1, r.card);
        w.setText(2, r.fam);
        w.setText(3, u"Анна");
        w.setText(4, u"Петровна");
        w.setValue(5, born);
        w.setText(6, u"J06.9");
        w.setValue(7, visitDay);
        // Writes the amount text as is, padded on the left to the field's width of 12. For
        // example, "100.50" becomes six spaces followed by "100.50", with no numeric formatting
        // applied.
        w.setRaw(8, r.amount.rightJustified(12, ' '));
        w.appendRecord();
    }
    w.commit();
}

// A person of the population file. The birthday is text such as "05.03.1961".
struct Person
{
    QString fam, im, ot, birthday, ils, socium;
    // An address given with fewer than six parts gets empty strings for the missing ones, through
    // QStringList::value.
    QStringList address; // six parts
};

void writePolis(const QString &dbDir, const QList<Person> &people)
{
    // polis.dbf is written into the database folder, where fillFromPolicy is given the same
    // folder.
    DbfWriter w(dbDir + "/polis.dbf", PolisLayout::fields(), CodePage::Cp866);
    // Sets a field by name, so the order of PolisLayout::fields() does not matter here.
    auto set = [&](const char16_t *field, const QString &value) { w.setText(w.fieldIndex(field), value); };
    for (const Person &p : people) {
        set(u"FAMILY", p.fam);
        set(u"NAME", p.im);
        set(u"FATHER", p.ot);
        set(u"BIRTHDAY", p.birthday);
        set(u"ILS", p.ils);
        set(u"SOCIUM", p.socium);
        set(u"GOR", "1");
        // Address parts in the order the Person list holds them.
        const char16_t *parts[] = { u"DISTRICT", u"CITY", u"STREET", u"HOUSE", u"COURP", u"FLAT" };
        for (int i = 0; i < 6; ++i)
            set(parts[i], p.address.value(i));
        w.appendRecord();
    }
    w.commit();
    // Indexes are built only after the records are committed, from the finished file.
    PolisFile::buildIndexes(dbDir);
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows of the test of the same
// name.
class TestIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localSpelling_data();
    void localSpelling();
    void centralAnswerMatchesLocalSpelling();
    void answerBranches_data();
    void answerBranches();
    void blankPatronymicAndLocalWithoutCode();
    void badAnswerChangesNothing_data();
    void badAnswerChangesNothing();
    void registryRecordOfTheCard();
    void answerStoppedAndRunAgain();
    void mekAmounts();
    void badMekChangesNothing_data();
    void badMekChangesNothing();
    void fieldsFromPolicy();
    void socialGroup_data();
    void socialGroup();
    void registryFill();
    void commandLine();
    void windows();
};

// The first letter stays a capital and the rest become lower case. Only the letter after the first
// dash is capitalised again, so "АБ-ВГ-ДЕ" gives "Аб-Вг-де".
void TestIntake::localSpelling_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("local");
    QTest::newRow("plain") << "ИВАНОВА"
                           << "Иванова";
    QTest::newRow("double") << "ИВАНОВА-ПЕТРОВА"
                            << "Иванова-Петрова";
    QTest::newRow("only the first dash") << "АБ-ВГ-ДЕ"
                                         << "Аб-Вг-де";
    QTest::newRow("blank") << ""
                           << "";
}

void TestIntake::localSpelling()
{
    QFETCH(QString, name);
    QFETCH(QString, local);
    // The leading :: calls the free function, not the test slot that has the same name.
    QCOMPARE(::localSpelling(name), local);
}

// A central answer's double family name in capitals finds the coupon spelt
// with a capital at the start of each part, and no other spelling.
void TestIntake::centralAnswerMatchesLocalSpelling()
{
    // Three coupons of card 101 differ only in the case of the family name. Only the one spelt as
    // localSpelling writes it may take the answer.
    TestClinic clinic;
    const qint64 local = coupon(clinic, "101", "Иванова-Петрова");
    const qint64 lower = coupon(clinic, "101", "Иванова-петрова");
    const qint64 upper = coupon(clinic, "101", "ИВАНОВА-ПЕТРОВА");
    const QString zip = answerPath(clinic, "pol110001i_cs.zip");
    writeAnswer(zip, { answerRow({ { "Fam", "ИВАНОВА-ПЕТРОВА" }, { "Im", "АННА" }, { "Ot", "ПЕТРОВНА" } }) });
    const IntakeRun run = acceptIdentification(clinic.db(), zip, clinic.startDir());
    // One answer row changes exactly one coupon.
    QCOMPARE(run.rows, 1);
    QCOMPARE(run.coupons, 1);
    // The mark is the 1-based position of "i_cs" in the zip's absolute path. For zips without
    // "i_cs", indexOf gives -1, so the mark is 0, as the other tests expect with "/0".
    const QString mark = QString::number(QFileInfo(zip).absoluteFilePath().indexOf("i_cs") + 1);
    // K_SUM takes the answer's Terr and Company, then "/" and the mark.
    QCOMPARE(answerFields(clinic, local), "1101|0502|110002|ЕН 777|1101,0502/" + mark);
    QCOMPARE(answerFields(clinic, lower), "1101|0501|110001|П 1|");
    QCOMPARE(answerFields(clinic, upper), "1101|0501|110001|П 1|");
}

// Each row gives the answer's Terr, Company and K_SUM against a coupon of Terr 1101 and Company
// 0501. For example, an unusable company 1024 keeps the coupon's insurer and policy but still
// records "1102,1024/0". An empty company with Terr 1102 writes the coupon's own "1101,0501/0".
void TestIntake::answerBranches_data()
{
    QTest::addColumn<QString>("terr");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("kSum");
    QTest::addColumn<QString>("expected"); // Terr|Company|Mkod|Sn_pol|K_SUM

    QTest::newRow("insurer named") << "1102"
                                   << "0601"
                                   << ""
                                   << "1102|0601|110002|ЕН 777|1102,0601/0";
    QTest::newRow("no valid insurer") << "1102"
                                      << "1024"
                                      << ""
                                      << "1102|0501|110001|П 1|1102,1024/0";
    QTest::newRow("local insurer empties the mark") << "1137"
                                                    << "2779"
                                                    << ""
                                                    << "1137|2779|110002|ЕН 777|";
    QTest::newRow("central service empties the mark") << "1102"
                                                      << "0601"
                                                      << "ЦС"
                                                      << "1102|0601|110002|ЕН 777|";
    QTest::newRow("no insurer: the coupon's own") << "1102"
                                                  << ""
                                                  << ""
                                                  << "1101|0501|110001|П 1|1101,0501/0";
    QTest::newRow("no insurer, local: left alone") << "1137"
                                                   << ""
                                                   << ""
                                                   << "1101|0501|110001|П 1|старое";
}

void TestIntake::answerBranches()
{
    QFETCH(QString, terr);
    QFETCH(QString, company);
    QFETCH(QString, kSum);
    QFETCH(QString, expected);
    TestClinic clinic;
    const qint64 iden = coupon(clinic, "101", "Жукова");
    // A coupon of card 102, which the answer row never names, must stay untouched in every case.
    const qint64 other = coupon(clinic, "102", "Жукова");
    // A known old K_SUM on every coupon shows apart a branch that leaves the mark alone from one
    // that empties it.
    clinic.db().exec("UPDATE stat SET K_SUM = 'старое'");
    const QString zip = answerPath(clinic, "pol110001i.zip");
    writeAnswer(zip, { answerRow({ { "Terr", terr }, { "Company", company }, { "K_SUM", kSum } }) });
    acceptIdentification(clinic.db(), zip, clinic.startDir());
    QCOMPARE(answerFields(clinic, iden), expected);
    QCOMPARE(answerFields(clinic, other), "1101|0501|110001|П 1|старое");
}

// A blank patronymic in the answer leaves it out of the match; a local
// patient without an attachment code is listed.
void TestIntake::blankPatronymicAndLocalWithoutCode()
{
    // The coupon has the patronymic "Петровна" while the answer's is blank, yet the coupon still
    // matches. The answer's empty Mkod is taken as is, giving "1137|2779||ЕН 777|".
    TestClinic clinic;
    const qint64 iden = coupon(clinic, "101", "Жукова");
    const QString zip = answerPath(clinic, "pol110001i.zip");
    writeAnswer(
        zip, { answerRow({ { "Ot", "" }, { "Terr", "1137" }, { "Company", "2779" }, { "Mkod", "" } }) });
    acceptIdentification(clinic.db(), zip, clinic.startDir());
    QCOMPARE(answerFields(clinic, iden), "1137|2779||ЕН 777|");
    const QString listing = readListing(clinic.startDir() + "/идентификация.prn");
    QVERIFY2(listing.startsWith("Дата формирования "), qPrintable(listing));
    // The expected line is exact: the double space stands for the blank patronymic, and the line
    // ends in CRLF.
    QVERIFY2(listing.contains("по карте 101 Жукова Анна  05.03.1961 ЕН 777 код прикрепления \r\n"),
        qPrintable(listing));
}

// Each row gives a name under the answer folder, the layout of the answer's stat and a piece of
// the expected error text. An empty name writes no zip at all. An empty layout writes a zip
// holding only a text file.
void TestIntake::badAnswerChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("layout"); // of the answer's stat; empty: none in the zip
    QTest::addColumn<QString>("message");
    // Dr is text in this layout, so that a string that is no real date can be stored in the
    // answer.
    const QString full = "Nub_k T10; Fam T40; Im T40; Ot T40; Dr T10; D_za D; D_os T7; Sn_pol T25; Terr T4; "
                         "Company T4; Mkod T6; K_SUM T32";
    QTest::newRow("BASE folder") << "BASE/pol110001i.zip" << full
                                 << "Вы скопировали в каталог BASE, невозможно разархивировать";
    QTest::newRow("base folder") << "base/pol110001i.zip" << full
                                 << "Вы скопировали в каталог BASE, невозможно разархивировать";
    // The default name is used, but no zip is written there.
    QTest::newRow("missing") << "" << full << "Отсутствует файл (";
    QTest::newRow("no set") << "pol110001i.zip"
                            << ""
                            << "нет набора таблиц veldora.sqlite";
    QTest::newRow("no K_SUM") << "pol110001i.zip" << QString(full).remove("; K_SUM T32")
                              << "в таблице stat нет поля K_SUM";
    // Row 1 of the answer is good and row 2 is bad. The whole answer is still refused, and the
    // good row is not taken either.
    QTest::newRow("birth date not a date")
        << "pol110001i.zip" << full << "строка 2: поле Dr не дата (31.02.1961)";
}

void TestIntake::badAnswerChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, layout);
    QFETCH(QString, message);
    TestClinic clinic;
    coupon(clinic, "101", "Жукова");
    const QString before = allAnswerFields(clinic);
    const QString zip = answerPath(clinic, name.isEmpty() ? "pol110001i.zip" : name);
    // A zip without the set: it holds only note.txt, written in a separate temporary folder.
    if (!name.isEmpty() && layout.isEmpty()) {
        QTemporaryDir empty;
        QFile note(empty.filePath("note.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("x");
        note.close();
        QDir().mkpath(QFileInfo(zip).path());
        createZip(zip, { note.fileName() });
    } else if (!name.isEmpty()) {
        QVariantMap good = answerRow({});
        // Dr is text in these layouts, so the good date is given as an ISO string.
        good["Dr"] = "1961-03-05";
        QVariantMap bad = good;
        bad["Dr"] = "31.02.1961";
        writeAnswer(zip, { good, bad }, layout);
    }
    try {
        acceptIdentification(clinic.db(), zip, clinic.startDir());
        QFAIL("accepted");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
    }
    // Nothing in the coupons changes, and no listing is written, whatever the failure.
    QCOMPARE(allAnswerFields(clinic), before);
    QVERIFY(!QFile::exists(clinic.startDir() + "/идентификация.prn"));
    // The zip's folder holds only what it held: nothing is unpacked there.
    if (QFile::exists(zip))
        QCOMPARE(QDir(QFileInfo(zip).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { QFileInfo(zip).fileName() });
}

// The registry step changes the record of the card that passed the test, not
// a namesake's of the same birth date; a record whose new policy another
// record of the card holds is listed and left, and the run goes on.
void TestIntake::registryRecordOfTheCard()
{
    // Card 103 has a coupon but no registry record. Its answer row still changes the coupon but no
    // registry record.
    TestClinic clinic;
    coupon(clinic, "101", "Жукова");
    coupon(clinic, "102", "Орлова", "Ольга", "Ивановна");
    coupon(clinic, "103", "Лебедева"); // no registry record
    // Every record shares the coupon's birth date, company 0501 and Terr 1101. Only the card tells
    // them apart.
    auto record = [&](const QString &card, const QString &policy, const QString &fam, const QString &im,
                      const QString &ot) {
        clinic.insert("registrat",
            { { "SNPOL", policy }, { "NubKar", card }, { "Family", fam }, { "Name", im }, { "Father", ot },
                { "Dr", born }, { "ShKomp", "0501" }, { "ShTerr", "1101" } });
    };
    record("900", "П 9", "ЖУКОВА", "АННА", "ПЕТРОВНА"); // a namesake under another card
    record("101", "П 1", "ЖУКОВА", "АННА", "ПЕТРОВНА");
    record("102", "П 2", "ОРЛОВА", "ОЛЬГА", "ИВАНОВНА");
    // Card 102 now has two records, and one of them already holds the policy the answer brings.
    record("102", "ЕН 888", "ОРЛОВА", "ОЛЬГА", "ИВАНОВНА"); // already holds the new policy
    const QString zip = answerPath(clinic, "pol110001i_cs.zip");
    writeAnswer(zip,
        { answerRow({ { "Nub_k", "102" }, { "Fam", "ОРЛОВА" }, { "Im", "ОЛЬГА" }, { "Ot", "ИВАНОВНА" },
              { "Sn_pol", "ЕН 888" } }),
            answerRow({ { "Fam", "ЖУКОВА" }, { "Im", "АННА" }, { "Ot", "ПЕТРОВНА" } }),
            answerRow(
                { { "Nub_k", "103" }, { "Fam", "ЛЕБЕДЕВА" }, { "Im", "АННА" }, { "Ot", "ПЕТРОВНА" } }) });
    const IntakeRun run = acceptIdentification(clinic.db(), zip, clinic.startDir());
    // All three answer rows change coupons. Card 101's record is the only registry change, and
    // card 102's is the only collision.
    QCOMPARE(run.coupons, 3);
    QCOMPARE(run.registry, 1);
    QCOMPARE(run.collisions, 1);
    // Card 101's record takes "ЕН 777" and company 0502. The namesake under card 900 keeps "П 9".
    // Both card 102 records stay as they were.
    QCOMPARE(clinic.joined("SELECT NubKar || ':' || SNPOL || ':' || ShKomp || ':' || ShTerr FROM registrat "
                           "ORDER BY NubKar, SNPOL",
                 {}, ";"),
        "101:ЕН 777:0502:1101;102:ЕН 888:0501:1101;102:П 2:0501:1101;900:П 9:0501:1101");
    QVERIFY(readListing(clinic.startDir() + "/идентификация.prn")
                .contains("по карте 102 Орлова Ольга Ивановна 05.03.1961 полис ЕН 888 уже записан"));
}

// An answer stopped after its first batch and run again ends as one whole run.
void TestIntake::answerStoppedAndRunAgain()
{
    // Six coupons, cards 200 to 205. Even rows name insurer 0601, and odd rows name none, so the
    // coupon's own "1101,0501/0" is written for them.
    TestClinic clinic;
    QList<QVariantMap> rows;
    for (int i = 0; i < 6; ++i) {
        const QString card = QString::number(200 + i);
        coupon(clinic, card, "Жукова");
        rows << answerRow({ { "Nub_k", card }, { "Company", i % 2 ? "" : "0601" } });
    }
    const QString zip = answerPath(clinic, "pol110001i.zip");
    writeAnswer(zip, rows);
    // The feedback cancels the run as soon as it reports any progress.
    RecordingFeedback stopper([](const RecordingFeedback &f) { return f.percent() > 0; });
    try {
        // With 2 as the last argument, the first step covers rows 200 and 201. Only 200 names
        // 0601, which is why exactly one "0601/0" is found afterwards.
        acceptIdentification(clinic.db(), zip, clinic.startDir(), stopper, 2);
        QFAIL("not stopped");
    } catch (const Error &e) {
        // A cancelled run ends in an Error whose text is Feedback::cancelledText().
        QCOMPARE(e.text(), Feedback::cancelledText());
    }
    const QString half = allAnswerFields(clinic);
    QCOMPARE(half.count("0601/0"), 1);
    // A full second run brings all six coupons to their results: three of each kind.
    acceptIdentification(clinic.db(), zip, clinic.startDir());
    const QString whole = allAnswerFields(clinic);
    QCOMPARE(whole.count("1101|0601|110002|ЕН 777|1101,0601/0"), 3);
    QCOMPARE(whole.count("1101|0501|110001|П 1|1101,0501/0"), 3);
    // A third run over the same answer changes nothing more.
    acceptIdentification(clinic.db(), zip, clinic.startDir());
    QCOMPARE(allAnswerFields(clinic), whole);
}

// The first of two equal coupons takes the amount, the later row for it
// stands; another clinic's row and a row without a coupon pass silently.
void TestIntake::mekAmounts()
{
    // The first two coupons are equal in every field, and card 102 has a third.
    TestClinic clinic;
    const qint64 first = coupon(clinic, "101", "Жукова");
    const qint64 second = coupon(clinic, "101", "Жукова");
    const qint64 other = coupon(clinic, "102", "Жукова");
    QTemporaryDir folder;
    // The rows are two amounts for card 101, one row of another clinic for card 102, and one row
    // for card 555, which has no coupon.
    writeMek(folder.path(),
        { { clinicOgrn, "101", "Жукова", "100.50" }, { clinicOgrn, "101", "Жукова", "12.25" },
            { "1026300000000", "102", "Жукова", "7" }, { clinicOgrn, "555", "Жукова", "9" } });
    const IntakeRun run = acceptMek(clinic.db(), folder.path(), clinic.startDir());
    QCOMPARE(run.rows, 4);
    // Four rows are read but only one coupon changes. Both card 101 rows land on the first coupon,
    // and the later 12.25 replaces 100.50.
    QCOMPARE(run.coupons, 1);
    auto amount = [&](qint64 iden) {
        // Money is read back through Stored::toMoney, whose text has four decimals.
        return Stored::toMoney(clinic.value("SELECT St_Mek FROM stat WHERE Iden = ?", { iden })).toString();
    };
    QCOMPARE(amount(first), "12.2500");
    QCOMPARE(amount(second), "0.0000");
    QCOMPARE(amount(other), "0.0000");
    const QString listing = readListing(clinic.startDir() + "/mek.prn");
    // Each of the two rows applied to card 101 writes its own listing line.
    QCOMPARE(listing.count("занесен МЭК"), 2);
    // The expected text is exact, with its spacing and CRLF ending as the intake writes them.
    QVERIFY2(listing.contains("По карте 101 Жукова Анна Петровнадата рождения 05.03.1961 диагноз J06.9 дата "
                              "обращения 05.03.2024 занесен МЭК \r\n"),
        qPrintable(listing));
}

// "missing" writes no mek.dbf. The other rows write a good first record and a bad second one.
void TestIntake::badMekChangesNothing_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << false << QByteArray("1") << "Отсутствует файл с МЭКами (mek.dbf)";
    // Records are counted from 1, so the bad second record is "запись 2".
    QTest::newRow("not a number") << true << QByteArray("12,5x") << "запись 2: поле S_SUM не число (12,5x)";
    QTest::newRow("blank") << true << QByteArray("") << "запись 2: поле S_SUM не число ()";
}

void TestIntake::badMekChangesNothing()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, amount);
    QFETCH(QString, message);
    TestClinic clinic;
    coupon(clinic, "101", "Жукова");
    QTemporaryDir folder;
    if (present)
        writeMek(folder.path(),
            { { clinicOgrn, "101", "Жукова", "10" }, { clinicOgrn, "101", "Жукова", amount } });
    try {
        acceptMek(clinic.db(), folder.path(), clinic.startDir());
        QFAIL("accepted");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        // When the file exists, the error also names its path with native separators.
        if (present)
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(folder.filePath("mek.dbf"))),
                qPrintable(e.text()));
    }
    // Even the good first record's 10 is not stored.
    QCOMPARE(clinic.value("SELECT count(*) FROM stat WHERE St_Mek <> 0").toInt(), 0);
    QVERIFY(!QFile::exists(clinic.startDir() + "/mek.prn"));
}

// A value present replaces the coupon's; an empty one (an address of empty
// parts) keeps it; a coupon without a person in the file keeps all.
void TestIntake::fieldsFromPolicy()
{
    // Coupon 102 has a blank patronymic, and coupon 104 differs from the person in the file only
    // by a birth date one day later.
    TestClinic clinic;
    const qint64 found = coupon(clinic, "101", "ЖУКОВА", "АННА", "ПЕТРОВНА");
    const qint64 empty = coupon(clinic, "102", "ОРЛОВА", "ОЛЬГА", "");
    const qint64 absent = coupon(clinic, "103", "ЛЕБЕДЕВА", "АННА", "ПЕТРОВНА");
    const qint64 otherBirth = coupon(clinic, "104", "ЖУКОВА", "АННА", "ПЕТРОВНА", born.addDays(1));
    // Known values on every coupon, so that kept and replaced fields can be told apart.
    clinic.db().exec("UPDATE stat SET Ss = '111-222-333 44', Gs = '2', Adres = 'Самара,Ленина', Soc = '1'");
    writePolis(clinic.dbDir(),
        { { "ЖУКОВА", "АННА", "ПЕТРОВНА", "05.03.1961", "123-456-789 01", "01",
              { "кировский ", "Самара", "Ленина", "5", "", "12" } },
            { "ОРЛОВА", "ОЛЬГА", "", "05.03.1961", "", "77", {} } });
    // Two coupons change: found and empty. Absent and otherBirth have no matching person.
    QCOMPARE(fillFromPolicy(clinic.db(), clinic.dbDir()), 2);
    auto fields = [&](qint64 iden) {
        return clinic.joined(
            "SELECT Ss || '|' || Gs || '|' || Adres || '|' || Soc FROM stat WHERE Iden = ?", { iden });
    };
    // ILS replaces Ss and Gs becomes 1. The parts are joined with commas, the trailing space is
    // dropped and the empty part stays as ",,". SOCIUM 01 gives Soc 3.
    QCOMPARE(fields(found), "123-456-789 01|1|кировский,Самара,Ленина,5,,12|3");
    // ILS is empty and the address is all empty, so Ss and Adres are kept. Gs still becomes 1, and
    // SOCIUM 77 leaves Soc at 1.
    QCOMPARE(fields(empty), "111-222-333 44|1|Самара,Ленина|1");
    const QString kept = "111-222-333 44|2|Самара,Ленина|1";
    QCOMPARE(fields(absent), kept);
    QCOMPARE(fields(otherBirth), kept);
}

// SOCIUM codes of the file and the Soc they give. A code not in this table, such as 07, leaves the
// preset Soc 1.
void TestIntake::socialGroup_data()
{
    QTest::addColumn<QString>("socium");
    QTest::addColumn<QString>("soc");
    QTest::newRow("01") << "01"
                        << "3";
    QTest::newRow("05") << "05"
                        << "2";
    QTest::newRow("06") << "06"
                        << "2";
    QTest::newRow("09") << "09"
                        << "5";
    QTest::newRow("00") << "00"
                        << "4";
    QTest::newRow("10") << "10"
                        << "4";
    QTest::newRow("other: unchanged") << "07"
                                      << "1";
}

void TestIntake::socialGroup()
{
    QFETCH(QString, socium);
    QFETCH(QString, soc);
    TestClinic clinic;
    const qint64 iden = coupon(clinic, "101", "ЖУКОВА", "АННА", "ПЕТРОВНА");
    clinic.db().exec("UPDATE stat SET Soc = '1'");
    writePolis(clinic.dbDir(), { { "ЖУКОВА", "АННА", "ПЕТРОВНА", "05.03.1961", "", socium, {} } });
    fillFromPolicy(clinic.db(), clinic.dbDir());
    QCOMPARE(clinic.value("SELECT Soc FROM stat WHERE Iden = ?", { iden }).toString(), soc);
}

// A folder's set of a coupon and three registry records: a blank one of the
// coupon, a filled one of the coupon and a blank one of another coupon.
void writeRegistrySet(const QString &folder)
{
    auto set = TableSet::create(folder);
    for (const QString &name : { QString("stat"), QString("registrat") })
        set->createTable(Catalogue::table(name));
    RowInserter(*set, Catalogue::table("stat"), { "Iden", "Fam", "Im", "Ot", "W", "Sn_dok", "Dr", "Ss" })
        .insertValues({ 7, "Жукова", "Анна", "Петровна", "Ж", "3605 123456", born, "123-456-789 01" });
    RowInserter registry(*set, Catalogue::table("registrat"), { "SNPOL", "NubKar", "Family", "Iden" });
    registry.insertValues({ "П 1", "101", "", 7 });
    registry.insertValues({ "П 2", "102", "Орлов", 7 });
    registry.insertValues({ "П 3", "103", "", 8 });
}

QStringList registryRows(const QString &folder)
{
    auto set = TableSet::open(folder);
    // Only Dr is wrapped in coalesce; the expected rows show the other blank columns reading as
    // empty text.
    QSqlQuery q
        = set->exec("SELECT NubKar || ':' || Family || ',' || Name || ',' || Father || ',' || Sex || ',' || "
                    "Pasp || ',' || coalesce(Dr, '') || ',' || Snils FROM registrat ORDER BY NubKar");
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

// Only record 101 takes the coupon's names, sex, passport, birth date and SNILS. Record 102, which
// already has a family name, keeps only it, and record 103, whose coupon is missing, stays blank.
const QStringList filledRegistry { "101:Жукова,Анна,Петровна,Ж,3605 123456,1961-03-05,123-456-789 01",
    "102:Орлов,,,,,,", "103:,,,,,," };

// Blank registry records of a folder's set take the data of their coupons.
void TestIntake::registryFill()
{
    QTemporaryDir folder;
    writeRegistrySet(folder.path());
    // One record is filled, matching the single blank record whose coupon exists.
    QCOMPARE(fillRegistry(folder.path()), 1);
    QCOMPARE(registryRows(folder.path()), filledRegistry);
}

void TestIntake::commandLine()
{
    TestClinic clinic;
    coupon(clinic, "101", "Жукова");
    clinic.db(); // the database is there before the commands run
    const QString zip = answerPath(clinic, "pol110001i.zip");
    writeAnswer(zip, { answerRow({}) });
    // runCli runs from the start folder, where the command's output and exit code are captured.
    CliRun run = runCli(clinic.startDir(), { "service", "accept-identification", zip });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "Строк ответа: 1, изменено статталонов: 1, записей регистратуры: 0\nВсе\n");
    // A path under BASE is refused by its name alone: no such file exists, and the exit code is 1.
    run = runCli(clinic.startDir(), { "service", "accept-identification", "BASE/x.zip" });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains("Вы скопировали в каталог BASE, невозможно разархивировать"), qPrintable(run.err));
    // "." is the start folder, which has no mek.dbf yet.
    run = runCli(clinic.startDir(), { "service", "accept-mek", "--folder", "." });
    QVERIFY2(run.err.contains("Отсутствует файл с МЭКами (mek.dbf)"), qPrintable(run.err));
    writeMek(clinic.startDir(), { { clinicOgrn, "101", "Жукова", "5" } });
    run = runCli(clinic.startDir(), { "service", "accept-mek", "--folder", "." });
    QCOMPARE(run.out, "Строк МЭК: 1, занесено в статталоны: 1\nВсе\n");
    // An empty population file changes no coupon.
    writePolis(clinic.dbDir(), {});
    run = runCli(clinic.startDir(), { "service", "fill-from-policy" });
    QCOMPARE(run.out, "Изменено статталонов: 0\nВсе\n");
    // The registry set sits in "set", given to the command relative to the start folder.
    QDir(clinic.startDir()).mkdir("set");
    writeRegistrySet(clinic.startDir() + "/set");
    run = runCli(clinic.startDir(), { "service", "fill-registry", "--folder", "set" });
    QCOMPARE(run.out, "Заполнено записей регистратуры: 1\nВсе\n");
    QCOMPARE(registryRows(clinic.startDir() + "/set"), filledRegistry);
}

// The title and text of the next message box, which is closed.
struct ShownMessage
{
    QString title, text;
};

// A 20 ms timer looks for an active modal message box, records its title and text, and accepts it
// so the action's modal loop returns. The timer runs inside that loop. If no box appears, the
// result stays empty.
ShownMessage nextMessage(const std::function<void()> &action)
{
    ShownMessage shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = { box->windowTitle(), box->text() };
            box->accept();
        }
    });
    poll.start(20);
    action();
    return shown;
}

void TestIntake::windows()
{
    TestClinic clinic;
    // The windows read the start folder recorded here.
    Config::recordStartDir(clinic.startDir());
    const qint64 iden = coupon(clinic, "101", "Жукова");
    TFPIden iden_window;
    QCOMPARE(iden_window.windowTitle(), "Принять после идентификации");
    QCOMPARE(iden_window.loadButton()->text(), "Загрузить ");
    QCOMPARE(iden_window.warningLabel()->text(),
        "не забудьте провести проверку\nна ошибки по иногородним.\nЕсли на один номер карты в регистратуре\n"
        "несколько записей, то могут вылетать ошибки ");
    // The trailing space of the given Mkod does not reach the file filter.
    QCOMPARE(TFPIden::answerFilter("110001 "), "pol110001*i.zip (pol110001*i*.zip)");
    iden_window.show();
    const ShownMessage refused
        = nextMessage([&] { iden_window.accept(clinic.startDir() + "/BASE/pol110001i.zip"); });
    QCOMPARE(refused.title, "Ошибка");
    QCOMPARE(refused.text, "Вы скопировали в каталог BASE, невозможно разархивировать");
    const QString zip = answerPath(clinic, "pol110001i.zip");
    writeAnswer(zip, { answerRow({}) });
    iden_window.accept(zip);
    // The job runs in the background. When it ends, the load button reads "Все".
    QVERIFY(waitForJob(&iden_window));
    QCOMPARE(iden_window.loadButton()->text(), "Все");
    QCOMPARE(answerFields(clinic, iden), "1101|0502|110002|ЕН 777|1101,0502/0");

    TFPr_MEK mek;
    QCOMPARE(mek.windowTitle(), "Загрузить МЭКи");
    QCOMPARE(mek.loadButton()->text(), "Загрузить МЭКи по ЛПУ");
    mek.show();
    // "МЭК" is taken relative to the start folder, which does not have it yet, so the first click
    // gives the missing-file box.
    mek.folderField()->setText("МЭК");
    const ShownMessage missing = nextMessage([&] { mek.loadButton()->click(); });
    QCOMPARE(missing.title, "Ошибка");
    QCOMPARE(missing.text, "Отсутствует файл с МЭКами (mek.dbf)");
    QDir(clinic.startDir()).mkdir("МЭК");
    writeMek(clinic.startDir() + "/МЭК", { { clinicOgrn, "101", "Жукова", "5" } });
    // Return in the folder field starts the load just as the button does.
    QTest::keyClick(mek.folderField(), Qt::Key_Return);
    QVERIFY(waitForJob(&mek));
    QCOMPARE(mek.loadButton()->text(), "Все");
    QCOMPARE(clinic.value("SELECT St_Mek FROM stat WHERE Iden = ?", { iden }).toDouble(), 5.0);

    TFZ_pol_polic fill;
    QCOMPARE(fill.windowTitle(), "Заполнение полей из полиса");
    QCOMPARE(fill.fillButton()->text(), "Заполнить");
    // An empty population file lets the fill job run and end with no changes.
    writePolis(clinic.dbDir(), {});
    fill.show();
    fill.fillButton()->click();
    QVERIFY(waitForJob(&fill));
    QCOMPARE(fill.fillButton()->text(), "Все");

    TFReg registry;
    QCOMPARE(registry.windowTitle(), "Проставить в регистратуру");
    QCOMPARE(registry.fillButton()->text(), "Проставить");
    QTemporaryDir folder;
    writeRegistrySet(folder.path());
    registry.show();
    // Given the set's file, the window fills the folder that holds it.
    registry.fillFolderOf(TableSet::filePath(folder.path()));
    QVERIFY(waitForJob(&registry));
    QCOMPARE(registry.fillButton()->text(), "Все");
    QCOMPARE(registryRows(folder.path()), filledRegistry);
}

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
