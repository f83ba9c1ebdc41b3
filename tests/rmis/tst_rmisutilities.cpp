/*
 * Tests three RMIS utilities and their front ends: removing coupons that came from RMIS, filling
 * parent data from a persons file, and loading or recoding the RMIS codes of the clinic's staff.
 * Each group builds its own fixture clinic with directories filled, then drives the library call
 * directly. For the same data it also drives the window, command line or button, whose reports and
 * changes must match the library call's. Checks read the database back as flat strings or row
 * counts, so whole tables are compared rather than single fields.
 */
#include "TestKit.h"
#include "db/Catalogue.h"
#include "directories/ui/ReferenceWindows.h"
#include "directories/ui/StaffCodeButtons.h"
#include "platform/CodePage.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "rmis/ParentsData.h"
#include "rmis/RmisRemoval.h"
#include "rmis/RmisWorkFolder.h"
#include "rmis/StaffCodes.h"
#include "rmis/ui/Udl_XMLU.h"
#include "testkit/JobDriver.h"
#include "testkit/ModalAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using Choice = RmisRemoval::Choice;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Writes raw bytes, so each test chooses the encoding itself.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A coupon with a row in every dependent table, and the same patient's
// registrat row.
qint64 rmisCoupon(TestClinic &c, const QString &idRmis, const QString &company, const QString &terr,
    const QString &polis, const QDate &filled)
{
    // verifyRemoved requires every coupon table to hold a row of the local coupon; the line,
    // companion, referral, prescription and parent steps and the two inserts below are what give
    // it those rows.
    const qint64 iden = CouponBuilder(c.db())
                            .patient("Орлов", "Пётр", "Ильич", "М", QDate(1980, 1, 2))
                            .policy(polis)
                            .card(polis.right(4))
                            .visit(QDate(2024, 1, 10), "J06.9")
                            .filled(filled)
                            .set("Id_RMIS", idRmis)
                            .set("Company", company)
                            .set("Terr", terr)
                            .line("1", "1001", QDate(2024, 1, 10))
                            .companion("I10")
                            .referral(1, QDate(2024, 1, 11), "110002")
                            .prescription("S1", polis.right(4), QDate(2024, 1, 10))
                            .parent("Орлова", "Анна", "", QDate(1990, 3, 4))
                            .save();
    c.insert("onko_sl", { { "IDENT", iden }, { "DIAG_TIP", 1 }, { "DS1_T", 0 } });
    c.insert("consil", { { "IDENT", iden }, { "PR_CONS", 1 } });
    // The registrat row carries no Iden, only policy, card and family name; verifyRemoved expects
    // all five such rows to survive any removal.
    c.insert("registrat", { { "SNPOL", polis }, { "NubKar", polis.right(4) }, { "Family", "Орлов" } });
    return iden;
}

// Rows of every coupon table that belong to the coupon.
QList<qint64> rowsOf(TestClinic &c, qint64 iden)
{
    // Counts come in the order of Catalogue::couponTables, so two lists compare table by table;
    // t.work is the table queried and t.link the column matched against iden.
    QList<qint64> counts;
    for (const Catalogue::CouponTable &t : Catalogue::couponTables())
        counts << c.value(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE \"%2\" = ?")
                              .arg(QLatin1String(t.work), QLatin1String(t.link)),
                       { iden })
                      .toLongLong();
    return counts;
}

struct RemovalClinic
{
    TestClinic c;
    QHash<QString, qint64> coupons;

    RemovalClinic()
    {
        c.fillDirectories();
        // Filled in an order other than their keys.
        coupons["local"] = rmisCoupon(c, "", "2778", "1137", "1000000001", QDate(2024, 1, 15));
        coupons["2778"] = rmisCoupon(c, "P1", "2778", "1137", "1000000002", QDate(2024, 1, 14));
        coupons["2779"] = rmisCoupon(c, "7f1e0c1a-3b6d", "2779", "1137", "1000000003", QDate(2024, 1, 13));
        coupons["away2778"] = rmisCoupon(c, "P3", "2778", "4000", "1000000004", QDate(2024, 1, 12));
        coupons["away"] = rmisCoupon(c, "P4", "4501", "4000", "1000000005", QDate(2024, 1, 11));
        // An arxstat row that has an Id_RMIS; verifyRemoved expects it to survive every removal.
        c.insert(
            "arxstat", { { "Iden", 900 }, { "Id_RMIS", "P9" }, { "Company", "2778" }, { "Terr", "1137" } });
    }

