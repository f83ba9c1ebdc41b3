/*
 * Drives RmisConversion end to end. Each test builds a package from the XML helpers below, zips it
 * through RmisPackageFixture::writePackage into the clinic's start folder, runs
 * RmisConversion::prepare and then convert, and reads back the transfer table set and the
 * ошибки.txt list. init gives every test a fresh TestClinic whose doctors have RMIS codes of R
 * plus ShFiov, with extra diagnoses and services, a prepared work folder and small DBF reference
 * files; tests needing other references delete files afterwards. rows() flattens results, so each
 * expectation is one literal with | between columns and ; between rows.
 */
#include "RmisPackageFixture.h"
#include "TestKit.h"
#include "platform/CodePage.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "rmis/CaseConversion.h"
#include "rmis/RmisWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Small hand-made packages of layout 3.1 for the test clinic (Mkod 110001):
// one record of patient P1 whose one episode has one service of doctor R101,
// changed by each case to show one rule of the conversion.
namespace {

// The non-resident rows replace this stem with one that carries T where the insurer number stands.
const QString insurerStem = QStringLiteral("HM110001S45002_2401");

// Multi-argument arg fills %1 with the account fields and %2 with the records in one pass, so a %
// inside the inserted XML is left alone. An empty records string gives a package with no ZAP.
QString caseFile(
    const QString &records, const QString &account = QStringLiteral("<YEAR>2024</YEAR><MONTH>1</MONTH>"))
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZL_LIST>\r\n"
        " <ZGLV><VERSION>3.1</VERSION><DATA>2024-02-01</DATA><FILENAME>H</FILENAME>"
        "<SD_Z>1</SD_Z></ZGLV>\r\n"
        " <SCHET><CODE>7</CODE><CODE_MO>110001</CODE_MO>%1<NSCHET>1-2401</NSCHET></SCHET>\r\n"
        "%2</ZL_LIST>\r\n")
        .arg(account, records);
}

// The arguments fill %1, %2, %3 and %4 in order, but the template places %4 (count, in KOL_USL)
// before %3 (doctor, in CODE_MD). UROV 4 is always present; tests that need it missing strip it
// with replace.
QString service(const QString &idserv, const QString &code = QStringLiteral("B01.047.001"),
    const QString &doctor = QStringLiteral("R101"), const QString &count = QStringLiteral("1"))
{
    return QStringLiteral(
        "<USL><IDSERV>%1</IDSERV><PROFIL>97</PROFIL><DATE_IN>2024-01-10</DATE_IN><DS>J06.9</DS>"
        "<CODE_USL>%2</CODE_USL><UROV>4</UROV><KOL_USL>%4</KOL_USL><PRVS>76</PRVS>"
        "<CODE_MD>%3</CODE_MD></USL>")
        .arg(idserv, code, doctor, count);
}

// purpose lands before NHISTORY and the services at the end of SL; an empty purpose leaves the SL
// without P_CEL, as the no-purpose row needs.
QString episode(const QString &inner = service(QStringLiteral("1")),
    const QString &card = QStringLiteral("12"), const QString &purpose = QStringLiteral("<P_CEL>1.1</P_CEL>"))
{
    return QStringLiteral(
        "<SL><DET>0</DET>%1<NHISTORY>%2</NHISTORY><DS1>J06.9</DS1><DS2>I10</DS2><C_ZAB>2</C_ZAB>"
        "<PRVS>76</PRVS><IDDOKT>R101</IDDOKT>%3</SL>")
        .arg(purpose, card, inner);
}

// The patient is always P1 with MCOD 110001 and SMO_OK 45000, the code listed in sp_terr.dbf. usl
// fills USL_OK: the inpatient row's 1 is expected to produce nothing, while the default 3
// converts.
QString record(const QString &episodes = episode(), const QString &novor = QStringLiteral("0"),
    const QString &number = QStringLiteral("1"), const QString &usl = QStringLiteral("3"))
{
    return QStringLiteral(
        " <ZAP><N_ZAP>%4</N_ZAP><PR_NOV>0</PR_NOV><PACIENT><ID_PAC>P1</ID_PAC><VPOLIS>3</VPOLIS>"
        "<NPOLIS>4598765432101234</NPOLIS><SMO_OK>45000</SMO_OK><MCOD>110001</MCOD>"
        "<NOVOR>%2</NOVOR></PACIENT>"
        "<Z_SL><IDCASE>1</IDCASE><USL_OK>%3</USL_OK><DATE_Z_1>2024-01-10</DATE_Z_1>"
        "<DATE_Z_2>2024-01-17</DATE_Z_2><RSLT>301</RSLT><ISHOD>304</ISHOD>%1</Z_SL></ZAP>\r\n")
        .arg(episodes, novor, usl, number);
}

// Persons file of layout 3.1; an empty argument gives a file with no PERS.
QString personsFile(const QString &persons)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<PERS_LIST>\r\n"
                          " <ZGLV><VERSION>3.1</VERSION><DATA>2024-02-01</DATA><FILENAME>L</FILENAME>"
                          "<FILENAME1>H</FILENAME1></ZGLV>\r\n%1</PERS_LIST>\r\n")
        .arg(persons);
}

// kladrg selects the address. By the expectations below, the default resolves to the city row plus
// the one street, 43001000005 to the village row, an unlisted street code to the city only, and
// 99000001000 to nothing. extra is appended inside PERS, as the newborn row does with the parent
// fields.
QString person(const QString &kladrg = QStringLiteral("43000001000001200"), const QString &extra = QString())
{
    return QStringLiteral(
        " <PERS><ID_PAC>P1</ID_PAC><FAM>Щукина</FAM><IM>Анна</IM><OT>Ильинична</OT><W>2</W>"
        "<DR>1980-05-01</DR><DOCTYPE>14</DOCTYPE><DOCSER>45 01</DOCSER><DOCNUM>123456</DOCNUM>"
        "<SNILS>111-222-333 44</SNILS><KLADRG>%1</KLADRG>%2</PERS>\r\n")
        .arg(kladrg, extra);
}

// The package's files: the case file H… and L…, and C… and LC… when given.
struct Package
{
    QString cases = caseFile(record());
    QString persons = personsFile(person());
    // When empty, write() adds neither the C nor the LC file, whatever oncologyPersons holds.
    QString oncologyCases;
    QString oncologyPersons;
    // onePackageFile replaces only its first character, so the zip and every inner file follow
    // this stem.
    QString stem = insurerStem;
};

} // namespace

