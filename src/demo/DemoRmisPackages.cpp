/*
 * Makes the two RMIS packages of a demo month. CaseMaker draws persons of one insurer from the
 * population and builds a Case for each from the model's doctors, services and diagnoses.
 * PackageWriter turns the cases into an in-memory Node tree for each XML file. The plant functions
 * then damage chosen records and log each damage as a Fault. finish() writes the trees, zips them
 * and writes the fault list. Each package draws from its own DemoRandom stream under
 * DemoStream::Rmis, so the 3.1 and 2.1 packages never shift each other's values.
 */
#include "demo/DemoRmisPackages.h"

#include "demo/DemoData.h"
#include "demo/DemoModel.h"
#include "demo/DemoPopulation.h"
#include "demo/DemoRandom.h"
#include "demo/DemoRmis.h"
#include "demo/DemoRmisCodes.h"
#include "demo/DemoRmisFiles.h"
#include "demo/DemoRmisXml.h"
#include "platform/Clock.h"
#include "platform/Config.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {

// Streams of DemoStream::Rmis by index.
enum : std::uint64_t { package31Stream = 1, package21Stream = 2 };

// The number of persons asked for; persons() may return fewer, and the writers count the cases
// they actually get.
constexpr int records31 = 30;
constexpr int records21 = 20;
constexpr int oncologyEvery = 10; // one record in ten of the 3.1 package is an oncology case
// The insurer picks persons by SHCOMPANY; the plat code is written as PLAT in the account and SMO
// for each patient.
const QString insurer31 = QStringLiteral("2778"), plat31 = QStringLiteral("45001");
const QString insurer21 = QStringLiteral("2779"), plat21 = QStringLiteral("45002");
// Codes no directory of the demo clinic holds.
const QString unknownDiagnosis = QStringLiteral("U99.9");
const QString unknownDoctor = QStringLiteral("999999");
const QString unknownPerformer = QStringLiteral("999998");

QString xmlDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Compared as text; three-digit codes make text order the same as number order, so this is 063 to
// 067.
bool isDental(const QString &specialty)
{
    return specialty >= QLatin1String("063") && specialty <= QLatin1String("067");
}

// Age in whole years on day. The birthday in day's year is built as the first of the birth month
// plus day - 1 days, so a 29 February birth counts as 1 March in a non-leap year. Example: born
// 2010-03-15, on 2024-03-01 the birthday 2024-03-15 is later, so 14 - 1 = 13.
int ageOn(const QDate &birth, const QDate &day)
{
    int age = day.year() - birth.year();
    if (QDate(day.year(), birth.month(), 1).addDays(birth.day() - 1) > day)
        --age;
    return age;
}

// An element of a file being made: its text, or its children.
struct Node
{
    QString name, text;
    QList<Node> children;

    // The returned reference lasts only until the next add to the same parent, because appending
    // may move the children. The builders below finish each child before they add its sibling.
    Node &add(const QString &childName, const QString &childText = {})
    {
        children.append(Node { childName, childText, {} });
        return children.last();
    }
    const Node *child(const QString &childName) const
    {
        for (const Node &c : children) {
            if (c.name == childName)
                return &c;
        }
        return nullptr;
    }
    Node *child(const QString &childName)
    {
        // Reuses the const search and casts the result back, which is valid because *this is
        // non-const here.
        return const_cast<Node *>(std::as_const(*this).child(childName));
    }
    QList<Node *> all(const QString &childName)
    {
        QList<Node *> out;
        for (Node &c : children) {
            if (c.name == childName)
                out << &c;
        }
        return out;
    }
    void remove(const QString &childName)
    {
        // Removes every child of that name, not just the first.
        children.removeIf([&](const Node &c) { return c.name == childName; });
    }
    void write(DemoRmisXml &xml) const
    {
        // A childless node is written through element() with its text, even when the text is
        // empty. An element emptied by a fault therefore still appears, while a removed one does
        // not.
        if (children.isEmpty()) {
            xml.element(name, text);
            return;
        }
        xml.start(name);
        for (const Node &c : children)
            c.write(xml);
        xml.end();
    }
};

struct Visit
{
    QDate day;
    QList<const DemoService *> services; // the visit first, then a dental procedure
    // Null when the visit has no assisting nurse; then its services carry no CODE_ASIST.
    const DemoEmployee *nurse = nullptr;
};

// One case of a patient as the regional system knows it: one episode of care.
struct Case
{
    DemoPerson person;
    QString idPac, card, documentSeries, documentNumber;
    QString specialty;
    const DemoDiagnosis *diagnosis = nullptr;
    const DemoDiagnosis *companion = nullptr;
    const DemoEmployee *doctor = nullptr;
    QList<Visit> visits;
    // Points into DemoRmisCodes::results, so the result and outcome written always form a pair
    // that isx_rz.dbf lists.
    const DemoRmisCodes::Result *result = nullptr;
    QString purpose;
    int character = 1;  // C_ZAB
    int dispensary = 0; // DN, with the purpose "1.3"
    bool oncology = false;
};

// One line of the fault list, with every field as text. "0" stands where a fault belongs to no
// case or no service.
struct Fault
{
    QString file, nZap, idcase, idserv, base, element, check;
    QString line() const
    {
        return QStringLiteral("FILE=%1; N_ZAP=%2; IDCASE=%3; IDSERV=%4; BAS_EL=%5; IM_POL=%6; %7")
            .arg(file, nZap, idcase, idserv, base, element, check);
    }
};

