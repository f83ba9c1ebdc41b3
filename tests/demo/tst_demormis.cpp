// What the regional system and the fund send the demo clinic: the RMIS
// packages with their planted faults, the reference files of the XML work
// folder and the fund's answers about the month's coupons.
#include "demo/DemoClinic.h"
#include "demo/DemoMonth.h"
#include "demo/DemoRmis.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/TableSet.h"
#include "platform/XmlRecordReader.h"
#include "platform/Zip.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Today for every clinic here; the month added is the one before it.
const QDate demoDay(2026, 3, 15);
constexpr int persons = 600;
constexpr int coupons = 150;
// The same seed in both clinics lets sameSeedGivesTheSameBytes compare their files byte for byte.
constexpr std::uint64_t seed = 11;

// Coupons and months are left unset; makeClinic gives the coupon count to addDemoMonth.
DemoOptions options()
{
    DemoOptions o;
    o.persons = persons;
    o.seed = seed;
    o.templatesDir = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");
    return o;
}

// Builds a clinic, then adds one month of 150 coupons to it; initTestCase and
// sameSeedGivesTheSameBytes both use it, so their clinics come from the same steps. Returns the
// start folder.
QString makeClinic(const QString &dir)
{
    const DemoSummary clinic = makeDemoClinic(dir, options());
    addDemoMonth(clinic.startDir, options(), coupons);
    return clinic.startDir;
}

// The folders the regional system's and the fund's files are in.
QStringList exchangeFolders(const QString &start)
{
    const Config config = Config::read(start);
    return { demoXmlWorkFolder(config.dbDir()), demoRmisPackagesFolder(config.reportsDir()),
        demoFundAnswersFolder(config.reportsDir()) };
}

QString packagePath(const QString &start, const QString &plat)
{
    const QDir folder(demoRmisPackagesFolder(Config::read(start).reportsDir()));
    // The package is found by the pattern "H*S<plat>_*.zip".
    const QStringList zips = folder.entryList({ QStringLiteral("H*S%1_*.zip").arg(plat) }, QDir::Files);
    // An empty path unless exactly one archive matches, so initTestCase fails on none and on
    // duplicates.
    return zips.size() == 1 ? folder.filePath(zips.first()) : QString();
}

QString faultListPath(const QString &zipPath)
{
    // chopped(4) drops ".zip"; the list sits beside the archive under the same name.
    return zipPath.chopped(4) + QStringLiteral(" - ошибки.txt");
}

QStringList listedFaults(const QString &zipPath)
{
    QFile file(faultListPath(zipPath));
    // A missing list reads as empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Lines starting with '#' are not faults and are dropped.
        if (!line.startsWith(u'#'))
            out << line;
    }
    // Sorted, so it can be compared with faults found in any order.
    out.sort();
    return out;
}

QString faultLine(const QString &file, const QString &nZap, const QString &idcase, const QString &idserv,
    const QString &base, const QString &element, const QString &check)
{
    // Both fault finders build exactly this text, so a found fault and a listed one compare equal
    // only when every field agrees.
    return QStringLiteral("FILE=%1; N_ZAP=%2; IDCASE=%3; IDSERV=%4; BAS_EL=%5; IM_POL=%6; %7")
        .arg(file, nZap, idcase, idserv, base, element, check);
}