// Lets QTest::addColumn and QFETCH carry Package; the macro has to stand at global scope, which is
// why the anonymous namespace is closed around it.
Q_DECLARE_METATYPE(Package)

namespace {

// Example: stem HM110001S45002_2401 with letters LC gives LCM110001S45002_2401.xml.
QString onePackageFile(const Package &p, const QString &letters)
{
    return letters + p.stem.mid(1) + QStringLiteral(".xml");
}

// Each column is turned into text, so NULL and empty both show as nothing between bars; columns
// join with |, rows with ;, and a query with no rows gives an empty string.
QString rows(const TableSet &set, const QString &sql)
{
    QSqlQuery q = set.exec(sql);
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(u'|');
    }
    return out.join(u';');
}

} // namespace

// Qt Test runs the private slots in declaration order and calls init before each one, so every
// test starts from a freshly built clinic; the private helpers all act on m_clinic's configuration
// and database.
class TestCaseConversion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void edgeCases_data();
    void edgeCases();
    void coupon();
    void summary_data();
    void summary();
    void stopLeavesNothing();
    void realShapedPackage_data();
    void realShapedPackage();
    void missingReferenceFile();
    void transferFolderOfTheDatabase();
    void independentCheck();

private:
    Config config() const { return m_clinic->config(); }
    // Returns the zip path, or an empty string when writing or a check failed.
    QString write(const Package &p);
    // Writes, prepares and converts in that order, throwing Error instead of converting when no
    // zip was written; nurses is passed through unchanged.
    RmisConversion::Result convert(const Package &p, bool nurses = false);
    std::unique_ptr<TableSet> transfer();
    // Gives an empty string when the list file cannot be opened.
    QString errorList();
    void writeReferenceFiles();
    // Replaced in every init; the helpers assume it exists.
    std::unique_ptr<TestClinic> m_clinic;
};

void TestCaseConversion::init()
{
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->fillDirectories();
    TableSet &db = m_clinic->db();
    // Every doctor gets an RMIS code of R followed by ShFiov, so R101, R102 and R201 in the
    // packages resolve to 101, 102 and 201, while R777 and R999 resolve to no one.
    db.exec(QStringLiteral(R"(UPDATE "ffiov" SET "K_RMIS" = 'R' || "ShFiov")"));
    // The SNILS that realShapedPackage puts in IDDOKT and CODE_MD; its expectations read doctor
    // 101 back.
    db.exec(QStringLiteral(R"(UPDATE "ffiov" SET "SS" = '038-077-626 70' WHERE "ShFiov" = '101')"));
    // I10 and C50.9 become known diagnoses; X99 and Q00 stay unknown, which gives coupon its
    // diagnosis errors.
    m_clinic->insert(
        QStringLiteral("nozolog"), { { "Code", "I10" }, { "Name", "Гипертензия" }, { "Oms", "+" } });
    m_clinic->insert(
        QStringLiteral("nozolog"), { { "Code", "C50.9" }, { "Name", "Новообразование" }, { "Oms", "+" } });
    // A06.09.005 with specialty 039 serves the rent rows, and B02.031.001 with 027 serves the
    // nurse row.
    for (const auto &[code, specialty] :
        { std::pair { "A06.09.005", "039" }, std::pair { "B02.031.001", "027" } }) {
        m_clinic->insert(QStringLiteral("fys"),
            { { "Kod_us_mz", code }, { "Kod_usl", "2001" }, { "Da_n", QDate(2019, 1, 1) },
                { "Kod_sp", specialty }, { "OMS", "+" }, { "Pos", "+" } });
    }
    // The work folder is prepared before the reference files are written into its xml folder.
    RmisWorkFolder::prepare(config(), db);
    writeReferenceFiles();
}

void TestCaseConversion::writeReferenceFiles()
{
    const QDir folder(RmisWorkFolder::xmlFolder(config()));
    // Writes one Cp866 DBF; values go to fields by position, so each record lists them in field
    // order.
    const auto dbf
        = [&](const QString &name, const QList<DbfField> &fields, const QList<QVariantList> &records) {
              DbfWriter w(folder.filePath(name + QStringLiteral(".dbf")), fields, CodePage::Cp866);
              for (const QVariantList &r : records) {
                  for (int i = 0; i < r.size(); ++i)
                      w.setValue(i, r[i]);
                  w.appendRecord();
              }
              w.commit();
          };
    // The episodes use RSLT 301 and ISHOD 304, the first row here; coupon expects Rez_ob 3, that
    // row's OLD_KOD, beside ISX_L 304 and Rez_ob_XML 301.
    dbf(QStringLiteral("isx_rz"),
        { { "NEW_RES_KO", 'N', 3, 0, 0 }, { "NEW_IS_KOD", 'N', 3, 0, 0 }, { "OLD_KOD", 'C', 2, 0, 0 } },
        { { 301, 304, "3" }, { 302, 304, "4" }, { 302, 304, "5" } });
    // 2.6 twice: no one purpose.
    dbf(QStringLiteral("cel_pos"), { { "KOD_XML", 'C', 5, 0, 0 }, { "N_KOD", 'C', 1, 0, 0 } },
        { { "1.1", "1" }, { "3.0", "9" }, { "2.6", "4" }, { "2.6", "5" } });
    // Maps SMO_OK 45000 to 1101, the Terr expected for a non-resident; 46000 is not listed, which
    // the unknown-territory row relies on.
    dbf(QStringLiteral("sp_terr"), { { "TF_OKATO", 'C', 5, 0, 0 }, { "TF_OLD", 'C', 4, 0, 0 } },
        { { "45000", "1101" } });
    // One row with G_S 1 and one with G_S 0; the expectations read them as Gs 1 and Gs 2.
    dbf(QStringLiteral("kladr"),
        { { "C_REG", 'C', 2, 0, 0 }, { "C_RAYON", 'C', 3, 0, 0 }, { "C_GOROD", 'C', 3, 0, 0 },
            { "C_PUNKT", 'C', 3, 0, 0 }, { "G_S", 'N', 1, 0, 0 }, { "INDEXX", 'C', 6, 0, 0 },
            { "SOCR", 'C', 10, 0, 0 }, { "NAME", 'C', 40, 0, 0 } },
        { { "43", "000", "001", "000", 1, "627300", "г", "Нижнереченск" },
            { "43", "001", "000", "005", 0, "627311", "с", "Луговое" } });
    // The street code equals the default KLADRG, so only that person's address gets a street.
    dbf(QStringLiteral("street"), { { "CODE", 'C', 17, 0, 0 }, { "NAME_STREE", 'C', 100, 0, 0 } },
        { { "43000001000001200", "ул. Весенняя" } });
}