// Indexes the clinic model by specialty once, then makes cases from those indexes. A specialty
// enters m_specialties only if it has an OMS diagnosis, a doctor and a B01 ….001 visit service.
class CaseMaker
{
public:
    explicit CaseMaker(const DemoRmisMonth &month)
        : m_month(month)
    {
        // Staff of group "1" are filed as doctors and everyone else as nurses, both keyed by
        // specialty.
        for (const DemoEmployee &e : month.model.staff)
            (e.group == QLatin1String("1") ? m_doctors : m_nurses)[e.specialty] << &e;
        for (const DemoService &s : month.model.services)
            m_services[s.specialty] << &s;
        for (const DemoDiagnosis &d : month.model.diagnoses) {
            if (d.oms && m_doctors.contains(d.specialty) && visitService(d.specialty, "B01", 1))
                m_diagnoses[d.specialty] << &d;
        }
        m_specialties = m_diagnoses.keys();
        // Sorted so that drawing a specialty by index does not depend on QHash iteration order,
        // which can differ between runs.
        m_specialties.sort();
    }

    // Persons of the insurer, each once, drawn from the population.
    QList<DemoPerson> persons(DemoRandom &random, const QString &insurer, int count) const
    {
        QList<DemoPerson> out;
        QSet<quint32> used;
        const int population = m_month.population.count();
        // Allows 50 draws per wanted person (1500 for 30). Repeats and persons of other insurers
        // use up draws, so a rare insurer can leave the list short. Persons come back in the order
        // they were drawn.
        for (int tries = 0; tries < count * 50 && out.size() < count; ++tries) {
            const quint32 index = quint32(random.below(population));
            if (used.contains(index))
                continue;
            const DemoPerson p = m_month.population.person(index);
            if (p.shCompany == insurer) {
                used.insert(index);
                out << p;
            }
        }
        return out;
    }

    Case make(DemoRandom &random, const DemoPerson &person, bool oncology) const;

private:
    const DemoService *visitService(const QString &specialty, const char *kind, int number) const
    {
        // For kind "B01" and number 2 the service's codeMz must end in ".002"; the first such
        // visit service of the specialty is returned, or null.
        const QString suffix = QStringLiteral(".%1").arg(number, 3, 10, QLatin1Char('0'));
        for (const DemoService *s : m_services.value(specialty)) {
            if (s->visit && s->codeMz.startsWith(QLatin1String(kind)) && s->codeMz.endsWith(suffix))
                return s;
        }
        return nullptr;
    }
    QList<const DemoDiagnosis *> fitting(const QString &specialty, const Case &c, bool malignant) const
    {
        // Keeps a diagnosis when its sex and age marks are null or match the person: the sex
        // letter, and Д under 18 on the month's first day, В otherwise. malignant also requires a
        // code starting with C.
        const bool child = ageOn(c.person.birthDate, m_month.monthStart) < 18;
        const QChar sex = c.person.sex.at(0);
        QList<const DemoDiagnosis *> out;
        for (const DemoDiagnosis *d : m_diagnoses.value(specialty)) {
            if ((d->sex.isNull() || d->sex == sex)
                && (d->age.isNull() || d->age == (child ? QChar(u'Д') : QChar(u'В')))
                && (!malignant || d->code.startsWith(u'C')))
                out << d;
        }
        return out;
    }
    template<typename T> static const T *any(DemoRandom &random, const QList<const T *> &list)
    {
        // Null on an empty list without drawing; otherwise one uniform draw.
        return list.isEmpty() ? nullptr : list.at(random.below(int(list.size())));
    }
    // A day of the month other than Sunday with daysAfter more days of the month after it.
    QDate weekday(DemoRandom &random, int daysAfter) const
    {
        // Draws among the first daysInMonth - daysAfter days and draws again on a Sunday. For a
        // 30-day month and three visits, daysAfter is 14, the first visit falls on day 1 to 16 and
        // the last by day 30.
        const QDate &from = m_month.monthStart;
        QDate day;
        do
            day = from.addDays(random.below(from.daysInMonth() - daysAfter));
        while (day.dayOfWeek() == Qt::Sunday);
        return day;
    }

    // Held by reference: the month and its model must outlive the maker, because the stored lists
    // point into the model.
    const DemoRmisMonth &m_month;
    QHash<QString, QList<const DemoEmployee *>> m_doctors, m_nurses;
    QHash<QString, QList<const DemoService *>> m_services;
    QHash<QString, QList<const DemoDiagnosis *>> m_diagnoses;
    QStringList m_specialties;
};

