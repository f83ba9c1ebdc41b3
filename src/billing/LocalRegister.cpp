/*
 * Carries out the local register form's choice. The case mode with one insurer runs CaseModeRun in
 * three phases: it prices every service line of the selection into a work table, groups the rows
 * into cases and stores the table, then summarises it and writes the register and invoice
 * workbooks. The other modes hand over to the older register functions. Every choice except the
 * case mode with all insurers first rewrites the error listing. CaseModeRun holds references to
 * the caller's db, config, request and feedback, so it lives only within the call.
 */
#include "billing/LocalRegister.h"

#include "billing/Calendar.h"
#include "billing/CaseModeDocuments.h"
#include "billing/CaseTariffBook.h"
#include "billing/Cases.h"
#include "billing/OlderRegister.h"
#include "billing/RegisterSelectionWalk.h"
#include "billing/RegisterWorkTable.h"
#include "platform/Config.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The case mode turns on the oncology mark, the attachment clinic and specialty-before-doctor
// ordering; every other selection flag keeps its default.
const RegisterSelectionMode caseMode {
    .oncologyMark = true, .attachmentClinic = true, .specialtyBeforeDoctor = true
};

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
        // Cancellation is checked before the phase text changes, so a cancelled run never shows
        // the next phase.
        m_feedback.throwIfCancelled();
        m_feedback.setPhase(text);
        // Steps 0, 1 and 2 of 3 report a third of the way each; run sets 100 itself at the end.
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
    PerHeadNorm norm;
    // Only a clinic financed per head reads norm_pd.dbf. Otherwise the norm keeps population 0 and
    // a zero rate. readPerHeadNorm matches D_N exactly, so the date passed must be a month's first
    // day as stored.
    if (m_clinic.financedPerHead())
        norm = readPerHeadNorm(
            m_config.dbDir(), m_clinic.ogrn, m_request.period().endMonth().from, m_request.insurer);
    // Without emergency reception the pricer gets zero Money and neotl.dbf is never opened.
    const Money emergency = m_clinic.hasEmergencyReception()
        ? emergencyAmount(readEmergencyTariff(m_config.dbDir(), m_request.from, m_request.to))
        : Money();
    const TariffBook tariffs = TariffBook::load(m_db, m_request.from, m_request.to);
    const LicenceBook licences = LicenceBook::load(m_db, m_clinic.ogrn);
    const DiagnosisBook diagnoses = DiagnosisBook::load(m_db);
    const HolidayCalendar holidays = HolidayCalendar::load(m_db);
    const LinePricer pricer(m_clinic, tariffs, licences, diagnoses, emergency);
    const RegisterSelection selection = caseModeSelection(m_request.period(), m_request.insurer);
    SelectionCouponReader coupons(diagnoses, holidays, billingCutoff(m_request.from));
    // The walk fills m_table, and the two later phases read only that table.
    RegisterSelectionWalk(pricer, coupons, m_table).walk(*m_db.cursor(selection.sql, selection.params));

    startPhase(1, QStringLiteral("Собираем обращения"));
    // formCases needs the rows the walk priced; its case tariffs are loaded for the same from–to
    // period as the line tariffs.
    formCases(m_table, CaseTariffBook::load(m_db, m_request.from, m_request.to), m_clinic.gs);
    // The table is stored before summarising, so it is on the connection even if cancellation
    // stops the run at the next phase.
    storeWorkTable(m_db, m_table);

    startPhase(2, QStringLiteral("Формируем реестр"));
    const RegisterTotals totals = summariseRegister(m_table, m_clinic);
    const CaseModeReport report { m_clinic, m_table, totals, norm, m_request.from, m_request.to,
        m_request.insurer.text(), PayerData::load(m_db, m_request.insurer.text()) };
    LocalRegisterOutcome outcome;
    outcome.ran = true;
    // Both workbooks go under the start directory; the register is written before the invoice.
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
    // Opening the listing and finishing it with no lines leaves "ошибки.prn" rewritten with
    // nothing from this run.
    Listing listing(QDir::current().filePath(QStringLiteral("ошибки.prn")));
    listing.finish();
}

} // namespace

RegisterSelection caseModeSelection(const Period &period, const InsurerCode &insurer)
{
    return registerSelection(caseMode, period, { insurer });
}

bool makesNothing(const LocalRegisterRequest &request)
{
    return request.mode == RegisterMode::Cases && request.scope == InsurerScope::All;
}

QString makesNothingMessage()
{
    return QStringLiteral(
        "Реестр с учетом обращений формируется по отдельной страховой компании: выберите её");
}

QString writtenMessage(const LocalRegisterOutcome &outcome)
{
    // The older modes fill only one of the two paths, so the register path is used when present
    // and the invoice path otherwise.
    const QString written = outcome.registerPath.isEmpty() ? outcome.invoicePath : outcome.registerPath;
    return QStringLiteral("Записано в папку ") + QDir::toNativeSeparators(QFileInfo(written).absolutePath());
}

LocalRegisterOutcome makeLocalRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request, Feedback &feedback)
{
    // Returns an outcome with ran false before the cancellation check and before the listing is
    // touched.
    if (makesNothing(request))
        return {};
    feedback.throwIfCancelled();
    rewriteErrorListing();
    if (request.mode == RegisterMode::Cases)
        return CaseModeRun(db, config, request, feedback).run();
    // Non-case modes pass no feedback to the older functions, so they report no phases.
    if (request.scope == InsurerScope::One)
        return makeInsurerRegister(db, config, request);
    return makeAllInsurersRegister(db, config, request);
}
