// Reads a 50 MB windows-1251 case file record by record and compares the time
// with a bare stream-reader pass over the same file; then takes in a 50 MB
// package of layout 2.1 with the format check, once in windows-1251 and once
// in UTF-8, beside a bare libzip extraction and a bare stream-reader pass over
// the same package.
#include "common/BenchReport.h"
#include "db/ClinicDatabase.h"
#include "platform/CodePage.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/XmlRecordReader.h"
#include "platform/Zip.h"
#include "rmis/FormatCheck.h"
#include "rmis/RmisWorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <zip.h>

namespace {

constexpr qint64 targetBytes = 50LL * 1024 * 1024;

QByteArray record(int n)
{
    // arg replaces every %1: record 7 gets N_ZAP 7, ID_PAC 7-4f2a-9c1e and NPOLIS 457000123.
    QString text = QStringLiteral(
        " <ZAP>\r\n  <N_ZAP>%1</N_ZAP>\r\n  <PR_NOV>0</PR_NOV>\r\n"
        "  <PACIENT>\r\n   <ID_PAC>%1-4f2a-9c1e</ID_PAC>\r\n   <VPOLIS>3</VPOLIS>\r\n"
        "   <NPOLIS>45%1000123</NPOLIS>\r\n   <MCOD>450011</MCOD>\r\n   <NOVOR>0</NOVOR>\r\n  </PACIENT>\r\n"
        "  <Z_SL>\r\n   <IDCASE>%1</IDCASE>\r\n   <USL_OK>3</USL_OK>\r\n"
        "   <DATE_Z_1>2024-01-15</DATE_Z_1>\r\n   <DATE_Z_2>2024-01-19</DATE_Z_2>\r\n"
        "   <RSLT>301</RSLT>\r\n   <ISHOD>304</ISHOD>\r\n");
    text = text.arg(n);
    // One SL for even n, two for odd: n = 3 gives two, each with three USL.
    for (int sl = 0; sl < 1 + n % 2; ++sl) {
        text
            += QStringLiteral("   <SL>\r\n    <P_CEL>1.0</P_CEL>\r\n    <NHISTORY>%1</NHISTORY>\r\n"
                              "    <DS1>J06.9</DS1>\r\n    <DS2><CODE_DS>I10</CODE_DS></DS2>\r\n"
                              "    <C_ZAB>1</C_ZAB>\r\n    <PRVS>76</PRVS>\r\n    <IDDOKT>10234</IDDOKT>\r\n")
                   .arg(n);
        for (int usl = 0; usl < 3; ++usl) {
            // %1 becomes IDSERV 1 to 3 and %2 becomes 5 to 7, so DATE_IN runs from 2024-01-15 to
            // 2024-01-17.
            text += QStringLiteral(
                "    <USL>\r\n     <IDSERV>%1</IDSERV>\r\n     <PROFIL>97</PROFIL>\r\n"
                "     <DATE_IN>2024-01-1%2</DATE_IN>\r\n     <DS>J06.9</DS>\r\n"
                "     <CODE_USL>B01.047.001</CODE_USL>\r\n     <UROV>3</UROV>\r\n"
                "     <KOL_USL>1.00</KOL_USL>\r\n     <PRVS>76</PRVS>\r\n"
                "     <CODE_MD>10234</CODE_MD>\r\n"
                "     <COMENTU>Приём врача-терапевта участкового</COMENTU>\r\n    </USL>\r\n")
                        .arg(usl + 1)
                        .arg(5 + usl);
        }
        text += QStringLiteral("   </SL>\r\n");
    }
    text += QStringLiteral("  </Z_SL>\r\n </ZAP>\r\n");
    return encodeText(text, CodePage::Cp1251);
}

qint64 generate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(encodeText(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZL_LIST>\r\n"
                                         " <ZGLV><VERSION>3.2</VERSION><SD_Z>0</SD_Z></ZGLV>\r\n"
                                         " <SCHET><CODE>1</CODE><CODE_MO>450011</CODE_MO><YEAR>2024</YEAR>"
                                         "<MONTH>1</MONTH><NSCHET>Счёт 1</NSCHET></SCHET>\r\n"),
        CodePage::Cp1251));
    // The size is checked before each record, so the file ends at 50 MB or past it by less than
    // one record.
    for (int n = 1; file.size() < targetBytes; ++n)
        file.write(record(n));
    // The closing tag is ASCII, which has the same bytes in windows-1251.
    file.write("</ZL_LIST>");
    return file.size();
}

