/*
 * Tests checkPackageFormat on zip packages built by the RmisPackageFixture helpers, comparing the
 * messages it returns and what becomes of the package afterwards. One TestClinic is created for
 * all slots and its work folder prepared, and each slot starts from an empty inbox under the
 * clinic's start folder. Packages come from the fixture's personal-data and case files, altered by
 * text replacements and encoded in Windows-1251 or UTF-8. Other slots inspect the stat table the
 * check appends persons to, read a case file directly with XmlRecordReader, and run the same check
 * through the command line.
 */
#include "RmisPackageFixture.h"
#include "TestKit.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/XmlRecordReader.h"
#include "rmis/CaseValues.h"
#include "rmis/FormatCheck.h"
#include "rmis/PackageIntake.h"
#include "rmis/RmisWorkFolder.h"
#include "testkit/JobDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace RmisPackageFixture;

class TestFormatCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void messages_data();
    void messages();
    void personsAppended();
    void federalValues();
    void intakeIntoFolderOfItsOwn();
    void memberLeavingTheFolder();
    void cancelledRunKeepsThePackage();
    void commandLine();

private:
    // Runs the format check with the clinic's config and database and returns its messages in the
    // order the check produced them.
    QStringList check(const QString &package, Feedback &feedback = Feedback::none());
    QStringList stat();
    // The inbox is the "in" folder under the clinic's start folder. Packages and their extraction
    // folders are created there.
    QString inbox() const { return QDir(m_clinic->startDir()).filePath(QStringLiteral("in")); }

    // Created once in initTestCase and shared by every slot, so database tables keep their rows
    // from one slot to the next.
    std::unique_ptr<TestClinic> m_clinic;
};

void TestFormatCheck::initTestCase()
{
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->fillDirectories();
    // Creates the work folder once, while personsAppended prepares it again to start from an empty
    // stat.
    RmisWorkFolder::prepare(m_clinic->config(), m_clinic->db());
}

void TestFormatCheck::init()
{
    // removeRecursively also returns true when the folder does not exist yet, so the very first
    // init passes.
    QVERIFY(QDir(inbox()).removeRecursively());
    QVERIFY(QDir().mkpath(inbox()));
}

QStringList TestFormatCheck::check(const QString &package, Feedback &feedback)
{
    return checkPackageFormat(m_clinic->config(), m_clinic->db(), package, feedback);
}

// The XML work folder's stat: Ogrn, Fam, Im, Ot, W, Id_RMIS of each row in order.
QStringList TestFormatCheck::stat()
{
    const auto xml = RmisWorkFolder::openXmlSet(m_clinic->config());
    QSqlQuery q = xml->exec(
        QStringLiteral(R"(SELECT "Ogrn", "Fam", "Im", "Ot", "W", "Id_RMIS" FROM "stat" ORDER BY "Iden")"));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        // Reads the six columns of the SELECT above and joins them with | to match the expected
        // strings in personsAppended.
        for (int i = 0; i < 6; ++i)
            values << q.value(i).toString();
        rows << values.join(u'|');
    }
    return rows;
}