QString stem(const QString &path)
{
    // completeBaseName drops only the last suffix: "a.b.xml" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

// What the clinic's directories know: OMS diagnoses and the RMIS codes of staff.
struct Directories
{
    QSet<QString> diagnoses, staff;
};

Directories directoriesOf(const QString &start)
{
    const std::unique_ptr<TableSet> db = TableSet::open(Config::read(start).dbDir());
    Directories d;
    // Only diagnoses marked with '+' in Oms count as known.
    QSqlQuery q = db->exec(QStringLiteral("SELECT Code FROM nozolog WHERE Oms = '+'"));
    while (q.next())
        d.diagnoses.insert(q.value(0).toString());
    q = db->exec(QStringLiteral("SELECT K_RMIS FROM ffiov"));
    while (q.next())
        d.staff.insert(q.value(0).toString());
    return d;
}

// The faults of a case file of layout 3.1 that the conversion into clinic tables records.
QStringList conversionFaults(const QString &path, const Directories &d, bool oncology)
{
    QStringList out;
    // Each ZAP record is read in turn; every check adds one line with the record's N_ZAP.
    XmlRecordReader reader(path, QStringLiteral("ZAP"));
    const QString file = stem(path);
    while (const XmlNode *zap = reader.next()) {
        const QString nZap = zap->text(QStringLiteral("N_ZAP"));
        auto fault = [&](const QString &idcase, const QString &idserv, const char *base, const char *element,
                         const char *check) {
            out << faultLine(file, nZap, idcase, idserv, QString::fromLatin1(base),
                QString::fromLatin1(element), QString::fromUtf8(check));
        };
        if (!zap->required(QStringLiteral("PACIENT")).isGiven(QStringLiteral("MCOD")))
            fault(QStringLiteral("0"), QStringLiteral("0"), "PACIENT", "MCOD", "Нет кода прикрепления");
        for (const XmlNode *zsl : zap->repeated(QStringLiteral("Z_SL"))) {
            const QString idcase = zsl->text(QStringLiteral("IDCASE"));
            if (!zsl->isGiven(QStringLiteral("DATE_Z_1")))
                fault(idcase, QStringLiteral("0"), "Z_SL", "DATE_Z_1", "Нет даты обращения");
            for (const XmlNode *sl : zsl->repeated(QStringLiteral("SL"))) {
                const QString ds1 = sl->text(QStringLiteral("DS1"));
                QStringList companions;
                for (const XmlNode *ds2 : sl->repeated(QStringLiteral("DS2")))
                    companions << ds2->text(QStringLiteral("CODE_DS"));
                if (!d.diagnoses.contains(ds1))
                    fault(
                        idcase, QStringLiteral("0"), "Z_SL", "DS1", "Несуществующий код основного диагноза");
                // A P_CEL of 1.3 needs a non-zero DN; a missing DN reads as 0.
                if (sl->text(QStringLiteral("P_CEL")) == QLatin1String("1.3")
                    && sl->integer(QStringLiteral("DN"), 0) == 0)
                    fault(idcase, QStringLiteral("0"), "Z_SL", "DN",
                        "не указаны сведения о диспансерном наблюдении");
                // Checked only when the file is the oncology one.
                if (oncology && !sl->child(QStringLiteral("NAPR")))
                    fault(idcase, QStringLiteral("0"), "Z_SL", "NAPR",
                        "не заполнено направление при ОНКО случае");
                if (!d.staff.contains(sl->text(QStringLiteral("IDDOKT"))))
                    fault(idcase, QStringLiteral("0"), "Z_SL", "IDDOKT", "Врача с таким кодом нет");
                for (const XmlNode *usl : sl->repeated(QStringLiteral("USL"))) {
                    const QString idserv = usl->text(QStringLiteral("IDSERV"));
                    const QString ds = usl->text(QStringLiteral("DS"));
                    // When the service diagnosis differs and the case has no DS2 companions, this
                    // fault and the next one are both recorded, since an empty list contains
                    // nothing.
                    if (ds != ds1 && companions.isEmpty())
                        fault(idcase, idserv, "USL", "DS",
                            "Диагноз услуги несовпадает с основным диагнозом случая");
                    if (ds != ds1 && !companions.contains(ds))
                        fault(idcase, idserv, "USL", "DS", "Диагноз услуги несовпадает с диагнозами случая");
                    if (!usl->isGiven(QStringLiteral("CODE_USL")))
                        fault(idcase, idserv, "USL", "CODE_USL", "Нет кода услуги");
                    if (!d.staff.contains(usl->text(QStringLiteral("CODE_MD"))))
                        fault(idcase, idserv, "USL", "CODE_MD", "Врача с таким кодом нет");
                    // The assistant's code is checked only when it is given.
                    if (usl->isGiven(QStringLiteral("CODE_ASIST"))
                        && !d.staff.contains(usl->text(QStringLiteral("CODE_ASIST"))))
                        fault(idcase, idserv, "USL", "CODE_ASIST", "М/с с таким кодом нет");
                }
            }
        }
    }
    return out;
}

// The faults of a layout 2.1 package that the format check finds.
QStringList formatFaults(const QString &casePath, const QString &personsPath)
{
    QStringList out;
    // %1 is replaced by the name of the missing element.
    const QString missing = QStringLiteral("Не заполнен обязательный элемент записи - %1!");
    // Persons are read first; with no N_ZAP of their own, they take their 1-based position as the
    // record number.
    XmlRecordReader persons(personsPath, QStringLiteral("PERS"));
    // The persons stand in the order of the records that name them.
    int record = 0;
    while (const XmlNode *pers = persons.next()) {
        ++record;
        if (!pers->isGiven(QStringLiteral("ID_PAC")))
            out << faultLine(stem(personsPath), QString::number(record), QStringLiteral("0"),
                QStringLiteral("0"), QStringLiteral("PERS"), QStringLiteral("ID_PAC"),
                QStringLiteral("Нет идентификатора пациента - !"));
    }
    XmlRecordReader cases(casePath, QStringLiteral("ZAP"));
    const QString file = stem(casePath);
    while (const XmlNode *zap = cases.next()) {
        const QString nZap = zap->text(QStringLiteral("N_ZAP"));
        auto fault = [&](const QString &base, const QString &element, const QString &check) {
            out << faultLine(file, nZap, QStringLiteral("0"), QStringLiteral("0"), base, element, check);
        };
        // PR_NOV only has to be present, while VPOLIS and NPOLIS are checked with isGiven.
        if (!zap->child(QStringLiteral("PR_NOV")))
            fault(QStringLiteral("ZAP"), QStringLiteral("PR_NOV"), missing.arg(QStringLiteral("PR_NOV")));
        const XmlNode &patient = zap->required(QStringLiteral("PACIENT"));
        if (!patient.isGiven(QStringLiteral("VPOLIS")))
            fault(QStringLiteral("PACIENT"), QStringLiteral("VPOLIS"), QStringLiteral("Нет типа полиса - !"));
        if (!patient.isGiven(QStringLiteral("NPOLIS")))
            fault(QStringLiteral("PACIENT"), QStringLiteral("NPOLIS"), QStringLiteral("Нет полиса - !"));
        for (const XmlNode *sluch : zap->repeated(QStringLiteral("SLUCH"))) {
            // Each of these eight elements missing from a SLUCH gives one fault, with case and
            // service "0".
            for (const char *name :
                { "IDCASE", "USL_OK", "VIDPOM", "FOR_POM", "LPU", "PROFIL", "DET", "NHISTORY" }) {
                if (!sluch->child(QString::fromLatin1(name)))
                    fault(QStringLiteral("SLUCH"), QLatin1String(name), missing.arg(QLatin1String(name)));
            }
        }
    }
    return out;
}

// The first file whose name starts with the prefix, or an empty path; here "H" is the case file,
// "L" the persons and "C" the oncology file.
QString memberPath(const QStringList &files, const QString &prefix)
{
    for (const QString &f : files) {
        if (QFileInfo(f).fileName().startsWith(prefix))
            return f;
    }
    return {};
}

// Values of one field of a dBASE file, in record order.
QStringList column(const QString &path, const QString &field)
{
    DbfTable table(path);
    const int index = table.requireField(field);
    QStringList out;
    // Returning true carries on to the next record.
    table.forEach([&](const DbfRecord &r) {
        out << r.displayText(index);
        return true;
    });
    return out;
}

} // namespace