Case CaseMaker::make(DemoRandom &random, const DemoPerson &person, bool oncology) const
{
    Case c;
    c.person = person;
    // ID_PAC is 50000000 plus the person's index, so it differs between persons and is the same
    // for a person in both packages.
    c.idPac = QString::number(50000000 + person.index);
    // Without numberA, the card is the person's record number in polis.dbf (index + 1).
    c.card = person.numberA.isEmpty() ? QString::number(person.index + 1) : person.numberA;
    c.documentSeries = QStringLiteral("%1 %2").arg(random.digits(2), random.digits(2));
    c.documentNumber = random.digits(6);
    const bool child = ageOn(person.birthDate, m_month.monthStart) < 18;
    // Children fall back to district specialty 017 and adults to 027 when a drawn specialty has no
    // fitting diagnosis.
    const QString district = child ? QStringLiteral("017") : QStringLiteral("027");
    QList<const DemoDiagnosis *> candidates;
    // Oncology is tried only for adults: specialty 036 with malignant diagnoses. When none fits,
    // c.oncology stays false and the case is made as an ordinary one below.
    if (oncology && !child) {
        c.specialty = QStringLiteral("036");
        candidates = fitting(c.specialty, c, true);
        c.oncology = !candidates.isEmpty();
    }
    if (!c.oncology) {
        // Half the cases take the district specialty and the rest a specialty drawn from
        // m_specialties. An ordinary case never keeps 036, nor a specialty with no fitting
        // diagnosis.
        c.specialty
            = random.chance(50) ? district : m_specialties.at(random.below(int(m_specialties.size())));
        candidates = fitting(c.specialty, c, false);
        if (candidates.isEmpty() || c.specialty == QLatin1String("036")) {
            c.specialty = district;
            candidates = fitting(c.specialty, c, false);
        }
    }
    c.diagnosis = any(random, candidates);
    // One case in five tries a companion diagnosis from the district specialty; it is dropped when
    // none fits or it equals the main diagnosis.
    if (random.chance(20)) {
        const DemoDiagnosis *other = any(random, fitting(district, c, false));
        if (other && other != c.diagnosis)
            c.companion = other;
    }
    c.doctor = any(random, m_doctors.value(c.specialty));
    // weighted gives 0, 1 or 2 at 60, 30 and 10 percent, so a case has 1 visit 60% of the time, 2
    // visits 30% and 3 visits 10%.
    const int visits = random.weighted({ 60, 30, 10 }) + 1;
    // Only a single-visit, non-oncology case can be a dispensary one, with a 1-in-5 chance. It
    // gets purpose 1.3 and DN 1 or 2; several visits give purpose 3.0, and an ordinary single
    // visit gives 1.0.
    const bool dispensary = visits == 1 && !c.oncology && random.chance(20);
    c.purpose = visits > 1 ? QStringLiteral("3.0")
        : dispensary       ? QStringLiteral("1.3")
                           : QStringLiteral("1.0");
    c.dispensary = dispensary ? random.between(1, 2) : 0;
    c.character = random.between(1, 3);
    // A uniform pick over the result table, whatever the specialty or the number of visits.
    c.result = &DemoRmisCodes::results[random.below(DemoRmisCodes::resultCount)];
    QList<const DemoService *> procedures;
    for (const DemoService *s : m_services.value(c.specialty)) {
        if (!s->visit && s->oms)
            procedures << s;
    }
    // Room is left for 7 days per further visit, so the visit k weeks after the first still falls
    // in the month.
    const QDate first = weekday(random, 7 * (visits - 1));
    for (int k = 0; k < visits; ++k) {
        Visit v;
        v.day = first.addDays(7 * k);
        // A dispensary visit takes the specialty's B04 ….001 service when it has one, and a later
        // visit takes B01 ….002. The rest, or any visit whose service is absent, takes B01 ….001.
        const DemoService *main = dispensary ? visitService(c.specialty, "B04", 1) : nullptr;
        if (!main && k > 0)
            main = visitService(c.specialty, "B01", 2);
        v.services << (main ? main : visitService(c.specialty, "B01", 1));
        // A dental specialty adds one drawn OMS procedure (a non-visit service) to each visit.
        if (isDental(c.specialty) && !procedures.isEmpty())
            v.services << any(random, procedures);
        // Half of the visits draw a nurse of the specialty; a specialty without nurses gives null.
        v.nurse = random.chance(50) ? any(random, m_nurses.value(c.specialty)) : nullptr;
        c.visits << v;
    }
    return c;
}

// The files of one package being made, and its faults.
class PackageWriter
{
public:
    PackageWriter(const DemoRmisMonth &month, const QString &version, const QString &plat, int number)
        : m_month(month)
        , m_version(version)
        , m_plat(plat)
    {
        const QDate &from = month.monthStart;
        // Example: mkod 123456, payer 45001, May 2024 and number 1 give the stem
        // M123456S45001_24051 and the account number 2405-1.
        m_stem = QStringLiteral("M%1S%2_%3%4")
                     .arg(month.model.mkod, plat, from.toString(QStringLiteral("yyMM")))
                     .arg(number);
        m_account = QStringLiteral("%1-%2").arg(from.toString(QStringLiteral("yyMM"))).arg(number);
    }

    // The files of a package differ only in the leading letter: H and C for case files, L and LC
    // for person files.
    QString caseFile(const QString &letter) const { return letter + m_stem; }

    // SD_Z is the number of records the file will hold, and CODE is year * 100 + month (202405 for
    // May 2024). All sums are zero, and only layout 2.1 adds SUMMAPR.
    Node caseRoot(const QString &file, int cases) const
    {
        const QDate &from = m_month.monthStart;
        Node root { QStringLiteral("ZL_LIST"), {}, {} };
        Node &header = root.add(QStringLiteral("ZGLV"));
        header.add(QStringLiteral("VERSION"), m_version);
        // The header and account dates are Clock::today() rather than the month, so the same seed
        // gives the same bytes only on the same day.
        header.add(QStringLiteral("DATA"), xmlDate(Clock::today()));
        header.add(QStringLiteral("FILENAME"), file);
        header.add(QStringLiteral("SD_Z"), QString::number(cases));
        Node &account = root.add(QStringLiteral("SCHET"));
        account.add(QStringLiteral("CODE"), QString::number(from.year() * 100 + from.month()));
        account.add(QStringLiteral("CODE_MO"), m_month.model.mkod);
        account.add(QStringLiteral("YEAR"), QString::number(from.year()));
        account.add(QStringLiteral("MONTH"), QString::number(from.month()));
        account.add(QStringLiteral("NSCHET"), m_account);
        account.add(QStringLiteral("DSCHET"), xmlDate(Clock::today()));
        account.add(QStringLiteral("PLAT"), m_plat);
        account.add(QStringLiteral("SUMMAV"), QStringLiteral("0.00"));
        if (m_version == QLatin1String("2.1"))
            account.add(QStringLiteral("SUMMAPR"), QStringLiteral("0.00"));
        return root;
    }

    Node personsRoot(const QString &file, const QString &caseFileName) const
    {
        Node root { QStringLiteral("PERS_LIST"), {}, {} };
        Node &header = root.add(QStringLiteral("ZGLV"));
        header.add(QStringLiteral("VERSION"), m_version);
        header.add(QStringLiteral("DATA"), xmlDate(Clock::today()));
        header.add(QStringLiteral("FILENAME"), file);
        // FILENAME1 ties the person file to its case file.
        header.add(QStringLiteral("FILENAME1"), caseFileName);
        return root;
    }

