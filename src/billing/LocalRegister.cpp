#include "billing/LocalRegister.h"
#include "platform/TextPool.h"

#include "billing/Calendar.h"
#include "billing/CaseModeDocuments.h"
#include "billing/CaseTariffBook.h"
#include "billing/Cases.h"
#include "billing/RegisterWorkTable.h"
#include "billing/VisitPricing.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QSet>

namespace {

// The service lines of one insurer's local OMS coupons of the period, in the
// order the register walks them: clinic, card, visit date, main diagnosis,
// coupon, doctor's specialty, doctor, date rendered, service code. Coupons
// whose first doctor or attachment clinic is unknown stay out (inner joins).
const char *const selectionSql
    = "SELECT P.\"Iden\", P.\"Nub_k\", P.\"D_os\", P.\"D_za\", P.\"D_P_Usl\", P.\"D_zapol\", P.\"VIB\", "
      "P.\"W\","
      " P.\"Dr\", P.\"Fam\", P.\"Im\", P.\"Ot\", P.\"Sn_pol\", P.\"Mkod\", P.\"SL\", M.\"NAME_S\","
      " U.\"K_usl_mz\", U.\"Kol\", U.\"Diag\", U.\"K_vr\", U.\"D_okaz\", U.\"Urov\", U.\"pr_tr\", "
      "U.\"Pr_stom\","
      " FU.\"Spez\""
      " FROM \"stat\" P"
      " JOIN \"usl_od\" U ON P.\"Iden\" = U.\"Iden\""
      " JOIN \"ffiov\" F ON F.\"ShFiov\" = P.\"Sp1\""
      " JOIN \"ffiov\" FU ON FU.\"ShFiov\" = U.\"K_vr\""
      " JOIN \"mo_reestr\" M ON P.\"Mkod\" = M.\"KOD_MO\""
      " WHERE ((P.\"D_zapol\" >= ? AND P.\"D_zapol\" <= ?) OR (P.\"VIB\" = 1 AND P.\"St_Mek\" > 0))"
      " AND P.\"Company\" = ? AND P.\"W\" <> '' AND U.\"K_vr\" <> '' AND P.\"Terr\" = '1137'"
      " AND P.\"Vid_o\" = '1' AND U.\"Diag\" <> '' AND P.\"D_os\" <> '' AND U.\"O_s\" <> '3'"
      " AND P.\"Mkod\" <> ''"
      " ORDER BY P.\"Mkod\", P.\"Nub_k\", P.\"D_za\", P.\"D_os\", P.\"Iden\", FU.\"Spez\", U.\"K_vr\","
      " U.\"D_okaz\", U.\"K_usl_mz\"";

enum Column {
    Iden,
    NubK,
    DOs,
    DZa,
    DPUsl,
    DZapol,
    Vib,
    Sex,
    Dr,
    Fam,
    Im,
    Ot,
    SnPol,
    Mkod,
    Sl,
    NameS,
    KUslMz,
    Kol,
    Diag,
    KVr,
    DOkaz,
    Urov,
    PrTr,
    PrStom,
    DoctorSpez,
};

// A text as the work table keeps it: cut to its width, no trailing blanks.
QString fitted(const QString &text, int width)
{
    return Stored::text(text, width).toString();
}

class CaseModeRun
{
public:
    CaseModeRun(
        TableSet &db, const Config &config, const LocalRegisterRequest &request, const RegisterPhase &phase)
        : m_db(db)
        , m_config(config)
        , m_request(request)
        , m_phase(phase)
    {
    }

    LocalRegisterOutcome run();

private:
    void showPhase(const QString &text)
    {
        if (m_phase)
            m_phase(text);
    }
    void priceSelection(const LinePricer &pricer, const DiagnosisBook &diagnoses);
    bool admitCoupon(const QSqlQuery &q, const DiagnosisBook &diagnoses);
    WorkCoupon couponOf(const QSqlQuery &q) const;
    WorkRow rowOf(const QSqlQuery &q, const PricedLine &priced);