void TestFormatCheck::messages_data()
{
    QTest::addColumn<QStringList>("changes"); // "L|from|to" or "H|from|to"; "L|" leaves the file out
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QStringList>("messages");
    // Appended to messages about a missing PACIENT or SLUCH, which name the case file.
    const QString inH = QStringLiteral(" в файле HM110001S45002_2401.xml!");
    // These three builders give the required-element messages for a record, the account and the
    // header, which differ only in their wording.
    const auto record = [](const char *name) {
        return QStringLiteral("Не заполнен обязательный элемент записи - %1!").arg(QLatin1String(name));
    };
    const auto account = [](const char *name) {
        return QStringLiteral("Не заполнен обязательный элемент счета - %1!").arg(QLatin1String(name));
    };
    const auto header = [](const char *name) {
        return QStringLiteral("Не заполнен обязательный элемент заголовка - %1!").arg(QLatin1String(name));
    };

    // With the fixture files unchanged, the federal-shaped package yields an empty message list.
    QTest::newRow("federal shape: no false messages") << QStringList() << false << QStringList();
    QTest::newRow("encoding in capitals")
        << QStringList { "L|windows-1251|WINDOWS-1251", "H|windows-1251|Windows-1251" } << false
        << QStringList();
    // Both files are still read as UTF-8, yet each reports the wrong encoding, spelled as in its
    // own declaration.
    QTest::newRow("utf-8: read, and told")
        << QStringList { "L|windows-1251|UTF-8", "H|windows-1251|utf-8" } << true
        << QStringList { "Неверная кодировка файла - UTF-8!", "Неверная кодировка файла - utf-8!" };
    // The version message arrives between two marker messages.
    QTest::newRow("another version") << QStringList { "L|<VERSION>2.1<|<VERSION>3.2<" } << false
                                     << QStringList { "!!!!", "Версией взаимодействия отлична от 2.1",
                                            "!!!!" };
    QTest::newRow("header elements missing")
        << QStringList { "L|<VERSION>2.1</VERSION>|", "L|<DATA>2024-02-01</DATA>|",
               "H|<FILENAME>HM110001S45002_2401</FILENAME>|" }
        << false << QStringList { header("VERSION"), header("DATA"), header("FILENAME") };
    QTest::newRow("case file named otherwise")
        << QStringList { "L|<FILENAME1>HM110001S45002_2401<|<FILENAME1>HM110001S45002_2402<" } << false
        << QStringList { "Неверное имя файла - HM110001S45002_2402!" };
    QTest::newRow("case file name missing") << QStringList { "L|<FILENAME1>HM110001S45002_2401</FILENAME1>|" }
                                            << false << QStringList { header("FILENAME1") };
    QTest::newRow("person without identifier")
        << QStringList { "L|<ID_PAC> 102 </ID_PAC>|<ID_PAC>  </ID_PAC>" } << false
        << QStringList { "Нет идентификатора пациента - !" };
    // Messages follow the order in which the check visits elements, not the order of the changes.
    // MONTH, emptied to a self-closing tag, comes after SUMMAV, and CODE_MO padded with spaces is
    // still not the clinic's.
    QTest::newRow("account") << QStringList { "H|<CODE>1</CODE>|", "H|<DSCHET>2024-02-01</DSCHET>|",
        "H|<MONTH>1</MONTH>|<MONTH/>", "H|<SUMMAV>0.00</SUMMAV>|", "H|<CODE_MO>110001<|<CODE_MO> 110002 <" }
                             << false
                             << QStringList { account("CODE"), account("DSCHET"), account("SUMMAV"),
                                    account("MONTH"), "CODE_MO не вашего ЛПУ !" };
    // Removing an element gives the required-element message. Leaving it blank instead, as done to
    // VPOLIS, the second record's ID_PAC and NPOLIS, gives a message of its own.
    QTest::newRow("record and patient") << QStringList { "H|<N_ZAP>1</N_ZAP>|", "H|<PR_NOV>0</PR_NOV>|",
        "H|<ID_PAC>7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60</ID_PAC>|", "H|<VPOLIS>3<|<VPOLIS> <",
        "H|<NPOLIS>4598765432101234</NPOLIS>|", "H|<NOVOR>0</NOVOR>|", "H|<ID_PAC> 102 </ID_PAC>|<ID_PAC/>",
        "H|<NPOLIS>123456<|<NPOLIS><" } << false
                                        << QStringList { record("N_ZAP"), record("PR_NOV"), record("ID_PAC"),
                                               "Нет типа полиса - !", record("NPOLIS"), record("NOVOR"),
                                               "Нет идентификатора пациента - !", "Нет полиса - !" };
    QTest::newRow("case elements") << QStringList { "H|<IDCASE>1</IDCASE>|", "H|<USL_OK>3</USL_OK>|",
        "H|<VIDPOM>13</VIDPOM>|", "H|<FOR_POM>3</FOR_POM>|", "H|<LPU>110001</LPU>|", "H|<PROFIL>97</PROFIL>|",
        "H|<DET>0</DET>|", "H|<NHISTORY>13</NHISTORY>|" }
                                   << false
                                   << QStringList { record("IDCASE"), record("USL_OK"), record("VIDPOM"),
                                          record("FOR_POM"), record("LPU"), record("PROFIL"), record("DET"),
                                          record("NHISTORY") };
    // This inserts a second SLUCH holding only IDCASE into the first record. Each other required
    // case element is reported once, for that added case.
    QTest::newRow("a second case of the record is checked too")
        << QStringList { "H|</COMENTSL>\r\n  </SLUCH>|</COMENTSL>\r\n  "
                         "</SLUCH><COMENTZ/><SLUCH><IDCASE>9</IDCASE></SLUCH>" }
        << false
        << QStringList { record("USL_OK"), record("VIDPOM"), record("FOR_POM"), record("LPU"),
               record("PROFIL"), record("DET"), record("NHISTORY") };
    // Renaming PACIENT ends the case file's checks at that point. PR_NOV, met before it, is
    // reported, but the removed NOVOR is not.
    QTest::newRow("no patient: the file's steps stop") << QStringList {
        "H|<PR_NOV>0</PR_NOV>|", "H|<PACIENT><ID_PAC>7f1e|<PATIENT><ID_PAC>7f1e",
        "H|</PACIENT>\r\n  <SLUCH><IDCASE>1<|</PATIENT>\r\n  <SLUCH><IDCASE>1<", "H|<NOVOR>0</NOVOR>|"
    } << false << QStringList { record("PR_NOV"), "Нет обязательного элемента PACIENT" + inH };
    QTest::newRow("no case: the file's steps stop") << QStringList { "H|<SLUCH><IDCASE>1<|<CASE><IDCASE>1<",
        "H|</COMENTSL>\r\n  </SLUCH>|</COMENTSL>\r\n  </CASE>",
        "H|<NHISTORY>13</NHISTORY>|" } << false << QStringList { "Нет обязательного элемента SLUCH" + inH };
    // A missing ZGLV stops only the personal-data file, and the case file's NOVOR fault is still
    // reported.
    QTest::newRow("no header: that file's steps stop, the other file is checked")
        << QStringList { "L|<ZGLV>|<HEAD>", "L|</ZGLV>|</HEAD>", "H|<NOVOR>0</NOVOR>|" } << false
        << QStringList { "Нет обязательного элемента ZGLV в файле LM110001S45002_2401.xml!",
               record("NOVOR") };
    // Leaving the personal-data file out gives the opening error, and the case file is still
    // checked afterwards.
    QTest::newRow("personal-data file missing") << QStringList { "L|", "H|<NOVOR>0</NOVOR>|" } << false
                                                << QStringList { "Ошибка открытия файла!", record("NOVOR") };
    // Renaming a closing ZAP makes the case file malformed. The PR_NOV message gathered before the
    // break is then dropped, and only the opening error remains.
    QTest::newRow("case file broken after a record with a fault: only the opening message") << QStringList {
        "H|<PR_NOV>0</PR_NOV>|", "H|</SLUCH>\r\n </ZAP>\r\n</ZL_LIST>|</SLUCH>\r\n </ZAPP>\r\n</ZL_LIST>"
    } << false << QStringList { "Ошибка открытия файла!" };
}