    // Writes W as 1 for sex "М" and 2 otherwise, and document type 14 with the case's drawn series
    // and number. OT, SNILS and KLADRG are left out when empty; KLADRG is empty when kladrCodeOf
    // cannot place the address.
    static Node &addPerson(Node &root, const Case &c)
    {
        const DemoPerson &p = c.person;
        Node &pers = root.add(QStringLiteral("PERS"));
        pers.add(QStringLiteral("ID_PAC"), c.idPac);
        pers.add(QStringLiteral("FAM"), p.family);
        pers.add(QStringLiteral("IM"), p.name);
        if (!p.father.isEmpty())
            pers.add(QStringLiteral("OT"), p.father);
        pers.add(QStringLiteral("W"), p.sex == u"М" ? QStringLiteral("1") : QStringLiteral("2"));
        pers.add(QStringLiteral("DR"), xmlDate(p.birthDate));
        pers.add(QStringLiteral("DOCTYPE"), QStringLiteral("14"));
        pers.add(QStringLiteral("DOCSER"), c.documentSeries);
        pers.add(QStringLiteral("DOCNUM"), c.documentNumber);
        if (!p.ils.isEmpty())
            pers.add(QStringLiteral("SNILS"), p.ils);
        const QString address = DemoRmisCodes::kladrCodeOf(p);
        if (!address.isEmpty())
            pers.add(QStringLiteral("KLADRG"), address);
        return pers;
    }

    Node &addPatient(Node &zap, const Case &c) const
    {
        const DemoPerson &p = c.person;
        Node &patient = zap.add(QStringLiteral("PACIENT"));
        patient.add(QStringLiteral("ID_PAC"), c.idPac);
        patient.add(QStringLiteral("VPOLIS"), QString::number(p.policyType));
        // SPOLIS only for policy type 1, the old policy with a series; types 2 and 3 carry their
        // number alone.
        if (p.policyType == 1)
            patient.add(QStringLiteral("SPOLIS"), p.typedSeries);
        patient.add(QStringLiteral("NPOLIS"), p.typedNumber);
        patient.add(QStringLiteral("SMO"), m_plat);
        patient.add(QStringLiteral("MCOD"), p.mcod);
        patient.add(QStringLiteral("NOVOR"), QStringLiteral("0"));
        return patient;
    }

    // The services of a case (USL) under parent, numbered on from the package's last one.
    void addServices(Node &parent, const Case &c, const DemoClinicModel &model)
    {
        // DET is 1 for a person under 18 on the month's first day.
        const QString child
            = ageOn(c.person.birthDate, m_month.monthStart) < 18 ? QStringLiteral("1") : QStringLiteral("0");
        for (const Visit &v : c.visits) {
            for (const DemoService *s : v.services) {
                Node &usl = parent.add(QStringLiteral("USL"));
                // m_lastService spans the whole package, so IDSERV runs 1, 2, 3 … through the H
                // and C files of 3.1 together, in the order the cases are added.
                usl.add(QStringLiteral("IDSERV"), QString::number(++m_lastService));
                usl.add(QStringLiteral("LPU"), model.mkod);
                usl.add(QStringLiteral("PROFIL"), profileOf(c.specialty));
                usl.add(QStringLiteral("DET"), child);
                usl.add(QStringLiteral("DATE_IN"), xmlDate(v.day));
                usl.add(QStringLiteral("DATE_OUT"), xmlDate(v.day));
                // Every service carries the case's main diagnosis; a planted fault may change it
                // afterwards.
                usl.add(QStringLiteral("DS"), c.diagnosis->code);
                usl.add(QStringLiteral("CODE_USL"), s->codeMz);
                usl.add(QStringLiteral("UROV"), QStringLiteral("4"));
                usl.add(QStringLiteral("IS_NIGHT_POS"), QStringLiteral("0"));
                usl.add(QStringLiteral("KOL_USL"), QStringLiteral("1"));
                usl.add(QStringLiteral("PRVS"), federalSpecialty(c.specialty));
                usl.add(QStringLiteral("CODE_MD"), demoRmisCode(*c.doctor));
                if (v.nurse)
                    usl.add(QStringLiteral("CODE_ASIST"), demoRmisCode(*v.nurse));
                if (m_version == QLatin1String("2.1"))
                    usl.add(QStringLiteral("SUMV_USL"), QStringLiteral("0.00"));
            }
        }
    }

    static QString profileOf(const QString &specialty)
    {
        // Dental codes 063 to 067 map to profiles 85 to 89, and any other code to 100 plus the
        // code: 036 gives 136, 065 gives 87.
        return isDental(specialty) ? QString::number(85 + specialty.toInt() - 63)
                                   : QString::number(100 + specialty.toInt());
    }
    static QString federalSpecialty(const QString &specialty)
    {
        // A linear lookup of the clinic code, returning its v21 code, or empty for an unknown
        // code.
        for (int i = 0; i < DemoData::specialtyCount; ++i) {
            if (QLatin1String(DemoData::specialties[i].code) == specialty)
                return QString::fromUtf8(DemoData::specialties[i].v21);
        }
        return {};
    }

    // A fault planted in a record of the file being planted.
    void fault(Node &zap, const QString &idcase, const QString &idserv, const QString &base,
        const QString &element, const QString &check)
    {
        // The fault is filed under m_plantedFile, which the plant functions set first. N_ZAP is
        // read from the record, and no plant removes it.
        m_faults << Fault { m_plantedFile, zap.child(QStringLiteral("N_ZAP"))->text, idcase, idserv, base,
            element, check };
    }