qint64 floorPass(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    // Namespace processing is off; the generated file declares no namespaces.
    xml.setNamespaceProcessing(false);
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    // -1 on a parse error, otherwise the number of tokens read, which main prints and turns into
    // its exit code.
    return xml.hasError() ? -1 : tokens;
}

// What the conversion of a case file reads from each record.
qint64 recordPass(const QString &path)
{
    // Each ZAP element is one record; the header's SCHET YEAR starts the sum.
    XmlRecordReader reader(path, QStringLiteral("ZAP"));
    qint64 sum = reader.header().required(u"SCHET").requiredInteger(u"YEAR");
    while (const XmlNode *zap = reader.next()) {
        const XmlNode &pacient = zap->required(u"PACIENT");
        // Each value read is added into sum, which main prints as the checksum, so every read
        // counts toward the result.
        sum += zap->text(u"N_ZAP").size() + pacient.requiredInteger(u"VPOLIS")
            + pacient.text(u"NPOLIS").size();
        for (const XmlNode *zsl : zap->repeated(u"Z_SL")) {
            sum += zsl->integer(u"IDCASE", 0) + zsl->date(u"DATE_Z_1").day() + zsl->date(u"DATE_Z_2").day();
            for (const XmlNode *sl : zsl->repeated(u"SL")) {
                sum += sl->text(u"DS1").size() + sl->repeated(u"DS2").size() + sl->integer(u"C_ZAB", 1);
                for (const XmlNode *usl : sl->repeated(u"USL")) {
                    sum += usl->integer(u"IDSERV", 0) + usl->date(u"DATE_IN").day()
                        + usl->quantity(u"KOL_USL") + usl->text(u"CODE_USL").size()
                        + usl->text(u"CODE_MD").size();
                }
            }
        }
    }
    return sum;
}

// ---- a package of layout 2.1 ----

constexpr qint64 packageBytes = 50LL * 1024 * 1024; // both files, as extracted
const QString packageStem = QStringLiteral("HM450011S45002_2401");

QString caseRecord21(int n)
{
    // A layout 2.1 record: one SLUCH with its fields and three USL; %1 is the record number
    // throughout.
    QString text = QStringLiteral(
        " <ZAP>\r\n  <N_ZAP>%1</N_ZAP>\r\n  <PR_NOV>0</PR_NOV>\r\n"
        "  <PACIENT>\r\n   <ID_PAC>%1-4f2a-9c1e</ID_PAC>\r\n   <VPOLIS>3</VPOLIS>\r\n"
        "   <NPOLIS>45%1000123</NPOLIS>\r\n   <SMO>45002</SMO>\r\n   <NOVOR>0</NOVOR>\r\n  </PACIENT>\r\n"
        "  <SLUCH>\r\n   <IDCASE>%1</IDCASE>\r\n   <USL_OK>3</USL_OK>\r\n   <VIDPOM>13</VIDPOM>\r\n"
        "   <FOR_POM>3</FOR_POM>\r\n   <LPU>450011</LPU>\r\n   <PROFIL>97</PROFIL>\r\n   <DET>0</DET>\r\n"
        "   <NHISTORY>%1</NHISTORY>\r\n   <DATE_1>2024-01-15</DATE_1>\r\n   <DATE_2>2024-01-19</DATE_2>\r\n"
        "   <DS1>J06.9</DS1>\r\n   <DS2>I10</DS2>\r\n   <RSLT>301</RSLT>\r\n   <ISHOD>304</ISHOD>\r\n"
        "   <PRVS>76</PRVS>\r\n   <IDDOKT>10234</IDDOKT>\r\n   <SUMV>0.00</SUMV>\r\n");
    text = text.arg(n);
    for (int usl = 0; usl < 3; ++usl) {
        text += QStringLiteral("   <USL>\r\n    <IDSERV>%1</IDSERV>\r\n    <DATE_IN>2024-01-1%2</DATE_IN>\r\n"
                               "    <DS>J06.9</DS>\r\n    <CODE_USL>B01.047.001</CODE_USL>\r\n"
                               "    <KOL_USL>1.00</KOL_USL>\r\n    <PRVS>76</PRVS>\r\n"
                               "    <CODE_MD>10234</CODE_MD>\r\n    <SUMV_USL>0.00</SUMV_USL>\r\n"
                               "    <COMENTU>Приём врача-терапевта участкового</COMENTU>\r\n   </USL>\r\n")
                    .arg(usl + 1)
                    .arg(5 + usl);
    }
    return text
        + QStringLiteral("   <COMENTSL>Обращение по заболеванию</COMENTSL>\r\n  </SLUCH>\r\n </ZAP>\r\n");
}

