/*
 * Generates the demo clinic's insured population from a seed. person(index) rebuilds one person
 * from the seed and the index alone, using its own DemoRandom stream, so any person can be made
 * again later without being stored. write streams every person into the merged polis.dbf and into
 * the file of that person's insurer, counting attachments and collecting the indices of workers
 * and veterans. writeLists takes those Counts and regenerates the listed persons to fill the
 * Nerpen and rabot tables, so it relies on a write made with the same seed and model.
 */
#include "demo/DemoPopulation.h"

#include "db/Catalogue.h"
#include "db/PolicyKey.h"
#include "db/PolisFile.h"
#include "demo/DemoData.h"
#include "demo/DemoModel.h"
#include "demo/DemoNames.h"
#include "demo/DemoNumbers.h"
#include "demo/DemoRandom.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Feedback.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"

#include <QSet>
#include <memory>
#include <vector>

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Shares of the population by age, per mille, with the bounds of each group in years.
struct AgeGroup
{
    int low, high, perMille;
};
// The shares sum to 1000: 55 + 120 + 140 + 215 + 200 + 190 + 80.
const AgeGroup ageGroups[] = { { 0, 4, 55 }, { 5, 17, 120 }, { 18, 29, 140 }, { 30, 44, 215 },
    { 45, 59, 200 }, { 60, 74, 190 }, { 75, 99, 80 } };

// The local insurers whose files make polis.dbf, with their shares per mille and short codes.
struct PopulationInsurer
{
    const char *code, *shortCode;
    int perMille;
};
// The shares sum to 1000. code also names the person's insurer file, polis<code>.dbf, which write
// looks up, and shortCode fills COMPANY.
const PopulationInsurer populationInsurers[]
    = { { "2778", "01", 480 }, { "2779", "02", 420 }, { "2989", "03", 100 } };

const char *const oldSeries[] = { "НР", "АБ", "ВК", "ХМ", "СК" };
const char *const townDistricts[] = { "Центральный", "Заречный", "Северный", "Южный" };
// Clinics that villages are attached to, by settlement (the district hospital otherwise).
const char *const villageClinics[][2]
    = { { "с. Березовка", "450018" }, { "с. Покровка", "450019" }, { "с. Никольское", "450020" } };

// The youngest age of a war veteran in the made-up population.
constexpr int veteranAge = 85;

// Both ends are inclusive: from Jan 1 to Jan 3 gives daysTo 2, and below(3) adds 0 to 2 days. An
// empty or reversed range returns from.
QDate between(DemoRandom &random, const QDate &from, const QDate &to)
{
    const qint64 days = from.daysTo(to);
    return days <= 0 ? from : from.addDays(random.below(int(days) + 1));
}

// The checks run in order, and each random draw is taken only on the path that reaches it. For
// example, a 20-year-old draws chance(50) and, on failing it, goes on to the age check and the
// four-way split.
QString socialStatus(DemoRandom &random, int age, bool male)
{
    if (age < 7)
        return QStringLiteral("08");
    if (age < 18)
        return QStringLiteral("05");
    if (age < 23 && random.chance(50))
        return QStringLiteral("06");
    if (age >= (male ? 60 : 55))
        return random.chance(85) ? QStringLiteral("09") : QStringLiteral("01");
    const int r = random.below(100);
    return r < 75 ? QStringLiteral("01")
        : r < 85  ? QStringLiteral("00")
        : r < 95  ? QStringLiteral("10")
                  : QStringLiteral("02");
}

} // namespace

DemoPopulation::DemoPopulation(const DemoClinicModel &model, std::uint64_t seed, int count)
    : m_model(model)
    , m_seed(seed)
    , m_count(count)
{
}

