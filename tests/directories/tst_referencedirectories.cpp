// The staff, MES, ICD-10, clinics, licences, case costs and modernisation
// tariffs: their loads, prints and exports on the storage of the suite's engine.
#include "LibreOffice.h"
#include "TariffFixture.h"
#include "WorkbookRows.h"
#include "directories/MesDirectory.h"
#include "directories/ReferenceLoads.h"
#include "directories/StaffDirectory.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QFile>
#include <QTest>

using tariffs::Record;
using tariffs::writeDbf;

namespace {

// The clinic's own OGRN, stored by setClinic. Licence and tariff records with any other OGRN count
// as foreign.
const QString ownOgrn = QStringLiteral("1021100000001");

// Runs the action and returns the text of a thrown Error, or an empty string if nothing is thrown.
// Exceptions of other types are not caught here.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

QString inDb(TestClinic &c, const QString &name)
{
    return QDir(c.dbDir()).filePath(name);
}

// Updates every D_LPU row. A nightSpecialty of 39 is read back as "039" by
// nightReceptionSpecialty.
void setClinic(TestClinic &c, int nightSpecialty = 0)
{
    c.db().exec(
        QStringLiteral("UPDATE \"D_LPU\" SET \"OGRN\" = ?, \"pr_tr\" = ?"), { ownOgrn, nightSpecialty });
}

// DBF layouts are given as name, type letter, length and, for some N fields, decimals. Fields a
// record leaves out are written blank.
const QList<DbfField> nozologFields = { { "CODE", 'C', 7 }, { "NAIM", 'C', 254 }, { "OMS", 'C', 1 },
    { "OMS_VZ", 'C', 1 }, { "OMS_D", 'C', 1 }, { "M", 'C', 1 }, { "F", 'C', 1 }, { "BUD", 'C', 1 },
    { "D_0", 'C', 1 }, { "B_VZ", 'C', 1 }, { "B_D", 'C', 1 } };

const QList<DbfField> licenceFields = { { "OGPH", 'C', 15 }, { "SPEZ_CODE", 'C', 3 }, { "KATEGOR", 'C', 1 },
    { "UROV", 'C', 1 }, { "VOZRAST", 'C', 1 }, { "DATE_BEG", 'D', 8 }, { "DATE_END", 'D', 8 },
    { "MZ", 'N', 1 }, { "VOZ_B", 'C', 1 }, { "UR_B", 'C', 1 } };

// Every licence ends on 20241231. Only the start date can be changed, which is how the bad month
// 20241301 is injected.
Record licence(const QString &ogrn, const QString &spez, const QString &begin = "20240101")
{
    return { { "OGPH", ogrn }, { "SPEZ_CODE", spez }, { "KATEGOR", "1" }, { "UROV", "Г" }, { "VOZRAST", "В" },
        { "DATE_BEG", begin }, { "DATE_END", "20241231" }, { "MZ", "1" } };
}

const QList<DbfField> clinicFields = { { "KOD_MO", 'C', 9 }, { "NAME_F", 'C', 122 }, { "NAME_S", 'C', 75 },
    { "INN", 'C', 14 }, { "OGRN", 'C', 14 }, { "KPP", 'C', 12 }, { "IND_P", 'C', 9 }, { "ADRESS", 'C', 57 },
    { "PRAV_PR", 'C', 9 }, { "VED_PR", 'N', 3 }, { "POD_PR", 'N', 3 }, { "F_RUK", 'C', 16 },
    { "N_RUK", 'C', 17 }, { "O_RUK", 'C', 16 } };

// The staff file's norm fields carry two decimals, so "7.5" loads as a double.
const QList<DbfField> staffFields
    = { { "FIOVI", 'C', 22 }, { "SHFIOV", 'N', 5 }, { "GRYPP", 'C', 1 }, { "SPEZ", 'C', 20 },
          { "NNP", 'N', 6, 2 }, { "NND", 'N', 6, 2 }, { "NNF", 'N', 6, 2 }, { "NNK", 'N', 6, 2 },
          { "NNV", 'N', 6, 2 }, { "NNS", 'N', 6, 2 }, { "NPR", 'N', 6, 2 }, { "NY", 'C', 2 } };

// The MES files: one MES per (G_ID, KOD_MES) with its ICD-10 entries.
struct MesFiles
{
    // Records of the five MES files, filled by add and by direct appends to treatment and
    // diagnosis.
    QList<Record> mes, mkb, treatment, diagnosis;
    QStringList nozolog; // codes of nozolog.DBF

