// Converts an RMIS package of layout 3.1 with 100,000 records (the case file
// and its personal-data file, about 180 MB) into the transfer set, beside two
// floors measured in the same run: a bare stream parse of both files plus
// prepared inserts of as many stat and usl_od rows (with as many values) in one
// transaction; and, for the reading alone, the bare parse against the record
// reader walking what the conversion reads.
#include "common/BenchReport.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/CodePage.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/XmlRecordReader.h"
#include "platform/Zip.h"
#include "rmis/CaseConversion.h"
#include "rmis/RmisWorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

// Sets both the number of ZAP and PERS records and the SD_Z count in the case header; with one SL
// for even n and two for odd n, 100,000 records give 150,000 SL and 450,000 USL elements.
constexpr int records = 100000;
const QString stem = QStringLiteral("HM450011S45001_2401");

// Builds one ZAP element with CRLF line ends; text.arg(n) fills every %1, so for n = 7 both N_ZAP
// and IDCASE are 7, and ID_PAC is "7-4f2a-9c1e-7d3b", the same ID_PAC that personRecord(7) writes.
QString caseRecord(int n)
{
    QString text = QStringLiteral(
        " <ZAP>\r\n  <N_ZAP>%1</N_ZAP>\r\n  <PR_NOV>0</PR_NOV>\r\n"
        "  <PACIENT>\r\n   <ID_PAC>%1-4f2a-9c1e-7d3b</ID_PAC>\r\n   <VPOLIS>3</VPOLIS>\r\n"
        "   <NPOLIS>45%1000123</NPOLIS>\r\n   <SMO>45001</SMO>\r\n   <MCOD>450011</MCOD>\r\n"
        "   <NOVOR>0</NOVOR>\r\n  </PACIENT>\r\n"
        "  <Z_SL>\r\n   <IDCASE>%1</IDCASE>\r\n   <USL_OK>3</USL_OK>\r\n   <VIDPOM>13</VIDPOM>\r\n"
        "   <FOR_POM>3</FOR_POM>\r\n   <LPU>450011</LPU>\r\n"
        "   <DATE_Z_1>2024-01-15</DATE_Z_1>\r\n   <DATE_Z_2>2024-01-19</DATE_Z_2>\r\n"
        "   <RSLT>301</RSLT>\r\n   <ISHOD>304</ISHOD>\r\n");
    text = text.arg(n);
    // The loop bound 1 + n % 2 gives two SL when n is odd and one when n is even, for example n =
    // 1 gives 2 and n = 2 gives 1.
    for (int sl = 0; sl < 1 + n % 2; ++sl) {
        // The first arg fills %1 with n and the second fills %2 with sl, so for n = 7 the SL_IDs
        // are "7-0" and, in a second SL, "7-1".
        text += QStringLiteral(
            "   <SL>\r\n    <SL_ID>%1-%2</SL_ID>\r\n    <PROFIL>97</PROFIL>\r\n    <DET>0</DET>\r\n"
            "    <P_CEL>1.0</P_CEL>\r\n    <NHISTORY>%1</NHISTORY>\r\n"
            "    <DATE_1>2024-01-15</DATE_1>\r\n    <DATE_2>2024-01-19</DATE_2>\r\n"
            "    <DS1>J06.9</DS1>\r\n    <DS2><CODE_DS>I10</CODE_DS></DS2>\r\n"
            "    <C_ZAB>1</C_ZAB>\r\n    <PRVS>76</PRVS>\r\n    <IDDOKT>10234</IDDOKT>\r\n")
                    .arg(n)
                    .arg(sl);
        // Each SL gets three USL; IDSERV is sl * 3 + usl + 1, which is 1 to 3 in the first SL and
        // 4 to 6 in the second, and DATE_IN becomes 2024-01-15, -16 and -17, inside the SL's
        // DATE_1 to DATE_2 range.
        for (int usl = 0; usl < 3; ++usl) {
            text += QStringLiteral("    <USL>\r\n     <IDSERV>%1</IDSERV>\r\n     <PROFIL>97</PROFIL>\r\n"
                                   "     <DATE_IN>2024-01-1%2</DATE_IN>\r\n     <DS>J06.9</DS>\r\n"
                                   "     <CODE_USL>B01.047.001</CODE_USL>\r\n     <UROV>3</UROV>\r\n     "
                                   "<KOL_USL>1.00</KOL_USL>\r\n"
                                   "     <PRVS>76</PRVS>\r\n     <CODE_MD>10234</CODE_MD>\r\n     "
                                   "<CODE_ASIST>20111</CODE_ASIST>\r\n"
                                   "    </USL>\r\n")
                        .arg(sl * 3 + usl + 1)
                        .arg(5 + usl);
        }
        text += QStringLiteral("   </SL>\r\n");
    }
    // IDSP and SUMV come after every SL, then Z_SL and ZAP are closed.
    return text + QStringLiteral("   <IDSP>29</IDSP>\r\n   <SUMV>0.00</SUMV>\r\n  </Z_SL>\r\n </ZAP>\r\n");
}

