// Reads a 50 MB windows-1251 case file record by record and compares the time
// with a bare stream-reader pass over the same file.
#include "common/BenchReport.h"
#include "platform/CodePage.h"
#include "platform/XmlRecordReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

constexpr qint64 targetBytes = 50LL * 1024 * 1024;

QByteArray record(int n)
{
    QString text = QStringLiteral(
        " <ZAP>\r\n  <N_ZAP>%1</N_ZAP>\r\n  <PR_NOV>0</PR_NOV>\r\n"
        "  <PACIENT>\r\n   <ID_PAC>%1-4f2a-9c1e</ID_PAC>\r\n   <VPOLIS>3</VPOLIS>\r\n"
        "   <NPOLIS>45%1000123</NPOLIS>\r\n   <MCOD>450011</MCOD>\r\n   <NOVOR>0</NOVOR>\r\n  </PACIENT>\r\n"
        "  <Z_SL>\r\n   <IDCASE>%1</IDCASE>\r\n   <USL_OK>3</USL_OK>\r\n"
        "   <DATE_Z_1>2024-01-15</DATE_Z_1>\r\n   <DATE_Z_2>2024-01-19</DATE_Z_2>\r\n"
        "   <RSLT>301</RSLT>\r\n   <ISHOD>304</ISHOD>\r\n");
    text = text.arg(n);
    for (int sl = 0; sl < 1 + n % 2; ++sl) {
        text
            += QStringLiteral("   <SL>\r\n    <P_CEL>1.0</P_CEL>\r\n    <NHISTORY>%1</NHISTORY>\r\n"
                              "    <DS1>J06.9</DS1>\r\n    <DS2><CODE_DS>I10</CODE_DS></DS2>\r\n"
                              "    <C_ZAB>1</C_ZAB>\r\n    <PRVS>76</PRVS>\r\n    <IDDOKT>10234</IDDOKT>\r\n")
                   .arg(n);
        for (int usl = 0; usl < 3; ++usl) {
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
    for (int n = 1; file.size() < targetBytes; ++n)
        file.write(record(n));
    file.write("</ZL_LIST>");
    return file.size();
}

qint64 floorPass(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    xml.setNamespaceProcessing(false);
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    return xml.hasError() ? -1 : tokens;
}

// What the conversion of a case file reads from each record.
qint64 recordPass(const QString &path)
{
    XmlRecordReader reader(path, QStringLiteral("ZAP"));
    qint64 sum = reader.header().required(u"SCHET").requiredInteger(u"YEAR");
    while (const XmlNode *zap = reader.next()) {
        const XmlNode &pacient = zap->required(u"PACIENT");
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

int main()
{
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
    std::printf("checksum %lld, %lld tokens\n", checksum, tokens);
    return tokens < 0 ? 1 : 0;
}