QString personRecord(int n)
{
    return QStringLiteral(
        " <PERS>\r\n  <ID_PAC>%1-4f2a-9c1e</ID_PAC>\r\n  <FAM>Щукина</FAM>\r\n  <IM>Анна</IM>\r\n"
        "  <OT>Ильинична</OT>\r\n  <W>2</W>\r\n  <DR>1980-05-01</DR>\r\n  <DOCTYPE>14</DOCTYPE>\r\n"
        "  <DOCSER>45 01</DOCSER>\r\n  <DOCNUM>%1</DOCNUM>\r\n  <SNILS>123-456-789 01</SNILS>\r\n"
        " </PERS>\r\n")
        .arg(n);
}

// The case file and the personal-data file of the package in the folder, in
// the encoding named ("windows-1251" or "UTF-8").
QStringList writePackageFiles(const QString &folder, const QString &encoding)
{
    const bool utf8 = encoding == u"UTF-8";
    const auto encoded
        = [&](const QString &text) { return utf8 ? text.toUtf8() : encodeText(text, CodePage::Cp1251); };
    // The prolog names the same encoding that encoded uses for every write.
    const QString prolog = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n").arg(encoding);
    const QString casePath = QDir(folder).filePath(packageStem + QStringLiteral(".xml"));
    const QString personsPath = QDir(folder).filePath(QStringLiteral("LM450011S45002_2401.xml"));
    QFile cases(casePath);
    QFile persons(personsPath);
    // An empty list when either file can't be opened.
    if (!cases.open(QIODevice::WriteOnly) || !persons.open(QIODevice::WriteOnly))
        return {};
    cases.write(encoded(prolog
        + QStringLiteral("<ZL_LIST>\r\n <ZGLV><VERSION>2.1</VERSION><DATA>2024-02-01</DATA>"
                         "<FILENAME>%1</FILENAME></ZGLV>\r\n"
                         " <SCHET><CODE>1</CODE><CODE_MO>450011</CODE_MO><YEAR>2024</YEAR><MONTH>1</MONTH>"
                         "<NSCHET>1-2401</NSCHET><DSCHET>2024-02-01</DSCHET><SUMMAV>0.00</SUMMAV>"
                         "<SUMMAPR>0.00</SUMMAPR></SCHET>\r\n")
              .arg(packageStem)));
    persons.write(encoded(prolog
        + QStringLiteral("<PERS_LIST>\r\n <ZGLV><VERSION>2.1</VERSION><DATA>2024-02-01</DATA>"
                         "<FILENAME>LM450011S45002_2401</FILENAME><FILENAME1>%1</FILENAME1></ZGLV>\r\n")
              .arg(packageStem)));
    // Each round adds one ZAP and one PERS with the same n, so their ID_PAC values match; it stops
    // once both files together reach 50 MB.
    for (int n = 1; cases.size() + persons.size() < packageBytes; ++n) {
        cases.write(encoded(caseRecord21(n)));
        persons.write(encoded(personRecord(n)));
    }
    // The closing tags are ASCII, so the raw bytes are valid in both encodings.
    cases.write("</ZL_LIST>\r\n");
    persons.write("</PERS_LIST>\r\n");
    // Both QFile objects close as the function returns, before the caller zips the files.
    return { personsPath, casePath };
}

// The floor: every member extracted by libzip alone, then a bare stream-reader pass over each.
qint64 bareIntake(const QString &zipPath, const QString &folder)
{
    // Emptied first, so extracted files from a previous run don't remain.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return -1;
    // One 64 KiB buffer is reused for every member.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    QStringList files;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_file_t *in = zip_fopen_index(archive, zip_uint64_t(i), 0);
        files << QDir(folder).filePath(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)));
        QFile out(files.last());
        out.open(QIODevice::WriteOnly);
        // Copies until zip_fread returns 0 at the member's end or a negative value on error.
        for (zip_int64_t n; (n = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()))) > 0;)
            out.write(buffer.constData(), n);
        zip_fclose(in);
    }
    zip_close(archive);
    qint64 tokens = 0;
    for (const QString &file : files)
        tokens += floorPass(file);
    return tokens;
}

