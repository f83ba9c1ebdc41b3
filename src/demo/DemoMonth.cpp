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
#include "platform/Money.h"
#include "platform/TableSet.h"
#include "service/Archive.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {

constexpr int caseVisits = 3;   // coupons of a block that may be one case
constexpr int casePercent = 20; // blocks that are one case
constexpr int userNumber = 1;   // sp_polz: the operator who enters the month
// The streams of a case block's kinds, apart from those of the coupons of the same numbers.
constexpr quint64 caseBlockKinds = quint64(1) << 31;

// Payment kinds of the month's coupons, per mille: OMS, budget, paid, voluntary
// insurance, other, and none chosen.
struct PaymentShare
{
    const char *code;
    int perMille;
};
const PaymentShare paymentShares[] = { { CodedValues::paymentOms, 850 }, { CodedValues::paymentBudget, 40 },
    { CodedValues::paymentPaid, 35 }, { CodedValues::paymentVoluntary, 30 },
    { CodedValues::paymentOther, 35 }, { "", 10 } };

QString payment(DemoRandom &random)
{
    QList<int> weights;
    for (const PaymentShare &share : paymentShares)
        weights << share.perMille;
    return QString::fromLatin1(paymentShares[random.weighted(weights)].code);
}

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

bool isOms(const QString &payment)
{
    return payment == QLatin1String(CodedValues::paymentOms);
}

// An identifier of the regional system's case: 32 hexadecimal digits in the groups of a GUID.
QString rmisIdentifier(DemoRandom &random)
{
    QString id;
    for (int group : { 8, 4, 4, 4, 12 }) {
        if (!id.isEmpty())
            id += QLatin1Char('-');
        for (int i = 0; i < group; ++i)
            id += QLatin1Char("0123456789abcdef"[random.below(16)]);
    }
    return id;
}

struct Patient
{
    QString series, number, card, fam, im, ot, sex;
    QDate birth;
    QString territory = QLatin1String(CodedValues::localTerritory), insurer;
    bool nonResident = false, attachedElsewhere = false, fault = false, worker = false, veteran = false;
    QString attachment; // the clinic the population file attaches a local patient to
    QString district;   // the district of a patient attached to the demo clinic
    QString documentSeries, documentNumber;
};

// What one visit is for: the specialty, the diagnosis and the kind of visit.
struct Visit
{
    QString specialty;
    const DemoDiagnosis *diagnosis = nullptr;
    bool emergency = false;
    bool night = false; // an emergency at the round-the-clock reception
};

// What the fund, the insurers and the regional system answer for a saved coupon.
struct Answer
{
    QString mkod, kSum, rmisId;
    Money refused;
    bool resubmit = false;
    bool any() const { return !mkod.isEmpty() || !kSum.isEmpty() || !rmisId.isEmpty() || refused > Money(); }
};

class MonthMaker
{
public:
    MonthMaker(const DemoClinicModel &model, const DemoOptions &options, const QDate &from, int monthsBack)
        : m_model(model)
        , m_population(model, options.seed, options.persons)
        , m_seed(options.seed)
        , m_from(from)
        , m_month(quint64(monthsBack - 1) << 32)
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
        QString payment;
        Patient patient;
        Visit visit;
        bool dental = false, repeat = false, paidWithWorkPlace = false;
        int caseLines = 0; // visits of a case entered on this one coupon
        Answer answer;
    };
    Made coupon(int number) const;

private:
    Patient patient(DemoRandom &random) const;
    Patient localPatient(DemoRandom &random) const;
    Patient nonResidentPatient(DemoRandom &random) const;
    Visit visit(DemoRandom &random, const Patient &patient, const QDate &day) const;
    void addKinds(DemoRandom &kinds, const Patient &patient, const QDate &day, const QString &payment,
        Visit &visit) const;
    QString specialtyFor(DemoRandom &random, bool dental, bool child) const;
    QList<const DemoDiagnosis *> diagnosesFor(
        const QString &specialty, const Patient &patient, const QDate &day) const;
    // A day of the month other than Sunday, with daysAfter more days in the month after it.
    QDate weekday(DemoRandom &random, int daysAfter = 0) const;
    const DemoService *visitService(const QString &specialty, const QString &kind, int number) const;
    const DemoEmployee *pick(DemoRandom &random, const QHash<QString, QList<const DemoEmployee *>> &staff,
        const QString &specialty) const;
    QJsonArray serviceLines(
        DemoRandom &random, const Visit &visit, const QDate &day, bool repeat, int visits) const;
    Answer answer(DemoRandom &kinds, const Made &made) const;

    const DemoClinicModel &m_model;
    DemoPopulation m_population;
    std::uint64_t m_seed;
    QDate m_from;
    quint64 m_month; // the high half of the stream indexes: which month before today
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
    x.district = p.section;
    x.worker = p.worker;
    x.veteran = p.veteran;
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