    // The coupons whole (every dependent row there) and the removed ones gone without a trace.
    void verifyRemoved(const QStringList &removed)
    {
        // The local coupon is never removed, so its counts are the pattern of a whole coupon;
        // requiring no zero keeps the comparison from passing for a table that was never filled.
        const QList<qint64> whole = rowsOf(c, coupons["local"]);
        QVERIFY(!whole.contains(0));
        for (auto it = coupons.constBegin(); it != coupons.constEnd(); ++it) {
            // A removed coupon must have zero rows in every table, and a kept one exactly the
            // local pattern.
            const QList<qint64> expected
                = removed.contains(it.key()) ? QList<qint64>(whole.size(), 0) : whole;
            QCOMPARE(rowsOf(c, it.value()), expected);
        }
        QCOMPARE(c.value("SELECT COUNT(*) FROM registrat").toInt(), 5);
        QCOMPARE(c.value("SELECT COUNT(*) FROM arxstat").toInt(), 1);
    }
};

} // namespace

class TestRmisUtilities : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void removal_data();
    void removal();
    void removalWindowAsksFirst();
    void removalCommandNeedsOneChoice();

    void parentsFilled();
    void parentsFromBadFileChangeNothing_data();
    void parentsFromBadFileChangeNothing();

    void staffCodesLoaded_data();
    void staffCodesLoaded();
    void staffCodesLoadRefused_data();
    void staffCodesLoadRefused();
    void staffCodesRecoded_data();
    void staffCodesRecoded();
    void staffCodeCommands();
    void staffCodeButtons();
};

void TestRmisUtilities::removal_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("removed");
    // With nothing chosen, removal takes every coupon with an Id_RMIS, four here, whatever their
    // Company or Terr.
    QTest::newRow("none chosen") << int(Choice::All) << QStringList { "2778", "2779", "away2778", "away" };
    // Insurer 2778 goes by Company only, so the 2778 coupon with Terr 4000 goes too.
    QTest::newRow("2778") << int(Choice::Insurer2778) << QStringList { "2778", "away2778" };
    QTest::newRow("2779") << int(Choice::Insurer2779) << QStringList { "2779" };
    // Non-residents are the two coupons with Terr 4000, whichever their insurer.
    QTest::newRow("non-residents") << int(Choice::NonResidents) << QStringList { "away2778", "away" };
}

void TestRmisUtilities::removal()
{
    QFETCH(int, choice);
    QFETCH(QStringList, removed);
    RemovalClinic r;
    // remove returns the number of coupons removed, which must equal the number of listed keys.
    QCOMPARE(RmisRemoval::remove(r.c.db(), Choice(choice), Feedback::none()), removed.size());
    r.verifyRemoved(removed);
}

void TestRmisUtilities::removalWindowAsksFirst()
{
    RemovalClinic r;
    Config::recordStartDir(r.c.startDir());
    TFUdl_XML window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window opens with all three insurer items unchecked, the case that removes every RMIS
    // coupon.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!window.insurerItem(i)->isChecked());
    {
        // Cancelling the confirmation for removing everything must leave every coupon, and the
        // button keeps its caption.
        ModalAnswerer cancel(QMessageBox::Cancel);
        window.removeButton()->click();
        QCOMPARE(cancel.texts, QStringList { "Удаляться все добавления ЕРМИС" });
    }
    QVERIFY(waitForJob(&window));
    r.verifyRemoved({});
    QCOMPARE(window.removeButton()->text(), QStringLiteral("Удалить"));

    // Item 2 is toggled with the space key on the focused item; its confirmation names the
    // non-residents.
    window.insurerItem(2)->setFocus();
    QTest::keyClick(window.insurerItem(2), Qt::Key_Space);
    QVERIFY(window.insurerItem(2)->isChecked());
    ModalAnswerer ok(QMessageBox::Ok);
    window.removeButton()->click();
    QVERIFY(waitForJob(&window));
    QCOMPARE(ok.texts, QStringList { "Удаляться добавления ЕРМИС по иногородним" });
    // After a removal the button caption shows the number removed: 2 for the two Terr 4000
    // coupons.
    QCOMPARE(window.removeButton()->text(), QStringLiteral("2"));
    r.verifyRemoved({ "away2778", "away" });
}