// A start directory with an empty clinic database of the clinic 450011, the RMIS form prepared.
Config makeClinic(const QString &startDir)
{
    QFile ini(QDir(startDir).filePath(QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    // IBDBase=db names the db folder made below.
    ini.write("[Options]\r\nIBDBase=db\r\nRBDIR=reports\r\n");
    ini.close();
    QDir(startDir).mkpath(QStringLiteral("db"));
    const Config config = Config::read(startDir);
    auto db = ClinicDatabase::create(config.dbDir());
    // Mkod 450011 is the code the package carries in CODE_MO and LPU.
    db->exec(QStringLiteral(R"(UPDATE "D_LPU" SET "Mkod" = '450011', "OGRN" = '1024500000001')"));
    return config;
}

void benchPackage(const QString &encoding, const QString &workDir)
{
    const QString staging = QDir(workDir).filePath(QStringLiteral("staging"));
    QDir().mkpath(staging);
    const QStringList files = writePackageFiles(staging, encoding);
    const QString master = QDir(workDir).filePath(QStringLiteral("package.zip"));
    QFile::remove(master);
    createZip(master, files);
    qint64 bytes = 0;
    // bytes is the size of the XML files before zipping, the figure in the row label.
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    // Only the zip is kept; the staged XML files are removed.
    QDir(staging).removeRecursively();

    const QString startDir = QDir(workDir).filePath(QStringLiteral("start-") + encoding);
    QDir().mkpath(startDir);
    const Config config = makeClinic(startDir);
    auto clinic = ClinicDatabase::open(config);
    const QString inbox = QDir(startDir).filePath(QStringLiteral("in"));
    double floor = 1e9, time = 1e9;
    qsizetype messages = -1;
    // Each of three runs clears the inbox, times the bare intake and then the format check; the
    // lowest time of each is kept, and the message count of the last run.
    for (int run = 0; run < 3; ++run) {
        QDir(inbox).removeRecursively();
        QDir().mkpath(inbox);
        QElapsedTimer timer;
        timer.start();
        // If the zip can't be opened, this encoding prints no row.
        if (bareIntake(master, QDir(inbox).filePath(QStringLiteral("bare"))) < 0)
            return;
        floor = std::min(floor, timer.nsecsElapsed() / 1e6);

        RmisWorkFolder::prepare(config, *clinic); // an empty stat, as opening the window leaves it
        const QString package = QDir(inbox).filePath(packageStem + QStringLiteral(".zip"));
        // The copy is named after packageStem and made before the timer restarts.
        QFile::copy(master, package);
        timer.restart();
        messages = checkPackageFormat(config, *clinic, package, Feedback::none()).size();
        time = std::min(time, timer.nsecsElapsed() / 1e6);
    }
    printRow(QStringLiteral("intake + format check, %1 MB package, %2 (%3 messages)")
                 .arg(bytes / 1048576.0, 0, 'f', 1)
                 .arg(encoding)
                 .arg(messages),
        time, QStringLiteral("bare libzip extraction + QXmlStreamReader pass"), floor);
}

// The fastest of three runs, in seconds; *result keeps the last run's return value.
template<typename Job> double bestSeconds(Job job, qint64 *result)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        *result = job();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HM450011S45001_2401.xml"));
    const qint64 size = generate(path);
    qint64 tokens = 0;
    qint64 checksum = 0;
    const double floor = bestSeconds([&] { return floorPass(path); }, &tokens);
    const double time = bestSeconds([&] { return recordPass(path); }, &checksum);
    printHeader();
    printRow(QStringLiteral("xml records, ZAP of a %1 MB case file").arg(size / 1048576.0, 0, 'f', 1),
        time * 1000, QStringLiteral("bare QXmlStreamReader pass"), floor * 1000);
    // The case file is removed before the packages are written.
    QFile::remove(path);
    benchPackage(QStringLiteral("windows-1251"), dir.path());
    benchPackage(QStringLiteral("UTF-8"), dir.path());
    std::printf("checksum %lld, %lld tokens\n", checksum, tokens);
    // Exit 1 when the floor pass hit a parse error.
    return tokens < 0 ? 1 : 0;
}
