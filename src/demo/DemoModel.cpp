/*
 * Builds the demo clinic in memory from a seed and a day: its own details, districts, staff,
 * tariff services, diagnoses, the registry of organisations and the insurers. make runs the makers
 * in a fixed order, and each maker that draws opens its own DemoRandom on the seed and a
 * DemoStream value of its own. The order matters because staff take districts by index from the
 * list makeDistricts built, and the registry's first organisation copies what makeClinic set.
 * Everything else is read from the DemoData tables, whose order decides district and staff
 * numbers.
 */
#include "demo/DemoModel.h"

#include "demo/DemoData.h"
#include "demo/DemoNames.h"
#include "demo/DemoNumbers.h"
#include "demo/DemoRandom.h"

#include <cmath>

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Roubles with whole kopecks.
double kopecks(double roubles)
{
    // Rounds to two decimals, so 123.456 gives 123.46; it also rounds labour units.
    return std::round(roubles * 100.0) / 100.0;
}

// A price within five per cent of the base.
double nearPrice(DemoRandom &random, double base)
{
    // The factor runs from 950 to 1050 thousandths as below(101) gives 0 to 100; a base of 400
    // with a draw of 30 gives 392.00.
    return kopecks(base * (950 + random.below(101)) / 1000.0);
}

QString townAddress(DemoRandom &random)
{
    // The post index comes first so that left(6) and mid(8) can cut it off again; only the street
    // and the house number are drawn.
    return QStringLiteral("%1, Нижнереченская обл., г. Нижнереченск, ул. %2, д. %3")
        .arg(utf8(DemoData::settlements[0].postIndex),
            utf8(DemoData::streets[random.below(DemoData::streetCount)]))
        .arg(random.between(1, 120));
}

void makeClinic(DemoClinicModel &m, std::uint64_t seed)
{
    DemoRandom random(seed, std::uint64_t(DemoStream::Clinic));
    m.ogrn = DemoNumbers::ogrn(QStringLiteral("10245") + random.digits(7));
    m.inn = DemoNumbers::inn(QStringLiteral("45") + random.digits(7));
    m.kpp = QStringLiteral("450101001");
    m.mkod = utf8(DemoData::clinics[0].code);
    m.name = QStringLiteral("Государственное бюджетное учреждение здравоохранения «%1»")
                 .arg(utf8(DemoData::clinics[0].name));
    m.shortName = QStringLiteral("ГБУЗ «НГП № 2»");
    m.address = townAddress(random);
    m.phone = QStringLiteral("%1-%2-%3").arg(random.between(20, 59)).arg(random.digits(2), random.digits(2));
    m.headDoctor = DemoNames::fullName(DemoNames::make(random, random.chance(50)));
    m.chiefAccountant = DemoNames::fullName(DemoNames::make(random, false));
    m.bank = QStringLiteral("Отделение Нижнереченск Банка России");
    m.bik = QStringLiteral("044525") + random.digits(3);
    m.account = QStringLiteral("03224643") + random.digits(12);
    m.correspondentAccount = QStringLiteral("40102810") + random.digits(12);
}

void makeDistricts(DemoClinicModel &m)
{
    // Districts are numbered from 1 across all district specialties in table order, one per
    // doctor: if the first such specialty has 3 doctors and the next 2, their codes are 1 to 3 and
    // 4 to 5.
    int number = 0;
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        if (!s.districts)
            continue;
        for (int d = 0; d < s.doctors; ++d) {
            DemoDistrict district;
            district.code = QString::number(++number);
            district.children = s.age == u'Д';
            // Children's specialties get paediatric districts, code 070 gets the ОВП name, and
            // every other district specialty a therapist's.
            const QString kind = s.age == u'Д' ? QStringLiteral("Педиатрический участок")
                : QLatin1String(s.code) == QLatin1String("070") ? QStringLiteral("Участок ОВП")
                                                                : QStringLiteral("Терапевтический участок");
            district.name = QStringLiteral("%1 № %2").arg(kind, district.code);
            m.districts << district;
        }
    }
}