void TestFormatCheck::messages()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, utf8);
    QFETCH(QStringList, messages);
    QString persons = personsFile();
    QString cases = caseFile();
    bool withPersons = true;
    bool wellFormed = true;
    for (const QString &change : changes) {
        // The change is split on |, so no from or to text may contain that character. A change
        // with only two parts drops the personal-data file.
        const QStringList parts = change.split(u'|');
        if (parts.size() == 2) {
            withPersons = false;
            continue;
        }
        // L selects the personal-data text and anything else the case text, both altered in place
        // through the reference.
        QString &text = parts[0] == u"L" ? persons : cases;
        text = changed(text, parts[1], parts[2]);
        // A ZAPP anywhere in a replacement marks the archive as holding a malformed file, and
        // writePackage is told so.
        wellFormed = wellFormed && !parts[2].contains(QStringLiteral("ZAPP"));
    }
    // With utf8 set, the texts are written as UTF-8 bytes whatever their declarations say.
    const auto bytes
        = [&](const QString &text) { return utf8 ? text.toUtf8() : encodeText(text, CodePage::Cp1251); };
    QList<std::pair<QString, QByteArray>> files { { stem + QStringLiteral(".xml"), bytes(cases) } };
    // The personal-data file is placed first in the archive.
    if (withPersons)
        files.prepend({ QStringLiteral("LM110001S45002_2401.xml"), bytes(persons) });
    const QString package = writePackage(inbox(), stem + QStringLiteral(".zip"), files, wellFormed);
    QVERIFY(!package.isEmpty());
    QCOMPARE(check(package), messages);
    QVERIFY(!QFileInfo::exists(package)); // the check ended without an error
}

