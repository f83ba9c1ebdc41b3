/*
 * Builds the non-resident register in one of two ways. The case mode walks the selection in
 * territory order, prices the lines into a work table, forms cases, stores the table as temp_reesi
 * and writes both workbooks, in three phases. The older modes walk the selection in insurer order,
 * either through the line pricer and a work table or, for XML, through the early pricing walk.
 * They keep each coupon's insurer name and category in step with the walk, list unidentified
 * patients and write the register or the invoice alone, in two phases. A case-mode request whose
 * period is incomplete is refused before anything runs.
 */
#include "billing/NonResidentRegister.h"

#include "billing/CaseTariffBook.h"
#include "billing/Cases.h"
#include "billing/EarlyPricing.h"
#include "billing/FundFiles.h"
#include "billing/NonResidentDocuments.h"
#include "billing/RegisterSelectionWalk.h"
#include "billing/RegisterWorkTable.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

const QString listingName = QStringLiteral("ошибки_иног.prn");

// The case mode takes identified patients only, with personal data and the oncology mark, in
// territory order. A repeated billing does not need an MEK here.
const RegisterSelectionMode caseMode { .nonResidents = true,
    .identifiedOnly = true,
    .personalData = true,
    .oncologyMark = true,
    .billingAgainNeedsMek = false,
    .order = SelectionOrder::ByTerritory,
    .specialtyBeforeDoctor = true };

// A line whose doctor is unknown has no specialty and so no licence.
const RegisterSelectionMode olderMode { .nonResidents = true,
    .personalData = true,
    .anyFirstDoctor = true,
    .linesOfUnknownDoctors = true,
    .order = SelectionOrder::ByInsurer,
    .ownColumns = { QStringLiteral("P.\"Company\""), QStringLiteral("P.\"C_P\"") } };

// The values continue from SelFirstOwnColumn in the order of ownColumns.
enum OlderColumn { SelCompany = SelFirstOwnColumn, SelCp };

// The insurers of compan by territory and code.
class InsurerNames
{
public:
    explicit InsurerNames(const TableSet &db)
    {
        // Rows are read in table order, and only the first name of each territory and code is
        // kept, so a duplicate key keeps its earliest name.
        QSqlQuery q
            = db.exec(QStringLiteral("SELECT \"Kod_ter\", \"Kod_Kom\", \"Name\" FROM \"compan\" ORDER BY %1")
                          .arg(db.rowIdentity()));
        while (q.next()) {
            const QString key = keyOf(Stored::toText(q.value(0)), Stored::toText(q.value(1)));
            if (!m_names.contains(key))
                m_names.insert(key, Stored::toText(q.value(2)));
        }
    }
    QString nameOf(const QString &territory, const QString &insurer) const
    {
        return m_names.value(keyOf(territory, insurer), QStringLiteral("не известная"));
    }

private:
    static QString keyOf(const QString &territory, const QString &insurer)
    {
        // Both parts are trimmed, so codes padded with spaces still match.
        return territory.trimmed() + QLatin1Char('\x1f') + insurer.trimmed();
    }
    QHash<QString, QString> m_names;
};

// What every mode reads before it walks.
struct PricingBooks
{
    ClinicData clinic;
    LicenceBook licences;
    DiagnosisBook diagnoses;
    HolidayCalendar holidays;

    // Members initialise in declaration order, and clinic is declared first, which matters because
    // licences reads clinic.ogrn.
    explicit PricingBooks(const TableSet &db)
        : clinic(ClinicData::load(db))
        , licences(LicenceBook::load(db, clinic.ogrn))
        , diagnoses(DiagnosisBook::load(db))
        , holidays(HolidayCalendar::load(db))
    {
    }
};

class NonResidentRun
{
public:
    NonResidentRun(TableSet &db, const Config &config, const NonResidentRequest &request, Feedback &feedback)
        : m_db(db)
        , m_config(config)
        , m_request(request)
        , m_feedback(feedback)
    {
    }

    NonResidentOutcome caseMode();
    NonResidentOutcome olderMode(const QString &listingDir);

private:
    void startPhase(int step, int steps, const QString &text)
    {
        m_feedback.throwIfCancelled();
        m_feedback.setPhase(text);
        m_feedback.setProgress(step, steps);
    }
    std::optional<Money> emergency(const ClinicData &clinic, const Period &period) const
    {
        // Without emergency reception the pricer gets zero Money and neotl.dbf is not read.
        if (!clinic.hasEmergencyReception())
            return Money();
        return emergencyAmount(readEmergencyTariff(m_config.dbDir(), period.from, period.to));
    }
    NonResidentOlderTotals priceOlder(const PricingBooks &books, SelectionCouponReader &reader);
    NonResidentOlderTotals priceXml(const PricingBooks &books, SelectionCouponReader &reader);

    TableSet &m_db;
    const Config &m_config;
    const NonResidentRequest &m_request;
    Feedback &m_feedback;
};