// initTestCase builds a clinic and unpacks its two packages; the slots check the unpacked files,
// the clinic's database and the folders beside them.
class TestDemoRmis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void packagesAreWellFormed();
    void plantedFaultsAreExactlyThoseListed();
    void packageCodesTranslateThroughTheReferenceFiles();
    void answersNameCouponsThatExist();
    void sameSeedGivesTheSameBytes();

private:
    QTemporaryDir m_root;
    QString m_start;
    // Files of the 45001 package, read as layout 3.1, and of the 45002 package, read as layout
    // 2.1.
    QStringList m_files31, m_files21;
};

void TestDemoRmis::initTestCase()
{
    TableSet::setBusyTimeout(200);
    Clock::setToday(demoDay);
    m_start = makeClinic(m_root.filePath(QStringLiteral("clinic")));
    const QString p31 = packagePath(m_start, QStringLiteral("45001"));
    const QString p21 = packagePath(m_start, QStringLiteral("45002"));
    QVERIFY(!p31.isEmpty() && !p21.isEmpty());
    // extractZip returns the paths of the files it unpacked, which the slots pick from by name.
    m_files31 = extractZip(p31, m_root.filePath(QStringLiteral("p31")));
    m_files21 = extractZip(p21, m_root.filePath(QStringLiteral("p21")));
}