    // Writes the files into a staging folder, packs them and lists the faults beside the package.
    DemoRmisPackage finish(const QString &folder, const QList<Node> &files, int records, const QString &about)
    {
        // The staging folder sits inside the target folder; QTemporaryDir deletes it with its
        // files when finish() returns, after the zip has packed them.
        QTemporaryDir staging(joinPath(folder, QStringLiteral(".staging-XXXXXX")));
        QStringList paths;
        for (const Node &file : files) {
            // Each file is named after its own ZGLV FILENAME plus ".xml", so the member names
            // match the headers.
            const QString name = file.child(QStringLiteral("ZGLV"))->child(QStringLiteral("FILENAME"))->text;
            const QString path = joinPath(staging.path(), name + QStringLiteral(".xml"));
            DemoRmisXml xml(path);
            file.write(xml);
            xml.finish();
            paths << path;
        }
        DemoRmisPackage package;
        package.zipPath = joinPath(folder, caseFile(QStringLiteral("H")) + QStringLiteral(".zip"));
        package.faultsPath
            = joinPath(folder, caseFile(QStringLiteral("H")) + QStringLiteral(" - ошибки.txt"));
        // Members carry midnight of today, the same day the headers name.
        DemoRmisFiles::zip(package.zipPath, paths, Clock::today());
        // Two lines marked with demoFaultCommentMark open the list: a title with the zip name and
        // about, then a key to the columns. One line per fault follows, in planting order.
        QStringList lines { QString(demoFaultCommentMark) + QStringLiteral(" Ошибки, внесенные в пакет ")
                + QFileInfo(package.zipPath).fileName() + QStringLiteral(": ") + about,
            QString(demoFaultCommentMark)
                + QStringLiteral(
                    " FILE - файл пакета, N_ZAP - номер записи, IDCASE - случай, IDSERV - услуга, BAS_EL - "
                    "элемент, в котором ошибка, IM_POL - ошибочный элемент; затем текст проверки") };
        for (const Fault &f : m_faults)
            lines << f.line();
        DemoRmisFiles::writeText(package.faultsPath, lines);
        package.records = records;
        package.faults = int(m_faults.size());
        return package;
    }

    const DemoRmisMonth &m_month;
    QString m_version, m_plat, m_stem, m_account;
    // The last IDSERV given out; addServices increments it before use.
    int m_lastService = 0;
    // The letter-prefixed file that the next fault is filed under.
    QString m_plantedFile;
    QList<Fault> m_faults;
};

// ---- layout 3.1 ----

// A record of the case file: its number, a first presentation, the patient.
Node &addRecord(PackageWriter &w, Node &root, const Case &c, int nZap)
{
    Node &zap = root.add(QStringLiteral("ZAP"));
    // N_ZAP numbering belongs to the caller: 3.1 numbers the H and C records separately.
    zap.add(QStringLiteral("N_ZAP"), QString::number(nZap));
    zap.add(QStringLiteral("PR_NOV"), QStringLiteral("0"));
    w.addPatient(zap, c);
    return zap;
}

Node &addCase31(PackageWriter &w, Node &root, const Case &c, int nZap, int idcase)
{
    // One ZAP holding a Z_SL with a single SL. The case's dates run from the first visit to the
    // last. An oncology case adds NPR_MO and NPR_DATE a week before the first visit, DS_ONK 0, a
    // NAPR referral, a CONS and an ONK_SL.
    const DemoClinicModel &model = w.m_month.model;
    Node &zap = addRecord(w, root, c, nZap);
    Node &z = zap.add(QStringLiteral("Z_SL"));
    z.add(QStringLiteral("IDCASE"), QString::number(idcase));
    z.add(QStringLiteral("USL_OK"), QStringLiteral("3"));
    z.add(QStringLiteral("VIDPOM"), QStringLiteral("13"));
    z.add(QStringLiteral("FOR_POM"), QStringLiteral("3"));
    const QDate first = c.visits.first().day, last = c.visits.last().day;
    if (c.oncology) {
        // value() yields an empty code when the model has no organisation at that position.
        z.add(QStringLiteral("NPR_MO"), model.organisations.value(1).code);
        z.add(QStringLiteral("NPR_DATE"), xmlDate(first.addDays(-7)));
    }
    z.add(QStringLiteral("LPU"), model.mkod);
    z.add(QStringLiteral("DATE_Z_1"), xmlDate(first));
    z.add(QStringLiteral("DATE_Z_2"), xmlDate(last));
    z.add(QStringLiteral("RSLT"), QString::number(c.result->result));
    z.add(QStringLiteral("ISHOD"), QString::number(c.result->outcome));
    Node &sl = z.add(QStringLiteral("SL"));
    sl.add(QStringLiteral("SL_ID"), QStringLiteral("1"));
    sl.add(QStringLiteral("PROFIL"), PackageWriter::profileOf(c.specialty));
    sl.add(QStringLiteral("DET"),
        ageOn(c.person.birthDate, w.m_month.monthStart) < 18 ? QStringLiteral("1") : QStringLiteral("0"));
    sl.add(QStringLiteral("P_CEL"), c.purpose);
    sl.add(QStringLiteral("NHISTORY"), c.card);
    sl.add(QStringLiteral("DATE_1"), xmlDate(first));
    sl.add(QStringLiteral("DATE_2"), xmlDate(last));
    sl.add(QStringLiteral("DS1"), c.diagnosis->code);
    if (c.companion)
        sl.add(QStringLiteral("DS2")).add(QStringLiteral("CODE_DS"), c.companion->code);
    sl.add(QStringLiteral("C_ZAB"), QString::number(c.character));
    if (c.oncology)
        sl.add(QStringLiteral("DS_ONK"), QStringLiteral("0"));
    if (c.dispensary)
        sl.add(QStringLiteral("DN"), QString::number(c.dispensary));
    if (c.oncology) {
        Node &napr = sl.add(QStringLiteral("NAPR"));
        napr.add(QStringLiteral("NAPR_DATE"), xmlDate(first));
        napr.add(QStringLiteral("NAPR_MO"), model.organisations.value(4).code);
        napr.add(QStringLiteral("NAPR_V"), QStringLiteral("3"));
        napr.add(QStringLiteral("MET_ISSL"), QStringLiteral("2"));
        napr.add(QStringLiteral("NAPR_USL"), QStringLiteral("A06.09.007"));
        Node &cons = sl.add(QStringLiteral("CONS"));
        cons.add(QStringLiteral("PR_CONS"), QStringLiteral("1"));
        cons.add(QStringLiteral("DT_CONS"), xmlDate(first));
        Node &onk = sl.add(QStringLiteral("ONK_SL"));
        onk.add(QStringLiteral("DS1_T"), QStringLiteral("0"));
        onk.add(QStringLiteral("STAD"), QStringLiteral("2"));
        onk.add(QStringLiteral("ONK_T"), QStringLiteral("3"));
        onk.add(QStringLiteral("ONK_N"), QStringLiteral("2"));
        onk.add(QStringLiteral("ONK_M"), QStringLiteral("1"));
        onk.add(QStringLiteral("MTSTZ"), QStringLiteral("1"));
        Node &diag = onk.add(QStringLiteral("B_DIAG"));
        diag.add(QStringLiteral("DIAG_DATE"), xmlDate(first));
        diag.add(QStringLiteral("DIAG_TIP"), QStringLiteral("1"));
        diag.add(QStringLiteral("DIAG_CODE"), QStringLiteral("4"));
        diag.add(QStringLiteral("DIAG_RSLT"), QStringLiteral("11"));
    }
    sl.add(QStringLiteral("PRVS"), PackageWriter::federalSpecialty(c.specialty));
    sl.add(QStringLiteral("IDDOKT"), demoRmisCode(*c.doctor));
    // The services go under SL, so their IDSERV numbers continue from the previous case.
    w.addServices(sl, c, model);
    z.add(QStringLiteral("IDSP"), QStringLiteral("29"));
    z.add(QStringLiteral("SUMV"), QStringLiteral("0.00"));
    return zap;
}