void TestRmisUtilities::removalCommandNeedsOneChoice()
{
    RemovalClinic r;
    // Each argument list must fail: no choice, two choices at once, or an insurer that is neither
    // 2778 nor 2779; none of them may remove anything.
    for (const QStringList &args :
        { QStringList { "rmis", "remove" }, QStringList { "rmis", "remove", "--all", "--non-residents" },
            QStringList { "rmis", "remove", "--insurer", "2780" } }) {
        const CliRun run = runCli(r.c.startDir(), args);
        QVERIFY2(run.exitCode != 0, qPrintable(args.join(' ')));
    }
    r.verifyRemoved({});
    const CliRun run = runCli(r.c.startDir(), { "rmis", "remove", "--insurer", "2779" });
    QCOMPARE(run.exitCode, 0);
    // The command prints the confirmation text, then the removed count on its own line.
    QCOMPARE(run.out, QStringLiteral("Удаляться добавления ЕРМИС по страховой 2779\n1\n"));
    r.verifyRemoved({ "2779" });
}

namespace {

QString personsFile(const QString &persons)
{
    // The wrapper uses CRLF line ends and declares windows-1251, so parentsFilled encodes it in
    // 1251 to match.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<PERS_LIST>\r\n"
                          " <ZGLV><VERSION>3.2</VERSION></ZGLV>\r\n")
        + persons + QStringLiteral("</PERS_LIST>\r\n");
}

// newborn carries the parent fields FAM_P, IM_P and DR_P and a document; adult has no FAM_P.
const QString newborn
    = QStringLiteral(" <PERS><ID_PAC>P1</ID_PAC><FAM>Орлов</FAM><FAM_P>Орлова</FAM_P><IM_P>Анна</IM_P>"
                     "<DR_P>1990-03-04</DR_P><DOCSER>45 01</DOCSER><DOCNUM>123456</DOCNUM></PERS>\r\n");
const QString adult = QStringLiteral(
    " <PERS><ID_PAC>P2</ID_PAC><FAM>Щукин</FAM><IM_P>Иван</IM_P><DOCNUM>1</DOCNUM></PERS>\r\n");

struct ParentsClinic
{
    TestClinic c;
    qint64 first, second, adult, other;

    ParentsClinic()
    {
        c.fillDirectories();
        // first and second share Id_RMIS P1, so one PERS fills both; second already has a parent
        // row, adult (P2) has one too, and other has no Id_RMIS.
        first = CouponBuilder(c.db()).policy("1000000001").set("Id_RMIS", "P1").save();
        second = CouponBuilder(c.db())
                     .policy("1000000002")
                     .set("Id_RMIS", "P1")
                     .parent("Старая", "Мать", "Петровна", QDate(1970, 1, 1))
                     .save();
        // The address is set here so parentsFilled can check that filling the parent keeps it.
        c.db().exec("UPDATE family SET adr = 'ул. Мира, 1' WHERE Iden = ?", { second });
        adult = CouponBuilder(c.db())
                    .policy("1000000003")
                    .set("Id_RMIS", "P2")
                    .parent("Старая", "Мать", "", QDate(1970, 1, 1))
                    .save();
        other = CouponBuilder(c.db()).policy("1000000004").save();
    }

    // Dumps family as Iden/Fam/Im/Ot/Dr/Sn_pol/sn_dok/adr, ordered by Iden, with fields joined by
    // / and rows by |; Dr at index 4 is written as an ISO date.
    QString family()
    {
        QStringList rows;
        QSqlQuery q
            = c.db().exec("SELECT Iden, Fam, Im, Ot, Dr, Sn_pol, sn_dok, adr FROM family ORDER BY Iden");
        while (q.next()) {
            QStringList values { Stored::toText(q.value(0)) };
            for (int i = 1; i < 8; ++i)
                values << (i == 4 ? Stored::toDate(q.value(i)).toString(Qt::ISODate)
                                  : Stored::toText(q.value(i)));
            rows << values.join('/');
        }
        return rows.join('|');
    }
};

} // namespace

