/*
 * Builds a test package and writes it to disk as a zip. personsFile and caseFile return fixed XML
 * text. writeGoodPackage encodes both in windows-1251 and passes them to writePackage, which
 * stages each file in a .staging subfolder, optionally checks it with xmllint, zips the staged
 * files with createZip, removes the staging folder and tests the archive with python3. A failed
 * write or check gives an empty path, so callers must test the result for emptiness. changed
 * derives a variant of the fixed text by one substitution.
 */
#pragma once

#include "TestKit.h"
#include "platform/CodePage.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// A package of layout 2.1 for the clinic 110001 of the test clinic, insurer
// 2779, in the federal shape: IDs are GUIDs, COMENTSL after the last USL,
// SANK_IT after SANK, DS2 as text, no SPOLIS (a unified policy), no MCOD, no
// UROV, no representative. Its files are checked by xmllint and its zip by
// python3 before a test uses them.
namespace RmisPackageFixture {

// Shared base name of the zip and the case file; the persons file name differs only in its first
// letter, L in place of H.
inline const QString stem = QStringLiteral("HM110001S45002_2401");

// Two persons: the first has a GUID ID and a document type, the second an ID padded with spaces
// and no patronymic or document.
inline QString personsFile()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<PERS_LIST>\r\n"
        " <ZGLV><VERSION>2.1</VERSION><DATA>2024-02-01</DATA><FILENAME>LM110001S45002_2401</FILENAME>"
        "<FILENAME1>HM110001S45002_2401</FILENAME1></ZGLV>\r\n"
        " <PERS><ID_PAC>7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60</ID_PAC><FAM>Щукина</FAM><IM>Анна</IM>"
        "<OT>Ильинична</OT><W>2</W><DR>1980-05-01</DR><DOCTYPE>14</DOCTYPE></PERS>\r\n"
        " <PERS><ID_PAC> 102 </ID_PAC><FAM>Орлов</FAM><IM>Пётр</IM><W>1</W><DR>1979-01-02</DR></PERS>\r\n"
        "</PERS_LIST>\r\n");
}

// The first record's case carries DS2 both as text and as an element with CODE_DS, and mixes a
// GUID IDSERV with a plain one. The second record's patient has the padded ID " 102 " and VPOLIS 1
// with SPOLIS; its case has no dates and its service an empty KOL_USL.
inline QString caseFile()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<ZL_LIST>\r\n"
        " <ZGLV><VERSION>2.1</VERSION><DATA>2024-02-01</DATA><FILENAME>HM110001S45002_2401</FILENAME></"
        "ZGLV>\r\n"
        " <SCHET><CODE>1</CODE><CODE_MO>110001</CODE_MO><YEAR>2024</YEAR><MONTH>1</MONTH><NSCHET>1-2401</"
        "NSCHET>"
        "<DSCHET>2024-02-01</DSCHET><PLAT>45002</PLAT><SUMMAV>0.00</SUMMAV><SUMMAPR>0.00</SUMMAPR></"
        "SCHET>\r\n"
        " <ZAP><N_ZAP>1</N_ZAP><PR_NOV>0</PR_NOV>\r\n"
        "  <PACIENT><ID_PAC>7f1e0c1a-3b6d-4c55-9a0e-1d2c3b4a5f60</ID_PAC><VPOLIS>3</VPOLIS>"
        "<NPOLIS>4598765432101234</NPOLIS><SMO>45002</SMO><NOVOR>0</NOVOR></PACIENT>\r\n"
        "  "
        "<SLUCH><IDCASE>1</IDCASE><USL_OK>3</USL_OK><VIDPOM>13</VIDPOM><FOR_POM>3</FOR_POM><LPU>110001</LPU>"
        "<PROFIL>97</PROFIL><DET>0</DET><NHISTORY>12</NHISTORY><DATE_1>2024-01-10</DATE_1>"
        "<DATE_2>2024-01-17</DATE_2><DS1>J06.9</DS1><DS2>I10</DS2><DS2><CODE_DS>E11.9</CODE_DS></DS2>"
        "<RSLT>301</RSLT><ISHOD>304</ISHOD><PRVS>76</PRVS><IDDOKT>10027</IDDOKT><SUMV>0.00</SUMV>\r\n"
        "   <SANK><S_CODE>1</S_CODE><S_SUM>0</S_SUM><NPL>5</NPL></SANK><SANK_IT>0</SANK_IT>\r\n"
        "   <USL><IDSERV>0b8e4c2e-5d1a-4f7b-8e9c-0a1b2c3d4e5f</IDSERV><DATE_IN>2024-01-10</DATE_IN>"
        "<DS>J06.9</DS><CODE_USL>B01.027.001</CODE_USL><KOL_USL>1</KOL_USL><PRVS>76</PRVS>"
        "<CODE_MD>10027</CODE_MD><SUMV_USL>0.00</SUMV_USL></USL>\r\n"
        "   "
        "<USL><IDSERV>2</IDSERV><DATE_IN>2024-01-17</DATE_IN><DS>J06.9</DS><CODE_USL>B01.027.002</CODE_USL>"
        "<KOL_USL>1</KOL_USL><PRVS>76</PRVS><CODE_MD>10027</CODE_MD><SUMV_USL>0.00</SUMV_USL></USL>\r\n"
        "   <COMENTSL>Повторный приём</COMENTSL>\r\n"
        "  </SLUCH>\r\n"
        " </ZAP>\r\n"
        " <ZAP><N_ZAP>2</N_ZAP><PR_NOV>0</PR_NOV>\r\n"
        "  <PACIENT><ID_PAC> 102 </ID_PAC><VPOLIS>1</VPOLIS><SPOLIS>АБ</SPOLIS><NPOLIS>123456</NPOLIS>"
        "<NOVOR>0</NOVOR></PACIENT>\r\n"
        "  "
        "<SLUCH><IDCASE>2</IDCASE><USL_OK>3</USL_OK><VIDPOM>13</VIDPOM><FOR_POM>3</FOR_POM><LPU>110001</LPU>"
        "<PROFIL>97</PROFIL><DET>0</DET><NHISTORY>13</NHISTORY><DS1>K00</DS1>\r\n"
        "   <USL><IDSERV>3</IDSERV><CODE_USL>B01.027.001</CODE_USL><KOL_USL/></USL>\r\n"
        "  </SLUCH>\r\n"
        " </ZAP>\r\n"
        "</ZL_LIST>\r\n");
}