    // Writes one AmbMes record and one AmbMKB record per entry, all sharing the G_ID. Term, visit
    // counts and order date are fixed.
    void add(const QString &id, const QString &code, const QStringList &entries)
    {
        mes << Record { { "G_ID", id }, { "KOD_MES", code }, { "SROKI_OBR", "10" }, { "COUNT_OBR", "3" },
            { "ALL_C_OBR", "4" }, { "ORD_DATE", "20240101" } };
        for (const QString &e : entries)
            mkb << Record { { "G_ID", id }, { "KOD_MKB", e } };
    }
    // All five files are written even when a list is empty. The nozolog.DBF written here has a
    // 6-character CODE, unlike nozologFields.
    void write(TestClinic &c) const
    {
        writeDbf(inDb(c, "AmbMes.dbf"),
            { { "G_ID", 'C', 32 }, { "KOD_MES", 'C', 11 }, { "SROKI_OBR", 'N', 3 }, { "COUNT_OBR", 'N', 3 },
                { "ALL_C_OBR", 'N', 3 }, { "ORD_DATE", 'D', 8 }, { "END_DATE", 'D', 8 } },
            mes);
        writeDbf(inDb(c, "AmbMKB.dbf"), { { "G_ID", 'C', 32 }, { "KOD_MKB", 'C', 12 } }, mkb);
        const QList<DbfField> services
            = { { "G_ID", 'C', 32 }, { "KOD_USL", 'C', 8 }, { "ZVEZDA", 'N', 1 }, { "COUNT_", 'N', 3 } };
        writeDbf(inDb(c, "AmbLech.dbf"), services, treatment);
        writeDbf(inDb(c, "AmbDiag.dbf"), services, diagnosis);
        QList<Record> codes;
        for (const QString &code : nozolog)
            codes << Record { { "CODE", code }, { "NAIM", "болезнь " + code } };
        writeDbf(inDb(c, "nozolog.DBF"), { { "CODE", 'C', 6 }, { "NAIM", 'C', 254 } }, codes);
    }
};

} // namespace

class TestReferenceDirectories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void diagnosesAreReplacedWhole();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void clinicsLoadedTwiceKeepOneRowPerCode();
    void licencesOfAnotherClinicAreSkippedAndNamed();
    void staffLoadFindsTheSpecialtyByName();
    void mesCodesExpand_data();
    void mesCodesExpand();
    void mesLoadedTwiceAddsNothingAndListsWhatIsPresent();
    void mesSearch();
    void mesPrintedTwiceListsItsServicesBothTimes();
    void staffPrintAndDistrictExport();
    void districtExportWithoutDistrictDoctors();
    void caseCostsLoadAndPrint();
    void modernisationTariffsByClinic();
    void nightReceptionMarksTheSpecialtyOfTheClinic();
    void workbooksOpenInLibreOffice();
};

// The Z99 row inserted before the load is gone afterwards. Only the file's two codes remain, and
// D_0 is copied from the file.
void TestReferenceDirectories::diagnosesAreReplacedWhole()
{
    TestClinic c;
    c.insert("nozolog", { { "Code", "Z99" }, { "Name", "старый" } });
    writeDbf(inDb(c, "nozolog.dbf"), nozologFields,
        { { { "CODE", "A00" }, { "NAIM", "Холера" }, { "OMS", "+" }, { "D_0", "1" } },
            { { "CODE", "A01.0" }, { "NAIM", "Брюшной тиф" }, { "B_D", "+" } } });
    QCOMPARE(loadDiagnoses(c.db(), c.dbDir()), 2);
    QCOMPARE(c.joined("SELECT \"Code\" || ':' || \"Name\" FROM \"nozolog\" ORDER BY \"Code\""),
        QStringLiteral("A00:Холера,A01.0:Брюшной тиф"));
    QCOMPARE(
        c.value("SELECT \"D_0\" FROM \"nozolog\" WHERE \"Code\" = 'A00'").toString(), QStringLiteral("1"));
}

// A file refused anywhere leaves the table as it was and names file, record and problem.
void TestReferenceDirectories::badFilesChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("ICD-10 code twice") << "icd"
                                       << "записи 1 и 3 с одним ключом (CODE): «A00»";
    QTest::newRow("licence month 13") << "licences"
                                      << "запись 2, поле DATE_BEG: «20241301» не дата";
    QTest::newRow("staff code twice") << "staff"
                                      << "записи 1 и 2 с одним ключом (SHFIOV): «7»";
    QTest::newRow("clinic twice") << "clinics"
                                  << "записи 1 и 2 с одним ключом (KOD_MO): «110001»";
}

