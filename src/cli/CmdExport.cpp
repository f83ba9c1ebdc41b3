/*
 * Registers the export command-line commands. Each handler opens the clinic database from the
 * context's configuration, passes the parsed period or insurer to an export function and prints
 * that function's summary to the context's output stream. Six registrars at namespace scope are
 * built during static initialization, and each pairs a command name, usage text, description and
 * accepted options with a handler. The three payment commands share runPayment and differ only in
 * the PaymentExport kind their lambdas pass. Failures surface as a thrown Error, and every handler
 * that returns yields 0.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "db/InsurerCode.h"
#include "exports/InsurerExport.h"
#include "exports/NonResidentExport.h"
#include "exports/OmsPeriodExport.h"
#include "exports/PaymentPeriodExport.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

int runInsurer(CommandContext &c, const CommandArgs &args)
{
    // The form offers only the insurers of the local territory.
    const InsurerCode insurer(args.value(QStringLiteral("--insurer")));
    // An empty insurer code is rejected here, before any dates are read or the database is opened.
    if (insurer.isEmpty())
        throw Error(QStringLiteral("Задайте страховую компанию: --insurer КОД"));
    InsurerExportRequest request;
    request.insurer = insurer.text();
    // Both dates are copied into the request as they are; unlike the period commands, no
    // completeness check is made.
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    auto db = ClinicDatabase::open(c.config);
    requireLocalInsurer(*db, insurer);
    const InsurerExportOutcome outcome = exportInsurerData(*db, c.config, request);
    // An export that did not run becomes an Error carrying the export's own message.
    if (!outcome.ran)
        throw Error(outcome.message);
    // The folder is reported only when the export created it, with native separators such as
    // backslashes on Windows.
    if (outcome.folderCreated)
        c.out << "Создана папка " << QDir::toNativeSeparators(outcome.folder) << "\n";
    c.out << outcome.done << "\n";
    return 0;
}

int runPeriod(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    // The period is checked before the database is opened, and every period-based handler keeps
    // this order.
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    // Output goes under the process's current working directory, and only the result's label is
    // printed.
    c.out << exportOmsPeriod(*db, c.config, period, QDir::currentPath(), c.progress).label << "\n";
    return 0;
}

int runIdentification(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << makeIdentificationPackage(*db, c.config, period, c.progress).label << "\n";
    return 0;
}

// Serves the budget, non-OMS and all-payments commands; kind is passed unchanged to
// exportPaymentPeriod and is the only thing that differs between them.
int runPayment(CommandContext &c, const CommandArgs &args, PaymentExport kind)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << exportPaymentPeriod(*db, c.config, kind, period, c.progress).label << "\n";
    return 0;
}

int runNonResident(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    const NonResidentExportOutcome outcome = exportNonResidents(*db, c.config, period, c.progress);
    // The message and the result are printed on separate lines.
    c.out << outcome.message << "\n" << outcome.result << "\n";
    return 0;
}

// These are the option names accepted by every period command, and datesUsage is the usage text
// shown for them.
const QStringList dates = { QStringLiteral("--from"), QStringLiteral("--to") };
const QString datesUsage = QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]");

const CommandRegistrar periodCommand({ QStringLiteral("export period"), datesUsage,
    QStringLiteral(
        "выгрузка данных за отчетный период по ОМС (Отчеты; не выгруженные в выгрузка.prn в текущем "
        "каталоге)"),
    dates, {}, runPeriod });
const CommandRegistrar identificationCommand({ QStringLiteral("export identification"), datesUsage,
    QStringLiteral("сформировать для идентификации (Идентификация/pol + код МО + .zip)"), dates, {},
    runIdentification });

// The lambda fixes the PaymentExport kind so that runPayment fits the common two-argument handler
// signature.
const CommandRegistrar budgetCommand({ QStringLiteral("export budget"), datesUsage,
    QStringLiteral("выгрузка данных за отчетный период по бюджету (Бюджет)"), dates, {},
    [](CommandContext &c, const CommandArgs &args) { return runPayment(c, args, PaymentExport::Budget); } });
const CommandRegistrar otherPaymentsCommand({ QStringLiteral("export non-oms"), datesUsage,
    QStringLiteral("выгрузка данных за отчетный период все, кроме ОМС и бюджета (Выгрузка не ОМС)"), dates,
    {}, [](CommandContext &c, const CommandArgs &args) {
        return runPayment(c, args, PaymentExport::OtherPayments);
    } });
const CommandRegistrar allPaymentsCommand(
    { QStringLiteral("export all"), datesUsage, QStringLiteral("выгрузка данных по всем видам оплаты (Все)"),
        dates, {}, [](CommandContext &c, const CommandArgs &args) {
            return runPayment(c, args, PaymentExport::AllPayments);
        } });

const CommandRegistrar nonResidentCommand({ QStringLiteral("export nonresident"), datesUsage,
    QStringLiteral("выгрузка данных по иногородним (Отчеты/Иногородние)"), dates, {}, runNonResident });

// This command also accepts --insurer, so it lists its options explicitly instead of reusing
// dates.
const CommandRegistrar insurerCommand(
    { QStringLiteral("export insurer"), QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] --insurer КОД"),
        QStringLiteral("выгрузка данных по страховой компании"),
        { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--insurer") }, {}, runInsurer });

} // namespace