    TableSet &m_db;
    const Config &m_config;
    const LocalRegisterRequest &m_request;
    const RegisterPhase &m_phase;
    ClinicData m_clinic;
    HolidayCalendar m_holidays;
    QDate m_cutoff;
    PatientVisit m_patient;
    WorkTable m_table;
    TextPool m_pool;
};

LocalRegisterOutcome CaseModeRun::run()
{
    showPhase(QStringLiteral("Считаем посещения"));
    m_clinic = ClinicData::load(m_db);
    const QDate endMonth(m_request.to.year(), m_request.to.month(), 1);
    PerHeadNorm norm;
    if (m_clinic.financedPerHead())
        norm = readPerHeadNorm(m_config.dbDir(), m_clinic.ogrn, endMonth, m_request.insurer);
    const Money emergency = m_clinic.hasEmergencyReception()
        ? emergencyAmount(readEmergencyTariff(m_config.dbDir(), m_request.from, m_request.to))
        : Money();
    const TariffBook tariffs = TariffBook::load(m_db, m_request.from, m_request.to);
    const LicenceBook licences = LicenceBook::load(m_db, m_clinic.ogrn);
    const DiagnosisBook diagnoses = DiagnosisBook::load(m_db);
    m_holidays = HolidayCalendar::load(m_db);
    m_cutoff = billingCutoff(m_request.from);
    priceSelection(LinePricer(m_clinic, tariffs, licences, diagnoses, emergency), diagnoses);

    showPhase(QStringLiteral("Собираем обращения"));
    formCases(m_table, CaseTariffBook::load(m_db, m_request.from, m_request.to), m_clinic.gs);
    storeWorkTable(m_db, m_table);

    showPhase(QStringLiteral("Формируем реестр"));
    const RegisterTotals totals = summariseRegister(m_table, m_clinic);
    const CaseModeReport report { m_clinic, m_table, totals, norm, m_request.from, m_request.to,
        m_request.insurer.trimmed(), PayerData::load(m_db, m_request.insurer.trimmed()) };
    LocalRegisterOutcome outcome;
    outcome.ran = true;
    outcome.registerPath = writeCaseModeRegister(m_config.startDir(), report);
    outcome.invoicePath = writeCaseModeInvoice(m_config.startDir(), report);
    outcome.coupons = int(totals.coupons.size());
    outcome.workRows = int(m_table.rows.size());
    outcome.attachedTotal = report.attachedTotal();
    outcome.otherTotal = totals.otherCost();
    return outcome;
}

void CaseModeRun::priceSelection(const LinePricer &pricer, const DiagnosisBook &diagnoses)
{
    QSqlQuery q = m_db.exec(caseModeSelectionSql(),
        { Stored::date(m_request.from), Stored::date(m_request.to), Stored::text(m_request.insurer) });
    VisitPricing visit;
    qint64 coupon = -1;
    bool couponAdmitted = false;
    bool couponListed = false;
    QString visitDoctor;
    QDate visitRendered;
    while (q.next()) {
        const qint64 iden = q.value(Iden).toLongLong();
        if (iden != coupon) {
            visit.finish(m_table.rows);
            coupon = iden;
            couponAdmitted = admitCoupon(q, diagnoses);
            couponListed = false;
            visitDoctor.clear();
            visitRendered = QDate();
        }
        if (!couponAdmitted)
            continue;
        const QString doctor = Stored::toText(q.value(KVr));
        const QDate rendered = Stored::toDate(q.value(DOkaz));
        if (doctor != visitDoctor || rendered != visitRendered) {
            visit.finish(m_table.rows);
            visitDoctor = doctor;
            visitRendered = rendered;
        }
        ServiceLine line;
        line.serviceCode = Stored::toText(q.value(KUslMz));
        line.count = q.value(Kol).toInt();
        line.diagnosis = Stored::toText(q.value(Diag));
        line.doctorSpecialty = Stored::toText(q.value(DoctorSpez));
        line.level = Stored::toText(q.value(Urov));
        line.roundTheClock = q.value(PrTr).toInt();
        line.stom = q.value(PrStom).toInt();
        const std::optional<PricedLine> priced = pricer.price(line, m_patient);
        if (!priced)
            continue;
        if (!couponListed) {
            m_table.coupons << couponOf(q);
            couponListed = true;
        }
        m_table.rows << rowOf(q, *priced);
        visit.addLine(m_table.rows, m_table.rows.size() - 1, *priced);
    }
    visit.finish(m_table.rows);
}

// A coupon is priced unless its last service was before the cutoff (and it
// is not marked for billing again) or its main diagnosis is not payable.
bool CaseModeRun::admitCoupon(const QSqlQuery &q, const DiagnosisBook &diagnoses)
{
    m_patient.sex = Stored::toText(q.value(Sex));
    m_patient.birth = Stored::toDate(q.value(Dr));
    m_patient.visitDate = Stored::toDate(q.value(DZa));
    m_patient.filled = Stored::toDate(q.value(DZapol));
    m_patient.mainDiagnosis = Stored::toText(q.value(DOs));
    const QDate lastService = Stored::toDate(q.value(DPUsl));
    const bool late = !lastService.isValid() || lastService < m_cutoff;
    if (late && !Stored::toLogical(q.value(Vib)))
        return false;
    return diagnoses.MKB(m_patient.mainDiagnosis, m_patient.sex, m_patient.birth, m_patient.visitDate);
}

WorkCoupon CaseModeRun::couponOf(const QSqlQuery &q) const
{
    WorkCoupon c;
    c.id = q.value(Iden).toLongLong();
    c.card = Stored::toText(q.value(NubK));
    c.mainDiagnosis = m_patient.mainDiagnosis;
    c.clinic = Stored::toText(q.value(Mkod));
    c.fam = Stored::toText(q.value(Fam));
    c.im = Stored::toText(q.value(Im));
    c.ot = Stored::toText(q.value(Ot));
    c.birth = m_patient.birth;
    c.age = m_patient.age();
    c.duration = GetKD(m_patient.visitDate, Stored::toDate(q.value(DPUsl)), m_holidays);
    c.filled = m_patient.filled;
    c.policy = fitted(Stored::toText(q.value(SnPol)), 16);
    c.visitDate = m_patient.visitDate;
    c.caseKind = Stored::toText(q.value(Sl));
    c.clinicName = Stored::toText(q.value(NameS));
    return c;
}

WorkRow CaseModeRun::rowOf(const QSqlQuery &q, const PricedLine &priced)
{
    const TariffRow &t = *priced.tariff;
    WorkRow r;
    r.coupon = m_table.coupons.size() - 1;
    r.dateRendered = Stored::toDate(q.value(DOkaz));
    r.doctor = m_pool(Stored::toText(q.value(KVr)).trimmed());
    r.serviceCode = m_pool(Stored::toText(q.value(KUslMz)));
    r.count = q.value(Kol).toInt();
    const QString diagnosis = Stored::toText(q.value(Diag));
    if (diagnosis != m_patient.mainDiagnosis)
        r.lineDiagnosis = m_pool(fitted(diagnosis, 6));
    r.visitPos = priced.visitTariff && !t.isDental();
    r.doctorSpecialty = m_pool(Stored::toText(q.value(DoctorSpez)));
    r.tariffSpecialty = t.specialty;
    r.roundTheClock = q.value(PrTr).toInt();
    r.tariffClass = fitted(t.mkr, 3);
    r.level = m_pool(Stored::toText(q.value(Urov)));
    return r;
}

void rewriteErrorListing()
{
    Listing listing(QDir::current().filePath(QStringLiteral("ошибки.prn")));
    listing.finish();
}

} // namespace

QString caseModeSelectionSql()
{
    return QString::fromUtf8(selectionSql);
}

bool makesNothing(const LocalRegisterRequest &request)
{
    return request.mode == RegisterMode::Cases && request.scope == InsurerScope::All;
}

LocalRegisterOutcome makeLocalRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request, const RegisterPhase &phase)
{
    if (makesNothing(request))
        return {};
    rewriteErrorListing();
    if (request.mode != RegisterMode::Cases)
        throw Error(QStringLiteral("Формирование без учета обращений в этой версии не выполняется: "
                                   "выберите \"Формирование с учетом обращений\""));
    return CaseModeRun(db, config, request, phase).run();
}
