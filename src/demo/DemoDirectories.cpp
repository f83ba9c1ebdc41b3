/*
 * Fills the clinic database's directories for the demo clinic from a DemoClinicModel and the fixed
 * tables of DemoData: the clinic's own row, specialties and staff, tariffs and case costs,
 * diagnoses, outpatient standards, licences, insurers, the calendar, small code lists and the
 * registry of organisations. writeDemoDirectories calls one writer per group inside a single write
 * transaction and commits only after the last has run. Each writer adds rows through Rows, which
 * looks its table up in the Catalogue by name and takes each row as a map of field names to
 * values. The few made-up values (standard ids and counts, licence dates) come from DemoRandom
 * seeded with the given seed, so the same model and seed give the same rows.
 */
#include "demo/DemoDirectories.h"

#include "db/Catalogue.h"
#include "demo/DemoData.h"
#include "demo/DemoModel.h"
#include "demo/DemoRandom.h"
#include "demo/DemoRmis.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"

#include <cmath>

namespace {

// DemoData keeps its texts as UTF-8 C strings; every one goes through here before it reaches a
// row.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The marks of the yes/no fields: "+" for yes; some fields take "-" for no, others an empty
// string.
const QString plus = QStringLiteral("+");
const QString minus = QStringLiteral("-");

// Writes rows of one table, each a map of field names to values.
class Rows
{
public:
    // The table must be known to Catalogue::table under this name; add hands each map to the
    // RowInserter as it stands.
    Rows(const TableSet &db, const QString &table)
        : m_inserter(db, Catalogue::table(table))
    {
    }
    void add(const QVariantMap &values) { m_inserter.insert(values); }

private:
    RowInserter m_inserter;
};

// Price columns: level letter with its share of the town price, age letter with its share.
struct Column
{
    char16_t level;
    int percent;
};
// Six level letters, each with its percent of the town price; G, at 100, is the town price itself.
const Column levels[]
    = { { u'K', 115 }, { u'G', 100 }, { u'R', 90 }, { u'S', 95 }, { u'H', 105 }, { u'D', 120 } };

// Rounds to kopecks: 10.126 becomes 1012.6, then 1013, then 10.13.
double roubles(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// The columns of one price row: "Kd", "Kv", ("Kdi", "Kvi"), ... for the adult price at the town level.
void putPrices(QVariantMap &row, double adultTown, bool withDental)
{
    // For each level the 'v' column holds the adult price at that level and the 'd' column 10%
    // more: a town price of 200 at R (90%) gives Rv 180 and Rd 198.
    for (const Column &c : levels) {
        const double adult = adultTown * c.percent / 100.0;
        const QString level(QChar(c.level));
        row.insert(level + QLatin1Char('v'), roubles(adult));
        row.insert(level + QLatin1Char('d'), roubles(adult * 1.1));
        // The "vi"/"di" pair repeats the same two prices; tariffs ask for it, case costs do not.
        if (withDental) {
            row.insert(level + QStringLiteral("vi"), roubles(adult));
            row.insert(level + QStringLiteral("di"), roubles(adult * 1.1));
        }
    }
}

QDate yearStart(int year)
{
    return QDate(year, 1, 1);
}

QDate yearEnd(int year)
{
    return QDate(year, 12, 31);
}

// The end date of every licence, which the rows never let lapse.
const QDate openLicenceEnd(2099, 12, 31);

void writeClinicRow(TableSet &db, const DemoClinicModel &m)
{
    // Updates rather than inserts: with no WHERE clause every row already in D_LPU takes the
    // model's values, and with none there it changes nothing. The flags after the placeholders are
    // fixed; NDog and GS get constants from the bound list.
    db.exec(QStringLiteral(
                "UPDATE \"D_LPU\" SET \"OGRN\" = ?, \"Name\" = ?, \"Name_kr\" = ?, \"GL_Bux\" = ?,"
                " \"GL_Vr\" = ?, \"INN\" = ?, \"Kpp\" = ?, \"NDog\" = ?, \"Adres\" = ?, \"Tel\" = ?,"
                " \"BIK\" = ?, \"Rach_Sh\" = ?, \"Korr_Sh\" = ?, \"Urov\" = ?, \"GS\" = ?, \"DopAs\" = 0,"
                " \"Bank\" = ?, \"Mkod\" = ?, \"Pr_fin\" = 1, \"pr_tr\" = 1, \"rent\" = 1, \"izm\" = 1,"
                " \"Tele\" = 1, \"neop\" = 0"),
        { m.ogrn, m.name, m.shortName, m.chiefAccountant, m.headDoctor, m.inn, m.kpp, QStringLiteral("Э"),
            m.address, m.phone, m.bik, m.account, m.correspondentAccount, m.level, QStringLiteral("1"),
            m.bank, m.mkod });
}

void writeSpecialties(TableSet &db)
{
    Rows spez(db, QStringLiteral("spez"));
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        const QString name = utf8(s.name);
        // K_V14 is the specialty code as a number without its leading zeros: "047" gives "47".
        spez.add({ { "Sh_st", utf8(s.code) }, { "Name_st", name },
            { "K_V14", QString::number(utf8(s.code).toInt()) }, { "Name_new", name },
            { "K_V15", utf8(s.v15) }, { "Vr_sp", name }, { "Kod_vr", utf8(s.code) },
            { "Kod_mz", utf8(s.municipal) }, { "Name_mz", name }, { "Vr_dop", 0.0 }, { "SS_dop", 0.0 },
            { "K_V21", utf8(s.v21) } });
    }
}

// A linear search over DemoData; a code that is not there yields the first specialty instead of
// failing.
const DemoData::Specialty &specialtyOf(const QString &code)
{
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        if (utf8(DemoData::specialties[i].code) == code)
            return DemoData::specialties[i];
    }
    return DemoData::specialties[0];
}