// Builds one PERS record whose ID_PAC and DOCNUM depend on n; every other value is the same in
// each record.
QString personRecord(int n)
{
    return QStringLiteral(
        " <PERS>\r\n  <ID_PAC>%1-4f2a-9c1e-7d3b</ID_PAC>\r\n  <FAM>Щукина</FAM>\r\n  <IM>Анна</IM>\r\n"
        "  <OT>Ильинична</OT>\r\n  <W>2</W>\r\n  <DR>1980-05-01</DR>\r\n  <DOCTYPE>14</DOCTYPE>\r\n"
        "  <DOCSER>45 01</DOCSER>\r\n  <DOCNUM>%1</DOCNUM>\r\n  <SNILS>123-456-789 01</SNILS>\r\n"
        "  <KLADRG>43000001000001200</KLADRG>\r\n </PERS>\r\n")
        .arg(n);
}

// Returns the case file first and the persons file second; readingPass relies on that order. If
// either file cannot be opened for writing, it returns an empty list.
QStringList writePackageFiles(const QString &folder)
{
    // The case file is named after the stem, and the persons file's FILENAME1 below repeats that
    // stem, so the two files are tied to each other by name.
    const QString casePath = QDir(folder).filePath(stem + QStringLiteral(".xml"));
    const QString personsPath = QDir(folder).filePath(QStringLiteral("LM450011S45001_2401.xml"));
    QFile cases(casePath), persons(personsPath);
    if (!cases.open(QIODevice::WriteOnly) || !persons.open(QIODevice::WriteOnly))
        return {};
    // Every generated chunk is encoded as CP1251, which matches the windows-1251 encoding that
    // each prolog declares.
    const auto cp = [](const QString &text) { return encodeText(text, CodePage::Cp1251); };
    // The header's FILENAME is the stem and SD_Z is the record count, so SD_Z matches the number
    // of ZAP elements written below.
    cases.write(cp(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZL_LIST>\r\n"
                       " <ZGLV><VERSION>3.1</VERSION><DATA>2024-02-01</DATA><FILENAME>%1</FILENAME>"
                       "<SD_Z>%2</SD_Z></ZGLV>\r\n"
                       " <SCHET><CODE>1</CODE><CODE_MO>450011</CODE_MO><YEAR>2024</YEAR><MONTH>1</MONTH>"
                       "<NSCHET>1-2401</NSCHET><DSCHET>2024-02-01</DSCHET><SUMMAV>0.00</SUMMAV></SCHET>\r\n")
            .arg(stem)
            .arg(records)));
    persons.write(
        cp(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<PERS_LIST>\r\n"
                          " <ZGLV><VERSION>3.1</VERSION><DATA>2024-02-01</DATA>"
                          "<FILENAME>LM450011S45001_2401</FILENAME><FILENAME1>%1</FILENAME1></ZGLV>\r\n")
                .arg(stem)));
    // The two files are written record by record, in step, and each record is encoded and written
    // as soon as it is built, so neither file's full text is built in memory as one string.
    for (int n = 1; n <= records; ++n) {
        cases.write(cp(caseRecord(n)));
        persons.write(cp(personRecord(n)));
    }
    // The closing tags are plain ASCII, so they are written as raw bytes without going through
    // encodeText.
    cases.write("</ZL_LIST>\r\n");
    persons.write("</PERS_LIST>\r\n");
    return { casePath, personsPath };
}