QString TestCaseConversion::write(const Package &p)
{
    QList<std::pair<QString, QByteArray>> files {
        { onePackageFile(p, QStringLiteral("H")), encodeText(p.cases, CodePage::Cp1251) },
        { onePackageFile(p, QStringLiteral("L")), encodeText(p.persons, CodePage::Cp1251) },
    };
    // C and LC are always written together, LC even when oncologyPersons is empty.
    if (!p.oncologyCases.isEmpty()) {
        files.append(
            { onePackageFile(p, QStringLiteral("C")), encodeText(p.oncologyCases, CodePage::Cp1251) });
        files.append(
            { onePackageFile(p, QStringLiteral("LC")), encodeText(p.oncologyPersons, CodePage::Cp1251) });
    }
    // The zip goes to the clinic's start folder, named after the package stem.
    return RmisPackageFixture::writePackage(m_clinic->startDir(), p.stem + QStringLiteral(".zip"), files);
}

RmisConversion::Result TestCaseConversion::convert(const Package &p, bool nurses)
{
    const QString zip = write(p);
    if (zip.isEmpty())
        throw Error(QStringLiteral("the package was not written"));
    // prepare runs before every conversion, including repeated ones within one test.
    RmisConversion::prepare(config());
    return RmisConversion::convert(config(), m_clinic->db(), zip, nurses, Feedback::none());
}

std::unique_ptr<TableSet> TestCaseConversion::transfer()
{
    return TableSet::open(RmisWorkFolder::transferFolder(config()));
}

QString TestCaseConversion::errorList()
{
    // The list lives in the transfer folder and is read back as windows-1251.
    QFile list(QDir(RmisWorkFolder::transferFolder(config())).filePath(QStringLiteral("ошибки.txt")));
    return list.open(QIODevice::ReadOnly) ? decodeText(list.readAll(), CodePage::Cp1251) : QString();
}

