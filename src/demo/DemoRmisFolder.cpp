/*
 * Writes the reference dBASE files of the XML work folder and defines the code tables and lookups
 * the packages share with them. Settlement and street codes come from the same functions for
 * kladr.dbf, for street.dbf and for a person's KLADRG, so the three agree. writeDemoRmisFolder
 * makes the folder and then calls the five writers in turn; each writer commits its own file or
 * files once all rows are added.
 */
#include "demo/DemoData.h"
#include "demo/DemoModel.h"
#include "demo/DemoPopulation.h"
#include "demo/DemoRmis.h"
#include "demo/DemoRmisCodes.h"
#include "demo/DemoRmisDbf.h"
#include "demo/DemoRmisFiles.h"
#include "platform/Config.h"

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The clinic's region in the address codes (made up, as the region is).
const QString kladrRegion = QStringLiteral("43");

// Pairs a territory code (the TF_OLD column) with its OKATO code, for sp_terr.dbf and okatoOf.
struct TerritoryOkato
{
    const char *territory;
    const char *okato;
};
const TerritoryOkato okatoCodes[] = { { "1137", "43000" }, { "1101", "45000" }, { "1102", "40000" },
    { "1105", "92000" }, { "1108", "65000" }, { "1110", "50000" }, { "1112", "03000" }, { "1114", "60000" },
    { "1118", "36000" }, { "1120", "75000" }, { "1123", "71000" }, { "1126", "52000" }, { "1129", "57000" },
    { "1131", "80000" }, { "1134", "37000" }, { "1140", "53000" } };

// A settlement of kladr.dbf: its kind ("г", "с", "д", "пос") and bare name.
struct Place
{
    QString kind, name;
};

// Splits a name such as "д. X" at the first ". " into the kind "д" and the name "X". A name
// without ". " counts as a town: kind "г" with the whole name.
Place placeOf(const DemoData::Settlement &s)
{
    const QString full = utf8(s.name);
    const qsizetype dot = full.indexOf(QStringLiteral(". "));
    if (dot < 0)
        return { QStringLiteral("г"), full };
    return { full.left(dot), full.mid(dot + 2) };
}

// Region, district, town and settlement: the town is a town of the region, the
// villages settlements of its one district.
QString settlementCode(int settlement)
{
    // The town gets 43 + 000001000: region 43, district 000, town 001, settlement 000. A village
    // at index 5 gets 43 + 001000005: district 001, town 000, settlement 005. writePlaces cuts the
    // code back at 2, 3, 3 and 3 characters.
    const DemoData::Settlement &s = DemoData::settlements[settlement];
    return s.town ? kladrRegion + QStringLiteral("000001000")
                  : kladrRegion + QStringLiteral("001000%1").arg(settlement, 3, 10, QLatin1Char('0'));
}

// Villages have only the first few streets of the list (as the population has them).
int streetsOf(int settlement)
{
    // kladrCodeOf searches the same range, so a village person on a street past the eighth gets no
    // address code.
    return DemoData::settlements[settlement].town ? DemoData::streetCount : 8;
}

QString streetCode(int settlement, int street)
{
    // Appends the street's number, counted from 1, in four digits, then "00". Village 5 with
    // street index 2 gives 43001000005 + 0003 + 00, which is 17 characters, the width of
    // street.dbf's CODE.
    return settlementCode(settlement) + QStringLiteral("%1").arg(street + 1, 4, 10, QLatin1Char('0'))
        + QStringLiteral("00");
}

using F = DemoDbfFile;

void writeResults(const QString &folder)
{
    DemoDbfFile file(joinPath(folder, QStringLiteral("isx_rz.dbf")),
        { F::numeric("NEW_RES_KO", 3), F::numeric("NEW_IS_KOD", 3), F::character("OLD_KOD", 2) },
        CodePage::Cp866);
    // One row per entry of DemoRmisCodes::results, in table order.
    for (int i = 0; i < DemoRmisCodes::resultCount; ++i) {
        const DemoRmisCodes::Result &r = DemoRmisCodes::results[i];
        file.add({ r.result, r.outcome, utf8(r.clinicResult) });
    }
    file.commit();
}

// The territories of the clinic's insurers, each once.
void writeTerritories(const QString &folder, const DemoClinicModel &model)
{
    DemoDbfFile file(joinPath(folder, QStringLiteral("sp_terr.dbf")),
        { F::character("TF_OKATO", 5), F::character("TF_OLD", 4) }, CodePage::Cp866);
    QStringList written;
    for (const DemoInsurer &insurer : model.insurers) {
        // Insurers that share a territory would repeat its row, so only the first is kept. A
        // territory missing from okatoCodes is written with an empty TF_OKATO.
        if (written.contains(insurer.territory))
            continue;
        written << insurer.territory;
        file.add({ DemoRmisCodes::okatoOf(insurer.territory), insurer.territory });
    }
    file.commit();
}

void writeSpecialties(const QString &folder)
{
    DemoDbfFile file(joinPath(folder, QStringLiteral("sp_new.dbf")),
        { F::character("O_KOD", 5), F::character("O_NAME", 35), F::character("N_KOD", 15),
            F::character("N_NAME", 47), F::character("V015_CODE", 9) },
        CodePage::Cp866);
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        const QString code = utf8(s.code);
        // The federal V004 code is the one the clinic's spez.K_V14 keeps.
        file.add({ code, utf8(s.name), QString::number(code.toInt()), utf8(s.name), utf8(s.v15) });
    }
    file.commit();
}