void TestRmisUtilities::parentsFilled()
{
    ParentsClinic p;
    const QString path = p.c.startDir() + "/LM110001T45_2401.xml";
    writeFile(path, encodeText(personsFile(adult + newborn), CodePage::Cp1251));
    const ParentsData::Result result = ParentsData::fill(p.c.db(), path, Feedback::none());
    // One PERS has FAM_P, so one parent; it goes to the two coupons of P1, so two rows.
    QCOMPARE(result.parents, 1);
    QCOMPARE(result.rows, 2);
    // Both coupons of the patient get the parent; the second keeps its address;
    // the coupon of a PERS without FAM_P keeps its row.
    const QString expected = QStringLiteral("%1/Орлова/Анна//1990-03-04/1000000001/45 01 123456/|"
                                            "%2/Орлова/Анна//1990-03-04/1000000002/45 01 123456/ул. Мира, 1|"
                                            "%3/Старая/Мать//1970-01-01///")
                                 .arg(p.first)
                                 .arg(p.second)
                                 .arg(p.adult);
    // The document reads as series and number joined by a space, 45 01 123456, and other still has
    // no family row.
    QCOMPARE(p.family(), expected);

    // Running the command on the same file reports the two rows again and leaves the table as it
    // was, so a repeated fill gives the same result.
    const CliRun run = runCli(p.c.startDir(), { "rmis", "parents", "fill", path });
    QCOMPARE(run.out, QStringLiteral("Записей родителей: 2\n"));
    QCOMPARE(p.family(), expected);
}

void TestRmisUtilities::parentsFromBadFileChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The file is re-encoded as UTF-8 with a matching declaration, so each row's only fault is the
    // one it adds.
    const QByteArray whole = personsFile(newborn + adult).toUtf8().replace("windows-1251", "UTF-8");
    // Dropping the last 20 bytes leaves the closing tags missing.
    QTest::newRow("truncated") << whole.left(whole.size() - 20);
    // Closing FAM_P with </FAM> makes the tags mismatch.
    QTest::newRow("malformed") << QByteArray(whole).replace("</FAM_P>", "</FAM>");
}

void TestRmisUtilities::parentsFromBadFileChangeNothing()
{
    QFETCH(QByteArray, bytes);
    ParentsClinic p;
    const QString before = p.family();
    const QString path = p.c.startDir() + "/L1.xml";
    writeFile(path, bytes);
    try {
        ParentsData::fill(p.c.db(), path, Feedback::none());
        QFAIL("a broken file was taken");
    } catch (const Error &e) {
        // The error must name the file, and family must read as before, so nothing of a partly
        // read file is kept.
        QVERIFY2(e.text().contains("L1.xml"), qPrintable(e.text()));
    }
    QCOMPARE(p.family(), before);
}

namespace {

const QString snils1 = QStringLiteral("111-111-111 11");
const QString snils2 = QStringLiteral("222-222-222 22");
const QString snils3 = QStringLiteral("333-333-333 33");

// sp_new.dbf of the XML work folder: clinic code, V004 code, V015 code.
void writeSpNew(const Config &config)
{
    // The XML work folder may not exist yet in a fresh clinic, so it is made first.
    QDir().mkpath(RmisWorkFolder::xmlFolder(config));
    DbfWriter w(QDir(RmisWorkFolder::xmlFolder(config)).filePath("sp_new.dbf"),
        { { "O_KOD", 'C', 5, 0, 0 }, { "N_KOD", 'C', 15, 0, 0 }, { "V015_CODE", 'C', 9, 0, 0 } },
        CodePage::Cp866);
    // The trailing blank in 027 must not stop it matching ffiov's 027, as doctor 1 gets A1 in
    // staffCodesLoaded.
    const QList<QStringList> rows { { "027 ", "76", "1122" }, { "064", "85", "1203" },
        { "028", "76", "1122" }, { "067", "90", "1300" } };
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i)
            w.setValue(i, row[i]);
        w.appendRecord();
    }
    w.commit();
}

struct StaffClinic
{
    TestClinic c;