void TestCaseConversion::edgeCases_data()
{
    // Each row holds a package, the D_LPU rent value, one or more queries separated by ;, and
    // their flattened results joined by ;.
    QTest::addColumn<Package>("package");
    QTest::addColumn<int>("rent");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    const QString errors = QStringLiteral(
        R"(SELECT "IM_POL", "BAS_EL", "N_ZAP", "IDCASE", "IDSERV", "COMMENT" FROM "temp_xml" ORDER BY "OSHIB")");
    const QString lines = QStringLiteral(
        R"(SELECT "K_usl_mz", "K_vr", "K_ss", "Kol", "IdRmis" FROM "usl_od" ORDER BY "K_usl_mz")");
    // One row of three numbers: coupons in stat, lines in usl_od and errors in temp_xml.
    const QString counts = QStringLiteral(
        R"(SELECT (SELECT COUNT(*) FROM "stat"), (SELECT COUNT(*) FROM "usl_od"), (SELECT COUNT(*) FROM "temp_xml"))");

    Package p;
    // Only CODE_MO changes, to 110002; the row expects no coupon, no line and one SCHET-level
    // error.
    p.cases = RmisPackageFixture::changed(
        caseFile(record()), QStringLiteral("<CODE_MO>110001"), QStringLiteral("<CODE_MO>110002"));
    QTest::newRow("another clinic") << p << 0 << counts + QStringLiteral(";") + errors
                                    << "0|0|1;CODE_MO|SCHET|0|0|0|Код МО не вашего ЛПУ";
    // Reset so that the next rows start from the default package.
    p = Package();
    // USL_OK 1 instead of 3: the record is expected to be skipped without an error, with all three
    // counts at 0.
    p.cases = caseFile(record(episode(), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1")));
    QTest::newRow("inpatient case") << p << 0 << counts << "0|0|0";

    // Two A06.09.005 services with counts 2 and 3. Both rows expect one merged line with IdRmis
    // a;b, with Kol 5 when rent is 1 and 3 when rent is 0.
    const QString xray = service(QStringLiteral("a"), QStringLiteral("A06.09.005"), QStringLiteral("R101"),
                             QStringLiteral("2"))
        + service(
            QStringLiteral("b"), QStringLiteral("A06.09.005"), QStringLiteral("R101"), QStringLiteral("3"));
    p.cases = caseFile(record(episode(xray)));
    QTest::newRow("039 twice, rent 1") << p << 1 << lines << "A06.09.005|101||5|a;b";
    QTest::newRow("039 twice, rent 0") << p << 0 << lines << "A06.09.005|101||3|a;b";

    // Both services are by R201, doctor 201; the expectations put 201 in K_ss for B01.047.001 and
    // in K_vr for B02.031.001.
    p.cases = caseFile(
        record(episode(service(QStringLiteral("1"), QStringLiteral("B02.031.001"), QStringLiteral("R201"))
            + service(QStringLiteral("2"), QStringLiteral("B01.047.001"), QStringLiteral("R201")))));
    QTest::newRow("nurse") << p << 0 << lines << "B01.047.001||201|1|2;B02.031.001|201||1|1";

    // A SANK before the service: a coupon is expected, but no line and no error.
    p.cases = caseFile(record(episode(
        QStringLiteral("<SANK><S_CODE>1</S_CODE><NPL>5</NPL></SANK>") + service(QStringLiteral("1")))));
    QTest::newRow("sanction") << p << 0 << counts << "1|0|0";

    // purpose is empty, so the SL has no P_CEL and Cel_p is expected as 9; the next row's P_CEL
    // 2.6 is expected as 7.
    p.cases = caseFile(record(episode(service(QStringLiteral("1")), QStringLiteral("12"), QString())));
    QTest::newRow("no purpose") << p << 0 << QStringLiteral(R"(SELECT "Cel_p" FROM "stat")") << "9";
    p.cases = caseFile(record(
        episode(service(QStringLiteral("1")), QStringLiteral("12"), QStringLiteral("<P_CEL>2.6</P_CEL>"))));
    QTest::newRow("two purposes") << p << 0 << QStringLiteral(R"(SELECT "Cel_p" FROM "stat")") << "7";

    p.cases = caseFile(record(), QStringLiteral("<YEAR>2020</YEAR><MONTH>2</MONTH>"));
    QTest::newRow("February") << p << 0 << QStringLiteral(R"(SELECT "D_zapol" FROM "stat")") << "2020-02-28";

    // The H file keeps its default record, so stat gets Iden 1 from it and Iden 2, with SL ON,
    // from the C file.
    p = Package();
    // Of the two NAPR and the two CONS, only the dated one of each is expected in napr and consil,
    // and of the two B_DIAG only the one with DIAG_CODE reaches onko_sl. counts then reads 2
    // coupons, 1 line (the H file's service) and no error.
    p.oncologyCases = caseFile(record(QStringLiteral(
        "<SL><DET>0</DET><NHISTORY>40</NHISTORY><DS1>C50.9</DS1><DS_ONK>1</DS_ONK>"
        "<NAPR><NAPR_MO>110002</NAPR_MO><NAPR_V>0</NAPR_V></NAPR>"
        "<NAPR><NAPR_DATE>2024-01-11</NAPR_DATE><NAPR_V>3</NAPR_V><MET_ISSL>2</"
        "MET_ISSL><NAPR_USL>A06.09.007</NAPR_USL></NAPR>"
        "<CONS><PR_CONS>1</PR_CONS><DT_CONS>2024-01-12</DT_CONS></CONS><CONS><PR_CONS>0</PR_CONS></CONS>"
        "<ONK_SL><DS1_T>1</DS1_T><STAD>2</STAD><B_DIAG><DIAG_TIP>1</DIAG_TIP></B_DIAG>"
        "<B_DIAG><DIAG_TIP>2</DIAG_TIP><DIAG_CODE>4</DIAG_CODE></B_DIAG></ONK_SL>"
        "<PRVS>76</PRVS><IDDOKT>R101</IDDOKT></SL>")));
    p.oncologyPersons = personsFile(person());
    QTest::newRow("oncology referral without date")
        << p << 0
        << QStringLiteral(
               R"(SELECT "Iden", "SL", "Cel_p", "DS_ONK", "NPR_DATE" FROM "stat" ORDER BY "Iden";)"
               R"(SELECT "IDENT", "NAPR_V", "NAPR_DATE", "MET_ISSL" FROM "napr";)"
               R"(SELECT "IDENT", "PR_CONS", "DT_CONS" FROM "consil";)"
               R"(SELECT "IDENT", "DIAG_TIP", "DS1_T", "STAD", "DIAG_CODE", "D_PROT" FROM "onko_sl";)")
            + counts
        << "1||1|0|1899-12-30;2|ON|7|1|1900-01-01;2|3|2024-01-11|2;2|1|2024-01-12;2|2|1|2|4|1899-12-30;2|1|0";

    p = Package();
    // Three episodes with cards 12, 13 and 14 give three coupons that repeat the person's fields:
    // W 2 is expected as Ж, and DOCSER and DOCNUM join with a space into Sn_dok.
    p.cases = caseFile(record(episode(service(QStringLiteral("1")), QStringLiteral("12"))
        + episode(service(QStringLiteral("2")), QStringLiteral("13"))
        + episode(service(QStringLiteral("3")), QStringLiteral("14"))));
    QTest::newRow("three coupons of a patient")
        << p << 0
        << QStringLiteral(
               R"(SELECT "Nub_k", "Fam", "Im", "Ot", "W", "Dr", "Sn_dok", "Ss", "Gs" FROM "stat" ORDER BY "Iden")")
        << "12|Щукина|Анна|Ильинична|Ж|1980-05-01|45 01 123456|111-222-333 44|1;"
           "13|Щукина|Анна|Ильинична|Ж|1980-05-01|45 01 123456|111-222-333 44|1;"
           "14|Щукина|Анна|Ильинична|Ж|1980-05-01|45 01 123456|111-222-333 44|1";

    p = Package();
    // NOVOR 1 with the parent fields: the family row takes the parent's name and birth date, but
    // the child's policy, address and document.
    p.cases = caseFile(record(episode(), QStringLiteral("1")));
    p.persons = personsFile(person(QStringLiteral("43000001000001200"),
        QStringLiteral("<FAM_P>Щукин</FAM_P><IM_P>Иван</IM_P><OT_P>Петрович</OT_P><DR_P>1978-03-04</DR_P>")));
    QTest::newRow("newborn")
        << p << 0
        << QStringLiteral(
               R"(SELECT "Iden", "Fam", "Im", "Ot", "Dr", "Sn_pol", "adr", "sn_dok" FROM "family")")
        << "1|Щукин|Иван|Петрович|1978-03-04|4598765432101234|627300,г.Нижнереченск,ул. Весенняя|45 01 "
           "123456";
    p = Package();
    // With NOVOR 0 no family row is expected.
    QTest::newRow("not a newborn") << p << 0 << QStringLiteral(R"(SELECT COUNT(*) FROM "family")") << "0";

    // p is not reset across the next rows; only persons changes. 43001000005 matches the G_S 0 row
    // and is expected as Gs 2 with a village address.
    p.persons = personsFile(person(QStringLiteral("43001000005")));
    QTest::newRow("village") << p << 0 << QStringLiteral(R"(SELECT "Gs", "Adres" FROM "stat")")
                             << "2|627311,с.Луговое";
    // A street code missing from street.dbf keeps the city part and ends the address with a bare
    // comma.
    p.persons = personsFile(person(QStringLiteral("43000001000009900")));
    QTest::newRow("street not found")
        << p << 0 << QStringLiteral(R"(SELECT "Gs", "Adres" FROM "stat")") << "1|627300,г.Нижнереченск,";
    // A code matching no kladr row leaves Gs and Adres empty.
    p.persons = personsFile(person(QStringLiteral("99000001000")));
    QTest::newRow("settlement not found")
        << p << 0 << QStringLiteral(R"(SELECT "Gs", "Adres" FROM "stat")") << "|";

    p = Package();
    // A stem with T where the insurer number stood; Company stays empty and Terr is expected as
    // 1101, the sp_terr value for SMO_OK 45000.
    p.stem = QStringLiteral("HM110001T_2401");
    QTest::newRow("non-resident")
        << p << 0
        << QStringLiteral(
               R"(SELECT "Terr", "Company", "K_SUM" FROM "stat";)"
               R"(SELECT "SNPOL", "NubKar", "Iden", "ShTerr", "ShKomp", "c_doc", "Pasp", "Family", "Name", "Father", "Sex", "Dr", "c_gr" FROM "registrat")")
        << "1101||1101,/0;4598765432101234|12|1|1101||14|45 01 123456|Щукина|Анна|Ильинична|Ж|1980-05-01|643";
    // p keeps the T stem; SMO_OK 46000 has no sp_terr row, so Terr is expected empty, Pol 1 and
    // one PACIENT-level error naming SMO_OK.
    p.cases = RmisPackageFixture::changed(caseFile(record()), QStringLiteral("<SMO_OK>45000</SMO_OK>"),
        QStringLiteral("<SMO_OK>46000</SMO_OK>"));
    QTest::newRow("non-resident of an unknown territory")
        << p << 0 << QStringLiteral(R"(SELECT "Terr", "K_SUM", "Pol" FROM "stat";)") + errors
        << "|,/0|1;SMO_OK|PACIENT|1|0|0|У иногороднего указана  неверная территория страхования";
}

void TestCaseConversion::edgeCases()
{
    QFETCH(Package, package);
    QFETCH(int, rent);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    // The row's rent is written to D_LPU before converting; only the two 039 rows set it to
    // different values.
    m_clinic->db().exec(QStringLiteral(R"(UPDATE "D_LPU" SET "rent" = ?)"), { rent });
    convert(package);
    const auto set = transfer();
    QStringList results;
    // SkipEmptyParts drops the empty piece after a trailing ;, as in the oncology query.
    for (const QString &sql : query.split(u';', Qt::SkipEmptyParts))
        results << rows(*set, sql);
    QCOMPARE(results.join(u';'), expected);
}

// Every field of a coupon and its lines and companion diagnoses, and the
// messages of a record with faults counted in Pol.
void TestCaseConversion::coupon()
{
    Package p;
    // One SL with DS0 X99, three DS2 of which one is empty, P_CEL 1.3 and doctor R102, plus four
    // services: 2 with DS I10, 3 without UROV and with the unknown doctor R999, and 4 with DS
    // K02.1, which is none of the case's diagnoses. PACIENT also gains INV and MSE.
    p.cases = caseFile(
        record(QStringLiteral(
                   "<SL><DET>0</DET><P_CEL>1.3</P_CEL><NHISTORY>12</NHISTORY><DS0>X99</DS0><DS1>J06.9</DS1>"
                   "<DS2><CODE_DS>I10</CODE_DS></DS2><DS2/><DS2><CODE_DS>Q00</CODE_DS></DS2>"
                   "<C_ZAB>2</C_ZAB><CODE_MES1>M1</CODE_MES1><PRVS>76</PRVS><IDDOKT>R102</IDDOKT>")
            + service(QStringLiteral("1"))
            + service(QStringLiteral("2"))
                  .replace(QStringLiteral("<DS>J06.9</DS>"), QStringLiteral("<DS>I10</DS>"))
            + service(QStringLiteral("3"))
                  .replace(QStringLiteral("<UROV>4</UROV>"), QString())
                  .replace(QStringLiteral("R101"), QStringLiteral("R999"))
            + service(QStringLiteral("4"))
                  .replace(QStringLiteral("<DS>J06.9</DS>"), QStringLiteral("<DS>K02.1</DS>"))
            + QStringLiteral("</SL>"))
            .replace(QStringLiteral("<PACIENT>"), QStringLiteral("<PACIENT><INV>2</INV><MSE>1</MSE>")));
    // Converted with nurses set; exactly one coupon is expected.
    const RmisConversion::Result result = convert(p, true);
    QCOMPARE(result.coupons, 1);
    const auto set = transfer();
    QCOMPARE(
        rows(*set,
            QStringLiteral(
                R"(SELECT "Iden", "Ogrn", "Id_RMIS", "Idcase", "Mkod", "Sn_pol", "Terr", "Company", "Nub_k", "D_za", "Vid_o", "M_obsl",)"
                R"( "D_ra", "Xar_z", "Zab_G", "Cel_p", "D_os", "Inval", "Sn_inv", "PRNOV", "MSE", "Rez_ob", "ISX_L", "Rez_ob_XML",)"
                R"( "D_P_Usl", "D_zapol", "Sp1", "Pol", "K_Mes", "VIB", "K_SUM", "D_uch", "Code", "NSHET", "DS_ONK", "SL" FROM "stat")")),
        QStringLiteral("1|1021100000001|P1|1|110001|4598765432101234|1137|2779|12|2024-01-10|1|1|X99|2|+|7|"
                       "J06.9|2|6|0|1|3|304|301|"
                       "2024-01-17|2024-01-31|102|3|M1|0||0|7|1-2401|0|"));
    // Service 3 is absent because its doctor is unknown; service 4 stays despite its diagnosis
    // error, so three lines remain, with service 2 alone under O_s 2.
    QCOMPARE(
        rows(*set,
            QStringLiteral(
                R"(SELECT "Iden", "O_s", "K_vr", "K_usl_mz", "D_okaz", "K_ss", "Diag", "Kol", "Sn_pol", "Nub_k",)"
                R"( "D_za", "Urov", "pr_tr", "IdRmis", "tele", "Pr_stom" FROM "usl_od" ORDER BY "O_s", "Diag")")),
        QStringLiteral("1|1|101|B01.047.001|2024-01-10||J06.9|1|4598765432101234|12|2024-01-10|4|0|1|0|0;"
                       "1|1|101|B01.047.001|2024-01-10||K02.1|1|4598765432101234|12|2024-01-10|4|0|4|0|0;"
                       "1|2|101|B01.047.001|2024-01-10||I10|1|4598765432101234|12|2024-01-10|4|0|2|0|0"));
    // The empty DS2 yields no row; Q00 reaches soput even though it is also reported as unknown.
    QCOMPARE(rows(*set,
                 QStringLiteral(
                     R"(SELECT "Iden", "Diag", "Sn_pol", "Nub_k", "D_za" FROM "soput" ORDER BY "Diag")")),
        QStringLiteral("1|I10|4598765432101234|12|2024-01-10;1|Q00|4598765432101234|12|2024-01-10"));
    // Prefix of every record message; the texts that follow are appended directly, some without a
    // space before the code.
    const QString c = QStringLiteral("В записе №1 № карты 12 у пациента P1 случай 1");
    // The list's first line is the date header, so mid(1, 7) takes the six record messages and the
    // insurer total.
    QCOMPARE(errorList().split(QStringLiteral("\r\n")).mid(1, 7),
        QStringList({ c + "Указан несуществующий код первичного диагнозаX99",
            c + "Указан несуществующий код сопутствующего диагнозаQ00",
            c
                + " не указаны сведения о диспансерном наблюдении при цели посещения \"Диспансерное "
                  "наболюдение\"",
            c + " услуга IDSERV № 3 не указан уровень услуги",
            c + " услуга IDSERV № 3 врача с таким кодом нет R999",
            c + " услуга IDSERV № 4 диагноз услуги не совпадает с диагнозами случая",
            " по страховой 2779 преобразовалось 1 статталонов" }));
    // The same six faults in temp_xml: case-level ones carry IDSERV 0, service-level ones the
    // service number.
    QCOMPARE(
        rows(*set,
            QStringLiteral(
                R"(SELECT "OSHIB", "IM_POL", "BAS_EL", "IDSERV", "COMMENT" FROM "temp_xml" ORDER BY "OSHIB")")),
        QStringLiteral(
            "1|DS0|Z_SL|0|Несуществующий код первичного диагноза;2|DS2|Z_SL|0|Несуществующий код "
            "сопутствующего диагноза;"
            "3|DN|Z_SL|0|не указаны сведения о диспансерном наблюдении;4|UROV|USL|3|Нет уровня услуги;"
            "5|CODE_MD|USL|3|Врача с таким кодом нет;6|DS|USL|4|Диагноз услуги несовпадает с диагнозами "
            "случая"));
}

void TestCaseConversion::summary_data()
{
    QTest::addColumn<Package>("package");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<QString>("caption");

    Package p;
    // Service 1 is by R101 with count 1, service 2 by R102 with count 2 and service 3 by R201 with
    // count 4; the tail lists the doctors with 2 and 1 services and one nurse with 4.
    p.cases = caseFile(record(episode(service(QStringLiteral("1"))
        + service(
            QStringLiteral("2"), QStringLiteral("B01.047.001"), QStringLiteral("R102"), QStringLiteral("2"))
        + service(QStringLiteral("3"), QStringLiteral("B01.047.001"), QStringLiteral("R201"),
            QStringLiteral("4")))));
    QTest::newRow("services per doctor and nurse")
        << p
        << QStringList({ " по страховой 2779 преобразовалось 1 статталонов", "",
               "По врачам количество оказанных услуг ", "Кузнецова Б.Б. услуг 2", "Смирнов А.А. услуг 1", "",
               "По м\\сестрам количество оказанных услуг ", "Орлова В.В. услуг 4", "" })
        << "преобразовалось 1 статталонов обязательно просмотрите файл \"ошибки.txt\"";
    // p keeps the default stem; no records and no persons give zero coupons and empty doctor and
    // nurse sections.
    p.cases = caseFile(QString());
    p.persons = personsFile(QString());
    QTest::newRow("empty package")
        << p
        << QStringList({ " по страховой 2779 преобразовалось 0 статталонов", "",
               "По врачам количество оказанных услуг ", "", "По м\\сестрам количество оказанных услуг ", "" })
        << "преобразовалось 0 статталонов обязательно просмотрите файл \"ошибки.txt\"";
    p = Package();
    // With the T stem the insurer in the total line is empty, which leaves two spaces.
    p.stem = QStringLiteral("HM110001T_2401");
    p.cases = caseFile(QString());
    p.persons = personsFile(QString());
    QTest::newRow("non-residents")
        << p
        << QStringList({ " по страховой  преобразовалось 0 статталонов", "",
               "По врачам количество оказанных услуг ", "", "По м\\сестрам количество оказанных услуг ", "" })
        << "преобразовалось 0 статталонов обязательно просмотрите файл \"ошибки.txt\"";
}

void TestCaseConversion::summary()
{
    QFETCH(Package, package);
    QFETCH(QStringList, tail);
    QFETCH(QString, caption);
    const RmisConversion::Result result = convert(package);
    QCOMPARE(result.caption, caption);
    // The same two status texts, in this order, are expected for every row.
    QCOMPARE(result.statuses, QStringList({ "Обработка случаев лечения", "Обработка персональных данных" }));
    const QStringList list = errorList().split(QStringLiteral("\r\n"));
    // The list opens with today's date as dd.MM.yyyy.
    QCOMPARE(list.first(),
        QStringLiteral("Дата формирования ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Only the last tail.size() lines are compared, since the lines before them depend on the
    // package.
    QCOMPARE(list.mid(list.size() - tail.size()), tail);
}

// A malformed value stops the run: nothing of the package stays in the
// transfer set, the list keeps what was found before; the mended package
// then converts whole, and again to the same set.
void TestCaseConversion::stopLeavesNothing()
{
    // Three records, where the second has the unknown doctor R777, so the list gains its message
    // before the fault is reached.
    const QString good = record(episode(), QStringLiteral("0"), QStringLiteral("1"))
        + record(episode(service(QStringLiteral("1"), QStringLiteral("B01.047.001"), QStringLiteral("R777"))),
            QStringLiteral("0"), QStringLiteral("2"))
        + record(episode(), QStringLiteral("0"), QStringLiteral("3"));
    Package p;
    p.cases = caseFile(RmisPackageFixture::changed(good, QStringLiteral("<N_ZAP>3</N_ZAP><PR_NOV>0</PR_NOV>"),
        QStringLiteral("<N_ZAP>3</N_ZAP><PR_NOV>x1</PR_NOV>")));
    const QString zip = write(p);
    RmisConversion::prepare(config());
    try {
        // Called directly rather than through convert(), so the thrown Error is caught here and
        // its text checked.
        RmisConversion::convert(config(), m_clinic->db(), zip, false, Feedback::none());
        QFAIL("a malformed value was taken");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("x1")) && e.text().contains(QStringLiteral("PR_NOV"))
                && e.text().contains(insurerStem + QStringLiteral(".xml"))
                && e.text().contains(QStringLiteral("строка 7")),
            qPrintable(e.text()));
    }
    QVERIFY(QFileInfo::exists(zip)); // the package stays for the next run
    // Total rows of all four transfer tables: expected 0 after the stop and 9 after the mended
    // run.
    const QString everything = QStringLiteral(
        R"(SELECT (SELECT COUNT(*) FROM "stat") + (SELECT COUNT(*) FROM "usl_od") + (SELECT COUNT(*) FROM "soput") + (SELECT COUNT(*) FROM "temp_xml"))");
    QCOMPARE(rows(*transfer(), everything), QStringLiteral("0"));
    QVERIFY(errorList().contains(QStringLiteral(
        "В записе №2 № карты 12 у пациента P1 случай 1 услуга IDSERV № 1 врача с таким кодом нет R777")));

    // The same records without the fault.
    p.cases = caseFile(good);
    const QString dump = QStringLiteral(
        R"(SELECT * FROM "stat" ORDER BY "Iden";SELECT * FROM "usl_od" ORDER BY "Iden";SELECT * FROM "soput" ORDER BY "Iden";SELECT * FROM "temp_xml")");
    QStringList first, second;
    convert(p);
    for (const QString &sql : dump.split(u';'))
        first << rows(*transfer(), sql);
    QCOMPARE(rows(*transfer(), everything), QStringLiteral("9"));
    // A second conversion of the same package must produce exactly the same rows, so repeating a
    // run does not add to the set.
    convert(p);
    for (const QString &sql : dump.split(u';'))
        second << rows(*transfer(), sql);
    QCOMPARE(second, first);
}

// Files in the shape the federal layouts give them: no MCOD, UROV,
// IS_NIGHT_POS, CODE_ASIST or KLADRG, DS2 as text, doctors by SNILS, GUIDs,
// sanctions at case level, a unified policy as ENP (3.2); without the
// reference files a package does not need.
void TestCaseConversion::realShapedPackage_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("version");
    QTest::newRow("3.1 windows-1251") << "windows-1251"
                                      << "3.1";
    QTest::newRow("3.1 UTF-8") << "UTF-8"
                               << "3.1";
    QTest::newRow("3.2 windows-1251") << "windows-1251"
                                      << "3.2";
}

void TestCaseConversion::realShapedPackage()
{
    QFETCH(QString, encoding);
    QFETCH(QString, version);
    const QDir folder(RmisWorkFolder::xmlFolder(config()));
    // QVERIFY on each removal also asserts that init wrote the file; the package must convert
    // without these three.
    for (const char *name : { "kladr.dbf", "street.dbf", "sp_terr.dbf" })
        QVERIFY(QFile::remove(folder.filePath(QLatin1String(name))));
    // 3.2 carries the policy number as ENP and 3.1 as NPOLIS; both are expected to give the same
    // Sn_pol.
    const QString policy = version == u"3.2" ? QStringLiteral("<ENP>4598765432101234</ENP>")
                                             : QStringLiteral("<NPOLIS>4598765432101234</NPOLIS>");
    // IDDOKT and CODE_MD hold the SNILS set for doctor 101 in init, NHISTORY is 12/2024, KOL_USL
    // is 1.00, an empty USL follows the real one, and SANK sits at Z_SL level.
    const QString cases = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<ZL_LIST>\r\n"
        " <ZGLV><VERSION>%2</VERSION><DATA>2024-02-01</DATA><FILENAME>HM110001S45002_2401</FILENAME><SD_Z>1</"
        "SD_Z></ZGLV>\r\n"
        " <SCHET><CODE>17</CODE><CODE_MO>110001</CODE_MO><YEAR>2024</YEAR><MONTH>1</MONTH><NSCHET>17</NSCHET>"
        "<DSCHET>2024-02-01</DSCHET><PLAT>45002</PLAT><SUMMAV>350.50</SUMMAV></SCHET>\r\n"
        " <ZAP><N_ZAP>1</N_ZAP><PR_NOV>0</PR_NOV><PACIENT><ID_PAC>7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60</"
        "ID_PAC>"
        "<VPOLIS>3</VPOLIS>%3<ST_OKATO>45000</ST_OKATO><SMO>45002</SMO><NOVOR>0</NOVOR></PACIENT>\r\n"
        "  <Z_SL><IDCASE>1</IDCASE><USL_OK>3</USL_OK><VIDPOM>13</VIDPOM><FOR_POM>3</FOR_POM><LPU>110001</LPU>"
        "<DATE_Z_1>2024-01-10</DATE_Z_1><DATE_Z_2>2024-01-10</DATE_Z_2><RSLT>301</RSLT><ISHOD>304</"
        "ISHOD><OS_SLUCH>2</OS_SLUCH>\r\n"
        "   "
        "<SL><SL_ID>a1</SL_ID><PROFIL>97</PROFIL><DET>0</DET><P_CEL>1.1</P_CEL><NHISTORY>12/2024</NHISTORY>"
        "<DATE_1>2024-01-10</DATE_1><DATE_2>2024-01-10</DATE_2><DS1>J06.9</DS1><DS2>I10</DS2><C_ZAB>1</C_ZAB>"
        "<PRVS>76</PRVS><VERS_SPEC>V021</VERS_SPEC><IDDOKT>038-077-626 "
        "70</IDDOKT><ED_COL>1</ED_COL><TARIF>350.50</TARIF><SUM_M>350.50</SUM_M>\r\n"
        "    "
        "<USL><IDSERV>0b8e4c2e-5d1a-4f7b-8e9c-0a1b2c3d4e5f</IDSERV><LPU>110001</LPU><PROFIL>97</"
        "PROFIL><DET>0</DET>"
        "<DATE_IN>2024-01-10</DATE_IN><DATE_OUT>2024-01-10</DATE_OUT><DS>J06.9</DS><CODE_USL>B01.047.001</"
        "CODE_USL>"
        "<KOL_USL>1.00</KOL_USL><TARIF>350.50</TARIF><SUMV_USL>350.50</SUMV_USL><PRVS>76</"
        "PRVS><CODE_MD>038-077-626 70</CODE_MD></USL>\r\n"
        "    <USL/>\r\n"
        "    <COMENTSL>Первичный приём</COMENTSL>\r\n"
        "   </SL>\r\n"
        "   "
        "<IDSP>29</IDSP><SUMV>350.50</SUMV><OPLATA>1</OPLATA><SANK><S_CODE>1</S_CODE><S_SUM>0</"
        "S_SUM><S_TIP>1</S_TIP><S_OSN>0</S_OSN><S_IST>1</S_IST></SANK>\r\n"
        "  </Z_SL>\r\n </ZAP>\r\n</ZL_LIST>\r\n")
                              .arg(encoding, version, policy);
    const QString persons = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<PERS_LIST>\r\n"
        " <ZGLV><VERSION>%2</VERSION><DATA>2024-02-01</DATA><FILENAME>LM110001S45002_2401</FILENAME>"
        "<FILENAME1>HM110001S45002_2401</FILENAME1></ZGLV>\r\n"
        " <PERS><ID_PAC>7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60</ID_PAC><FAM>Щукина</FAM><IM>Анна</IM><W>2</W>"
        "<DR>1980-05-01</DR><DOCTYPE>14</DOCTYPE><DOCSER>45 "
        "01</DOCSER><DOCNUM>123456</DOCNUM><SNILS>111-222-333 44</SNILS></PERS>\r\n"
        "</PERS_LIST>\r\n")
                                .arg(encoding, version);
    // The declared encoding and the bytes agree: UTF-8 for the UTF-8 row, windows-1251 otherwise.
    const auto bytes = [&](const QString &text) {
        return encoding == u"UTF-8" ? text.toUtf8() : encodeText(text, CodePage::Cp1251);
    };
    const QString zip
        = RmisPackageFixture::writePackage(m_clinic->startDir(), insurerStem + QStringLiteral(".zip"),
            { { insurerStem + QStringLiteral(".xml"), bytes(cases) },
                { QStringLiteral("LM110001S45002_2401.xml"), bytes(persons) } });
    QVERIFY(!zip.isEmpty());
    RmisConversion::prepare(config());
    const RmisConversion::Result result
        = RmisConversion::convert(config(), m_clinic->db(), zip, true, Feedback::none());
    QCOMPARE(result.coupons, 1);
    const auto set = transfer();
    // Adres and Gs are expected empty because the person has no KLADRG; Nub_k keeps the slash.
    QCOMPARE(rows(*set,
                 QStringLiteral(
                     R"(SELECT "Sn_pol", "Nub_k", "Sp1", "Fam", "Adres", "Gs", "Id_RMIS" FROM "stat")")),
        QStringLiteral("4598765432101234|12/2024|101|Щукина|||7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60"));
    // One line only, since the empty USL yields none; KOL_USL 1.00 reads back as Kol 1 and the
    // missing UROV as an empty Urov.
    QCOMPARE(
        rows(*set,
            QStringLiteral(R"(SELECT "K_vr", "K_usl_mz", "Kol", "Urov", "pr_tr", "IdRmis" FROM "usl_od")")),
        QStringLiteral("101|B01.047.001|1||0|0b8e4c2e-5d1a-4f7b-8e9c-0a1b2c3d4e5f"));
    QCOMPARE(rows(*set, QStringLiteral(R"(SELECT "Diag" FROM "soput")")), QStringLiteral("I10"));
    // Two errors are expected, one for the absent MCOD and one for the absent UROV.
    QCOMPARE(rows(*set, QStringLiteral(R"(SELECT "IM_POL", "COMMENT" FROM "temp_xml" ORDER BY "OSHIB")")),
        QStringLiteral("MCOD|Нет кода прикрепления;UROV|Нет уровня услуги"));
}