// All four tables are seeded and snapshotted whatever the kind, so a refused file must leave every
// table as it was. The staff file is read from the start directory, the others from the database
// directory.
void TestReferenceDirectories::badFilesChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestClinic c;
    setClinic(c);
    c.insert("nozolog", { { "Code", "Z99" } });
    c.insert("licen", { { "OGRN", ownOgrn }, { "ShSp", "027" }, { "Urov", "Г" }, { "Mz", "1" } });
    c.insert("ffiov", { { "ShFiov", "1" }, { "Fiovi", "Старый" } });
    c.insert("mo_reestr", { { "KOD_MO", "110009" } });
    // Joins the key column of each table, separated by "|", so any added, removed or changed row
    // alters the string.
    const auto snapshot = [&] {
        return c.joined("SELECT \"Code\" FROM \"nozolog\"") + "|" + c.joined("SELECT \"ShSp\" FROM \"licen\"")
            + "|" + c.joined("SELECT \"Fiovi\" FROM \"ffiov\"") + "|"
            + c.joined("SELECT \"KOD_MO\" FROM \"mo_reestr\"");
    };
    const QString before = snapshot();
    QString error;
    if (kind == "icd") {
        writeDbf(inDb(c, "nozolog.dbf"), nozologFields,
            { { { "CODE", "A00" } }, { { "CODE", "A01" } }, { { "CODE", "A00" } } });
        error = errorOf([&] { loadDiagnoses(c.db(), c.dbDir()); });
    } else if (kind == "licences") {
        writeDbf(inDb(c, "license.dbf"), licenceFields,
            { licence(ownOgrn, "064"), licence(ownOgrn, "027", "20241301") });
        error = errorOf([&] { loadLicences(c.db(), c.dbDir()); });
    } else if (kind == "staff") {
        writeDbf(QDir(c.startDir()).filePath("FFIOV.dbf"), staffFields,
            { { { "FIOVI", "Иванов" }, { "SHFIOV", "7" } }, { { "FIOVI", "Петров" }, { "SHFIOV", "7" } } });
        error = errorOf([&] { loadStaff(c.db(), c.startDir()); });
    } else {
        writeDbf(inDb(c, "mo_reestr.dbf"), clinicFields,
            { { { "KOD_MO", "110001" } }, { { "KOD_MO", "110001" } } });
        error = errorOf([&] { loadClinics(c.db(), c.dbDir()); });
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(snapshot(), before);
}

// A second load of the register of clinics must not double them: the local
// register joins mo_reestr and would count every line twice.
void TestReferenceDirectories::clinicsLoadedTwiceKeepOneRowPerCode()
{
    TestClinic c;
    c.insert("mo_reestr", { { "KOD_MO", "110001" }, { "NAME_S", "Старое имя" } });
    c.insert("mo_reestr", { { "KOD_MO", "110001" }, { "NAME_S", "Старое имя" } });
    c.insert("mo_reestr", { { "KOD_MO", "110007" }, { "NAME_S", "Чужая" } });
    writeDbf(inDb(c, "mo_reestr.dbf"), clinicFields,
        { { { "KOD_MO", "110001" }, { "NAME_S", "Поликлиника 1" }, { "IND_P", "167000" },
              { "VED_PR", "12" } },
            { { "KOD_MO", "110002" }, { "NAME_S", "Поликлиника 2" } } });
    QCOMPARE(loadClinics(c.db(), c.dbDir()), 2);
    QCOMPARE(loadClinics(c.db(), c.dbDir()), 2);
    QCOMPARE(c.joined("SELECT \"KOD_MO\" || ':' || \"NAME_S\" FROM \"mo_reestr\" ORDER BY \"KOD_MO\""),
        QStringLiteral("110001:Поликлиника 1,110002:Поликлиника 2,110007:Чужая"));
    QCOMPARE(c.value("SELECT \"VED_PR\" FROM \"mo_reestr\" WHERE \"KOD_MO\" = '110001'").toInt(), 12);
    // IND_P stays empty even though the file gives 167000 for 110001.
    QVERIFY(c.value("SELECT \"IND_P\" FROM \"mo_reestr\" WHERE \"KOD_MO\" = '110001'").toString().isEmpty());
}