Node &episodeOf(Node &zap)
{
    // The SL of a record built by addCase31; 2.1 records have SLUCH instead.
    return *zap.child(QStringLiteral("Z_SL"))->child(QStringLiteral("SL"));
}

// Faults the conversion into clinic tables records, each planted in a record of its own.
void plantConversionFaults(PackageWriter &w, QList<Node *> records, Node *oncologyRecord)
{
    const QString zsl = QStringLiteral("Z_SL"), usl = QStringLiteral("USL");
    // H records' faults are filed under the H file; the oncology fault below switches to the C
    // file and leaves it set.
    w.m_plantedFile = w.caseFile(QStringLiteral("H"));
    auto idcase
        = [](Node &zap) { return zap.child(QStringLiteral("Z_SL"))->child(QStringLiteral("IDCASE"))->text; };
    auto firstService = [](Node &zap) { return episodeOf(zap).child(QStringLiteral("USL")); };
    using Plant = std::function<void(Node &)>;
    // Eight plants, applied in list order to records at indices 2, 5, 8 … 23. A shorter H file
    // skips the later plants: 20 records take six of them, at indices 2 to 17.
    const QList<Plant> plants {
        [&](Node &zap) {
            Node &sl = episodeOf(zap);
            // Both DS1 and every service's DS get the unknown code, so the services still agree
            // with the case, and only the case diagnosis is reported.
            sl.child(QStringLiteral("DS1"))->text = unknownDiagnosis;
            for (Node *u : sl.all(QStringLiteral("USL")))
                u->child(QStringLiteral("DS"))->text = unknownDiagnosis;
            w.fault(zap, idcase(zap), QStringLiteral("0"), zsl, QStringLiteral("DS1"),
                QStringLiteral("Несуществующий код основного диагноза"));
        },
        [&](Node &zap) {
            episodeOf(zap).child(QStringLiteral("IDDOKT"))->text = unknownDoctor;
            w.fault(zap, idcase(zap), QStringLiteral("0"), zsl, QStringLiteral("IDDOKT"),
                QStringLiteral("Врача с таким кодом нет"));
        },
        [&](Node &zap) {
            // The element stays but loses its text, so the record keeps an empty DATE_Z_1.
            zap.child(QStringLiteral("Z_SL"))->child(QStringLiteral("DATE_Z_1"))->text.clear();
            w.fault(zap, idcase(zap), QStringLiteral("0"), zsl, QStringLiteral("DATE_Z_1"),
                QStringLiteral("Нет даты обращения"));
        },
        [&](Node &zap) {
            // The whole MCOD element is removed. The fault has IDCASE 0 because it belongs to the
            // patient, not to the case.
            zap.child(QStringLiteral("PACIENT"))->remove(QStringLiteral("MCOD"));
            w.fault(zap, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("PACIENT"),
                QStringLiteral("MCOD"), QStringLiteral("Нет кода прикрепления"));
        },
        [&](Node &zap) {
            Node *service = firstService(zap);
            service->child(QStringLiteral("CODE_MD"))->text = unknownPerformer;
            w.fault(zap, idcase(zap), service->child(QStringLiteral("IDSERV"))->text, usl,
                QStringLiteral("CODE_MD"), QStringLiteral("Врача с таким кодом нет"));
        },
        [&](Node &zap) {
            // A diagnosis of the directory that is neither the case's main nor its companion one.
            Node &sl = episodeOf(zap);
            Node *service = firstService(zap);
            const bool companions = sl.child(QStringLiteral("DS2")) != nullptr;
            QStringList caseDiagnoses { sl.child(QStringLiteral("DS1"))->text };
            if (companions)
                caseDiagnoses << sl.child(QStringLiteral("DS2"))->child(QStringLiteral("CODE_DS"))->text;
            // The first diagnosis in the model's order that is not among the case's codes goes on
            // the first service.
            for (const DemoDiagnosis &d : w.m_month.model.diagnoses) {
                if (!caseDiagnoses.contains(d.code)) {
                    service->child(QStringLiteral("DS"))->text = d.code;
                    break;
                }
            }
            const QString idserv = service->child(QStringLiteral("IDSERV"))->text;
            // A case without a companion gets two fault lines, since both checks then fail; a case
            // with one gets only the second.
            if (!companions)
                w.fault(zap, idcase(zap), idserv, usl, QStringLiteral("DS"),
                    QStringLiteral("Диагноз услуги несовпадает с основным диагнозом случая"));
            w.fault(zap, idcase(zap), idserv, usl, QStringLiteral("DS"),
                QStringLiteral("Диагноз услуги несовпадает с диагнозами случая"));
        },
        [&](Node &zap) {
            Node *service = firstService(zap);
            // The first service loses CODE_USL entirely.
            service->remove(QStringLiteral("CODE_USL"));
            w.fault(zap, idcase(zap), service->child(QStringLiteral("IDSERV"))->text, usl,
                QStringLiteral("CODE_USL"), QStringLiteral("Нет кода услуги"));
        },
        [&](Node &zap) {
            Node &sl = episodeOf(zap);
            // The purpose becomes dispensary 1.3 while DN is removed. A record that was already
            // 1.3 loses its DN the same way.
            sl.child(QStringLiteral("P_CEL"))->text = QStringLiteral("1.3");
            sl.remove(QStringLiteral("DN"));
            w.fault(zap, idcase(zap), QStringLiteral("0"), zsl, QStringLiteral("DN"),
                QStringLiteral("не указаны сведения о диспансерном наблюдении"));
        },
    };
    // Every third record from the third carries one fault.
    for (int k = 0; k < plants.size() && 2 + 3 * k < records.size(); ++k)
        plants[k](*records[2 + 3 * k]);
    // Only the first C record takes the NAPR fault. value(0) gives null for an empty C file, and
    // then no oncology fault is planted.
    if (oncologyRecord) {
        w.m_plantedFile = w.caseFile(QStringLiteral("C"));
        episodeOf(*oncologyRecord).remove(QStringLiteral("NAPR"));
        w.fault(*oncologyRecord, idcase(*oncologyRecord), QStringLiteral("0"), zsl, QStringLiteral("NAPR"),
            QStringLiteral("не заполнено направление при ОНКО случае"));
    }
}