    StaffClinic()
    {
        c.fillDirectories();
        // The directory's own staff are deleted, so only the six rows below exist.
        c.db().exec("DELETE FROM ffiov");
        // ShFiov, SS, Spez, Grypp, K_RMIS
        const QList<QStringList> staff { { "1", snils1, "027", "1", "old1" }, { "2", snils1, "028", "1", "" },
            { "3", snils2, "067", "1", "" }, { "4", snils2, "063", "2", "" },
            { "5", snils3, "027", "1", "gone" }, { "6", snils3, "063", "1", "" } };
        for (const QStringList &s : staff)
            c.insert("ffiov",
                { { "ShFiov", s[0] }, { "Fiovi", "Врач " + s[0] }, { "SS", s[1] }, { "Spez", s[2] },
                    { "Grypp", s[3] }, { "K_RMIS", s[4] } });
        writeSpNew(c.config());
    }

    // COALESCE turns a NULL code into an empty string, so each of the six rows shows as one entry
    // in ShFiov order.
    QString codes() { return c.joined("SELECT COALESCE(K_RMIS, '') FROM ffiov ORDER BY ShFiov"); }
    QString path(const QString &name) const { return c.startDir() + '/' + name; }
};

QString employee(const QString &id, const QString &specialty, const QString &mcod, const QString &category,
    const QString &snils)
{
    // One EMPLOYEE element; MCOD carries the clinic code the load checks against.
    return QStringLiteral("<EMPLOYEE><EMP_ID>%1</EMP_ID><SPEC_CODE>%2</SPEC_CODE><MCOD>%3</MCOD>"
                          "<CATEGORY_CODE>%4</CATEGORY_CODE><SNILS>%5</SNILS></EMPLOYEE>\n")
        .arg(id, specialty, mcod, category, snils);
}

QByteArray employeeFile(const QString &classifier, const QString &employees)
{
    // The classifier name goes into REFBOOKS/SPEC; the V015 file of V004 codes matching nobody
    // shows that it decides how SPEC_CODE is read.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT><REFBOOKS><SPEC>%1</SPEC>"
                          "</REFBOOKS>\n<EMPLOYEES>\n%2</EMPLOYEES></ROOT>\n")
        .arg(classifier, employees)
        .toUtf8();
}

// The employees of the reference in either classifier: a therapist, a dentist
// (064, coding the dental range), one whose specialty is 067 itself, one
// of another clinic.
QString employees(bool v004)
{
    // Each employee is given in whichever classifier is asked for, using sp_new's pairs 76/1122,
    // 85/1203 and 90/1300.
    return employee("A1", v004 ? "76" : "1122", "110001", "1", snils1)
        + employee("A2", v004 ? "85" : "1203", "110001", "1", snils2)
        + employee("A3", v004 ? "90" : "1300", "110001", "1", snils3)
        + employee("X9", v004 ? "76" : "1122", "110002", "1", snils3);
}

} // namespace

void TestRmisUtilities::staffCodesLoaded_data()
{
    QTest::addColumn<QString>("classifier");
    QTest::addColumn<QString>("employees");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<int>("changed");
    // 1: same SNILS, specialty and group; 2: another specialty (sp_new's first
    // row for 76 is 027); 3: 067 in the dental range of 064; 4: another group;
    // 5: not in the file (the other clinic's employee does not count);
    // 6: 067 is no dental trigger, so 063 stays uncoded.
    QTest::newRow("V004") << "V004" << employees(true) << "A1,,A2,,," << 3;
    QTest::newRow("V015") << "V015" << employees(false) << "A1,,A2,,," << 3;
    // Reading V004 codes as V015 matches nobody, so only old1 and gone are cleared: two changes.
    QTest::newRow("V015 file of V004 codes") << "V015" << employees(true) << ",,,,," << 2;
    // With A3 given for snils2, ffiov 3 (067) matches directly while 1 and 5 lose their codes:
    // three changes.
    QTest::newRow("067 itself") << "V004" << employee("A3", "90", "110001", "1", snils2) << ",,A3,,," << 3;
}

void TestRmisUtilities::staffCodesLoaded()
{
    QFETCH(QString, classifier);
    QFETCH(QString, employees);
    QFETCH(QString, codes);
    QFETCH(int, changed);
    StaffClinic s;
    writeFile(s.path("e110001.xml"), employeeFile(classifier, employees));
    // load returns the number of ffiov codes it changed.
    QCOMPARE(StaffCodes::load(s.c.config(), s.c.db(), s.path("e110001.xml"), Feedback::none()), changed);
    QCOMPARE(s.codes(), codes);
}

