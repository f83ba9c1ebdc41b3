#include "demo/DemoMonth.h"

#include "db/ClinicDatabase.h"
#include "db/CodedValues.h"
#include "demo/DemoData.h"
#include "demo/DemoModel.h"
#include "demo/DemoNames.h"
#include "demo/DemoNumbers.h"
#include "demo/DemoRandom.h"
#include "demo/DemoRmis.h"
#include "entry/CouponEntry.h"
#include "entry/CouponJson.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {

constexpr int caseVisits = 3;   // coupons of a block that may be one case
constexpr int casePercent = 20; // blocks that are one case
constexpr int userNumber = 1;   // sp_polz: the operator who enters the month

QString typed(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

int ageOn(const QDate &birth, const QDate &day)
{
    int age = day.year() - birth.year();
    if (QDate(day.year(), birth.month(), 1).addDays(birth.day() - 1) > day)
        --age;
    return age;
}

bool isDentalSpecialty(const QString &specialty)
{
    return specialty >= QLatin1String("063") && specialty <= QLatin1String("067");
}

struct Patient
{
    QString series, number, card, fam, im, ot, sex;
    QDate birth;
    QString territory = QLatin1String(CodedValues::localTerritory), insurer;
    bool nonResident = false, attachedElsewhere = false, fault = false;
    QString attachment; // the clinic the population file attaches a local patient to
    QString documentSeries, documentNumber;
};

// What one visit is for: the specialty, the diagnosis and the kind of visit.
struct Visit
{
    QString specialty;
    const DemoDiagnosis *diagnosis = nullptr;
    bool emergency = false;
};

class MonthMaker
{
public:
    MonthMaker(const DemoClinicModel &model, const DemoOptions &options, const QDate &from)
        : m_model(model)
        , m_population(model, options.seed, options.persons)
        , m_seed(options.seed)
        , m_from(from)
    {
        for (const DemoEmployee &e : model.staff)
            (e.group == QLatin1String("1") ? m_doctors : m_nurses)[e.specialty] << &e;
        for (const DemoService &s : model.services)
            m_services[s.specialty] << &s;
        for (const DemoDiagnosis &d : model.diagnoses) {
            if (d.oms && m_doctors.contains(d.specialty)
                && visitService(d.specialty, QStringLiteral("B01"), 1))
                m_diagnoses[d.specialty] << &d;
        }
    }

    // The coupon as the entry fields take it, and what kind of coupon it is.
    struct Made
    {
        QJsonObject fields;
        bool nonResident, otherClinic, dental, emergency, repeat, fault;
        QString attachment; // what the fund's identification answers; empty when it finds nobody
    };
    Made coupon(int number) const;

private:
    Patient patient(DemoRandom &random) const;
    Patient localPatient(DemoRandom &random) const;
    Patient nonResidentPatient(DemoRandom &random) const;
    Visit visit(DemoRandom &random, const Patient &patient, const QDate &day) const;
    // A day of the month other than Sunday, with daysAfter more days in the month after it.
    QDate weekday(DemoRandom &random, int daysAfter = 0) const;
    const DemoService *visitService(const QString &specialty, const QString &kind, int number) const;
    const DemoEmployee *pick(DemoRandom &random, const QHash<QString, QList<const DemoEmployee *>> &staff,
        const QString &specialty) const;
    QJsonArray serviceLines(DemoRandom &random, const Visit &visit, const QDate &day, bool repeat) const;

    const DemoClinicModel &m_model;
    DemoPopulation m_population;
    std::uint64_t m_seed;
    QDate m_from;
    QHash<QString, QList<const DemoEmployee *>> m_doctors, m_nurses;
    QHash<QString, QList<const DemoService *>> m_services;
    QHash<QString, QList<const DemoDiagnosis *>> m_diagnoses;
};

// A visit service such as B01.047.002 of the specialty (kind "B01", number 2).
const DemoService *MonthMaker::visitService(const QString &specialty, const QString &kind, int number) const
{
    const QString suffix = QStringLiteral(".%1").arg(number, 3, 10, QLatin1Char('0'));
    for (const DemoService *s : m_services.value(specialty)) {
        if (s->visit && s->codeMz.startsWith(kind) && s->codeMz.endsWith(suffix))
            return s;
    }
    return nullptr;
}

const DemoEmployee *MonthMaker::pick(DemoRandom &random,
    const QHash<QString, QList<const DemoEmployee *>> &staff, const QString &specialty) const
{
    const QList<const DemoEmployee *> &list = staff.value(specialty);
    return list.isEmpty() ? nullptr : list.at(random.below(int(list.size())));
}

QDate MonthMaker::weekday(DemoRandom &random, int daysAfter) const
{
    QDate day;
    do
        day = m_from.addDays(random.below(m_from.daysInMonth() - daysAfter));
    while (day.dayOfWeek() == Qt::Sunday);
    return day;
}

Patient MonthMaker::localPatient(DemoRandom &random) const
{
    const DemoPerson p = m_population.person(quint32(random.below(m_population.count())));
    Patient x;
    x.series = p.typedSeries;
    x.number = p.typedNumber;
    x.card = p.numberA.isEmpty() ? QString::number(p.index + 1) : p.numberA;
    x.fam = p.family;
    x.im = p.name;
    x.ot = p.father;
    x.sex = p.sex;
    x.birth = p.birthDate;
    x.insurer = p.shCompany;
    x.attachedElsewhere = p.mcod != m_model.mkod;
    x.attachment = p.mcod;
    // A policy typed with a wrong last digit: not in the population, for the checks to find.
    x.fault = random.chancePerMille(5);
    if (x.fault)
        x.number.back() = QChar(u'0' + (x.number.back().digitValue() + 1) % 10);
    return x;
}

Patient MonthMaker::nonResidentPatient(DemoRandom &random) const
{
    Patient x;
    const DemoNames::Name name = DemoNames::make(random, random.chance(45));
    x.fam = name.family;
    x.im = name.name;
    x.ot = name.father;
    x.sex = name.male ? QStringLiteral("М") : QStringLiteral("Ж");
    x.birth = m_from.addDays(-random.between(18 * 366, 80 * 365));
    QList<const DemoInsurer *> others;
    for (const DemoInsurer &i : m_model.insurers) {
        if (i.territory != QLatin1String(CodedValues::localTerritory))
            others << &i;
    }
    const DemoInsurer &insurer = *others.at(random.below(int(others.size())));
    x.territory = insurer.territory;
    x.insurer = insurer.code;
    x.nonResident = true;
    x.card = QString::number(DemoPopulation::maxPersons + 1 + random.below(DemoPopulation::maxPersons));
    x.number = DemoNumbers::enp(random, random.digits(7));
    x.documentSeries = QStringLiteral("%1 %2").arg(random.digits(2), random.digits(2));
    x.documentNumber = random.digits(6);
    return x;
}

Patient MonthMaker::patient(DemoRandom &random) const
{
    return random.chance(6) ? nonResidentPatient(random) : localPatient(random);
}

Visit MonthMaker::visit(DemoRandom &random, const Patient &patient, const QDate &day) const
{
    const bool child = ageOn(patient.birth, day) < 18;
    const QChar sex = patient.sex.at(0);
    auto fits = [&](const DemoDiagnosis *d) {
        return (d->sex.isNull() || d->sex == sex)
            && (d->age.isNull() || d->age == (child ? QChar(u'Д') : QChar(u'В')));
    };
    const bool dental = random.chance(10);
    QStringList specialties;
    for (auto it = m_diagnoses.cbegin(); it != m_diagnoses.cend(); ++it) {
        if (isDentalSpecialty(it.key()) == dental)
            specialties << it.key();
    }
    specialties.sort();
    const QString district = child ? QStringLiteral("017") : QStringLiteral("027");
    // Half the visits go to the district doctor.
    QString specialty
        = !dental && random.chance(50) ? district : specialties.at(random.below(int(specialties.size())));
    QList<const DemoDiagnosis *> candidates;
    for (const DemoDiagnosis *d : m_diagnoses.value(specialty)) {
        if (fits(d))
            candidates << d;
    }
    if (candidates.isEmpty()) {
        specialty = district;
        for (const DemoDiagnosis *d : m_diagnoses.value(specialty)) {
            if (fits(d))
                candidates << d;
        }
    }
    Visit v;
    v.specialty = specialty;
    v.diagnosis = candidates.at(random.below(int(candidates.size())));
    v.emergency = visitService(specialty, QStringLiteral("B01"), 3) && random.chance(8);
    return v;
}

QJsonArray MonthMaker::serviceLines(
    DemoRandom &random, const Visit &visit, const QDate &day, bool repeat) const
{
    const DemoService *main = visitService(visit.specialty, QStringLiteral("B01"),
        visit.emergency ? 3
            : repeat    ? 2
                        : 1);
    const DemoEmployee *doctor = pick(random, m_doctors, visit.specialty);
    const DemoEmployee *nurse = random.chance(50) ? pick(random, m_nurses, visit.specialty) : nullptr;
    auto line = [&](const DemoService *service) {
        QJsonObject l { { "Data_ok", typed(day) }, { "Kod_vr", doctor->code },
            { "Kod_ys_mz", service->codeMz } };
        if (nurse)
            l.insert(QStringLiteral("Kod_ss"), nurse->code);
        return l;
    };
    QJsonArray lines { line(main) };
    if (isDentalSpecialty(visit.specialty)) {
        QList<const DemoService *> procedures;
        for (const DemoService *s : m_services.value(visit.specialty)) {
            if (!s->visit && s->oms)
                procedures << s;
        }
        const int count = int(procedures.size());
        const int first = count > 0 ? random.below(count) : 0;
        for (int k = 0; k < std::min(random.between(1, 2), count); ++k)
            lines << line(procedures.at((first + k) % count));
    }
    return lines;
}

MonthMaker::Made MonthMaker::coupon(int number) const
{
    DemoRandom random(m_seed, std::uint64_t(DemoStream::Coupons), quint64(number));
    DemoRandom block(m_seed, std::uint64_t(DemoStream::Cases), quint64(number / caseVisits));
    const bool inCase = block.chance(casePercent);
    DemoRandom &source = inCase ? block : random;
    const Patient p = patient(source);
    const int visitInCase = number % caseVisits;
    // The visits of a case a week apart, all in the month.
    QDate day = weekday(source, inCase ? 7 * (caseVisits - 1) : 0).addDays(inCase ? 7 * visitInCase : 0);
    const Visit v = visit(source, p, day);
    const bool repeat = inCase && visitInCase > 0;

    // Filled in on the day of the visit, as the month's registers select by filling date.
    QJsonObject c { { "S_pol", p.series }, { "N_pol", p.number }, { "Nub_k", p.card }, { "Fam", p.fam },
        { "Im", p.im }, { "Ot", p.ot }, { "W", p.sex }, { "Dr", typed(p.birth) },
        { "Cel_p", v.emergency ? "1" : "9" }, { "Terr", p.territory }, { "Company", p.insurer },
        { "D_za", typed(day) }, { "D_zapol", typed(day) }, { "Disp_ra", "1" }, { "D_os", v.diagnosis->code },
        { "Xar_z", repeat ? "3" : "2" }, { "Zab_G", repeat ? "-" : "+" },
        { "lines", serviceLines(random, v, day, repeat) } };
    if (p.nonResident) {
        c.insert(QStringLiteral("nonResident"),
            QJsonObject { { "C_DOC", 14 }, { "Doc_ser", p.documentSeries }, { "Doc_nom", p.documentNumber },
                { "d_na", typed(m_from.addYears(-1 - random.below(5))) } });
    }

    return { c, p.nonResident, p.attachedElsewhere, isDentalSpecialty(v.specialty), v.emergency, repeat,
        p.fault, p.fault ? QString() : p.attachment };
}

// The fund's identification answer for the month: each local coupon whose
// policy it finds gets the clinic the patient is attached to.
int recordIdentification(const QString &startDir, const QHash<qint64, QString> &attachments)
{
    auto db = ClinicDatabase::open(Config::read(startDir));
    WriteTransaction tx(*db);
    QSqlQuery update = db->prepare(QStringLiteral("UPDATE \"stat\" SET \"Mkod\" = ? WHERE \"Iden\" = ?"));
    for (auto it = attachments.begin(); it != attachments.end(); ++it) {
        update.bindValue(0, Stored::text(it.value()));
        update.bindValue(1, it.key());
        TableSet::run(update);
    }
    tx.commit();
    return int(attachments.size());
}

} // namespace