NonResidentOutcome NonResidentRun::caseMode()
{
    startPhase(0, 3, QStringLiteral("Считаем посещения"));
    const PricingBooks books(m_db);
    const Period period = m_request.period();
    const TariffBook tariffs = TariffBook::load(m_db, period.from, period.to);
    const LinePricer pricer(
        books.clinic, tariffs, books.licences, books.diagnoses, emergency(books.clinic, period));
    SelectionCouponReader reader(books.diagnoses, books.holidays, billingCutoff(period.from));
    // With includeUnidentified set, the reader still gets a first-row test: it passes only rows
    // whose KSum is not blank after trimming.
    if (m_request.includeUnidentified)
        reader.requireFirst([](SelectionRow &row) { return !row.text(SelKSum).trimmed().isEmpty(); });
    WorkTable table;
    const RegisterSelection selection = nonResidentCaseSelection(period);
    RegisterSelectionWalk(pricer, reader, table).walk(*m_db.cursor(selection.sql, selection.params));

    startPhase(1, 3, QStringLiteral("Собираем обращения"));
    formCases(table, CaseTariffBook::load(m_db, period.from, period.to), books.clinic.gs);
    // The table is stored as temp_reesi, apart from the local register's temp_rees.
    storeWorkTable(m_db, table, QStringLiteral("temp_reesi"));

    startPhase(2, 3, QStringLiteral("Формируем реестр"));
    const NonResidentCaseTotals totals = summariseNonResidentCases(table);
    const NonResidentDocuments documents { books.clinic, period.from, period.to };
    NonResidentOutcome outcome;
    outcome.registerPath = writeNonResidentCaseRegister(m_config.startDir(), documents, table, totals);
    outcome.invoicePath = writeNonResidentCaseInvoice(m_config.startDir(), documents, totals);
    outcome.coupons = int(totals.coupons.size());
    outcome.workRows = int(table.rows.size());
    outcome.total = totals.cost();
    m_feedback.setProgress(100);
    return outcome;
}

NonResidentOlderTotals NonResidentRun::priceOlder(const PricingBooks &books, SelectionCouponReader &reader)
{
    // Line tariffs come from the period's last month only, while the emergency tariff below is
    // read for the whole period.
    const Period endMonth = m_request.period().endMonth();
    const TariffBook tariffs = TariffBook::load(m_db, endMonth.from, endMonth.to);
    const LinePricer pricer(
        books.clinic, tariffs, books.licences, books.diagnoses, emergency(books.clinic, m_request.period()));
    const InsurerNames insurers(m_db);
    NonResidentOlderTotals t;
    WorkTable table;
    const RegisterSelection selection = nonResidentOlderSelection(m_request.period());
    RegisterSelectionWalk(pricer, reader, table)
        .walk(*m_db.cursor(selection.sql, selection.params), [&](SelectionRow &row, const WorkCoupon &c) {
            t.coupons << NonResidentOlderCoupon { c, insurers.nameOf(c.territory, row.code(SelCompany)),
                row.code(SelCp), {}, {} };
        });
    for (const WorkRow &row : table.rows) {
        NonResidentOlderCoupon &c = t.coupons[row.coupon];
        const RowKind kind = registerRowKind(row);
        // Rows of kind None add neither cost nor count.
        if (kind == RowKind::None)
            continue;
        // Only Visit rows count visits; Dental rows add cost with a zero count.
        const Quantity visits(kind == RowKind::Visit ? row.count : 0);
        c.cost += row.cost;
        t.visits.add(visits, row.cost);
        // The age is cast to quint16 for isAdultAge, and a coupon that is not of adult age counts
        // as a child's.
        if (!isAdultAge(quint16(c.coupon.age)))
            t.children.add(visits, row.cost);
        if (c.coupon.age < 3)
            t.infants.add(visits, row.cost);
        if (kind == RowKind::Dental) {
            c.labourUnits += row.labourUnits;
            t.labourUnits += row.labourUnits;
            t.dentalWorkCost += row.cost;
            // Dental work adds its cost to the dentist with no visits, while visits to a doctor of
            // a dental specialty add both count and cost.
            t.dentist.add({}, row.cost);
        } else if (isDentalSpecialty(row.doctorSpecialty)) {
            t.dentist.add(visits, row.cost);
        }
    }
    return t;
}