// ---- layout 2.1 ----

Node &addCase21(PackageWriter &w, Node &root, const Case &c, int nZap, int idcase)
{
    const DemoClinicModel &model = w.m_month.model;
    Node &zap = addRecord(w, root, c, nZap);
    // A 2.1 record keeps the case in one SLUCH with no Z_SL and SL split. It adds TELEMED 0, has
    // no P_CEL, C_ZAB, DN or oncology parts, and puts the services directly under SLUCH.
    Node &s = zap.add(QStringLiteral("SLUCH"));
    s.add(QStringLiteral("IDCASE"), QString::number(idcase));
    s.add(QStringLiteral("USL_OK"), QStringLiteral("3"));
    s.add(QStringLiteral("VIDPOM"), QStringLiteral("13"));
    s.add(QStringLiteral("FOR_POM"), QStringLiteral("3"));
    s.add(QStringLiteral("LPU"), model.mkod);
    s.add(QStringLiteral("PROFIL"), PackageWriter::profileOf(c.specialty));
    s.add(QStringLiteral("DET"),
        ageOn(c.person.birthDate, w.m_month.monthStart) < 18 ? QStringLiteral("1") : QStringLiteral("0"));
    s.add(QStringLiteral("NHISTORY"), c.card);
    s.add(QStringLiteral("DATE_1"), xmlDate(c.visits.first().day));
    s.add(QStringLiteral("DATE_2"), xmlDate(c.visits.last().day));
    s.add(QStringLiteral("DS1"), c.diagnosis->code);
    if (c.companion)
        s.add(QStringLiteral("DS2")).add(QStringLiteral("CODE_DS"), c.companion->code);
    s.add(QStringLiteral("TELEMED"), QStringLiteral("0"));
    s.add(QStringLiteral("RSLT"), QString::number(c.result->result));
    s.add(QStringLiteral("ISHOD"), QString::number(c.result->outcome));
    s.add(QStringLiteral("PRVS"), PackageWriter::federalSpecialty(c.specialty));
    s.add(QStringLiteral("IDDOKT"), demoRmisCode(*c.doctor));
    s.add(QStringLiteral("SUMV"), QStringLiteral("0.00"));
    w.addServices(s, c, model);
    return zap;
}