void TestRmisUtilities::staffCodesLoadRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("withSpNew");
    QTest::addColumn<QString>("message");
    const QByteArray whole = employeeFile("V004", employees(true));
    QTest::newRow("another clinic") << employeeFile("V004", employee("X9", "76", "110002", "1", snils1))
                                    << true << "В файле нет сотрудников ЛПУ 110001";
    // An MCOD with a trailing blank is not the clinic's code, so the file counts as having no
    // employees of 110001.
    QTest::newRow("clinic code with a blank")
        << employeeFile("V004", employee("A1", "76", "110001 ", "1", snils1)) << true
        << "В файле нет сотрудников ЛПУ 110001";
    // Cut before A3, the file is not well formed, and the error must name it.
    QTest::newRow("truncated") << whole.left(whole.indexOf("A3")) << true << "e110001.xml";
    // Without sp_new.dbf the load stops with an error naming that table.
    QTest::newRow("no sp_new.dbf") << whole << false << "sp_new.dbf";
}

void TestRmisUtilities::staffCodesLoadRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, withSpNew);
    QFETCH(QString, message);
    StaffClinic s;
    if (!withSpNew)
        QVERIFY(QFile::remove(QDir(RmisWorkFolder::xmlFolder(s.c.config())).filePath("sp_new.dbf")));
    writeFile(s.path("e110001.xml"), file);
    try {
        StaffCodes::load(s.c.config(), s.c.db(), s.path("e110001.xml"), Feedback::none());
        QFAIL("the load went through");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
    }
    // After any refusal the codes read as set up: old1 on 1 and gone on 5.
    QCOMPARE(s.codes(), QStringLiteral("old1,,,,gone,"));
}

namespace {

QByteArray conversionFile(const QList<QPair<QString, QString>> &pairs)
{
    QString employees;
    // Every pair carries snils1; the old and new codes go into EMP_ID_OLD and EMP_ID_NEW.
    for (const auto &[from, to] : pairs)
        employees += QStringLiteral("<EMPLOYEE><EMP_ID_OLD>%1</EMP_ID_OLD><EMP_ID_NEW>%2</EMP_ID_NEW>"
                                    "<SNILS>%3</SNILS></EMPLOYEE>\n")
                         .arg(from, to, snils1);
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT><EMPLOYEES>\n%1</EMPLOYEES></ROOT>\n")
        .arg(employees)
        .toUtf8();
}

} // namespace

void TestRmisUtilities::staffCodesRecoded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<int>("changed");
    // The chain maps 111 to 222 and 222 to 333, and an empty old code to 444.
    const QByteArray chain = conversionFile({ { "111", "222" }, { "222", "333" }, { "", "444" } });
    // Rows 1 and 2 start with 111 and 222 and both end as 333, so the chain is followed; empty
    // codes do not take 444: two changes.
    QTest::newRow("chain") << "emp_list_convert_110001.xml" << chain << "333,333,,,gone," << 2;
    // The clinic code in the file name is not this clinic's, so nothing changes and the result is
    // 0.
    QTest::newRow("another clinic") << "emp_list_convert_110002.xml" << chain << "111,222,,,gone," << 0;
    // -1 marks a row that must throw; the file is cut before the second pair.
    QTest::newRow("truncated") << "emp_list_convert_110001.xml"
                               << chain.left(chain.indexOf("222</EMP_ID_OLD>")) << "111,222,,,gone," << -1;
}

void TestRmisUtilities::staffCodesRecoded()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, codes);
    QFETCH(int, changed);
    StaffClinic s;
    s.c.db().exec("UPDATE ffiov SET K_RMIS = '111' WHERE ShFiov = '1'");
    s.c.db().exec("UPDATE ffiov SET K_RMIS = '222' WHERE ShFiov = '2'");
    writeFile(s.path(name), file);
    try {
        // A throw is accepted only in a row whose changed is negative, and its text must name the
        // file; the codes are compared either way.
        QCOMPARE(StaffCodes::recode(s.c.db(), s.path(name), Feedback::none()), changed);
    } catch (const Error &e) {
        QVERIFY2(changed < 0 && e.text().contains(name), qPrintable(e.text()));
    }
    QCOMPARE(s.codes(), codes);
}