// The specialty of a visit: half of them to the district doctor.
QString MonthMaker::specialtyFor(DemoRandom &random, bool dental, bool child) const
{
    QStringList specialties;
    for (auto it = m_diagnoses.cbegin(); it != m_diagnoses.cend(); ++it) {
        if (isDentalSpecialty(it.key()) == dental)
            specialties << it.key();
    }
    specialties.sort();
    if (!dental && random.chance(50))
        return child ? QStringLiteral("017") : QStringLiteral("027");
    return specialties.at(random.below(int(specialties.size())));
}

// The diagnoses of a specialty payable for the patient's sex and age on the day.
QList<const DemoDiagnosis *> MonthMaker::diagnosesFor(
    const QString &specialty, const Patient &patient, const QDate &day) const
{
    const bool child = ageOn(patient.birth, day) < 18;
    const QChar sex = patient.sex.at(0);
    QList<const DemoDiagnosis *> out;
    for (const DemoDiagnosis *d : m_diagnoses.value(specialty)) {
        if ((d->sex.isNull() || d->sex == sex)
            && (d->age.isNull() || d->age == (child ? QChar(u'Д') : QChar(u'В'))))
            out << d;
    }
    return out;
}

Visit MonthMaker::visit(DemoRandom &random, const Patient &patient, const QDate &day) const
{
    const bool child = ageOn(patient.birth, day) < 18;
    const bool dental = random.chance(10);
    QString specialty = specialtyFor(random, dental, child);
    QList<const DemoDiagnosis *> candidates = diagnosesFor(specialty, patient, day);
    if (candidates.isEmpty()) {
        specialty = child ? QStringLiteral("017") : QStringLiteral("027");
        candidates = diagnosesFor(specialty, patient, day);
    }
    Visit v;
    v.specialty = specialty;
    v.diagnosis = candidates.at(random.below(int(candidates.size())));
    v.emergency = visitService(specialty, QStringLiteral("B01"), 3) && random.chance(8);
    return v;
}

// The kinds of visit drawn apart from the visit itself, so that the coupons of
// one seed stay what they are whatever the payment kind: night reception of an
// emergency and the budget's specialties (a budget coupon
// drawn to a specialty the budget does not license goes to the district doctor).
void MonthMaker::addKinds(
    DemoRandom &kinds, const Patient &patient, const QDate &day, const QString &payment, Visit &visit) const
{
    visit.night = visit.emergency && kinds.chance(30);
    if (payment != QLatin1String(CodedValues::paymentBudget)
        || DemoClinicModel::budgetVisits(visit.specialty))
        return;
    visit.specialty = ageOn(patient.birth, day) < 18 ? QStringLiteral("017") : QStringLiteral("027");
    const QList<const DemoDiagnosis *> candidates = diagnosesFor(visit.specialty, patient, day);
    visit.diagnosis = candidates.at(kinds.below(int(candidates.size())));
}