// A reference file the package needs stops the run before a coupon is written, naming the file.
void TestCaseConversion::missingReferenceFile()
{
    // kladr.dbf is removed after init wrote it; the Error text must be exactly the phrase followed
    // by the native path.
    const QString path = QDir(RmisWorkFolder::xmlFolder(config())).filePath(QStringLiteral("kladr.dbf"));
    QVERIFY(QFile::remove(path));
    try {
        convert(Package());
        QFAIL("converted without kladr.dbf");
    } catch (const Error &e) {
        QCOMPARE(e.text(), QStringLiteral("Нет файла ") + QDir::toNativeSeparators(path));
    }
    // No coupon may reach stat.
    QCOMPARE(rows(*transfer(), QStringLiteral(R"(SELECT COUNT(*) FROM "stat")")), QStringLiteral("0"));
}

void TestCaseConversion::transferFolderOfTheDatabase()
{
    // Uses a start folder of its own rather than the clinic's, read through Config::read.
    QTemporaryDir start;
    QFile ini(QDir(start.path()).filePath(QStringLiteral("veldora.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The ini sets IBDBase below reports and RBDIR to reports; the bytes are written as given,
    // with no encoding step.
    ini.write("[Options]\r\nIBDBase=reports/"
              "\xd0\x98\xd0\xb7_\xd0\x95\xd0\xa0\xd0\x9c\xd0\x98\xd0\xa1\r\nRBDIR=reports\r\n");
    ini.close();
    QVERIFY(QDir().mkpath(QDir(start.path()).filePath(QStringLiteral("reports/Из_ЕРМИС"))));
    const Config settings = Config::read(start.path());
    // prepare must throw, and no table set may exist in the transfer folder these settings resolve
    // to.
    QVERIFY_THROWS_EXCEPTION(Error, RmisConversion::prepare(settings));
    QVERIFY(!TableSet::existsIn(RmisWorkFolder::transferFolder(settings)));
}

// Another reader of the set (python3's sqlite3, with a RU_NOCASE collation of
// its own) finds the coupons, lines and errors worked out by hand.
void TestCaseConversion::independentCheck()
{
    Package p;
    // Record 1 has services 1 and 2 (A06.09.005, count 2) by R101; record 2 has card 77, a service
    // by R201 and no MCOD.
    p.cases = caseFile(record(episode(service(QStringLiteral("1"))
                           + service(QStringLiteral("2"), QStringLiteral("A06.09.005"),
                               QStringLiteral("R101"), QStringLiteral("2"))))
        + record(episode(service(QStringLiteral("3"), QStringLiteral("B01.047.001"), QStringLiteral("R201")),
                     QStringLiteral("77")),
            QStringLiteral("0"), QStringLiteral("2"))
              .replace(QStringLiteral("<MCOD>110001</MCOD>"), QString()));
    convert(p);
    const QString script = QStringLiteral(
        "import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "c.create_collation('RU_NOCASE', lambda a, b: (a.upper() > b.upper()) - (a.upper() < b.upper()))\n"
        "for r in c.execute('SELECT Iden, Nub_k, Fam, W, Pol, Cel_p, Rez_ob FROM stat ORDER BY Iden'): "
        "print('stat', *r)\n"
        "for r in c.execute('SELECT Iden, O_s, K_vr, K_ss, K_usl_mz, Kol FROM usl_od ORDER BY Iden, "
        "K_usl_mz'): print('usl_od', *r)\n"
        "for r in c.execute('SELECT OSHIB, IM_POL, N_ZAP, COMMENT FROM temp_xml ORDER BY OSHIB'): "
        "print('temp_xml', *r)\n"
        "print(c.execute('SELECT COUNT(*) FROM stat WHERE Sn_pol = ? COLLATE RU_NOCASE', "
        "('4598765432101234',)).fetchone()[0])\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"), script, TableSet::filePath(RmisWorkFolder::transferFolder(config())) });
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    // Coupon 2 has Pol 1 from its missing MCOD, matched by one temp_xml row with N_ZAP 2; its R201
    // line has K_vr empty and K_ss 201.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
        QStringList({ "stat 1 12 Щукина Ж 0 1 3", "stat 2 77 Щукина Ж 1 1 3", "usl_od 1 1 101  A06.09.005 2",
            "usl_od 1 1 101  B01.047.001 1", "usl_od 2 1  201 B01.047.001 1",
            "temp_xml 1 MCOD 2 Нет кода прикрепления", "2" }));
}

// QTEST_MAIN builds the application object and runs the slots above.
QTEST_MAIN(TestCaseConversion)
#include "tst_caseconversion.moc"