void TestDemoRmis::packagesAreWellFormed()
{
    // Every case file with its personal data; the oncology pair where cases need it.
    QCOMPARE(m_files31.size(), 4);
    QCOMPARE(m_files21.size(), 2);
    for (const QString &path : m_files31 + m_files21) {
        XmlRecordReader reader(path,
            QFileInfo(path).fileName().startsWith(u'L') ? QStringLiteral("PERS") : QStringLiteral("ZAP"));
        int records = 0;
        while (reader.next())
            ++records;
        QVERIFY2(records > 0, qPrintable(path));
    }
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // Without xmllint the record counts above are the only check of the files.
    if (xmllint.isEmpty())
        QSKIP("xmllint is not installed (apt libxml2-utils)");
    QProcess lint;
    // --noout parses every file and prints nothing unless there are errors.
    lint.start(xmllint, QStringList { QStringLiteral("--noout") } + m_files31 + m_files21);
    QVERIFY(lint.waitForFinished());
    QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
}

void TestDemoRmis::plantedFaultsAreExactlyThoseListed()
{
    // The faults are found again from the files and the clinic's directories, then compared with
    // what the generator listed.
    const Directories d = directoriesOf(m_start);
    // The case file is checked without the oncology rule, the oncology file with it.
    QStringList found31 = conversionFaults(memberPath(m_files31, QStringLiteral("H")), d, false)
        + conversionFaults(memberPath(m_files31, QStringLiteral("C")), d, true);
    found31.sort();
    const QStringList listed31 = listedFaults(packagePath(m_start, QStringLiteral("45001")));
    // At least 9 listed faults for layout 3.1; exactly 6 for layout 2.1.
    QVERIFY(listed31.size() >= 9);
    QCOMPARE(found31, listed31);

    QStringList found21 = formatFaults(
        memberPath(m_files21, QStringLiteral("H")), memberPath(m_files21, QStringLiteral("L")));
    found21.sort();
    const QStringList listed21 = listedFaults(packagePath(m_start, QStringLiteral("45002")));
    QCOMPARE(listed21.size(), 6);
    QCOMPARE(found21, listed21);

    XmlRecordReader persons(memberPath(m_files21, QStringLiteral("L")), QStringLiteral("PERS"));
    // The persons file's header names its case file: FILENAME1 with ".xml" added must be the case
    // file's name.
    QCOMPARE(persons.header().required(QStringLiteral("ZGLV")).text(QStringLiteral("FILENAME1"))
            + QStringLiteral(".xml"),
        QFileInfo(memberPath(m_files21, QStringLiteral("H"))).fileName());
}

void TestDemoRmis::packageCodesTranslateThroughTheReferenceFiles()
{
    // The reference files are dBASE tables in the XML work folder.
    const QString xml = demoXmlWorkFolder(Config::read(m_start).dbDir());
    QStringList results;
    const QStringList outcome = column(xml + QStringLiteral("/isx_rz.dbf"), QStringLiteral("NEW_IS_KOD"));
    const QStringList result = column(xml + QStringLiteral("/isx_rz.dbf"), QStringLiteral("NEW_RES_KO"));
    // Result and outcome come from two columns of the same file, read in record order, so index i
    // pairs them as "result/outcome".
    for (int i = 0; i < result.size(); ++i)
        results << result[i] + u'/' + outcome[i];
    const QStringList purposes = column(xml + QStringLiteral("/cel_pos.dbf"), QStringLiteral("KOD_XML"));
    const QStringList streets = column(xml + QStringLiteral("/street.dbf"), QStringLiteral("CODE"));
    const QStringList kladr = column(xml + QStringLiteral("/kladr.dbf"), QStringLiteral("C_REG"));
    // Only checked for not being empty.
    QVERIFY(!kladr.isEmpty());

    for (const QString &path : m_files31) {
        if (QFileInfo(path).fileName().startsWith(u'L')) {
            XmlRecordReader reader(path, QStringLiteral("PERS"));
            while (const XmlNode *pers = reader.next()) {
                if (pers->isGiven(QStringLiteral("KLADRG")))
                    QCOMPARE(streets.count(pers->text(QStringLiteral("KLADRG"))), 1);
            }
            continue;
        }
        XmlRecordReader reader(path, QStringLiteral("ZAP"));
        while (const XmlNode *zap = reader.next()) {
            for (const XmlNode *zsl : zap->repeated(QStringLiteral("Z_SL"))) {
                // Exactly one row, or the conversion leaves the clinic's result empty.
                QCOMPARE(results.count(
                             zsl->text(QStringLiteral("RSLT")) + u'/' + zsl->text(QStringLiteral("ISHOD"))),
                    1);
                // Every visit purpose must appear exactly once among the XML codes.
                for (const XmlNode *sl : zsl->repeated(QStringLiteral("SL")))
                    QCOMPARE(purposes.count(sl->text(QStringLiteral("P_CEL"))), 1);
            }
        }
    }
}