void writeStaff(TableSet &db, const DemoClinicModel &m)
{
    Rows ffiov(db, QStringLiteral("ffiov"));
    for (const DemoEmployee &e : m.staff) {
        const DemoData::Specialty &s = specialtyOf(e.specialty);
        // Group "1" marks a doctor: doctors get the Nnp, Nnf and Nnk norms and Npr 0, everyone
        // else Npr 1; pr is 1 only for a doctor with a district.
        const bool doctor = e.group == QLatin1String("1");
        const bool district = !e.district.isEmpty();
        ffiov.add({ { "ShFiov", e.code }, { "Fiovi", e.shortName }, { "Grypp", e.group },
            { "Spez", e.specialty }, { "Ny", e.district }, { "Nnd", district ? 2.0 : 0.0 },
            { "Nnp", doctor ? 4.0 : 0.0 }, { "Nnf", doctor ? 5.0 : 0.0 }, { "Nnk", doctor ? 3.0 : 0.0 },
            { "Nnv", 6.6 }, { "Nns", 6.6 }, { "Npr", doctor ? 0.0 : 1.0 },
            { "pr", district && doctor ? 1 : 0 }, { "K_V14", QString::number(e.specialty.toInt()) },
            { "K_V15", utf8(s.v15) }, { "K_RMIS", demoRmisCode(e) }, { "SS", e.snils } });
    }
    // Users and places of work come straight from DemoData, the districts from the model.
    Rows users(db, QStringLiteral("sp_polz"));
    for (int i = 0; i < DemoData::userCount; ++i)
        users.add({ { "Polz", utf8(DemoData::users[i]) } });
    Rows work(db, QStringLiteral("m_work"));
    for (int i = 0; i < DemoData::workPlaceCount; ++i)
        work.add({ { "Name_w", utf8(DemoData::workPlaces[i]) }, { "Pr", 0 } });
    Rows districts(db, QStringLiteral("uchas"));
    for (const DemoDistrict &d : m.districts)
        districts.add({ { "Sh", d.code }, { "Name", d.name } });
}

// Section, type, class, kind and sub-kind of a service code of the current nomenclature.
void putCodeParts(QVariantMap &row, const QString &codeMz)
{
    // "B01.047.001" gives Rz "B", Typ "01", Klas "047", Vid "001" and an empty Pvid, as value()
    // returns an empty string past the last part.
    const QStringList parts = codeMz.split(QLatin1Char('.'));
    row.insert("Rz", codeMz.left(1));
    row.insert("Typ", parts.value(0).mid(1));
    row.insert("Klas", parts.value(1));
    row.insert("Vid", parts.value(2));
    row.insert("Pvid", parts.value(3));
}

