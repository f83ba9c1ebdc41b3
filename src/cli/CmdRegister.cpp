/*
 * Turns the register subcommands (local, nonresident, budget and sections) into requests for the
 * billing register builders. Each handler reads its options from CommandArgs and rejects
 * combinations it cannot serve before the database is opened. It then opens ClinicDatabase and
 * hands the request, the config and the progress sink to the matching builder. Last, it prints the
 * native paths of the files the builder reports as written. The four CommandRegistrar objects at
 * the end bind each command name, usage text and option lists to its handler when the program's
 * static objects are constructed.
 */
#include "billing/BudgetRegister.h"
#include "billing/LocalRegister.h"
#include "billing/NonResidentRegister.h"
#include "billing/SectionRegister.h"
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

// An absent --mode reads as an empty value, so it selects Cases, the same as "cases". Any word
// other than the three throws, for example --mode invoices.
RegisterMode modeOf(const CommandArgs &args)
{
    const QString mode = args.value(QStringLiteral("--mode"));
    if (mode.isEmpty() || mode == QLatin1String("cases"))
        return RegisterMode::Cases;
    if (mode == QLatin1String("register"))
        return RegisterMode::PatientRegister;
    if (mode == QLatin1String("invoice"))
        return RegisterMode::Invoice;
    throw Error(QStringLiteral("Неизвестный режим %1 (cases, register или invoice)").arg(mode));
}

int runLocal(CommandContext &c, const CommandArgs &args)
{
    LocalRegisterRequest request;
    request.mode = modeOf(args);
    // Comparing the two presences rejects both or neither. With --all and --insurer both given,
    // true == true throws; with only one of them given, the request goes on.
    if (args.has(QStringLiteral("--all")) == args.has(QStringLiteral("--insurer")))
        throw Error(QStringLiteral("Задайте либо --insurer, либо --all"));
    request.scope = args.has(QStringLiteral("--insurer")) ? InsurerScope::One : InsurerScope::All;
    // This is filled even for --all, from the empty value that value() gives for an absent option.
    request.insurer = InsurerCode(args.value(QStringLiteral("--insurer")));
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    // Checked before the database is opened, so a request that would make nothing fails without
    // touching the database.
    if (makesNothing(request))
        throw Error(makesNothingMessage());
    auto db = ClinicDatabase::open(c.config);
    // The insurer is checked against the database only for a single-insurer run; --all skips that
    // check.
    if (request.scope == InsurerScope::One)
        requireLocalInsurer(*db, request.insurer);
    const LocalRegisterOutcome outcome = makeLocalRegister(*db, c.config, request, c.progress);
    // Each path is printed only when the builder filled it in, so a run that writes only the
    // register or only the invoice prints one line.
    if (!outcome.registerPath.isEmpty())
        c.out << "Реестр: " << QDir::toNativeSeparators(outcome.registerPath) << "\n";
    if (!outcome.invoicePath.isEmpty())
        c.out << "Счет-фактура: " << QDir::toNativeSeparators(outcome.invoicePath) << "\n";
    return 0;
}

int runNonResident(CommandContext &c, const CommandArgs &args)
{
    NonResidentRequest request;
    request.mode = modeOf(args);
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    request.xml = args.has(QStringLiteral("--xml"));
    request.includeUnidentified = args.has(QStringLiteral("--include-unidentified"));
    // --mode defaults to Cases, so --xml without an explicit --mode register or --mode invoice
    // fails here.
    if (request.xml && request.mode == RegisterMode::Cases)
        throw Error(
            QStringLiteral("--xml формирует реестр или счет-фактуру: задайте --mode register или invoice"));
    if (!nonResidentCanStart(request))
        throw Error(missingConditionsMessage());
    auto db = ClinicDatabase::open(c.config);
    // The process's current directory is passed to the builder as a separate folder, alongside the
    // config.
    const NonResidentOutcome outcome
        = makeNonResidentRegister(*db, c.config, request, QDir::currentPath(), c.progress);
    if (!outcome.registerPath.isEmpty())
        c.out << "Реестр: " << QDir::toNativeSeparators(outcome.registerPath) << "\n";
    if (!outcome.invoicePath.isEmpty())
        c.out << "Счет-фактура: " << QDir::toNativeSeparators(outcome.invoicePath) << "\n";
    // A message from the builder, if there is one, is printed after the paths.
    if (!outcome.message.isEmpty())
        c.out << outcome.message << "\n";
    return 0;
}

