#include "billing/LocalRegister.h"

#include "billing/Calendar.h"
#include "billing/CaseModeDocuments.h"
#include "billing/CaseTariffBook.h"
#include "billing/Cases.h"
#include "billing/OlderRegister.h"
#include "billing/RegisterSelectionWalk.h"
#include "billing/RegisterWorkTable.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

// The service lines of one insurer's local OMS coupons of the period, in the
// columns of RegisterSelectionColumn and the order the register walks them: clinic, card, visit date, main
// diagnosis, coupon, doctor's specialty, doctor, date rendered, service code. Coupons whose first doctor or
// attachment clinic is unknown stay out (inner joins).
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

class CaseModeRun
{
public:
    CaseModeRun(TableSet &db, const Config &config, const LocalRegisterRequest &request, Feedback &feedback)
        : m_db(db)
        , m_config(config)
        , m_request(request)
        , m_feedback(feedback)
    {
    }

    LocalRegisterOutcome run();

private:
    // Stops here once cancelled; otherwise shows the phase, one of three steps.
    void startPhase(int step, const QString &text)
    {
        m_feedback.throwIfCancelled();
        m_feedback.setPhase(text);
        m_feedback.setProgress(step, 3);
    }

    TableSet &m_db;
    const Config &m_config;
    const LocalRegisterRequest &m_request;
    Feedback &m_feedback;
    ClinicData m_clinic;
    WorkTable m_table;
};

LocalRegisterOutcome CaseModeRun::run()
{
    startPhase(0, QStringLiteral("Считаем посещения"));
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
    const HolidayCalendar holidays = HolidayCalendar::load(m_db);
    const LinePricer pricer(m_clinic, tariffs, licences, diagnoses, emergency);
    QSqlQuery q = m_db.exec(caseModeSelectionSql(),
        { Stored::date(m_request.from), Stored::date(m_request.to), Stored::text(m_request.insurer) });
    SelectionCouponReader coupons(diagnoses, holidays, billingCutoff(m_request.from));
    RegisterSelectionWalk(pricer, coupons, m_table).walk(q);

    startPhase(1, QStringLiteral("Собираем обращения"));
    formCases(m_table, CaseTariffBook::load(m_db, m_request.from, m_request.to), m_clinic.gs);
    storeWorkTable(m_db, m_table);

    startPhase(2, QStringLiteral("Формируем реестр"));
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
    m_feedback.setProgress(100);
    return outcome;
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
    TableSet &db, const Config &config, const LocalRegisterRequest &request, Feedback &feedback)
{
    if (makesNothing(request))
        return {};
    feedback.throwIfCancelled();
    rewriteErrorListing();
    if (request.mode == RegisterMode::Cases)
        return CaseModeRun(db, config, request, feedback).run();
    if (request.scope == InsurerScope::One)
        return makeInsurerRegister(db, config, request);
    return makeAllInsurersRegister(db, config, request);
}

void requireLocalInsurer(const TableSet &db, const QString &insurer)
{
    QSqlQuery q
        = db.exec(QStringLiteral("SELECT 1 FROM \"compan\" WHERE \"Kod_ter\" = '1137' AND \"Kod_Kom\" = ?"
                                 " LIMIT 1"),
            { Stored::text(insurer.trimmed()) });
    if (!q.next())
        throw Error(QStringLiteral("Страховая компания с кодом \"%1\" не найдена среди страховых компаний "
                                   "территории 1137 (справочник compan)")
                        .arg(insurer.trimmed()));
}