QVariantMap tariffRow(const DemoService &s, const QDate &from, const QDate &to, double share)
{
    // An invalid end date stores a null Da_k, which makes the tariff open-ended.
    QVariantMap row { { "Kod_us_mz", s.codeMz }, { "Kod_usl", s.code }, { "Da_n", from },
        { "Da_k", to.isValid() ? QVariant(to) : QVariant() }, { "Nys", s.name }, { "Kod_sp", s.specialty },
        { "OMS", s.oms ? plus : QString() }, { "Pos", s.visit ? plus : QString() }, { "Mkr", s.mkr },
        { "Vrvr", s.labourAdult }, { "Vrss", s.labourChild } };
    putCodeParts(row, s.codeMz);
    // The prices are the service's price scaled by share, spread over every level with the extra
    // "i" columns.
    putPrices(row, s.price * share, true);
    return row;
}

void writeTariffs(TableSet &db, const DemoClinicModel &m)
{
    Rows fys(db, QStringLiteral("fys"));
    Rows fyspl(db, QStringLiteral("fyspl"));
    Rows fysb(db, QStringLiteral("fysb"));
    for (const DemoService &s : m.services) {
        // Last year's tariff, closed, and this year's, open-ended.
        fys.add(tariffRow(s, yearStart(m.year - 1), yearEnd(m.year - 1), 0.94));
        fys.add(tariffRow(s, yearStart(m.year), QDate(), 1.0));
        // The paid-services tariff is this year's only, at 1.6 times the service's price.
        fyspl.add(tariffRow(s, yearStart(m.year), QDate(), 1.6));
        // The budget directory holds the time norms of every service, in
        // minutes of the doctor and of the nurse; its prices and its mark
        // only where the budget pays.
        const bool budget = DemoClinicModel::budgetTariff(s.specialty);
        // A service outside the budget still gets its row, with share 0 so every price column is 0
        // and no OMS mark.
        QVariantMap row = tariffRow(s, yearStart(m.year), QDate(), budget ? 0.8 : 0.0);
        row.insert("OMS", budget ? plus : QString());
        // Fixed time norms: a visit 20 minutes of the doctor and 10 of the nurse, anything else 10
        // and 15.
        row.insert("Vrvr", s.visit ? 20.0 : 10.0);
        row.insert("Vrss", s.visit ? 10.0 : 15.0);
        fysb.add(row);
    }
    Rows fysv(db, QStringLiteral("fysv"));
    // Veteran services carry one price, St, and none of the level columns.
    for (int i = 0; i < DemoData::veteranServiceCount; ++i) {
        const DemoData::VeteranService &v = DemoData::veteranServices[i];
        fysv.add({ { "Kod_usl", utf8(v.code) }, { "Nys", utf8(v.name) }, { "Kod_sp", utf8(v.specialty) },
            { "St", double(v.price) } });
    }
}

void writeCaseCosts(TableSet &db, const DemoClinicModel &m)
{
    Rows spObr(db, QStringLiteral("sp_obr"));
    Rows fTar(db, QStringLiteral("f_tar"));
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        const QString code = utf8(s.code);
        // Specialties without visits and the codes from "063" to "067" get no case cost; the
        // bounds compare as strings, which matches the three-digit codes.
        if (s.visitPrice == 0 || (code >= QLatin1String("063") && code <= QLatin1String("067")))
            continue;
        const QString name = QStringLiteral("Обращение по заболеванию: %1").arg(utf8(s.name));
        for (int year : { m.year - 1, m.year }) {
            QVariantMap row { { "Kod_sp", code }, { "Da_n", yearStart(year) },
                { "Da_k", year < m.year ? QVariant(yearEnd(year)) : QVariant() }, { "Nys", name } };
            // A case costs 2.45 first visits last year and 2.6 this year: a visit price of 300
            // gives Gv 780 and Gd 858 this year, and Kv 897.
            putPrices(row, s.visitPrice * (year < m.year ? 2.45 : 2.6), false);
            spObr.add(row);
        }
        // Only district specialties get an f_tar row, for this year alone: a visit price of 300
        // gives St_d 60 and St_v 54.
        if (s.districts)
            fTar.add({ { "Sh_spez", code }, { "St_d", roubles(s.visitPrice * 0.2) },
                { "St_v", roubles(s.visitPrice * 0.18) }, { "Da_n", yearStart(m.year) },
                { "Da_k", yearEnd(m.year) }, { "OGRN", m.ogrn } });
    }
}