// The lines of a visit, or of the visits of a case a week apart (visits > 1):
// the first visit, then the repeated ones, by one doctor.
QJsonArray MonthMaker::serviceLines(
    DemoRandom &random, const Visit &visit, const QDate &day, bool repeat, int visits) const
{
    const DemoService *main = visitService(visit.specialty, QStringLiteral("B01"),
        visit.emergency ? 3
            : repeat    ? 2
                        : 1);
    const DemoService *again = visitService(visit.specialty, QStringLiteral("B01"), 2);
    const DemoEmployee *doctor = pick(random, m_doctors, visit.specialty);
    const DemoEmployee *nurse = random.chance(50) ? pick(random, m_nurses, visit.specialty) : nullptr;
    auto line = [&](const DemoService *service, const QDate &date) {
        QJsonObject l { { "Data_ok", typed(date) }, { "Kod_vr", doctor->code },
            { "Kod_ys_mz", service->codeMz } };
        if (nurse)
            l.insert(QStringLiteral("Kod_ss"), nurse->code);
        if (visit.night)
            l.insert(QStringLiteral("Pr_tr"), 1);
        return l;
    };
    QJsonArray lines { line(main, day) };
    for (int k = 1; k < visits; ++k)
        lines << line(again, day.addDays(7 * k));
    if (isDentalSpecialty(visit.specialty)) {
        QList<const DemoService *> procedures;
        for (const DemoService *s : m_services.value(visit.specialty)) {
            if (!s->visit && s->oms)
                procedures << s;
        }
        const int count = int(procedures.size());
        const int first = count > 0 ? random.below(count) : 0;
        for (int k = 0; k < std::min(random.between(1, 2), count); ++k)
            lines << line(procedures.at((first + k) % count), day);
    }
    return lines;
}

// Only OMS coupons go to the fund and the insurers: the identification gives
// local patients the clinic they are attached to and most non-residents their
// insurer (K_SUM "territory,insurer/0"); MEK refuses a few for the price of the
// visit, some of them to be billed again; a few came from the regional system.
Answer MonthMaker::answer(DemoRandom &kinds, const Made &made) const
{
    Answer a;
    if (!isOms(made.payment))
        return a;
    const Patient &p = made.patient;
    if (p.nonResident) {
        if (kinds.chance(70))
            a.kSum = QStringLiteral("%1,%2/0").arg(p.territory, p.insurer);
    } else if (!p.fault) {
        a.mkod = p.attachment;
    }
    if (kinds.chancePerMille(25)) {
        a.refused = Money::fromDouble(visitService(made.visit.specialty, QStringLiteral("B01"), 1)->price);
        a.resubmit = kinds.chance(40);
    }
    if (kinds.chance(4))
        a.rmisId = rmisIdentifier(kinds);
    return a;
}

MonthMaker::Made MonthMaker::coupon(int number) const
{
    const quint64 blockNumber = quint64(number / caseVisits);
    DemoRandom random(m_seed, std::uint64_t(DemoStream::Coupons), m_month | quint64(number));
    DemoRandom block(m_seed, std::uint64_t(DemoStream::Cases), m_month | blockNumber);
    // What the coupon is besides its patient and visit comes from streams of its own.
    DemoRandom kinds(m_seed, std::uint64_t(DemoStream::CouponKinds), m_month | quint64(number));
    DemoRandom blockKinds(
        m_seed, std::uint64_t(DemoStream::CouponKinds), m_month | caseBlockKinds | blockNumber);
    const int visitInCase = number % caseVisits;
    bool inCase = block.chance(casePercent);
    // Most cases are entered as one coupon of all their visits; the block's
    // other numbers are then coupons of their own.
    const bool oneCoupon = inCase && blockKinds.chance(70);
    if (oneCoupon && visitInCase > 0)
        inCase = false;
    DemoRandom &source = inCase ? block : random;
    Made made;
    made.payment = payment(inCase ? blockKinds : kinds);
    made.patient = patient(source);
    const Patient &p = made.patient;
    // The visits of a case a week apart, all in the month.
    const QDate day = weekday(source, inCase ? 7 * (caseVisits - 1) : 0)
                          .addDays(inCase && !oneCoupon ? 7 * visitInCase : 0);
    made.visit = visit(source, p, day);
    addKinds(kinds, p, day, made.payment, made.visit);
    const Visit &v = made.visit;
    made.repeat = inCase && !oneCoupon && visitInCase > 0;
    made.caseLines = inCase && oneCoupon && !v.emergency ? caseVisits : 0;
    made.dental = isDentalSpecialty(v.specialty);

    // Filled in on the day of the visit, as the month's registers select by filling date.
    QJsonObject c { { "S_pol", p.series }, { "N_pol", p.number }, { "Nub_k", p.card }, { "Fam", p.fam },
        { "Im", p.im }, { "Ot", p.ot }, { "W", p.sex }, { "Dr", typed(p.birth) }, { "Vid_o", made.payment },
        { "Cel_p", v.emergency ? "1" : "9" }, { "Terr", p.territory }, { "Company", p.insurer },
        { "D_za", typed(day) }, { "D_zapol", typed(day) }, { "Disp_ra", "1" }, { "D_os", v.diagnosis->code },
        { "Xar_z", made.repeat ? "3" : "2" }, { "Zab_G", made.repeat ? "-" : "+" },
        { "lines", serviceLines(random, v, day, made.repeat, std::max(made.caseLines, 1)) } };
    if (!p.district.isEmpty())
        c.insert(QStringLiteral("Ny"), p.district);
    if (p.veteran)
        c.insert(QStringLiteral("Soc"), QStringLiteral("9"));
    if (p.nonResident) {
        c.insert(QStringLiteral("nonResident"),
            QJsonObject { { "C_DOC", 14 }, { "Doc_ser", p.documentSeries }, { "Doc_nom", p.documentNumber },
                { "d_na", typed(m_from.addYears(-1 - random.below(5))) } });
    }
    // A veteran's coupon keeps the veteran's mark in Vet, with no place of work.
    if (made.payment == QLatin1String(CodedValues::paymentPaid) && !p.veteran && kinds.chance(70)) {
        // m_work.Sh as the directory numbers its places of work: from 1.
        c.insert(QStringLiteral("m_work"), 1 + kinds.below(DemoData::workPlaceCount));
        made.paidWithWorkPlace = true;
    }
    made.fields = c;
    made.answer = answer(kinds, made);
    return made;
}