void printWritten(CommandContext &c, const LocalRegisterOutcome &outcome)
{
    if (!outcome.registerPath.isEmpty())
        c.out << "Реестр: " << QDir::toNativeSeparators(outcome.registerPath) << "\n";
    if (!outcome.invoicePath.isEmpty())
        c.out << "Счет-фактура: " << QDir::toNativeSeparators(outcome.invoicePath) << "\n";
}

int runBudget(CommandContext &c, const CommandArgs &args)
{
    BudgetRegisterRequest request;
    request.mode = modeOf(args);
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    // Cases is refused here, and that includes a missing --mode, so this command needs --mode
    // register or invoice. The period check also runs before the database is opened.
    if (request.mode == RegisterMode::Cases || !request.period().isComplete())
        throw Error(missingConditionsMessage());
    auto db = ClinicDatabase::open(c.config);
    const LocalRegisterOutcome outcome = makeBudgetRegister(*db, c.config, request, c.progress);
    // The builder's summary line comes first, followed by the same path lines that printWritten
    // prints.
    c.out << writtenMessage(outcome) << "\n";
    printWritten(c, outcome);
    return 0;
}

int runSections(CommandContext &c, const CommandArgs &args)
{
    // Either date may be a null QDate when its option is absent or blank. No completeness check is
    // made here, and the period goes to the builder as given.
    const Period period { args.date(QStringLiteral("--from")), args.date(QStringLiteral("--to")) };
    auto db = ClinicDatabase::open(c.config);
    const LocalRegisterOutcome outcome = makeSectionRegister(*db, c.config, period, c.progress);
    c.out << writtenMessage(outcome) << "\n";
    printWritten(c, outcome);
    return 0;
}

// The registrar's fields are: command name, usage, description, options that take a value, flag
// options and handler. The command is registered when this static object is constructed.
const CommandRegistrar budgetCommand({ QStringLiteral("register budget"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] --mode register|invoice"),
    QStringLiteral("реестр пролеченных больных или сводная счет-фактура по бюджету (Бюджет/БРеестр.xlsx, "
                   "Бюджет/БСчет-факт.xlsx; ошибкибюд.prn в текущем каталоге)"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--mode") }, {}, runBudget });

const CommandRegistrar sectionsCommand({ QStringLiteral("register sections"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]"),
    QStringLiteral("реестр местных больных по участкам (Отчеты/Реестр.xlsx; ошибки.prn в текущем каталоге)"),
    { QStringLiteral("--from"), QStringLiteral("--to") }, {}, runSections });

const CommandRegistrar nonResidentCommand({ QStringLiteral("register nonresident"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--mode cases|register|invoice] [--xml] "
                   "[--include-unidentified]"),
    QStringLiteral(
        "реестр и счет-фактура для иногороднего населения (Отчеты/Иногородние; --xml: вариант "
        "кнопки XML; --include-unidentified: рассчитываются все; ошибки_иног.prn в текущем каталоге)"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--mode") },
    { QStringLiteral("--xml"), QStringLiteral("--include-unidentified") }, runNonResident });

const CommandRegistrar localCommand({ QStringLiteral("register local"),
    QStringLiteral(
        "[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] (--insurer КОД | --all) [--mode cases|register|invoice]"),
    QStringLiteral("реестр и счет-фактура для местного населения (с учетом обращений), "
                   "либо реестр или счет-фактура отдельно"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--insurer"),
        QStringLiteral("--mode") },
    { QStringLiteral("--all") }, runLocal });

} // namespace