void TestRmisUtilities::staffCodeCommands()
{
    StaffClinic s;
    writeFile(s.path("e110001.xml"), employeeFile("V004", employees(true)));
    writeFile(s.path("emp_list_convert_110001.xml"), conversionFile({ { "A1", "B1" } }));
    CliRun run = runCli(s.c.startDir(), { "rmis", "staff-codes", "load", s.path("e110001.xml") });
    // load reports the three changes traced in staffCodesLoaded_data; recode then turns A1 into B1
    // only.
    QCOMPARE(run.out, QStringLiteral("Изменено кодов ЕРМИС: 3\n"));
    run = runCli(s.c.startDir(), { "rmis", "staff-codes", "recode", s.path("emp_list_convert_110001.xml") });
    QCOMPARE(run.out, QStringLiteral("Изменено кодов ЕРМИС: 1\n"));
    QCOMPARE(s.codes(), QStringLiteral("B1,,A2,,,"));
}

namespace {

// Answers the next file dialog with the file (cancels it when the path is
// empty) and keeps its name filter.
void answerFileDialog(const QString &path, QString *filter)
{
    // Retries every 100 ms until a QFileDialog is the active modal widget, then records its name
    // filters before answering it.
    QTimer::singleShot(100, [path, filter] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return answerFileDialog(path, filter);
        *filter = dialog->nameFilters().join(u';');
        if (path.isEmpty())
            return dialog->reject();
        // The first QLineEdit child takes the path, and Return accepts it.
        auto *name = dialog->findChild<QLineEdit *>();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        // The dialog takes the file once it has read its folder.
        if (dialog->isVisible())
            answerFileDialog(path, filter);
    });
}

} // namespace

void TestRmisUtilities::staffCodeButtons()
{
    StaffClinic s;
    QWidget window;
    const QString recodeFile = s.path("emp_list_convert_110001.xml");
    writeFile(recodeFile, conversionFile({ { "old1", "N1" } }));
    writeFile(s.path("e_other.xml"), employeeFile("V004", employee("X9", "76", "110002", "1", snils1)));
    QString filter;

    // A cancelled dialog makes recodeCodes return false, and the filter offered contains
    // emp_list_convert*.xml.
    answerFileDialog({}, &filter);
    QVERIFY(!StaffCodeButtons::recodeCodes(&window, s.c.config()));
    QVERIFY(filter.contains("(emp_list_convert*.xml)"));
    answerFileDialog(recodeFile, &filter);
    // Recoding old1 to N1 changes ffiov 1 only; gone on 5 is kept because the file does not
    // mention it.
    QVERIFY(StaffCodeButtons::recodeCodes(&window, s.c.config()));
    QCOMPARE(s.codes(), QStringLiteral("N1,,,,gone,"));

    // ok lives to the end of the test, gathering the message box of the refused load.
    ModalAnswerer ok;
    answerFileDialog(s.path("e_other.xml"), &filter);
    // Loading another clinic's file returns false, shows the refusal and keeps the codes; its
    // dialog offers e*.xml.
    QVERIFY(!StaffCodeButtons::loadCodes(&window, s.c.config()));
    QVERIFY(filter.contains("(e*.xml)"));
    QCOMPARE(ok.texts, QStringList { "В файле нет сотрудников ЛПУ 110001" });
    QCOMPARE(s.codes(), QStringLiteral("N1,,,,gone,"));

    Config::recordStartDir(s.c.startDir());
    TFSpVr staff;
    const QPushButton *load = staff.rmisCodesButton();
    const QPushButton *recode = staff.rmisRecodeButton();
    // Text and tool tip are compared together as one string.
    QCOMPARE(load->text() + '|' + load->toolTip(),
        QStringLiteral("Загрузить коды из РМИСа|Загрузка идет по СНИЛСу врача"));
    QCOMPARE(recode->text() + '|' + recode->toolTip(),
        QStringLiteral("Перекодировать коды ЕРМИС|Перекодирует заполненные коды ЕРМИС"));
}

QTEST_MAIN(TestRmisUtilities)
#include "tst_rmisutilities.moc"