DemoPerson DemoPopulation::person(quint32 index) const
{
    // Every field comes from this one stream, in the order of the draws below. Adding or moving a
    // draw changes every field drawn after it.
    DemoRandom random(m_seed, std::uint64_t(DemoStream::Population), index);
    const QDate &today = m_model.today;
    // The salt ties the scattered numbers to the seed, so different seeds give different policy
    // and SNILS digits.
    const quint32 salt = quint32(m_seed % 997);
    DemoPerson p;
    p.index = index;

    const PopulationInsurer &insurer = populationInsurers[random.weighted(
        { populationInsurers[0].perMille, populationInsurers[1].perMille, populationInsurers[2].perMille })];
    p.shCompany = utf8(insurer.code);
    p.company = utf8(insurer.shortCode);

    const bool male = random.chancePerMille(465);
    const DemoNames::Name name = DemoNames::make(random, male);
    p.family = name.family;
    p.name = name.name;
    p.father = name.father;
    p.sex = male ? QStringLiteral("М") : QStringLiteral("Ж");
    QList<int> shares;
    for (const AgeGroup &g : ageGroups)
        shares << g.perMille;
    const AgeGroup &group = ageGroups[random.weighted(shares)];
    const int age = random.between(group.low, group.high);
    // The person is age years plus 0 to 364 days old. For example, an age of 30 gives a birth date
    // between 30 years and 30 years 364 days before today.
    p.birthDate = today.addYears(-age).addDays(-random.below(365));
    // About 2 in 1000 get a birthday with the day and month blanked and only the year kept, while
    // birthDate keeps the full date.
    p.birthday = random.chancePerMille(2) ? QStringLiteral("  .  .%1").arg(p.birthDate.year())
                                          : p.birthDate.toString(QStringLiteral("dd.MM.yyyy"));
    p.socium = socialStatus(random, age, male);

    // Policies: unique by the scattered person number.
    const QString seven
        = QStringLiteral("%1").arg(DemoNumbers::scatter(index, salt), 7, 10, QLatin1Char('0'));
    // kind below 80 gives type 1 only for persons born before 2011. For later births it falls to
    // type 2, so type 2 covers kinds 0–119 for them and 80–119 for others.
    const int kind = random.below(1000);
    if (kind < 80 && p.birthDate.year() < 2011) {
        p.policyType = 1;
        p.typedSeries = utf8(oldSeries[random.below(int(std::size(oldSeries)))]);
        p.typedNumber = seven;
        p.dateUp = between(random, QDate(2005, 1, 1), QDate(2010, 12, 31));
    } else if (kind < 120) {
        p.policyType = 2;
        p.typedNumber = QStringLiteral("45") + seven;
        // Type 2 policies are dated within the last 0 to 44 days.
        p.dateUp = today.addDays(-random.below(45));
    } else {
        p.policyType = 3;
        p.typedNumber = DemoNumbers::enp(random, seven);
        // ENP dates fall between 1 May 2011, or the birth date if later, and yesterday.
        p.dateUp = between(random, qMax(p.birthDate, QDate(2011, 5, 1)), today.addDays(-1));
    }
    // A type 1 date is drawn from 2005–2010 regardless of birth. A child born in 2008 could
    // therefore draw 2006, and is moved up to the birth date.
    if (p.dateUp < p.birthDate)
        p.dateUp = p.birthDate;
    // SERIA and NUMBER are written as PolicyKey gives them, while the typed series and number are
    // kept for the fund's lists.
    const PolicyKey key(p.typedSeries, p.typedNumber);
    p.seria = key.series();
    p.number = key.number();
    // The salt + 7 scatter yields a second permutation, so SNILS digits differ from the policy
    // digits but stay distinct between persons.
    if (random.chance(95))
        p.ils = DemoNumbers::snils(QString::number(random.between(10, 99))
            + QStringLiteral("%1").arg(DemoNumbers::scatter(index, salt + 7), 7, 10, QLatin1Char('0')));

    // Address and attachment.
    QList<int> weights;
    for (int i = 0; i < DemoData::settlementCount; ++i)
        weights << DemoData::settlements[i].weight;
    const DemoData::Settlement &place = DemoData::settlements[random.weighted(weights)];
    p.postIndex = utf8(place.postIndex);
    p.region = QStringLiteral("Нижнереченская обл.");
    p.city = utf8(place.name);
    p.gor = place.town ? QStringLiteral("1") : QStringLiteral("2");
    p.district = place.town ? utf8(townDistricts[random.below(int(std::size(townDistricts)))])
                            : QStringLiteral("Нижнереченский р-н");
    // Villages draw their street only from the first 8 streets.
    p.street = utf8(DemoData::streets[random.below(place.town ? DemoData::streetCount : 8)]);
    p.house = QString::number(random.between(1, place.town ? 150 : 60));
    if (random.chance(8))
        p.courp = QString::number(random.between(1, 3));
    if (place.town && random.chance(75))
        p.flat = QString::number(random.between(1, 180));
    if (place.town) {
        // Town residents are attached to the model's clinic with 60% chance under 18 and 62%
        // otherwise. The rest go to one of two fixed codes chosen by age.
        const bool ours = age < 18 ? random.chance(60) : random.chance(62);
        p.mcod = ours ? m_model.mkod : age < 18 ? QStringLiteral("450013") : QStringLiteral("450011");
    } else {
        p.mcod = QStringLiteral("450014");
        // The chance is drawn only for the settlement that matches. A village outside this list
        // keeps the default code and consumes no draw here.
        for (const auto &v : villageClinics) {
            if (p.city == utf8(v[0]) && random.chance(70))
                p.mcod = utf8(v[1]);
        }
    }
    // The attachment date lies within the last ten years, never before birth, and at the latest
    // yesterday.
    p.datePrik = between(random, qMax(p.birthDate, today.addYears(-10)), today.addDays(-1));
    if (p.mcod == m_model.mkod) {
        QList<const DemoDistrict *> districts;
        // Only districts whose children flag matches the person's age group are candidates. If
        // none match, the section stays blank.
        for (const DemoDistrict &d : m_model.districts) {
            if (d.children == (age < 18))
                districts << &d;
        }
        if (!districts.isEmpty())
            p.section = districts.at(random.below(int(districts.size())))->code;
        if (random.chance(45))
            p.numberA = QString::number(index + 1);
    }
    if (random.chance(5))
        p.dispanzer = QStringLiteral("1");
    // Drawn last, so that the fields above stay what they were without the lists.
    p.veteran = age >= veteranAge && random.chance(30);
    p.worker = p.socium == QLatin1String("01") && random.chance(40);
    if (p.worker) {
        // The employer INN is nine digits starting with 45 plus a check digit.
        p.employerInn = DemoNumbers::inn(QStringLiteral("45") + random.digits(7));
        p.employerKpp = QStringLiteral("4501") + random.digits(2) + QStringLiteral("001");
    }
    return p;
}