QString flag(bool allowed)
{
    return allowed ? plus : minus;
}

void writeDiagnoses(TableSet &db, const DemoClinicModel &m)
{
    Rows nozolog(db, QStringLiteral("nozolog"));
    for (const DemoDiagnosis &d : m.diagnoses) {
        // An age of 'Д' clears the adult marks and 'В' the children's; a sex of 'Ж' clears M and
        // 'М' clears F; 0 leaves both allowed.
        const bool adults = d.age != u'Д', children = d.age != u'В';
        nozolog.add({ { "Code", d.code }, { "Name", d.name }, { "Oms", flag(d.oms) },
            { "Oms_vz", flag(adults) }, { "Oms_d", flag(children) }, { "M", flag(d.sex != u'Ж') },
            { "F", flag(d.sex != u'М') }, { "Bud", plus }, { "B_vz", flag(adults) },
            { "B_d", flag(children) }, { "D_0", flag(children) } });
    }
}

bool hasVisits(const QString &specialty)
{
    return specialtyOf(specialty).visitPrice > 0;
}

// Outpatient standards of every level of care and age group a diagnosis is treated in.
void writeStandards(TableSet &db, const DemoClinicModel &m, std::uint64_t seed)
{
    // The ids and counts are drawn in the order of the loops below, so reordering diagnoses,
    // levels or ages changes every later value.
    DemoRandom random(seed, std::uint64_t(DemoStream::Standards));
    Rows mes(db, QStringLiteral("amb_mes"));
    // The last number given to each code prefix, so codes within a prefix run from 0001.
    QHash<QString, int> numbers;
    for (const DemoDiagnosis &d : m.diagnoses) {
        if (!hasVisits(d.specialty))
            continue;
        // Levels "3" to "5", each for age '1' (adults) and '2' (children), skipping the group a
        // diagnosis excludes.
        for (const QString level : { QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5") }) {
            for (const QChar age : { u'1', u'2' }) {
                if ((age == u'1' && d.age == u'Д') || (age == u'2' && d.age == u'В'))
                    continue;
                const QString prefix = level + QStringLiteral("01") + d.specialty + age;
                // Level "3", specialty "047" and age '1' give the prefix "3010471"; its first
                // standard is "30104710001", the next "30104710002".
                const QString code
                    = prefix + QStringLiteral("%1").arg(++numbers[prefix], 4, 10, QLatin1Char('0'));
                QString id;
                // The id is 32 random lowercase hexadecimal digits.
                for (int i = 0; i < 32; ++i)
                    id += QLatin1Char("0123456789abcdef"[random.below(16)]);
                const int visits = random.between(1, 5);
                // All_kol_p is Kol_pos plus a further draw; each standard runs from the start of
                // last year to the end of next year.
                mes.add(
                    { { "Id", id }, { "Mkb", d.code }, { "Mes", code }, { "Sroki", random.between(3, 21) },
                        { "Kol_pos", visits }, { "All_kol_p", visits + random.between(0, 2) },
                        { "D_beg", yearStart(m.year - 1) }, { "D_end", yearEnd(m.year + 1) } });
            }
        }
    }
}

QString licenceLevelOf(const DemoOrganisation &o)
{
    // Tested in this order, so a name holding both "областн" and "районн" is level "К"; a name
    // with none of the parts is "Г".
    if (o.shortName.contains(QStringLiteral("областн")) || o.shortName.contains(QStringLiteral("Областн")))
        return QStringLiteral("К");
    if (o.shortName.contains(QStringLiteral("районн")) || o.shortName.contains(QStringLiteral("участков"))
        || o.shortName.contains(QStringLiteral("амбулатор"))
        || o.shortName.contains(QStringLiteral("фельдшер")))
        return QStringLiteral("Р");
    return QStringLiteral("Г");
}

void writeLicences(TableSet &db, const DemoClinicModel &m, std::uint64_t seed)
{
    // Licence dates come from the Registry stream; the draws follow the order of the specialties,
    // then of the organisations.
    DemoRandom random(seed, std::uint64_t(DemoStream::Registry), 1);
    Rows licen(db, QStringLiteral("licen"));
    // Municipal order "1" counts for OMS, "2" for the budget, "3" for both.
    auto add = [&](const QString &ogrn, const DemoData::Specialty &s, const QString &level, const QDate &from,
                   const QString &order) {
        const QString age(QChar(s.age));
        licen.add({ { "OGRN", ogrn }, { "NameSp", utf8(s.name) }, { "ShSp", utf8(s.code) }, { "Urov", level },
            { "Vozr", age }, { "Kateg", QStringLiteral("1") }, { "D_na", from }, { "D_k", openLicenceEnd },
            { "Mz", order }, { "Voz_b", age }, { "Urov_b", level } });
    };
    const QString omsOnly = QStringLiteral("1"), budgetOnly = QStringLiteral("2"), both = QStringLiteral("3");
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        // The clinic's licences start on the first of a random month of 2015, one month per
        // specialty for both its licences.
        const QDate from(2015, 1 + random.below(12), 1);
        const QString code = utf8(s.code);
        // A specialty with budget visits gets one licence for both; one with a budget tariff but
        // no budget visits gets a second, budget-only licence.
        add(m.ogrn, s, m.level, from, DemoClinicModel::budgetVisits(code) ? both : omsOnly);
        // The laboratory's budget work has a licence of its own beside the OMS one.
        if (DemoClinicModel::budgetTariff(code) && !DemoClinicModel::budgetVisits(code))
            add(m.ogrn, s, m.level, from, budgetOnly);
    }
    // The first organisation is the demo clinic itself, already licensed above; each other one
    // gets four OMS licences, stepping five specialties from a random start and wrapping: a start
    // of 3 gives 3, 8, 13 and 18, each taken modulo specialtyCount.
    for (const DemoOrganisation &o : m.organisations.mid(1)) {
        const int first = random.below(DemoData::specialtyCount);
        for (int k = 0; k < 4; ++k)
            add(o.ogrn, DemoData::specialties[(first + k * 5) % DemoData::specialtyCount], licenceLevelOf(o),
                QDate(2012 + random.below(8), 1 + random.below(12), 1), omsOnly);
    }
}