// Replaces the first occurrence of the text, failing the test when it is not there.
inline QString changed(QString text, const QString &from, const QString &to)
{
    // Only the first match is replaced and later copies stay, so a caller aiming at another
    // occurrence must pass a longer, unique fragment.
    const qsizetype at = text.indexOf(from);
    // A missing fragment fails the current test with a message naming it, so a variant whose base
    // text has changed is reported instead of passing with unchanged input.
    if (at < 0)
        QTest::qFail(qPrintable(QStringLiteral("no \"%1\" to change").arg(from)), __FILE__, __LINE__);
    return text.replace(at, from.size(), to);
}

inline bool externalCheck(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start, runs past 30 seconds or exits nonzero counts as a failure, and
    // its standard error goes to the test log.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Writes the files (name -> bytes) into a staging folder and packs them into
// folder/<name>; the files that claim to be XML are checked well-formed.
inline QString writePackage(const QString &folder, const QString &name,
    const QList<std::pair<QString, QByteArray>> &files, bool checkXml = true)
{
    // Staging sits inside the destination folder and is wiped first, so files left by an earlier
    // call, including one that returned early, never enter this zip.
    const QString staging = QDir(folder).filePath(QStringLiteral(".staging"));
    QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    QStringList paths;
    for (const auto &[fileName, bytes] : files) {
        const QString path = QDir(staging).filePath(fileName);
        QFile f(path);
        // On a failed open or a short write the function returns an empty path at once; the
        // staging folder is then left for the next call to clear.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        f.close();
        // xmllint --noout only parses, so this catches malformed XML, not layout errors; checkXml
        // false skips it, for packages that are meant to be broken.
        if (checkXml && !externalCheck(QStringLiteral("xmllint"), { QStringLiteral("--noout"), path }))
            return {};
        // Only files that were written and checked are zipped, in the order given.
        paths << path;
    }
    const QString zip = QDir(folder).filePath(name);
    // The zip is built from the staged paths before the staging folder is removed.
    createZip(zip, paths);
    QDir(staging).removeRecursively();
    // python3 -m zipfile -t reads every entry back, a second reader of what createZip wrote; a bad
    // archive yields an empty path.
    if (!externalCheck(QStringLiteral("python3"),
            { QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), zip }))
        return {};
    return zip;
}

// Defaults are evaluated on each call, so every package starts from the fixed text; callers pass a
// changed() variant to vary one file.
inline QString writeGoodPackage(
    const QString &folder, const QString &persons = personsFile(), const QString &cases = caseFile())
{
    return writePackage(folder, stem + QStringLiteral(".zip"),
        { { QStringLiteral("LM110001S45002_2401.xml"), encodeText(persons, CodePage::Cp1251) },
            { stem + QStringLiteral(".xml"), encodeText(cases, CodePage::Cp1251) } });
}

} // namespace RmisPackageFixture