void writePlaces(const QString &folder)
{
    DemoDbfFile kladr(joinPath(folder, QStringLiteral("kladr.dbf")),
        { F::character("C_REG", 2), F::character("C_RAYON", 3), F::character("C_GOROD", 3),
            F::character("C_PUNKT", 3), F::numeric("G_S", 1), F::character("INDEXX", 6),
            F::character("SOCR", 10), F::character("NAME", 40) },
        CodePage::Cp866);
    DemoDbfFile streets(joinPath(folder, QStringLiteral("street.dbf")),
        { F::character("CODE", 17), F::character("NAME_STREE", 100) }, CodePage::Cp866);
    // Each settlement's kladr row goes with its own streets, in settlement order; street names get
    // the "ул. " prefix, which kladrCodeOf does not expect on a person's street.
    for (int i = 0; i < DemoData::settlementCount; ++i) {
        const DemoData::Settlement &s = DemoData::settlements[i];
        const QString code = settlementCode(i);
        const Place place = placeOf(s);
        // The code is cut into C_REG, C_RAYON, C_GOROD and C_PUNKT. G_S is 1 for the town and 0
        // for a village.
        kladr.add({ code.mid(0, 2), code.mid(2, 3), code.mid(5, 3), code.mid(8, 3), s.town ? 1 : 0,
            utf8(s.postIndex), place.kind, place.name });
        for (int k = 0; k < streetsOf(i); ++k)
            streets.add({ streetCode(i, k), QStringLiteral("ул. ") + utf8(DemoData::streets[k]) });
    }
    // Neither file is put in place until its commit, and both commits come after every row of both
    // files is added.
    kladr.commit();
    streets.commit();
}

void writePurposes(const QString &folder)
{
    DemoDbfFile file(joinPath(folder, QStringLiteral("cel_pos.dbf")),
        { F::character("KOD_XML", 5), F::character("N_KOD", 1) }, CodePage::Cp866);
    for (int i = 0; i < DemoRmisCodes::purposeCount; ++i)
        file.add({ utf8(DemoRmisCodes::purposes[i].federal), utf8(DemoRmisCodes::purposes[i].clinic) });
    file.commit();
}

} // namespace

namespace DemoRmisCodes {

// Each pair of result and outcome once, so that isx_rz.dbf gives exactly one clinic result.
const Result results[]
    = { { 301, 301, "1" }, { 301, 303, "2" }, { 301, 304, "3" }, { 302, 304, "3" }, { 301, 305, "4" },
          { 305, 304, "5" }, { 306, 304, "6" }, { 308, 304, "7" }, { 304, 303, "8" }, { 304, 304, "8" } };
// Derived from the array, so the drawing in CaseMaker::make with below(resultCount) can reach
// every entry.
const int resultCount = int(std::size(results));

// The federal codes are distinct, but "1.0" and "3.0" both give the clinic purpose "9".
const Purpose purposes[] = { { "1.0", "9" }, { "1.1", "1" }, { "1.2", "2" }, { "1.3", "3" }, { "2.1", "4" },
    { "2.2", "8" }, { "2.3", "5" }, { "2.5", "6" }, { "2.6", "7" }, { "3.0", "9" } };
const int purposeCount = int(std::size(purposes));

QString okatoOf(const QString &territory)
{
    // Exact text match over the 16 pairs; the first match wins.
    for (const TerritoryOkato &t : okatoCodes) {
        if (territory == QLatin1String(t.territory))
            return utf8(t.okato);
    }
    return {};
}

// The person's city must equal the full settlement name with its kind prefix, while the street is
// compared with the bare name from DemoData::streets. Only the streets that streetsOf allows are
// tried, and the first match wins.
QString kladrCodeOf(const DemoPerson &person)
{
    for (int i = 0; i < DemoData::settlementCount; ++i) {
        if (person.city != utf8(DemoData::settlements[i].name))
            continue;
        for (int k = 0; k < streetsOf(i); ++k) {
            if (person.street == utf8(DemoData::streets[k]))
                return streetCode(i, k);
        }
    }
    return {};
}

} // namespace DemoRmisCodes

QString demoRmisCode(const DemoEmployee &employee)
{
    // The staff code with the prefix "10": code 123 becomes 10123. The packages write it as
    // IDDOKT, CODE_MD and CODE_ASIST.
    return QStringLiteral("10") + employee.code;
}

QString demoXmlWorkFolder(const QString &dbDir)
{
    return joinPath(dbDir, QStringLiteral("XML"));
}

QString demoRmisPackagesFolder(const QString &reportsDir)
{
    return joinPath(reportsDir, QStringLiteral("Пакеты РМИС"));
}

QString demoFundAnswersFolder(const QString &reportsDir)
{
    return joinPath(reportsDir, QStringLiteral("Ответы фонда"));
}

void writeDemoRmisFolder(const QString &dbDir, const DemoClinicModel &model)
{
    const QString folder = demoXmlWorkFolder(dbDir);
    // The folder is made first so the writers can create their files. Each writer commits on its
    // own, so an error partway leaves the earlier files written.
    DemoRmisFiles::makeFolder(folder);
    writeResults(folder);
    writeTerritories(folder, model);
    writeSpecialties(folder);
    writePlaces(folder);
    writePurposes(folder);
}