void TestFormatCheck::personsAppended()
{
    const QString ogrn = QStringLiteral("1021100000001");
    RmisWorkFolder::prepare(m_clinic->config(), m_clinic->db()); // an empty stat
    // The good package yields no messages and appends its two persons.
    QVERIFY(check(writeGoodPackage(inbox())).isEmpty());
    const QStringList good { ogrn
            + QStringLiteral("|Щукина|Анна|Ильинична|Ж|7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60"),
        ogrn + QStringLiteral("|Орлов|Пётр||М|102") };
    QCOMPARE(stat(), good);

    // Appended after the rows there; W other than 1 and 2 is left empty; no ID_PAC is "0".
    QString persons = changed(personsFile(), QStringLiteral("<W>1</W>"), QStringLiteral("<W>3</W>"));
    persons = changed(persons, QStringLiteral("<ID_PAC> 102 </ID_PAC>"), QString());
    QCOMPARE(check(writeGoodPackage(inbox(), persons)), QStringList { "Нет идентификатора пациента - !" });
    // The first person comes out as before, while the second now has an empty W and an Id_RMIS of
    // 0. Both land after the earlier two rows, since stat is ordered by Iden.
    const QStringList again { good[0], ogrn + QStringLiteral("|Орлов|Пётр|||0") };
    QCOMPARE(stat(), good + again);

    // A personal-data file that turns out broken appends nothing.
    persons = changed(personsFile(), QStringLiteral("</PERS_LIST>"), QStringLiteral("</PERS>"));
    const QString package = writePackage(inbox(), stem + QStringLiteral(".zip"),
        { { QStringLiteral("LM110001S45002_2401.xml"), encodeText(persons, CodePage::Cp1251) },
            { stem + QStringLiteral(".xml"), encodeText(caseFile(), CodePage::Cp1251) } },
        false);
    QCOMPARE(check(package), QStringList { "Ошибка открытия файла!" });
    // Still only the four rows left by the two earlier runs.
    QCOMPARE(stat().size(), 4);
}