// The first file has the foreign record in the middle. It is skipped, two own records are written,
// and the label is empty because an own record follows it.
void TestReferenceDirectories::licencesOfAnotherClinicAreSkippedAndNamed()
{
    TestClinic c;
    setClinic(c);
    c.insert("spez", { { "Sh_st", "027" }, { "Name_st", "терапия" }, { "K_V14", "27" } });
    c.insert("licen",
        { { "OGRN", ownOgrn }, { "ShSp", "027" }, { "Urov", "Г" }, { "D_na", "2024-01-01" }, { "Mz", "1" },
            { "Kateg", "0" }, { "NameSp", "прежнее" } });
    const QString other = QStringLiteral("1027700000000");
    writeDbf(inDb(c, "license.dbf"), licenceFields,
        { licence(ownOgrn, "027"), licence(other, "064"), licence(ownOgrn, "064") });
    ForeignRecordsLoad load = loadLicences(c.db(), c.dbDir());
    QCOMPARE(load.written, 2);
    QCOMPARE(load.label, QString()); // hidden again at the next own record
    // Kateg becomes the file's 1. NameSp is taken from spez for 027 ("терапия") and is empty for
    // 064, which has no spez row.
    QCOMPARE(
        c.joined(
            "SELECT \"ShSp\" || ':' || \"Kateg\" || ':' || coalesce(\"NameSp\", '') FROM \"licen\" ORDER BY "
            "\"ShSp\""),
        QStringLiteral("027:1:терапия,064:1:"));

    // With the foreign record last, the label names both OGRNs. One record is written and the
    // table still holds two rows.
    writeDbf(inDb(c, "license.dbf"), licenceFields, { licence(ownOgrn, "027"), licence(other, "064") });
    load = loadLicences(c.db(), c.dbDir());
    QCOMPARE(load.written, 1);
    QCOMPARE(load.label, "Код ОГРН ЛПУ " + ownOgrn + " ОГРН в лицензии" + other);
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"licen\"").toInt(), 2);
}

// The specialty is found by the spez name in Vr_sp: "ТЕРАПЕВТ" gives code 027. "НЕТ ТАКОЙ" matches
// nothing and leaves Spez empty.
void TestReferenceDirectories::staffLoadFindsTheSpecialtyByName()
{
    TestClinic c;
    c.insert(
        "spez", { { "Sh_st", "027" }, { "Name_st", "терапия" }, { "Vr_sp", "ТЕРАПЕВТ" }, { "K_V14", "27" } });
    c.insert("ffiov", { { "ShFiov", "99" }, { "Fiovi", "Уволен" } });
    writeDbf(QDir(c.startDir()).filePath("FFIOV.dbf"), staffFields,
        { { { "FIOVI", "Иванова А.А." }, { "SHFIOV", "12" }, { "GRYPP", "1" }, { "SPEZ", "ТЕРАПЕВТ" },
              { "NNV", "7.5" }, { "NY", "3" } },
            { { "FIOVI", "Петрова" }, { "SHFIOV", "40" }, { "GRYPP", "2" }, { "SPEZ", "НЕТ ТАКОЙ" } } });
    QCOMPARE(loadStaff(c.db(), c.startDir()), 2);
    // Only the two file rows remain, so the seeded row 99 is removed by the load.
    QCOMPARE(
        c.joined("SELECT \"ShFiov\" || ':' || \"Fiovi\" || ':' || \"Spez\" || ':' || \"Ny\" FROM \"ffiov\" "
                 "ORDER BY \"Fiovi\""),
        QStringLiteral("12:Иванова А.А.:027:3,40:Петрова::"));
    QCOMPARE(c.value("SELECT \"Nnv\" FROM \"ffiov\" WHERE \"ShFiov\" = '12'").toDouble(), 7.5);
}

// The ICD-10 entries of one MES and the amb_mes rows they give, in Mkb order.
void TestReferenceDirectories::mesCodesExpand_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("rows");
    // A00-A09 expands over the clinic's nozolog table, giving A00, A01 and A09 but not A09.0 or
    // B00.
    QTest::newRow("range over the clinic's list") << QStringList { "A00-A09" } << "A00,A01,A09";
    // J06 walks the file's codes (J06, J06+1, J06.0, J06.9, but not J05 or J07), and S02.0 gives
    // S02.00 and S02.01. Rows are sorted by Mkb.
    QTest::newRow("group splits, prefix walks")
        << QStringList { "S02.0", "J06" } << "J06,J06+1,J06.0,J06.9,S02.00,S02.01";
    QTest::newRow("six characters as they are") << QStringList { "S02.01" } << "S02.01";
    QTest::newRow("group rules for the rest") << QStringList { "A01.1", "J06" } << "A01.1,J06";
    QTest::newRow("prefix with plus") << QStringList { "J06+" } << "J06+1";
    // X99 is in neither list and gives no rows, even with X98 in the file.
    QTest::newRow("no such code") << QStringList { "X99" } << "";
}