void writeInsurers(TableSet &db, const DemoClinicModel &m)
{
    Rows terr(db, QStringLiteral("Terr"));
    for (int i = 0; i < DemoData::territoryCount; ++i)
        terr.add({ { "Kod", utf8(DemoData::territories[i].code) },
            { "Name", utf8(DemoData::territories[i].name) } });
    Rows compan(db, QStringLiteral("Compan"));
    Rows bank(db, QStringLiteral("D_str"));
    // The first territory is the local one; only its insurers get bank details in D_str, while
    // Compan lists every insurer.
    const QString local = utf8(DemoData::territories[0].code);
    for (const DemoInsurer &x : m.insurers) {
        compan.add({ { "Kod_ter", x.territory }, { "Kod_Kom", x.code }, { "Name", x.name } });
        if (x.territory == local)
            bank.add({ { "Kod_s", x.code }, { "Name", x.name }, { "BIK", x.bik }, { "INN", x.inn },
                { "Kpp", x.kpp }, { "Adres", x.address }, { "Rach_Sh", x.account },
                { "Korr_Sh", x.correspondentAccount } });
    }
}

// Public holidays of the years around the demo's: the fixed dates of the calendar.
void writeCalendar(TableSet &db, const DemoClinicModel &m)
{
    // Fixed month and day pairs, written for last year, this year and next.
    static const int holidays[][2] = { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 1, 5 }, { 1, 6 }, { 1, 7 },
        { 1, 8 }, { 2, 23 }, { 3, 8 }, { 5, 1 }, { 5, 9 }, { 6, 12 }, { 11, 4 } };
    static const char *const months[] = { "Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
        "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь" };
    Rows prazd(db, QStringLiteral("Prazd"));
    for (int year = m.year - 1; year <= m.year + 1; ++year) {
        for (const auto &h : holidays)
            prazd.add({ { "DaPrazd", QDate(year, h[0], h[1]) } });
    }
    Rows periods(db, QStringLiteral("period_ot"));
    for (int year = m.year - 1; year <= m.year; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const QDate first(year, month, 1);
            // Each month of last year and this one, named like "Март" followed by its year; D_k is
            // the day before the next month's first, so a leap February ends on the 29th.
            periods.add({ { "N_Mes", QStringLiteral("%1 %2").arg(utf8(months[month - 1])).arg(year) },
                { "D_n", first }, { "D_k", first.addMonths(1).addDays(-1) } });
        }
    }
}