// Each row's values are set by column position, so every row must list its values in the same
// order as fields; appendRecord stores the row, and commit runs once after all rows.
void writeDbf(const QString &path, const QList<DbfField> &fields, const QList<QVariantList> &rows)
{
    DbfWriter w(path, fields, CodePage::Cp866);
    for (const QVariantList &r : rows) {
        for (int i = 0; i < r.size(); ++i)
            w.setValue(i, r[i]);
        w.appendRecord();
    }
    w.commit();
}

// A start directory with the clinic 450011: its doctor and nurse, diagnoses,
// the tariff, and the reference files of the XML work folder.
Config makeClinic(const QString &startDir)
{
    // The ini is written before Config::read so that the config sees IBDBase=db and RBDIR=reports
    // relative to the start directory.
    QFile ini(QDir(startDir).filePath(QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Options]\r\nIBDBase=db\r\nRBDIR=reports\r\n");
    ini.close();
    // db/XML must exist before the reference DBF files below are written into it.
    QDir(startDir).mkpath(QStringLiteral("db/XML"));
    const Config config = Config::read(startDir);
    auto db = ClinicDatabase::create(config.dbDir());
    // The code 450011 matches CODE_MO, LPU and MCOD in the generated package.
    db->exec(QStringLiteral(R"(UPDATE "D_LPU" SET "Mkod" = '450011', "OGRN" = '1024500000001')"));
    // The K_RMIS values 10234 and 20111 are the IDDOKT/CODE_MD and CODE_ASIST values of each
    // generated service.
    db->exec(
        QStringLiteral(R"(INSERT INTO "ffiov" ("ShFiov", "Fiovi", "Grypp", "K_RMIS") VALUES)"
                       R"( ('1234', 'Смирнов А.А.', '1', '10234'), ('2111', 'Орлова В.В.', '2', '20111'))"));
    // These are the two diagnoses that each SL carries: DS1 is J06.9 and DS2 is I10.
    db->exec(QStringLiteral(R"(INSERT INTO "nozolog" ("Code", "Oms") VALUES ('J06.9', '+'), ('I10', '+'))"));
    // B01.047.001 is the CODE_USL of every generated USL.
    db->exec(QStringLiteral(R"(INSERT INTO "fys" ("Kod_us_mz", "Kod_usl", "Da_n", "Kod_sp", "OMS", "Pos"))"
                            R"( VALUES ('B01.047.001', '1001', '2019-01-01', '027', '+', '+'))"));
    const QDir xml(QDir(config.dbDir()).filePath(QStringLiteral("XML")));
    // The row 301/304 matches the RSLT and ISHOD of every case.
    writeDbf(xml.filePath(QStringLiteral("isx_rz.dbf")),
        { { "NEW_RES_KO", 'N', 3, 0, 0 }, { "NEW_IS_KOD", 'N', 3, 0, 0 }, { "OLD_KOD", 'C', 2, 0, 0 } },
        { { 301, 304, "3" } });
    // "1.0" is the P_CEL value of every SL.
    writeDbf(xml.filePath(QStringLiteral("cel_pos.dbf")),
        { { "KOD_XML", 'C', 5, 0, 0 }, { "N_KOD", 'C', 1, 0, 0 } }, { { "1.0", "9" } });
    // The street CODE below equals the KLADRG of every person, and this kladr row is its only
    // locality row.
    writeDbf(xml.filePath(QStringLiteral("kladr.dbf")),
        { { "C_REG", 'C', 2, 0, 0 }, { "C_RAYON", 'C', 3, 0, 0 }, { "C_GOROD", 'C', 3, 0, 0 },
            { "C_PUNKT", 'C', 3, 0, 0 }, { "G_S", 'N', 1, 0, 0 }, { "INDEXX", 'C', 6, 0, 0 },
            { "SOCR", 'C', 10, 0, 0 }, { "NAME", 'C', 40, 0, 0 } },
        { { "43", "000", "001", "000", 1, "627300", "г", "Нижнереченск" } });
    writeDbf(xml.filePath(QStringLiteral("street.dbf")),
        { { "CODE", 'C', 17, 0, 0 }, { "NAME_STREE", 'C', 100, 0, 0 } },
        { { "43000001000001200", "ул. Весенняя" } });
    // Runs last, once the database rows and all four DBF files are in place.
    RmisWorkFolder::prepare(config, *db);
    return config;
}

// Counts every token QXmlStreamReader yields from each file without interpreting any of them; main
// prints the count.
qint64 bareParse(const QStringList &files)
{
    qint64 tokens = 0;
    for (const QString &path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
    }
    return tokens;
}

// The record reader walking the values the conversion reads from both files.
qint64 readingPass(const QStringList &files)
{
    // Sizes, integers and days of every value read are summed, so each read feeds the printed
    // checksum.
    qint64 sum = 0;
    XmlRecordReader cases(files[0], QStringLiteral("ZAP"));
    while (const XmlNode *zap = cases.next()) {
        const XmlNode &p = zap->required(u"PACIENT");
        sum += zap->text(u"N_ZAP").size() + p.integer(u"VPOLIS", 0) + p.text(u"NPOLIS").size()
            + p.text(u"MCOD").size();
        for (const XmlNode *zsl : zap->repeated(u"Z_SL")) {
            sum += zsl->integer(u"IDCASE", 0) + zsl->date(u"DATE_Z_1").day() + zsl->date(u"DATE_Z_2").day()
                + zsl->requiredInteger(u"RSLT") + zsl->requiredInteger(u"ISHOD");
            for (const XmlNode *sl : zsl->repeated(u"SL")) {
                // C_ZAB defaults to 1 and the other integers default to 0; the generated records
                // hold no SANK, so that term reads an element that is absent.
                sum += sl->text(u"DS1").size() + sl->repeated(u"DS2").size() + sl->integer(u"C_ZAB", 1)
                    + sl->text(u"NHISTORY").size() + sl->text(u"IDDOKT").size()
                    + sl->repeated(u"SANK").size();
                for (const XmlNode *usl : sl->repeated(u"USL")) {
                    sum += usl->text(u"IDSERV").size() + usl->date(u"DATE_IN").day()
                        + usl->quantity(u"KOL_USL") + usl->text(u"CODE_USL").size()
                        + usl->text(u"CODE_MD").size() + usl->text(u"CODE_ASIST").size()
                        + usl->integer(u"PROFIL", 0);
                }
            }
        }
    }
    // files[1] must be the persons file; its records are delimited by PERS.
    XmlRecordReader persons(files[1], QStringLiteral("PERS"));
    while (const XmlNode *pers = persons.next()) {
        sum += pers->text(u"ID_PAC").size() + pers->text(u"FAM").size() + pers->text(u"IM").size()
            + pers->date(u"DR").day() + pers->text(u"KLADRG").size() + pers->text(u"SNILS").size();
    }
    return sum;
}

// The floor's inserts: as many stat and usl_od rows, each with as many values
// as the conversion writes, by prepared statements in one transaction.
void bareInserts(TableSet &set, qint64 coupons, qint64 lines)
{
    const TableLayout stat = Catalogue::rmisTable(QStringLiteral("stat"));
    const TableLayout usl = Catalogue::rmisTable(QStringLiteral("usl_od"));
    // Both tables are created before the write transaction begins.
    set.createTable(stat);
    set.createTable(usl);
    WriteTransaction tx(set);
    // Builds an INSERT over the layout's first `columns` fields, with one ? for each; for example,
    // columns = 3 gives three quoted names and VALUES (?,?,?). The layout must have at least that
    // many fields.
    const auto insert = [&](const TableLayout &layout, int columns) {
        QStringList names, marks;
        for (int i = 0; i < columns; ++i) {
            names << quotedName(layout.fields[i].name);
            marks << QStringLiteral("?");
        }
        return set.boundStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(quotedName(layout.name), names.join(u','), marks.join(u',')));
    };
    // Binds each column by its field type and runs the statement once. For n = 1000 and i = 2, a
    // text column gets "2", a date column gets 2024-01-21 (1000 % 28 = 20), and an integer column
    // gets 1002. Dates stay in days 1 to 28, so each one is a valid January date.
    const auto bindRow = [](BoundStatement &s, const TableLayout &layout, int columns, qint64 n) {
        for (int i = 0; i < columns; ++i) {
            switch (layout.fields[i].type) {
            case FieldType::Text:
                s.bindText(i, QString::number(n % 1000 + i));
                break;
            case FieldType::Date:
                s.bindDate(i, QDate(2024, 1, 1 + int(n % 28)));
                break;
            default:
                s.bindInteger(i, n + i);
            }
        }
        s.run();
    };
    // Each statement is prepared once and then reused for every row of its table.
    const auto coupon = insert(stat, 38);
    const auto line = insert(usl, 17);
    for (qint64 n = 1; n <= coupons; ++n)
        bindRow(*coupon, stat, 38, n);
    for (qint64 n = 1; n <= lines; ++n)
        bindRow(*line, usl, 17, n);
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The package, the start directory and the floor tables all live under this temporary
    // directory.
    QTemporaryDir dir;
    const QString staging = dir.filePath(QStringLiteral("staging"));
    QDir().mkpath(staging);
    // The staging files are zipped into the package and are also read directly by both floors.
    const QStringList files = writePackageFiles(staging);
    const QString master = dir.filePath(QStringLiteral("package.zip"));
    createZip(master, files);
    // bytes is the size of the two XML files before zipping, reported in MB.
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();

    const QString startDir = dir.filePath(QStringLiteral("start"));
    QDir().mkpath(startDir);
    const Config config = makeClinic(startDir);
    auto clinic = ClinicDatabase::open(config);

    // Each figure starts at 1e12 ms, so the first run always replaces it; the smaller of the two
    // runs is the one reported.
    double convertMs = 1e12, floorMs = 1e12, readMs = 1e12, parseMs = 1e12;
    qint64 coupons = 0, lines = 0, tokens = 0, checksum = 0;
    for (int run = 0; run < 2; ++run) {
        // prepare runs at the start of each run, before the package is copied into the start
        // directory.
        RmisConversion::prepare(config);
        const QString package = QDir(startDir).filePath(stem + QStringLiteral(".zip"));
        // Each run converts its own copy of the master zip.
        QFile::copy(master, package);
        QElapsedTimer timer;
        timer.start();
        coupons = RmisConversion::convert(config, *clinic, package, true, Feedback::none()).coupons;
        convertMs = std::min(convertMs, timer.nsecsElapsed() / 1e6);
        // lines counts the usl_od rows the conversion wrote, so the floor inserts exactly as many
        // rows.
        lines = TableSet::open(RmisWorkFolder::transferFolder(config))
                    ->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "usl_od")"))
                    .toLongLong();

        const QString floorDir = dir.filePath(QStringLiteral("floor"));
        // The floor directory is emptied on each run, so TableSet::create and createTable start
        // from nothing.
        QDir(floorDir).removeRecursively();
        QDir().mkpath(floorDir);
        timer.restart();
        // The floor's time covers both the parse and the inserts.
        tokens = bareParse(files);
        auto floorSet = TableSet::create(floorDir);
        bareInserts(*floorSet, coupons, lines);
        floorMs = std::min(floorMs, timer.nsecsElapsed() / 1e6);

        timer.restart();
        // The parse is timed again on its own, as the floor for the reading pass.
        tokens = bareParse(files);
        parseMs = std::min(parseMs, timer.nsecsElapsed() / 1e6);
        timer.restart();
        checksum = readingPass(files);
        readMs = std::min(readMs, timer.nsecsElapsed() / 1e6);
    }
    printHeader();
    printRow(QStringLiteral("RMIS conversion, %1 records, %2 MB (%3 coupons, %4 lines)")
                 .arg(records)
                 .arg(bytes / 1048576.0, 0, 'f', 1)
                 .arg(coupons)
                 .arg(lines),
        convertMs, QStringLiteral("bare parse of both files + prepared inserts of the stat and usl_od rows"),
        floorMs);
    printRow(QStringLiteral("RMIS conversion, reading alone"), readMs,
        QStringLiteral("bare parse of both files"), parseMs);
    // The checksum and token count are printed, so both passes produce visible output.
    std::printf("checksum %lld, %lld tokens\n", checksum, tokens);
    // The exit status is 1 when the conversion reported no coupons.
    return coupons > 0 ? 0 : 1;
}