void makeStaff(DemoClinicModel &m, std::uint64_t seed)
{
    DemoRandom random(seed, std::uint64_t(DemoStream::Staff));
    // Doctors are numbered from 1001 and nurses from 2001 across the whole staff; district
    // advances only on district specialties, walking the same table order as makeDistricts, so
    // firstDistrict indexes this specialty's first district.
    int doctorNumber = 1000, nurseNumber = 2000, district = 0;
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        const int firstDistrict = district;
        for (int d = 0; d < s.doctors + s.nurses; ++d) {
            const bool doctor = d < s.doctors;
            DemoEmployee e;
            e.code = QString::number(doctor ? ++doctorNumber : ++nurseNumber);
            e.group = doctor ? QStringLiteral("1") : QStringLiteral("2");
            e.specialty = utf8(s.code);
            e.shortName = DemoNames::shortName(
                DemoNames::make(random, doctor ? random.chance(40) : random.chance(5)));
            if (s.districts) {
                // The k-th doctor and the k-th nurse share the specialty's k-th district; nurses
                // past the number of doctors get none, so with 3 doctors and 4 nurses the fourth
                // nurse has no district.
                const int k = doctor ? d : d - s.doctors;
                if (k < s.doctors)
                    e.district = m.districts.at(firstDistrict + k).code;
            }
            e.snils = DemoNumbers::snils(QString::number(random.between(100, 199)) + random.digits(6));
            m.staff << e;
        }
        if (s.districts)
            district += s.doctors;
    }
}

// percent scales the specialty's visit price; emergency kinds go only to specialties that receive
// without appointment.
struct VisitKind
{
    const char *suffix;
    const char *name; // %1: the doctor
    const char *mkr;
    int percent; // of the first visit's price
    bool emergency;
};

const VisitKind visitKinds[] = {
    { "B01.%1.001", "Прием (осмотр, консультация) %1 первичный", "П", 100, false },
    { "B01.%1.002", "Прием (осмотр, консультация) %1 повторный", "П2", 75, false },
    { "B04.%1.001", "Диспансерный прием (осмотр, консультация) %1", "ДА", 90, false },
    { "B04.%1.002", "Профилактический прием (осмотр, консультация) %1", "ПР", 80, false },
    { "B01.%1.003", "Прием (осмотр, консультация) %1 в неотложной форме", "П1", 110, true },
    { "B01.%1.004", "Прием (осмотр, консультация) %1 на дому", "ПН", 130, true },
};

bool isDental(const QString &specialty)
{
    return specialty >= QLatin1String("063") && specialty <= QLatin1String("067");
}

void makeServices(DemoClinicModel &m, std::uint64_t seed)
{
    DemoRandom random(seed, std::uint64_t(DemoStream::Tariffs));
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        const QString specialty = utf8(s.code);
        // Service numbers restart for each specialty, so the third service of specialty 027 gets
        // code 1027003; visits are made before procedures and take the lowest numbers.
        int number = 0;
        auto nextCode
            = [&] { return QStringLiteral("1%1%2").arg(specialty).arg(++number, 3, 10, QLatin1Char('0')); };
        // Emergency and home visits where the clinic receives without appointment.
        const bool emergencies
            = s.districts || specialty == QLatin1String("019") || specialty == QLatin1String("029");
        for (const VisitKind &k : visitKinds) {
            if (s.visitPrice == 0 || (k.emergency && !emergencies))
                continue;
            DemoService v;
            // The segment fills the middle of the code, so a specialty's visits end in .001 to
            // .004 under B01 and .001 or .002 under B04; the month's coupons find their visit
            // services by that prefix and ending.
            v.codeMz = utf8(k.suffix).arg(utf8(s.segment));
            v.code = nextCode();
            v.name = utf8(k.name).arg(utf8(s.doctor));
            v.specialty = specialty;
            v.mkr = utf8(k.mkr);
            v.visit = true;
            v.labourAdult = isDental(specialty) ? 1.0 : 0.0;
            v.labourChild = isDental(specialty) ? 1.25 : 0.0;
            // With a visit price of 500, a repeat visit's base is 375 and its price falls between
            // 356.25 and 393.75.
            v.price = nearPrice(random, s.visitPrice * k.percent / 100.0);
            m.services << v;
        }
        for (int p = 0; p < DemoData::procedureCount; ++p) {
            const DemoData::Procedure &d = DemoData::procedures[p];
            if (QLatin1String(d.specialty) != QLatin1String(s.code))
                continue;
            DemoService v;
            v.codeMz = utf8(d.code);
            v.code = nextCode();
            v.name = utf8(d.name);
            v.specialty = specialty;
            v.mkr = utf8(d.mkr);
            v.oms = d.oms;
            v.labourAdult = d.labourUnits;
            // Child labour is a quarter more than adult, rounded like a price: 1.5 units become
            // 1.88.
            v.labourChild = kopecks(d.labourUnits * 1.25);
            v.price = nearPrice(random, d.price);
            m.services << v;
        }
    }
}