namespace {

// The character fields of polis.dbf that a person fills; the others stay blank.
const std::pair<const char *, QString DemoPerson::*> textFields[] = { { "SERIA", &DemoPerson::seria },
    { "NUMBER", &DemoPerson::number }, { "NUMBERA", &DemoPerson::numberA }, { "FAMILY", &DemoPerson::family },
    { "NAME", &DemoPerson::name }, { "FATHER", &DemoPerson::father }, { "SEX", &DemoPerson::sex },
    { "BIRTHDAY", &DemoPerson::birthday }, { "SOCIUM", &DemoPerson::socium }, { "ILS", &DemoPerson::ils },
    { "POSTIND", &DemoPerson::postIndex }, { "REGION", &DemoPerson::region },
    { "DISTRICT", &DemoPerson::district }, { "CITY", &DemoPerson::city }, { "STREET", &DemoPerson::street },
    { "HOUSE", &DemoPerson::house }, { "COURP", &DemoPerson::courp }, { "FLAT", &DemoPerson::flat },
    { "SECTION", &DemoPerson::section }, { "COMPANY", &DemoPerson::company },
    { "DISPANZER", &DemoPerson::dispanzer }, { "GOR", &DemoPerson::gor },
    { "SHCOMPANY", &DemoPerson::shCompany }, { "MCOD", &DemoPerson::mcod } };

// Writes persons into a file of the polis.dbf layout.
class PolisWriter
{
public:
    // Each field index is resolved once here. add then reads m_texts in step with textFields, so
    // both must keep the same order.
    explicit PolisWriter(const QString &path)
        : m_writer(path, PolisLayout::fields(), CodePage::Cp866)
    {
        for (const auto &f : textFields)
            m_texts.push_back(m_writer.fieldIndex(QString::fromLatin1(f.first)));
        m_dateUp = m_writer.fieldIndex(u"DATEUP");
        m_give = m_writer.fieldIndex(u"GIVE");
        m_type = m_writer.fieldIndex(u"TYPE_POLIS");
        m_datePrik = m_writer.fieldIndex(u"DATE_PRIK");
    }

    void add(const DemoPerson &p)
    {
        for (size_t i = 0; i < m_texts.size(); ++i)
            m_writer.setText(m_texts[i], p.*textFields[i].second);
        m_writer.setValue(m_dateUp, p.dateUp);
        // Every record gets GIVE set to "1".
        m_writer.setText(m_give, u"1");
        m_writer.setValue(m_type, p.policyType);
        m_writer.setValue(m_datePrik, p.datePrik);
        // The record is appended only after all its fields are set.
        m_writer.appendRecord();
    }
    void commit() { m_writer.commit(); }

private:
    DbfWriter m_writer;
    std::vector<int> m_texts;
    int m_dateUp, m_give, m_type, m_datePrik;
};

} // namespace