NonResidentOlderTotals NonResidentRun::priceXml(const PricingBooks &books, SelectionCouponReader &reader)
{
    const Period endMonth = m_request.period().endMonth();
    const TariffBook tariffs = TariffBook::load(m_db, endMonth.from, endMonth.to);
    // The early pricer runs with the x-ray rule off and takes no emergency amount.
    const EarlyLinePricer pricer(
        books.clinic, tariffs, books.licences, books.diagnoses, { .xrayRule = false });
    const InsurerNames insurers(m_db);
    // This list runs parallel to early.coupons and is indexed by position at 1012, so the callback
    // must add exactly one entry per coupon in the same order.
    QList<std::pair<QString, QString>> insurerAndCategory;
    const RegisterSelection selection = nonResidentOlderSelection(m_request.period());
    const EarlyTotals early
        = EarlyPricingWalk(pricer, reader)
              .walk(
                  *m_db.cursor(selection.sql, selection.params), [&](SelectionRow &row, const WorkCoupon &c) {
                      insurerAndCategory.append(
                          { insurers.nameOf(c.territory, row.code(SelCompany)), row.code(SelCp) });
                  });
    NonResidentOlderTotals t;
    for (qsizetype i = 0; i < early.coupons.size(); ++i) {
        const auto &[insurer, category] = insurerAndCategory[i];
        t.coupons << NonResidentOlderCoupon { early.coupons[i].coupon, insurer, category,
            early.coupons[i].sum, {} };
    }
    // labourUnits and dentalWorkCost stay zero on this path, so the older invoice puts the whole
    // visits cost on its visits line.
    const auto amount = [](const VisitCount &v) { return Amount { Quantity(v.visits), v.sum }; };
    t.visits = amount(early.visits);
    t.children = amount(early.children);
    t.infants = amount(early.infants);
    t.dentist = amount(early.dentist);
    return t;
}

NonResidentOutcome NonResidentRun::olderMode(const QString &listingDir)
{
    startPhase(0, 2, QStringLiteral("Считаем посещения"));
    const PricingBooks books(m_db);
    NonResidentOutcome outcome;
    // The listing goes to listingDir, not the current directory, and its path is returned to the
    // caller.
    outcome.listingPath = QDir(listingDir).filePath(listingName);
    Listing listing(outcome.listingPath);
    SelectionCouponReader reader(books.diagnoses, books.holidays, billingCutoff(m_request.from));
    if (!m_request.includeUnidentified) {
        // A coupon whose first row's KSum fails identifiedForRegister gets a listing line and is
        // counted, and returning false drops it.
        reader.requireFirst([&](SelectionRow &row) {
            if (identifiedForRegister(row.text(SelKSum)))
                return true;
            listing.writeLine(notIdentifiedLine(
                row.code(SelFam), row.code(SelIm), row.code(SelOt), row.date(SelDZa), row.text(SelNubK)));
            ++outcome.unidentified;
            return false;
        });
    }
    const NonResidentOlderTotals totals = m_request.xml ? priceXml(books, reader) : priceOlder(books, reader);
    // The listing is finished after the walk, which is when every unidentified coupon has been
    // written.
    listing.finish();

    startPhase(1, 2, QStringLiteral("Формируем реестр"));
    const NonResidentDocuments documents { books.clinic, m_request.from, m_request.to };
    // PatientRegister writes only the register; any other non-case mode writes only the invoice.
    if (m_request.mode == RegisterMode::PatientRegister)
        outcome.registerPath = writeNonResidentOlderRegister(m_config.startDir(), documents, totals);
    else
        outcome.invoicePath = writeNonResidentOlderInvoice(m_config.startDir(), documents, totals);
    outcome.coupons = int(totals.coupons.size());
    outcome.total = totals.visits.cost;
    // The message is set whether or not any coupon was listed.
    outcome.message
        = QStringLiteral("Просмотрите файл ") + listingName + QStringLiteral(", они не войдут в реестр");
    m_feedback.setProgress(100);
    return outcome;
}

} // namespace

bool nonResidentCanStart(const NonResidentRequest &request)
{
    // Only the case mode needs a complete period; the older modes always start.
    return request.mode != RegisterMode::Cases || request.period().isComplete();
}

bool identifiedForRegister(const QString &kSum)
{
    // The register needs a ',' or a '/', while export needs both, so "123,45" passes here but not
    // in identifiedForExport.
    return kSum.contains(QLatin1Char(',')) || kSum.contains(QLatin1Char('/'));
}

bool identifiedForExport(const QString &kSum)
{
    return kSum.contains(QLatin1Char(',')) && kSum.contains(QLatin1Char('/'));
}

QString notIdentifiedLine(
    const QString &fam, const QString &im, const QString &ot, const QDate &visit, const QString &card)
{
    // An invalid visit date formats as an empty string.
    return QStringLiteral("не был на идентификации ") + fam + QLatin1Char(' ') + im + QLatin1Char(' ') + ot
        + QStringLiteral(" дата обращения ") + visit.toString(QStringLiteral("dd.MM.yyyy"))
        + QStringLiteral(" № карты ") + card;
}

QString nonResidentDocumentsFolder()
{
    return QStringLiteral("Отчеты/Иногородние");
}

RegisterSelection nonResidentCaseSelection(const Period &period)
{
    return registerSelection(caseMode, period, {});
}

RegisterSelection nonResidentOlderSelection(const Period &period)
{
    return registerSelection(olderMode, period, {});
}

NonResidentOutcome makeNonResidentRegister(TableSet &db, const Config &config,
    const NonResidentRequest &request, const QString &listingDir, Feedback &feedback)
{
    if (!nonResidentCanStart(request))
        throw Error(missingConditionsMessage());
    NonResidentRun run(db, config, request, feedback);
    // listingDir is used only by the older modes.
    return request.mode == RegisterMode::Cases ? run.caseMode() : run.olderMode(listingDir);
}