void makeDiagnoses(DemoClinicModel &m)
{
    for (int i = 0; i < DemoData::diagnosisCount; ++i) {
        const DemoData::Diagnosis &d = DemoData::diagnoses[i];
        DemoDiagnosis x;
        x.code = utf8(d.code);
        x.name = utf8(d.name);
        x.specialty = utf8(d.specialty);
        x.sex = QChar(d.sex);
        x.age = QChar(d.age);
        // Only the Z02 codes are kept off OMS, and the month's coupons draw diagnoses only among
        // those marked oms.
        x.oms = !x.code.startsWith(QStringLiteral("Z02"));
        m.diagnoses << x;
    }
}

void makeOrganisations(DemoClinicModel &m, std::uint64_t seed)
{
    DemoRandom random(seed, std::uint64_t(DemoStream::Registry));
    for (int i = 0; i < DemoData::clinicCount; ++i) {
        DemoOrganisation o;
        o.code = utf8(DemoData::clinics[i].code);
        o.shortName = utf8(DemoData::clinics[i].name);
        o.fullName
            = QStringLiteral("Государственное бюджетное учреждение здравоохранения \"%1\"").arg(o.shortName);
        // The first registry entry is the demo clinic and repeats its identifiers, so only the
        // others draw numbers; every entry still draws its head.
        if (i == 0) {
            o.inn = m.inn;
            o.ogrn = m.ogrn;
            o.kpp = m.kpp;
            o.address = m.address;
        } else {
            o.inn = DemoNumbers::inn(QStringLiteral("45") + random.digits(7));
            o.ogrn = DemoNumbers::ogrn(QStringLiteral("10245") + random.digits(7));
            o.kpp = QStringLiteral("4501") + random.digits(2) + QStringLiteral("001");
            o.address = townAddress(random);
        }
        o.postIndex = o.address.left(6);
        const DemoNames::Name head = DemoNames::make(random, random.chance(50));
        o.head[0] = head.family;
        o.head[1] = head.name;
        o.head[2] = head.father;
        m.organisations << o;
    }
}

DemoInsurer insurerWithBank(
    DemoRandom &random, const QString &territory, const QString &code, const QString &name)
{
    DemoInsurer x;
    x.territory = territory;
    x.code = code;
    x.name = name;
    x.bik = QStringLiteral("04") + random.digits(7);
    x.inn = DemoNumbers::inn(QStringLiteral("45") + random.digits(7));
    x.kpp = QStringLiteral("4501") + random.digits(2) + QStringLiteral("001");
    x.address = townAddress(random);
    x.account = QStringLiteral("40701810") + random.digits(12);
    x.correspondentAccount = QStringLiteral("30101810") + random.digits(12);
    return x;
}

void makeInsurers(DemoClinicModel &m, std::uint64_t seed)
{
    DemoRandom random(seed, std::uint64_t(DemoStream::Insurers));
    const QString local = utf8(DemoData::territories[0].code);
    for (int i = 0; i < DemoData::localInsurerCount; ++i)
        m.insurers << insurerWithBank(
            random, local, utf8(DemoData::localInsurers[i].code), utf8(DemoData::localInsurers[i].name));
    // Each other territory gets one insurer coded 4 plus the territory's index in three digits, so
    // territory 5 gives 4005, named from otherInsurers[t - 1], which needs an entry for every
    // territory after the first.
    for (int t = 1; t < DemoData::territoryCount; ++t)
        m.insurers << insurerWithBank(random, utf8(DemoData::territories[t].code),
            QStringLiteral("4%1").arg(t, 3, 10, QLatin1Char('0')), utf8(DemoData::otherInsurers[t - 1]));
}

} // namespace

bool DemoClinicModel::budgetTariff(const QString &specialty)
{
    return specialty == QLatin1String("031") || specialty == QLatin1String("034")
        || specialty == QLatin1String("058");
}

bool DemoClinicModel::budgetVisits(const QString &specialty)
{
    // District specialties always qualify, a budget-tariff one only with a visit price, and a code
    // not in the table gets false.
    for (int i = 0; i < DemoData::specialtyCount; ++i) {
        const DemoData::Specialty &s = DemoData::specialties[i];
        if (QLatin1String(s.code) == specialty)
            return s.districts || (budgetTariff(specialty) && s.visitPrice > 0);
    }
    return false;
}

DemoClinicModel DemoClinicModel::make(std::uint64_t seed, const QDate &today)
{
    DemoClinicModel m;
    m.today = today;
    // year is set before any maker runs; the fund files date their tariffs and norms from it.
    m.year = today.year();
    makeClinic(m, seed);
    makeDistricts(m);
    makeStaff(m, seed);
    makeServices(m, seed);
    makeDiagnoses(m);
    makeOrganisations(m, seed);
    makeInsurers(m, seed);
    return m;
}