// The clinic's table holds A-codes and the file holds J- and X-codes, so each data row shows which
// list an entry expands over.
void TestReferenceDirectories::mesCodesExpand()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, rows);
    TestClinic c;
    for (const char *code : { "A00", "A01", "A09", "A09.0", "B00" })
        c.insert("nozolog", { { "Code", code } });
    MesFiles files;
    files.nozolog = { "J05", "J06", "J06.0", "J06.9", "J06+1", "J07", "X98" };
    files.add("M1", "1.2.3", entries);
    files.write(c);
    const MesLoad load = loadMes(c.db(), c.dbDir(), c.startDir());
    QCOMPARE(c.joined("SELECT \"Mkb\" FROM \"amb_mes\" ORDER BY \"Mkb\""), rows);
    // The number of expected rows is the comma count plus one. For example, "A00,A01,A09" gives 3,
    // and an empty string gives 0.
    QCOMPARE(load.mes, rows.isEmpty() ? 0 : int(rows.count(',') + 1));
    // The four .ntx files must exist in the database directory after every load, including the one
    // that writes no rows.
    for (const char *index : { "Did.ntx", "Dil.ntx", "Dimkb.ntx", "CODN.ntx" })
        QVERIFY2(QFile::exists(inDb(c, index)), index);
}

// J06 gives J06 and J06.9, and S02.0 gives S02.00 and S02.01, so the first load writes 4 MES rows
// plus one treatment and one diagnosis service.
void TestReferenceDirectories::mesLoadedTwiceAddsNothingAndListsWhatIsPresent()
{
    TestClinic c;
    MesFiles files;
    files.nozolog = { "J06", "J06.9" };
    files.add("M1", "1.2.3", { "J06", "S02.0" });
    files.treatment << Record { { "G_ID", "M1" }, { "KOD_USL", "A01" }, { "COUNT_", "2" },
        { "ZVEZDA", "1" } };
    files.diagnosis << Record { { "G_ID", "M1" }, { "KOD_USL", "D01" }, { "COUNT_", "1" } };
    files.write(c);
    MesLoad load = loadMes(c.db(), c.dbDir(), c.startDir());
    QCOMPARE(load.mes, 4);
    QCOMPARE(load.treatment, 1);
    QCOMPARE(load.diagnosis, 1);
    QVERIFY(load.present.isEmpty());
    // An existing row keeps its values however the file changes.
    c.db().exec("UPDATE \"amb_mes\" SET \"Sroki\" = 99 WHERE \"Mkb\" = 'J06.9'");

    // The second load adds nothing and keeps the changed Sroki 99 and the Count 2 from the first
    // load.
    load = loadMes(c.db(), c.dbDir(), c.startDir());
    QCOMPARE(load.mes + load.treatment + load.diagnosis, 0);
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"amb_mes\"").toInt(), 4);
    QCOMPARE(c.value("SELECT \"Sroki\" FROM \"amb_mes\" WHERE \"Mkb\" = 'J06.9'").toInt(), 99);
    QCOMPARE(c.value("SELECT \"Count\" FROM \"usl_lec\"").toInt(), 2);
    // mes.prn in the start directory is read as CP1251 with CRLF lines. Its first line holds the
    // date, and the next line matches the single entry in load.present, for J06.
    QFile listing(QDir(c.startDir()).filePath("mes.prn"));
    QVERIFY(listing.open(QIODevice::ReadOnly));
    const QStringList lines = decodeText(listing.readAll(), CodePage::Cp1251).split(QStringLiteral("\r\n"));
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("Дата формирования ")), qPrintable(lines.value(0)));
    QCOMPARE(lines.value(1), QStringLiteral("M1 1.2.3J06 существует "));
    QCOMPARE(load.present, QStringList({ "M1 1.2.3J06 существует " }));
}

void TestReferenceDirectories::mesSearch()
{
    TestClinic c;
    for (const char *mkb : { "A01", "J06", "K02" })
        c.insert("amb_mes",
            { { "Id", QStringLiteral("M_") + mkb }, { "Mkb", mkb }, { "Mes", QStringLiteral("X") + mkb } });
    // Runs findMes on the text as leaveMesSearch turns it and returns the found row's Mkb, or "-"
    // when nothing is found. The row is looked up by the column named by rowIdentity.
    const auto mkbOf = [&](MesSearchBy by, const QString &text) {
        const std::optional<QVariant> id = findMes(c.db(), by, leaveMesSearch(text));
        return id
            ? c.value(
                   QStringLiteral("SELECT \"Mkb\" FROM \"amb_mes\" WHERE %1 = ?").arg(c.db().rowIdentity()),
                   { *id })
                  .toString()
            : QStringLiteral("-");
    };
    // By Mkb, "j0" finds J06 and K03 finds nothing. By Mes, "xk02" finds XK02 but "xK0" finds
    // nothing.
    QCOMPARE(mkbOf(MesSearchBy::Mkb, "j0"), QStringLiteral("J06"));
    QCOMPARE(mkbOf(MesSearchBy::Mkb, "K03"), QStringLiteral("-"));
    QCOMPARE(mkbOf(MesSearchBy::Mes, "xk02"), QStringLiteral("K02"));
    QCOMPARE(mkbOf(MesSearchBy::Mes, "xK0"), QStringLiteral("-"));
}