void writePairs(TableSet &db, const QString &table, const char *codeField, const char *nameField,
    const DemoData::Pair *pairs, int count, bool numericCode = false)
{
    Rows rows(db, table);
    for (int i = 0; i < count; ++i) {
        const QString code = utf8(pairs[i].code);
        // With numericCode the code is stored as an integer; a code that is not a number becomes
        // 0, as QString::toInt gives on failure.
        rows.add({ { QString::fromLatin1(codeField), numericCode ? QVariant(code.toInt()) : QVariant(code) },
            { QString::fromLatin1(nameField), utf8(pairs[i].name) } });
    }
}

void writeCodeLists(TableSet &db)
{
    using namespace DemoData;
    writePairs(db, QStringLiteral("socium"), "Soc", "Name", socialStatuses, socialStatusCount);
    writePairs(db, QStringLiteral("inval_"), "Sh_inv", "Name", disabilityGroups, disabilityGroupCount);
    writePairs(db, QStringLiteral("travma"), "Sh", "Name", traumaKinds, traumaKindCount);
    writePairs(db, QStringLiteral("rez_poseh"), "Sh", "Name", visitResults, visitResultCount);
    // The street types and representatives take numeric codes; the other lists keep theirs as
    // text.
    writePairs(db, QStringLiteral("tip_street"), "CODE", "NAIM", streetTypes, streetTypeCount, true);
    writePairs(db, QStringLiteral("tip_delegat"), "CODE", "NAIM", representatives, representativeCount, true);
    Rows benefits(db, QStringLiteral("Kat_Lg"));
    for (int i = 0; i < benefitCategoryCount; ++i)
        benefits.add({ { "C_Katl", utf8(benefitCategories[i].code) },
            { "Name_Katl", utf8(benefitCategories[i].name) }, { "Pr_Lr", 1 } });
    Rows oksm(db, QStringLiteral("OKSM"));
    for (int i = 0; i < countryCount; ++i) {
        const Country &c = countries[i];
        // Every country gets the same STATUS and DATA_UPD.
        oksm.add({ { "KOD", utf8(c.code) }, { "NAME11", utf8(c.shortName) }, { "NAME12", utf8(c.fullName) },
            { "ALFA2", utf8(c.alpha2) }, { "ALFA3", utf8(c.alpha3) }, { "STATUS", 1.0 },
            { "DATA_UPD", QDate(2020, 1, 1) } });
    }
    Rows places(db, QStringLiteral("nas_punkt"));
    // Settlements are numbered from 1 in the order of DemoData, the town first.
    for (int i = 0; i < settlementCount; ++i)
        places.add({ { "CODE", i + 1 }, { "NAME", utf8(settlements[i].name) } });
}

void writeOrganisations(TableSet &db, const DemoClinicModel &m)
{
    Rows registry(db, QStringLiteral("mo_reestr"));
    for (const DemoOrganisation &o : m.organisations)
        registry.add({ { "KOD_MO", o.code }, { "NAME_F", o.fullName }, { "NAME_S", o.shortName },
            { "INN", o.inn }, { "OGRN", o.ogrn }, { "KPP", o.kpp }, { "IND_P", o.postIndex },
            { "ADRESS", o.address.mid(8) }, { "PRAV_PR", QStringLiteral("75203") }, { "VED_PR", 1.0 },
            { "POD_PR", 1.0 }, { "F_RUK", o.head[0] }, { "N_RUK", o.head[1] }, { "O_RUK", o.head[2] } });
}

} // namespace

void writeDemoDirectories(TableSet &db, const DemoClinicModel &model, std::uint64_t seed)
{
    // Every writer runs inside this one transaction, which is committed only after the last of
    // them; the two writers using the seed draw from it independently of the others.
    WriteTransaction tx(db);
    writeClinicRow(db, model);
    writeSpecialties(db);
    writeStaff(db, model);
    writeTariffs(db, model);
    writeCaseCosts(db, model);
    writeDiagnoses(db, model);
    writeStandards(db, model, seed);
    writeLicences(db, model, seed);
    writeInsurers(db, model);
    writeCalendar(db, model);
    writeCodeLists(db);
    writeOrganisations(db, model);
    tx.commit();
}