QStringList DemoMonthSummary::lines() const
{
    return QStringList {
        QStringLiteral("Статталонов за %1 - %2: %3").arg(typed(from), typed(to)).arg(coupons),
        QStringLiteral("Иногородних: %1, прикрепленных к другим поликлиникам: %2, стоматологических: %3, "
                       "неотложных: %4, повторных посещений случая: %5, полисов с ошибкой: %6")
            .arg(nonResident)
            .arg(otherClinics)
            .arg(dental)
            .arg(emergency)
            .arg(repeatVisits)
            .arg(faults),
        QStringLiteral("Идентифицировано фондом: %1").arg(identified)
    }
    + rmis;
}

DemoMonthSummary addDemoMonth(
    const QString &startDir, const DemoOptions &options, int coupons, Feedback &feedback)
{
    const QDate today = Clock::today();
    const DemoClinicModel model = DemoClinicModel::make(options.seed, today);
    DemoMonthSummary summary;
    summary.from = QDate(today.year(), today.month(), 1).addMonths(-1);
    summary.to = summary.from.addDays(summary.from.daysInMonth() - 1);
    const MonthMaker maker(model, options, summary.from);

    CouponEntry entry(Config::read(startDir));
    QHash<qint64, QString> attachments;
    const FieldCheck user = entry.chooseUser(userNumber, false);
    if (!user.accepted())
        throw Error(user.message);
    feedback.setPhase(QStringLiteral("Ввод статталонов"));
    // The coupons go in batches of about half a second, each one transaction.
    std::unique_ptr<CouponBatch> batch = entry.startBatch();
    QElapsedTimer batchOpen;
    batchOpen.start();
    for (int number = 0; number < coupons; ++number) {
        feedback.throwIfCancelled();
        if (batchOpen.elapsed() >= LongWriterBatchMilliseconds) {
            batch->commit();
            batch = entry.startBatch();
            batchOpen.restart();
        }
        const MonthMaker::Made made = maker.coupon(number);
        try {
            CouponJson::enter(entry, made.fields);
        } catch (const Error &e) {
            throw Error(
                QStringLiteral("Демонстрационный статталон %1 не принят: %2").arg(number + 1).arg(e.text()));
        }
        const SaveResult saved = entry.save(batch.get());
        if (saved.outcome == SaveResult::Duplicate)
            continue; // the same patient, day and diagnosis drawn twice
        if (saved.outcome != SaveResult::Saved)
            throw Error(QStringLiteral("Демонстрационный статталон %1 не сохранен: %2")
                            .arg(number + 1)
                            .arg(saved.message));
        ++summary.coupons;
        if (!made.attachment.isEmpty())
            attachments.insert(saved.iden, made.attachment);
        summary.nonResident += made.nonResident;
        summary.otherClinics += made.otherClinic;
        summary.dental += made.dental;
        summary.emergency += made.emergency;
        summary.repeatVisits += made.repeat;
        summary.faults += made.fault;
        feedback.setProgress(number + 1, coupons);
    }
    batch->commit();
    summary.identified = recordIdentification(startDir, attachments);
    summary.rmis = writeDemoPackagesAndAnswers(startDir, options, summary.from);
    return summary;
}