DemoPopulation::Counts DemoPopulation::write(const QString &dbDir, Feedback &feedback) const
{
    const QStringList insurerFiles = PolisLayout::insurerFileNames();
    std::vector<std::unique_ptr<PolisWriter>> insurers;
    // There is one writer per insurer file plus one for the merged file. Each person goes to the
    // merged file and to exactly one insurer file.
    for (const QString &file : insurerFiles)
        insurers.push_back(std::make_unique<PolisWriter>(joinPath(dbDir, file)));
    PolisWriter merged(joinPath(dbDir, PolisLayout::fileName()));
    Counts counts;
    for (int i = 0; i < m_count; ++i) {
        const DemoPerson p = person(quint32(i));
        merged.add(p);
        // The person's file is polis<shCompany>.dbf, looked up among the layout's insurer file
        // names.
        const int file = int(insurerFiles.indexOf(QStringLiteral("polis%1.dbf").arg(p.shCompany)));
        insurers[size_t(file)]->add(p);
        ++counts.byInsurer[p.shCompany];
        // Only persons attached to the model's clinic are counted, split between insurer 2778 and
        // all others.
        if (p.mcod == m_model.mkod)
            ++(p.shCompany == QLatin1String("2778") ? counts.attachedTo2778 : counts.attachedToOthers);
        if (p.worker)
            counts.workers << p.index;
        if (p.veteran)
            counts.veterans << p.index;
        // Progress and cancellation are checked after each person, before any file is committed.
        feedback.setProgress(i + 1, m_count);
        feedback.throwIfCancelled();
    }
    for (auto &w : insurers)
        w->commit();
    merged.commit();
    // Indexes are built only after every file is committed, so they cover all records.
    PolisFile::buildIndexes(dbDir);
    return counts;
}

namespace {

// The lists are keyed by name and date of birth: a namesake born the same day is left out.
bool firstOfItsKey(QSet<QString> &keys, const DemoPerson &p)
{
    // The key is upper-cased, so names that differ only in case count as one person, for example
    // "СМИРНОВ|АНДРЕЙ|ПЕТРОВИЧ|1950-03-02".
    const QString key = QStringList { p.family, p.name, p.father, p.birthDate.toString(Qt::ISODate) }
                            .join(QLatin1Char('|'))
                            .toUpper();
    if (keys.contains(key))
        return false;
    keys.insert(key);
    return true;
}

} // namespace

void DemoPopulation::writeLists(TableSet &db, const Counts &counts) const
{
    // Both tables are filled in one transaction and committed together at the end.
    WriteTransaction tx(db);
    RowInserter veterans(db, Catalogue::table(QStringLiteral("Nerpen")));
    QSet<QString> keys;
    for (quint32 index : counts.veterans) {
        // Persons are rebuilt from their indices, so they match the rows write put into polis.dbf.
        const DemoPerson p = person(index);
        if (firstOfItsKey(keys, p))
            veterans.insert({ { "S_pol", p.typedSeries }, { "N_pol", p.typedNumber }, { "SS", p.ils },
                { "FAm", p.family }, { "Im", p.name }, { "Ot", p.father }, { "Sex", p.sex },
                { "Dr", p.birthDate } });
    }
    // The working citizens' file of the fund, loaded a week before today, names in capitals.
    const QDate loaded = m_model.today.addDays(-7);
    RowInserter workers(db, Catalogue::table(QStringLiteral("rabot")));
    // Each list removes duplicates on its own, so one person can appear in both.
    keys.clear();
    for (quint32 index : counts.workers) {
        const DemoPerson p = person(index);
        // rabot stores the names in capitals, while Nerpen keeps them as generated.
        if (firstOfItsKey(keys, p))
            workers.insert({ { "Fam", p.family.toUpper() }, { "Im", p.name.toUpper() },
                { "Ot", p.father.toUpper() }, { "Dr", p.birthDate }, { "Sex", p.sex }, { "D_obnov", loaded },
                { "S_inn", p.employerInn }, { "S_pol", p.typedSeries }, { "N_pol", p.typedNumber },
                { "Ss", p.ils }, { "S_kpp", p.employerKpp } });
    }
    tx.commit();
}