// Faults the format check finds, each planted in a record of its own.
void plantFormatFaults(PackageWriter &w, QList<Node *> records, Node &persons)
{
    const QString missing = QStringLiteral("Не заполнен обязательный элемент записи - %1!");
    w.m_plantedFile = w.caseFile(QStringLiteral("H"));
    using Plant = std::function<void(Node &)>;
    // emptied keeps the PACIENT element with empty text. removed drops the element and words its
    // check from the missing template with the element's name.
    auto emptied = [&](Node &zap, const QString &element, const QString &check) {
        zap.child(QStringLiteral("PACIENT"))->child(element)->text.clear();
        w.fault(zap, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("PACIENT"), element, check);
    };
    auto removed = [&](Node &zap, Node &parent, const QString &element, const QString &base) {
        parent.remove(element);
        w.fault(zap, QStringLiteral("0"), QStringLiteral("0"), base, element, missing.arg(element));
    };
    const QList<Plant> plants {
        [&](Node &zap) {
            // The patient's PERS in the L file loses the text of its ID_PAC.
            const QString id = zap.child(QStringLiteral("PACIENT"))->child(QStringLiteral("ID_PAC"))->text;
            for (Node *pers : persons.all(QStringLiteral("PERS"))) {
                if (pers->child(QStringLiteral("ID_PAC"))->text == id)
                    pers->child(QStringLiteral("ID_PAC"))->text.clear();
            }
            // N_ZAP names the record of the patient whose PERS carries the fault.
            w.m_plantedFile = w.caseFile(QStringLiteral("L"));
            w.fault(zap, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("PERS"),
                QStringLiteral("ID_PAC"), QStringLiteral("Нет идентификатора пациента - !"));
            // Switched back so the remaining plants are filed under the H file.
            w.m_plantedFile = w.caseFile(QStringLiteral("H"));
        },
        [&](Node &zap) { emptied(zap, QStringLiteral("VPOLIS"), QStringLiteral("Нет типа полиса - !")); },
        [&](Node &zap) { emptied(zap, QStringLiteral("NPOLIS"), QStringLiteral("Нет полиса - !")); },
        [&](Node &zap) { removed(zap, zap, QStringLiteral("PR_NOV"), QStringLiteral("ZAP")); },
        [&](Node &zap) {
            removed(zap, *zap.child(QStringLiteral("SLUCH")), QStringLiteral("NHISTORY"),
                QStringLiteral("SLUCH"));
        },
        [&](Node &zap) {
            removed(
                zap, *zap.child(QStringLiteral("SLUCH")), QStringLiteral("PROFIL"), QStringLiteral("SLUCH"));
        },
    };
    // Six plants go to the records at indices 1, 4, 7, 10, 13 and 16. Twenty records fit all six,
    // and a shorter file leaves the last ones out.
    for (int k = 0; k < plants.size() && 1 + 3 * k < records.size(); ++k)
        plants[k](*records[1 + 3 * k]);
}

} // namespace

DemoRmisPackage writeDemoRmisPackage31(const QString &folder, const DemoRmisMonth &month)
{
    // persons() and make() draw from this one stream in turn, so changing records31 or the draws
    // in make changes every later case of the package.
    DemoRandom random(month.seed, std::uint64_t(DemoStream::Rmis), package31Stream);
    const CaseMaker maker(month);
    PackageWriter w(month, QStringLiteral("3.1"), plat31, 1);
    QList<Case> cases;
    const QList<DemoPerson> persons = maker.persons(random, insurer31, records31);
    for (int i = 0; i < persons.size(); ++i)
        cases << maker.make(random, persons[i], i % oncologyEvery == oncologyEvery / 2);
    const int oncology
        = int(std::count_if(cases.begin(), cases.end(), [](const Case &c) { return c.oncology; }));

    // SD_Z of each case file counts only its own records.
    Node hFile = w.caseRoot(w.caseFile(QStringLiteral("H")), int(cases.size()) - oncology);
    Node lFile = w.personsRoot(w.caseFile(QStringLiteral("L")), w.caseFile(QStringLiteral("H")));
    Node cFile = w.caseRoot(w.caseFile(QStringLiteral("C")), oncology);
    Node lcFile = w.personsRoot(w.caseFile(QStringLiteral("LC")), w.caseFile(QStringLiteral("C")));
    // IDCASE runs across both case files, while N_ZAP is counted per file.
    int idcase = 0, nZap = 0, nZapOncology = 0;
    for (const Case &c : cases) {
        if (c.oncology) {
            addCase31(w, cFile, c, ++nZapOncology, ++idcase);
            PackageWriter::addPerson(lcFile, c);
        } else {
            addCase31(w, hFile, c, ++nZap, ++idcase);
            PackageWriter::addPerson(lFile, c);
        }
    }
    // The faults are planted after every record is in, so the pointers from all() still point at
    // the records.
    plantConversionFaults(w, hFile.all(QStringLiteral("ZAP")), cFile.all(QStringLiteral("ZAP")).value(0));
    QList<Node> files { hFile, lFile };
    // C and LC are left out of the zip when no case turned out oncology.
    if (oncology > 0)
        files << cFile << lcFile;
    // The record count reported covers all cases of both case files.
    return w.finish(folder, files, int(cases.size()),
        QStringLiteral("формат 3.1, страховая %1; ошибки находит преобразование для добавления в базу "
                       "поликлиники (протокол ошибки.txt и temp_xml)")
            .arg(insurer31));
}

DemoRmisPackage writeDemoRmisPackage21(const QString &folder, const DemoRmisMonth &month)
{
    // Stream 2, insurer 2779, up to 20 persons, and no oncology.
    DemoRandom random(month.seed, std::uint64_t(DemoStream::Rmis), package21Stream);
    const CaseMaker maker(month);
    PackageWriter w(month, QStringLiteral("2.1"), plat21, 2);
    const QList<DemoPerson> persons = maker.persons(random, insurer21, records21);
    Node hFile = w.caseRoot(w.caseFile(QStringLiteral("H")), int(persons.size()));
    Node lFile = w.personsRoot(w.caseFile(QStringLiteral("L")), w.caseFile(QStringLiteral("H")));
    for (int i = 0; i < persons.size(); ++i) {
        const Case c = maker.make(random, persons[i], false);
        // N_ZAP and IDCASE are both the person's position plus one.
        addCase21(w, hFile, c, i + 1, i + 1);
        PackageWriter::addPerson(lFile, c);
    }
    // The L file is passed in so the first plant can empty the matching PERS entry.
    plantFormatFaults(w, hFile.all(QStringLiteral("ZAP")), lFile);
    return w.finish(folder, { hFile, lFile }, int(persons.size()),
        QStringLiteral("формат 2.1, страховая %1; ошибки находит загрузка с проверкой формата")
            .arg(insurer21));
}