// Two passes check that the second print, written to the same path, still lists M1's services.
// M2's Z99 must appear in neither.
void TestReferenceDirectories::mesPrintedTwiceListsItsServicesBothTimes()
{
    TestClinic c;
    c.copyTemplates();
    c.insert("amb_mes",
        { { "Id", "M1" }, { "Mkb", "J06" }, { "Mes", "1.2.3" }, { "Sroki", 10 }, { "Kol_pos", 3 },
            { "All_kol_p", 4 }, { "D_beg", "2024-01-01" } });
    c.insert("usl_lec", { { "Id", "M1" }, { "Kod_us", "A01" }, { "Count", 2 }, { "Zvezda", 1 } });
    c.insert("usl_lec", { { "Id", "M1" }, { "Kod_us", "A02" }, { "Count", 1 }, { "Zvezda", 0 } });
    c.insert("usl_lec", { { "Id", "M2" }, { "Kod_us", "Z99" }, { "Count", 1 } });
    c.insert("usl_diag", { { "Id", "M1" }, { "Kod_us", "D01" }, { "Count", 1 }, { "Zvezda", 0 } });
    for (int time = 0; time < 2; ++time) {
        const QString path = printMes(c.db(), c.startDir(), "M1", "J06");
        QCOMPARE(path, QDir(c.startDir()).filePath("Отчеты/mes1.2.3.xlsx"));
        Workbook wb = Workbook::openExisting(path);
        // rowTexts reads row 1 from column 3 to 6. In row 2 the term 10 is in column 3, after an
        // empty second column.
        QCOMPARE(rowTexts(wb, 1, 3, 6), QStringList({ "МЭС ", "1.2.3", "МКБ ", "J06" }));
        QCOMPARE(rowTexts(wb, 2, 3), QStringList({ "сроки лечения по МЭСу", "", "10" }));
        QCOMPARE(wb.cellText(6, 3), QString());
        QCOMPARE(rowTexts(wb, 8, 3), QStringList({ "Код услуги", "Кол-во", "Флаг" }));
        QCOMPARE(rowTexts(wb, 9, 3), QStringList({ "A01", "2", "1" }));
        QCOMPARE(rowTexts(wb, 10, 3), QStringList({ "A02", "1", "0" }));
        QCOMPARE(wb.cellText(11, 1), QStringLiteral("Услуги, оказываемые при диагностике"));
        QCOMPARE(rowTexts(wb, 13, 3), QStringList({ "D01", "1", "0" }));
        QCOMPARE(wb.cellText(14, 1), QString());
    }
}

void TestReferenceDirectories::staffPrintAndDistrictExport()
{
    TestClinic c;
    c.copyTemplates();
    setClinic(c);
    c.insert("spez", { { "Sh_st", "027" }, { "Kod_vr", "027" }, { "Vr_sp", "терапевт" }, { "K_V14", "27" } });
    c.insert("uchas", { { "Sh", "3" }, { "Name", "Третий участок" } });
    c.insert("ffiov", { { "ShFiov", "20" }, { "Fiovi", "Борисова" }, { "Grypp", "2" }, { "Spez", "999" } });
    c.insert("ffiov",
        { { "ShFiov", "12" }, { "Fiovi", "Яковлев" }, { "Grypp", "1" }, { "Spez", "027" }, { "Ny", "3" },
            { "Nnv", 7.5 }, { "pr", 1 }, { "K_RMIS", "R12" } });
    // Grypp 1 prints as "врач" and 2 as "м/сестра". Spez 999 has no spez row and prints "не
    // извест". Яковлев's district 3 prints as the uchas name.
    Workbook wb = Workbook::openExisting(printStaff(c.db(), c.startDir(), StaffOrder::Code));
    QCOMPARE(rowTexts(wb, 7, 8),
        QStringList({ "Яковлев", "12", "врач", "терапевт", "7.5", "", "Третий участок", "R12" }));
    QCOMPARE(rowTexts(wb, 8, 4), QStringList({ "Борисова", "20", "м/сестра", "не извест" }));

    const QString folder = QDir(c.startDir()).filePath("Отчеты");
    // Only Яковлев, with pr 1, is exported. His row carries the clinic's OGRN from D_LPU and his
    // Nnv 7.5.
    QCOMPARE(exportDistrictDoctors(c.db(), folder, StaffOrder::Name), 1);
    const std::unique_ptr<TableSet> set = TableSet::open(folder);
    QCOMPARE(set->scalar("SELECT \"ShFiov\" || ':' || \"OGRN\" || ':' || \"Nnv\" FROM \"ffiov\"").toString(),
        "12:" + ownOgrn + ":7.5");
}