void TestDemoRmis::answersNameCouponsThatExist()
{
    const Config config = Config::read(m_start);
    const std::unique_ptr<TableSet> db = TableSet::open(config.dbDir());
    const QString answers = demoFundAnswersFolder(config.reportsDir());
    // OGRN picks out this clinic's refusals in mek.dbf; Mkod names the identification archive
    // pol<Mkod>i.zip.
    const QString ogrn = db->scalar(QStringLiteral("SELECT OGRN FROM D_LPU")).toString();
    const QString mkod = db->scalar(QStringLiteral("SELECT Mkod FROM D_LPU")).toString();
    // Counts coupons matching the seven-field key; an extra condition can be added, with its
    // parameters bound after the key.
    auto coupons = [&](const QVariantList &key, const QString &extra = {}, const QVariantList &more = {}) {
        return db
            ->scalar(
                QStringLiteral("SELECT COUNT(*) FROM stat WHERE Nub_k = ? AND Fam = ? AND Im = ? AND Ot = ?"
                               " AND Dr = ? AND D_za = ? AND D_os = ?")
                    + extra,
                key + more)
            .toInt();
    };

    const QString unpacked = m_root.filePath(QStringLiteral("identification"));
    extractZip(answers + QStringLiteral("/pol%1i.zip").arg(mkod), unpacked);
    // The unpacked folder opens as a table set holding a stat table.
    const std::unique_ptr<TableSet> answer = TableSet::open(unpacked);
    QSqlQuery q = answer->exec(
        QStringLiteral("SELECT Nub_k, Fam, Im, Ot, Dr, D_za, D_os, Terr, Company, Mkod FROM stat"));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const QVariantList key { q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5),
            q.value(6) };
        // The coupon the identification package took: no attachment yet (local) or no K_SUM (non-resident).
        QCOMPARE(
            coupons(key,
                QStringLiteral(" AND ((Terr = '1137' AND Mkod = '') OR (Terr <> '1137' AND K_SUM = ''))")),
            1);
        // Local rows of the answer carry an attachment code.
        if (q.value(7).toString() == QLatin1String("1137"))
            QVERIFY(!q.value(9).toString().isEmpty());
    }
    QVERIFY(rows > 0);

    DbfTable mek(answers + QStringLiteral("/mek.dbf"));
    QList<QVariantList> refused;
    QList<double> amounts;
    int others = 0;
    mek.forEach([&](const DbfRecord &r) {
        // requireField looks up the field's index by name on each call.
        auto text = [&](const char *field) { return r.text(mek.requireField(QString::fromLatin1(field))); };
        auto date = [&](const char *field) {
            // Dates are turned into ISO text, the form in which they are matched against stat.
            return r.date(mek.requireField(QString::fromLatin1(field))).toString(Qt::ISODate);
        };
        // A row with another OGRN is counted and skipped.
        if (text("OGRN") != ogrn) {
            ++others;
            return true;
        }
        refused << QVariantList { text("NUB_K"), text("FAM"), text("IM"), text("OT"), date("DR"),
            date("D_ZA"), text("D_OS") };
        // A missing amount becomes 0, which then fails the check that amounts are positive.
        amounts << r.numeric(mek.requireField(QStringLiteral("S_SUM"))).value_or(0);
        return true;
    });
    for (int i = 0; i < refused.size(); ++i) {
        QCOMPARE(coupons(refused[i], QStringLiteral(" AND Ogrn = ?"), { ogrn }), 1);
        QVERIFY(amounts[i] > 0);
    }
    const int ours = int(refused.size());
    QVERIFY(ours > 0);
    // Exactly one refusal in the file belongs to another clinic.
    QCOMPARE(others, 1);
}

void TestDemoRmis::sameSeedGivesTheSameBytes()
{
    // A second clinic from the same seed, day and coupon count.
    const QString again = makeClinic(m_root.filePath(QStringLiteral("again")));
    const QStringList first = exchangeFolders(m_start), second = exchangeFolders(again);
    // Folders are paired by index, in the order exchangeFolders returns them.
    for (int i = 0; i < first.size(); ++i) {
        QStringList names;
        QDirIterator it(first[i], QDir::Files, QDirIterator::Subdirectories);
        // File names come from the first clinic; each must also open in the second.
        while (it.hasNext())
            names << QDir(first[i]).relativeFilePath(it.next());
        // Each exchange folder holds at least one file.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            QFile a(first[i] + u'/' + name), b(second[i] + u'/' + name);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
        }
    }
}

QTEST_GUILESS_MAIN(TestDemoRmis)
#include "tst_demormis.moc"