// The values the conversion and the register builder take from a federal file.
void TestFormatCheck::federalValues()
{
    // Only the case file is needed here, written straight into the inbox and read record by record
    // without a package.
    const QString path = QDir(inbox()).filePath(QStringLiteral("H.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encodeText(caseFile(), CodePage::Cp1251));
    file.close();
    XmlRecordReader reader(path, QStringLiteral("ZAP"));
    const XmlNode *zap = reader.next();
    QVERIFY(zap);
    QCOMPARE(patientKey(zap->required(u"PACIENT")), QStringLiteral("7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60"));
    const XmlNode &sluch = zap->required(u"SLUCH");
    QCOMPARE(companionDiagnoses(sluch), QStringList({ "I10", "E11.9" }));
    QStringList services;
    // One USL yields an identifier and the other a plain number, and serviceNumber returns both as
    // text.
    for (const XmlNode *usl : sluch.repeated(u"USL"))
        services << serviceNumber(*usl);
    QCOMPARE(services, QStringList({ "0b8e4c2e-5d1a-4f7b-8e9c-0a1b2c3d4e5f", "2" }));
    QStringList sanctions;
    for (const XmlNode *sank : sluch.repeated(u"SANK"))
        sanctions << sank->text(u"NPL");
    QCOMPARE(sanctions, QStringList { "5" });
    // The second record's ID_PAC is padded with spaces in the fixture, yet the key comes back
    // trimmed.
    QCOMPARE(patientKey(reader.next()->required(u"PACIENT")), QStringLiteral("102"));
}

void TestFormatCheck::intakeIntoFolderOfItsOwn()
{
    // An earlier intake's folder with a file of the package's name in it.
    const QString taken = QDir(inbox()).filePath(stem);
    QVERIFY(QDir().mkpath(taken));
    QFile stale(QDir(taken).filePath(stem + QStringLiteral(".xml")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    const QString package = writeGoodPackage(
        inbox(), personsFile(), changed(caseFile(), QStringLiteral("<NOVOR>0</NOVOR>"), {}));
    // The reported NOVOR fault shows the package's own files were read rather than the stale one.
    QCOMPARE(check(package), QStringList { "Не заполнен обязательный элемент записи - NOVOR!" });
    QVERIFY(stale.open(QIODevice::ReadOnly));
    QCOMPARE(stale.readAll(), QByteArray("stale"));
    // The package was extracted into the folder with the _2 suffix, since the plain name was
    // already taken.
    QVERIFY(QFileInfo(QDir(inbox()).filePath(stem + QStringLiteral("_2/") + stem + QStringLiteral(".xml")))
                .isFile());
    // The package is removed once the check ends without an error, while its extraction folder
    // stays, so the next free suffix is _3.
    QVERIFY(!QFileInfo::exists(package));

    // The next intake of that name takes the next number.
    QCOMPARE(
        extractionFolderFor(writeGoodPackage(inbox())), QDir(inbox()).filePath(stem + QStringLiteral("_3")));
}

void TestFormatCheck::memberLeavingTheFolder()
{
    const QString package = QDir(inbox()).filePath(stem + QStringLiteral(".zip"));
    // python3 writes the zip directly so that it can hold a member whose path climbs out of the
    // extraction folder.
    QVERIFY(externalCheck(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import zipfile,sys\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    z.writestr('LM110001S45002_2401.xml', '<a/>')\n"
                           "    z.writestr('../x', 'outside')\n"),
            package }));
    // Such a member makes the check throw instead of returning messages.
    QVERIFY_THROWS_EXCEPTION(Error, check(package));
    // After the failure the package is kept in place.
    QVERIFY(QFileInfo(package).isFile());
    // No extraction folder is left behind, so the package is the inbox's only entry.
    QCOMPARE(QDir(inbox()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { stem + ".zip" });
    // Nothing named x appears one level above the inbox either.
    QVERIFY(!QFileInfo::exists(QDir(m_clinic->startDir()).filePath(QStringLiteral("x"))));
}

void TestFormatCheck::cancelledRunKeepsThePackage()
{
    const QString package = writeGoodPackage(inbox());
    // Asks to cancel as soon as the phase named here has been reported, which the phase list below
    // shows is the third one.
    RecordingFeedback cancelling([](const RecordingFeedback &f) {
        return f.phases.contains(QStringLiteral("Проверка файла случаев"));
    });
    try {
        check(package, cancelling);
        QFAIL("a cancelled check went on");
    } catch (const Error &e) {
        // Cancellation surfaces as an Error carrying Feedback's cancelled text.
        QCOMPARE(e.text(), Feedback::cancelledText());
    }
    QCOMPARE(cancelling.phases,
        QStringList({ "Распаковка пакета", "Проверка файла пациентов", "Проверка файла случаев" }));
    // The package stays in the inbox, so a rerun with the default feedback completes and then
    // removes it.
    QVERIFY(QFileInfo(package).isFile());
    QVERIFY(check(package).isEmpty()); // the run can be repeated
    QVERIFY(!QFileInfo::exists(package));
}

// The command prepares the form as opening it does, then prints one message a line.
void TestFormatCheck::commandLine()
{
    const auto xml = RmisWorkFolder::openXmlSet(m_clinic->config());
    // A stray usl_od row that preparing the form must clear.
    xml->exec(QStringLiteral(R"(INSERT INTO "usl_od" ("Iden", "K_vr") VALUES (1, 'x'))"));
    QString cases = changed(caseFile(), QStringLiteral("<VPOLIS>3<"), QStringLiteral("<VPOLIS><"));
    cases = changed(cases, QStringLiteral("<NOVOR>0</NOVOR>"), {});
    const QString package = writeGoodPackage(inbox(), personsFile(), cases);
    const CliRun run
        = runCli(m_clinic->startDir(), { QStringLiteral("rmis"), QStringLiteral("check-format"), package });
    // The exit code is 0 even though the package has faults, because messages are output rather
    // than failures.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(
        run.out, QStringLiteral("Нет типа полиса - !\nНе заполнен обязательный элемент записи - NOVOR!\n"));
    QCOMPARE(xml->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "usl_od")")).toInt(), 0);
    // There are two rows, the package's two persons, although earlier slots (run in declaration
    // order) left rows in stat. The command's preparation therefore emptied stat first.
    QCOMPARE(xml->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "stat")")).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestFormatCheck)
#include "tst_formatcheck.moc"