void count(DemoMonthSummary &summary, const MonthMaker::Made &made)
{
    const Patient &p = made.patient;
    ++summary.coupons;
    ++summary.byPayment[made.payment];
    summary.nonResident += p.nonResident;
    summary.nonResidentIdentified += !made.answer.kSum.isEmpty();
    summary.otherClinics += p.attachedElsewhere && !p.nonResident;
    summary.withDistrict += !p.district.isEmpty();
    summary.dental += made.dental;
    summary.emergency += made.visit.emergency;
    summary.night += made.visit.night;
    summary.repeatVisits += made.repeat;
    summary.cases += made.caseLines > 1;
    summary.faults += p.fault;
    summary.identified += !made.answer.mkod.isEmpty();
    summary.refused += made.answer.refused > Money();
    summary.resubmitted += made.answer.resubmit;
    summary.fromRmis += !made.answer.rmisId.isEmpty();
    summary.workers += p.worker;
    summary.veterans += p.veteran;
    summary.paidWithWorkPlace += made.paidWithWorkPlace;
}

// The answers as their intake writes them into the saved coupons.
void recordAnswers(const QString &startDir, const QHash<qint64, Answer> &answers)
{
    auto db = ClinicDatabase::open(Config::read(startDir));
    WriteTransaction tx(*db);
    QSqlQuery update
        = db->prepare(QStringLiteral("UPDATE \"stat\" SET \"Mkod\" = ?, \"K_SUM\" = ?,"
                                     " \"St_Mek\" = coalesce(?, \"St_Mek\"), \"VIB\" = coalesce(?, \"VIB\"),"
                                     " \"Id_RMIS\" = ? WHERE \"Iden\" = ?"));
    QList<qint64> keys = answers.keys();
    std::sort(keys.begin(), keys.end());
    for (qint64 iden : keys) {
        const Answer &a = answers[iden];
        update.bindValue(0, Stored::text(a.mkod));
        update.bindValue(1, Stored::text(a.kSum));
        // Coupons the insurers did not refuse keep what entry wrote.
        const bool refused = a.refused > Money();
        update.bindValue(2, refused ? Stored::money(a.refused) : QVariant());
        update.bindValue(3, refused ? Stored::logical(a.resubmit) : QVariant());
        update.bindValue(4, Stored::text(a.rmisId));
        update.bindValue(5, iden);
        TableSet::run(update);
    }
    tx.commit();
}

QDate monthStart(int monthsBack)
{
    const QDate today = Clock::today();
    return QDate(today.year(), today.month(), 1).addMonths(-monthsBack);
}