// Борисова has pr 2, so the export writes no rows. It still replaces the existing ffiov table with
// one that has the K_RMIS column.
void TestReferenceDirectories::districtExportWithoutDistrictDoctors()
{
    TestClinic c;
    c.insert("ffiov", { { "ShFiov", "20" }, { "Fiovi", "Борисова" }, { "pr", 2 } });
    const QString folder = QDir(c.startDir()).filePath("Отчеты");
    QDir().mkpath(folder);
    {
        // The period export's table of the same name is replaced.
        const std::unique_ptr<TableSet> set = TableSet::create(folder);
        set->exec("CREATE TABLE \"ffiov\" (\"Other\" TEXT)");
        set->exec("INSERT INTO \"ffiov\" VALUES ('x')");
    }
    const int rows = exportDistrictDoctors(c.db(), folder, StaffOrder::Name);
    QCOMPARE(districtExportLabels(rows),
        QStringList({ "Файл ffiov.db выгрузился в каталог \"Отчеты\"", "записей 0" }));
    const std::unique_ptr<TableSet> set = TableSet::open(folder);
    QCOMPARE(set->scalar("SELECT COUNT(*) FROM \"ffiov\"").toInt(), 0);
    // COUNT over a missing column would fail the query, so a valid result shows K_RMIS exists in
    // the new table.
    QVERIFY(set->scalar("SELECT COUNT(\"K_RMIS\") FROM \"ffiov\"").isValid());
}

void TestReferenceDirectories::caseCostsLoadAndPrint()
{
    TestClinic c;
    c.copyTemplates();
    QList<DbfField> fields = { { "KOD_SP", 'C', 3 } };
    for (const char *f : { "KD", "KV", "GD", "GV", "RD", "RV", "SD", "SV", "HD", "HV", "DD", "DV" })
        fields << DbfField { f, 'N', 10, 2 };
    // The second record has no KOD_SP, and each load reports one record, the 027 one.
    writeDbf(inDb(c, "obrc.DBF"), fields,
        { { { "KOD_SP", "027" }, { "GV", "812.40" }, { "DD", "5" }, { "DV", "6" } }, { { "GV", "1" } } });
    DatedLoadPlan plan = planCaseCostLoad(c.db(), c.dbDir(), QDate(2025, 1, 1));
    QCOMPARE(runDatedLoad(c.db(), plan, false), 1);
    plan = planCaseCostLoad(c.db(), c.dbDir(), QDate(2025, 3, 1));
    QCOMPARE(runDatedLoad(c.db(), plan, false), 1);
    // The edition loaded for 2025-03-01 closes the earlier one on 2025-02-28, the day before, and
    // stays open itself ("-").
    QCOMPARE(tariffs::editions(c.db(), "sp_obr"), QStringLiteral("2025-01-01 2025-02-28 1|2025-03-01 - 1"));
    QCOMPARE(loadedCaseCostDates(c.db()), QStringList({ "01.01.2025  01.03.2025  ", "" }));

    // Printing for 2025-02-01 shows 027 with GV 812.4 in column 5. Columns 13 to 17 are checked as
    // 6, 5, 6, "01.03.2025" and an empty cell. Row 8 is empty.
    Workbook wb = Workbook::openExisting(printCaseCosts(c.db(), c.startDir(), QDate(2025, 2, 1)));
    QCOMPARE(wb.cellText(7, 1), QStringLiteral("027"));
    QCOMPARE(wb.cell(7, 5).toDouble(), 812.4);
    QCOMPARE(rowTexts(wb, 7, 13, 17), QStringList({ "6", "5", "6", "01.03.2025", "" }));
    QCOMPARE(wb.cellText(8, 1), QString());
}