// Enters the coupons of the month monthsBack months before today's and records their answers.
DemoMonthSummary enterMonth(
    const QString &startDir, const DemoOptions &options, int monthsBack, int coupons, Feedback &feedback)
{
    const DemoClinicModel model = DemoClinicModel::make(options.seed, Clock::today());
    DemoMonthSummary summary;
    summary.from = monthStart(monthsBack);
    summary.to = summary.from.addDays(summary.from.daysInMonth() - 1);
    const MonthMaker maker(model, options, summary.from, monthsBack);

    CouponEntry entry(Config::read(startDir));
    QHash<qint64, Answer> answers;
    const FieldCheck user = entry.chooseUser(userNumber, false);
    if (!user.accepted())
        throw Error(user.message);
    feedback.setPhase(
        QStringLiteral("Ввод статталонов за %1 - %2").arg(typed(summary.from), typed(summary.to)));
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
        if (made.answer.any())
            answers.insert(saved.iden, made.answer);
        count(summary, made);
        feedback.setProgress(number + 1, coupons);
    }
    batch->commit();
    recordAnswers(startDir, answers);
    return summary;
}

QString paymentName(const QString &code)
{
    static const QHash<QString, QString> names { { QStringLiteral("1"), QStringLiteral("ОМС") },
        { QStringLiteral("2"), QStringLiteral("бюджет") }, { QStringLiteral("3"), QStringLiteral("платные") },
        { QStringLiteral("4"), QStringLiteral("ДМС") }, { QStringLiteral("5"), QStringLiteral("другое") } };
    return names.value(code, QStringLiteral("без вида оплаты"));
}

} // namespace

QStringList DemoMonthSummary::lines() const
{
    QStringList payments;
    for (auto it = byPayment.cbegin(); it != byPayment.cend(); ++it)
        payments << QStringLiteral("%1 %2").arg(paymentName(it.key())).arg(it.value());
    QStringList out;
    out << QStringLiteral("Статталонов за %1 - %2: %3%4")
               .arg(typed(from), typed(to))
               .arg(coupons)
               .arg(archived ? QStringLiteral(" (убраны в архив)") : QString());
    out << QStringLiteral("  Вид оплаты: %1").arg(payments.join(QStringLiteral(", ")));
    out << QStringLiteral(
        "  Иногородних: %1 (идентифицировано фондом: %2), прикрепленных к другим поликлиникам: "
        "%3, с участком: %4")
               .arg(nonResident)
               .arg(nonResidentIdentified)
               .arg(otherClinics)
               .arg(withDistrict);
    out << QStringLiteral("  Стоматологических: %1, неотложных: %2 (ночной прием: %3)")
               .arg(dental)
               .arg(emergency)
               .arg(night);
    out << QStringLiteral("  Обращений (несколько посещений в одном статталоне): %1, повторных посещений "
                          "отдельными статталонами: %2")
               .arg(cases)
               .arg(repeatVisits);
    out << QStringLiteral("  Работающих граждан: %1, участников ВОВ: %2, платных с местом работы: %3")
               .arg(workers)
               .arg(veterans)
               .arg(paidWithWorkPlace);
    out << QStringLiteral(
        "  Идентифицировано фондом: %1, полисов с ошибкой: %2, отказано по МЭК: %3 (повторно "
        "предъявлено: %4), из РМИС: %5")
               .arg(identified)
               .arg(faults)
               .arg(refused)
               .arg(resubmitted)
               .arg(fromRmis);
    for (const QString &note : notes)
        out << QStringLiteral("  ") + note;
    return out;
}

DemoMonthSummary addDemoMonth(
    const QString &startDir, const DemoOptions &options, int coupons, Feedback &feedback)
{
    DemoMonthSummary month = enterMonth(startDir, options, 1, coupons, feedback);
    month.notes << writeDemoPackagesAndAnswers(startDir, options, month.from);
    return month;
}

QList<DemoMonthSummary> addDemoMonths(const QString &startDir, const DemoOptions &options, Feedback &feedback)
{
    QList<DemoMonthSummary> months;
    for (int back = options.months; back > 1; --back) {
        DemoMonthSummary month = enterMonth(startDir, options, back, options.coupons, feedback);
        feedback.setPhase(QStringLiteral("Архив: %1 - %2").arg(typed(month.from), typed(month.to)));
        auto db = ClinicDatabase::open(Config::read(startDir));
        moveCoupons(*db, ArchiveDirection::Out, month.from, month.to, feedback);
        month.archived = true;
        months << month;
    }
    months << addDemoMonth(startDir, options, options.coupons, feedback);
    return months;
}