void TestReferenceDirectories::modernisationTariffsByClinic()
{
    TestClinic c;
    setClinic(c);
    const QList<DbfField> fields = { { "OGRN", 'C', 15 }, { "SH_SP", 'C', 3 }, { "ST_V", 'N', 10, 2 },
        { "ST_D", 'N', 10, 2 }, { "D_N", 'D', 8 }, { "D_K", 'D', 8 } };
    const QString other = QStringLiteral("1027700000000");
    // There are three records: own 027 with a price, own 064 with zero prices, and 027 of another
    // clinic.
    writeDbf(inDb(c, "f_tarif.dbf"), fields,
        { { { "OGRN", ownOgrn }, { "SH_SP", "027" }, { "ST_V", "100" }, { "D_N", "20240101" } },
            { { "OGRN", ownOgrn }, { "SH_SP", "064" }, { "ST_V", "0" }, { "ST_D", "0" },
                { "D_N", "20240101" } },
            { { "OGRN", other }, { "SH_SP", "027" }, { "ST_V", "5" }, { "D_N", "20240101" } } });
    // loadModernisationTariffs writes both own records, including the zero-priced one, and its
    // label names the foreign OGRN. Reloading leaves the table at two rows.
    ForeignRecordsLoad load = loadModernisationTariffs(c.db(), c.dbDir());
    QCOMPARE(load.written, 2);
    QCOMPARE(load.label, "Код ОГРН ЛПУ " + ownOgrn + " ОГРН в справочнике " + other);
    load = loadModernisationTariffs(c.db(), c.dbDir());
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"f_tar\"").toInt(), 2);

    c.db().exec("DELETE FROM \"f_tar\"");
    // The dated load skips the zero-priced and foreign records. It stores the given date as Da_n
    // instead of the file's D_N, and a repeat on the same date writes nothing.
    load = loadModernisationTariffsOn(c.db(), c.dbDir(), QDate(2025, 1, 1), false);
    QCOMPARE(load.written, 1); // no price and another clinic's are skipped
    QCOMPARE(
        c.joined("SELECT \"Sh_spez\" || ':' || \"Da_n\" FROM \"f_tar\""), QStringLiteral("027:2025-01-01"));
    QCOMPARE(loadModernisationTariffsOn(c.db(), c.dbDir(), QDate(2025, 1, 1), false).written, 0);
}

// The lines of coupons filled from 01.08.2014 by staff of "0" + pr_tr get the
// sign; a second run ends as one run would.
void TestReferenceDirectories::nightReceptionMarksTheSpecialtyOfTheClinic()
{
    TestClinic c;
    setClinic(c, 39);
    QCOMPARE(nightReceptionSpecialty(c.db()), QStringLiteral("039"));
    c.insert("ffiov", { { "ShFiov", "5" }, { "Spez", "039" } });
    c.insert("ffiov", { { "ShFiov", "6" }, { "Spez", "027" } });
    c.insert("stat", { { "Iden", 1 }, { "D_zapol", "2014-08-01" } });
    c.insert("stat", { { "Iden", 2 }, { "D_zapol", "2014-07-31" } });
    c.insert("usl_od", { { "Iden", 1 }, { "O_s", "1" }, { "K_vr", "5" }, { "K_usl", "A" }, { "pr_tr", 0 } });
    c.insert("usl_od", { { "Iden", 1 }, { "O_s", "1" }, { "K_vr", "6" }, { "K_usl", "B" }, { "pr_tr", 0 } });
    c.insert("usl_od", { { "Iden", 2 }, { "O_s", "1" }, { "K_vr", "5" }, { "K_usl", "C" }, { "pr_tr", 0 } });
    // Both runs report 1, and line A ends with pr_tr 1 whether the mark is run once or twice.
    QCOMPARE(markNightReception(c.db()), 1);
    QCOMPARE(markNightReception(c.db()), 1);
    QCOMPARE(c.joined("SELECT \"K_usl\" || \"pr_tr\" FROM \"usl_od\" ORDER BY \"K_usl\""),
        QStringLiteral("A1,B0,C0"));
}

// Skipped where LibreOffice is not installed. Otherwise the MES, staff and case-cost workbooks
// must each convert to a PDF of the expected name.
void TestReferenceDirectories::workbooksOpenInLibreOffice()
{
    LibreOffice office;
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    TestClinic c;
    c.copyTemplates();
    c.insert("amb_mes", { { "Id", "M1" }, { "Mkb", "J06" }, { "Mes", "1.2.3" }, { "D_beg", "2024-01-01" } });
    c.insert("usl_lec", { { "Id", "M1" }, { "Kod_us", "A01" }, { "Count", 2 }, { "Zvezda", 1 } });
    c.insert("ffiov", { { "ShFiov", "12" }, { "Fiovi", "Яковлев" }, { "Grypp", "1" } });
    c.insert("sp_obr", { { "Kod_sp", "027" }, { "Gv", 812.4 }, { "Da_n", "2025-01-01" } });
    const QStringList books { printMes(c.db(), c.startDir(), "M1", "J06"),
        printStaff(c.db(), c.startDir(), StaffOrder::Name),
        printCaseCosts(c.db(), c.startDir(), QDate(2025, 1, 1)) };
    QTemporaryDir out;
    QVERIFY(office.convertToPdf(books, out.path()));
    for (const char *pdf : { "mes1.2.3.pdf", "врачи.pdf", "spobr.pdf" })
        QVERIFY2(QFile::exists(out.filePath(pdf)), office.errors().constData());
}

QTEST_GUILESS_MAIN(TestReferenceDirectories)
#include "tst_referencedirectories.moc"
