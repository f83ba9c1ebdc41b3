/*
 * Runs the services-register commands: the OMS services and visits register, its budget variant,
 * and the paid listings. Each handler builds a request and a period from the options and rejects
 * incomplete ones before it opens ClinicDatabase. It then runs the preparation or collection step
 * on the database. Only after that does it write the register and print its native path.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "registers/BudgetServices.h"
#include "registers/PaidListings.h"
#include "registers/ServicesPreparation.h"
#include "registers/ServicesRegister.h"

#include <QDir>

namespace {

int choice(const CommandArgs &args, const QString &option)
{
    bool ok = false;
    // An absent option reads as an empty value, which toInt rejects, so every option checked here
    // is required. For example, --kind 4 or --kind x throws.
    const int value = args.value(option).toInt(&ok);
    if (!ok || value < 0 || value > 3)
        throw Error(QStringLiteral("%1: задайте число от 0 до 3").arg(option));
    return value;
}

int runServices(CommandContext &c, const CommandArgs &args)
{
    const bool emergency = args.has(QStringLiteral("--emergency"));
    const bool preventive = args.has(QStringLiteral("--preventive"));
    // Giving either --kind or --category selects this mode, and choice() then demands both of
    // them.
    const bool byKind = args.has(QStringLiteral("--kind")) || args.has(QStringLiteral("--category"));
    // Exactly one mode is allowed. --emergency together with --kind sums to 2 and throws; giving
    // no mode sums to 0 and also throws.
    if (int(emergency) + int(preventive) + int(byKind) != 1)
        throw Error(QStringLiteral("Задайте либо --kind и --category, либо --emergency, либо --preventive"));
    ServicesRegisterRequest request;
    if (byKind) {
        request.kind = ServicesKind(choice(args, QStringLiteral("--kind")));
        request.category = ServicesCategory(choice(args, QStringLiteral("--category")));
    }
    ServicesPeriod period;
    // The chained assignment keeps the request's dates and the period's dates equal.
    period.from = request.from = args.date(QStringLiteral("--from"));
    period.to = request.to = args.date(QStringLiteral("--to"));
    period.identifiedOnly = args.has(QStringLiteral("--identified"));
    if (!period.complete())
        throw Error(servicesMissingDatesMessage());
    auto db = ClinicDatabase::open(c.config);
    // Preparation runs for all three modes before the writer is chosen, and the two progress lines
    // are printed only after it returns.
    prepareServices(*db, c.config, period, c.progress);
    c.out << "Собираем обращения\n" << "Подготовка закончена\n";
    const QString startDir = c.config.startDir();
    // Only the general writer reads the request with its kind and category; the emergency and
    // preventive writers take the dates alone.
    const QString path = emergency ? writeEmergencyRegister(*db, startDir, period.from, period.to)
        : preventive               ? writePreventiveRegister(*db, startDir, period.from, period.to)
                                   : writeServicesRegister(*db, startDir, request);
    c.out << "Реестр: " << QDir::toNativeSeparators(path) << "\n";
    return 0;
}

const CommandRegistrar servicesCommand({ QStringLiteral("register services"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--identified] (--kind 0..3 --category 0..3 | "
                   "--emergency | --preventive)"),
    QStringLiteral("реестр оказанных услуг и посещений по ОМС (Отчеты; Osrend.prn в текущем каталоге; "
                   "--identified: только по идентифицированным)"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--kind"), QStringLiteral("--category") },
    { QStringLiteral("--identified"), QStringLiteral("--emergency"), QStringLiteral("--preventive") },
    runServices });

int runBudgetServices(CommandContext &c, const CommandArgs &args)
{
    ServicesRegisterRequest request;
    request.kind = ServicesKind(choice(args, QStringLiteral("--kind")));
    request.category = ServicesCategory(choice(args, QStringLiteral("--category")));
    ServicesPeriod period;
    period.from = request.from = args.date(QStringLiteral("--from"));
    period.to = request.to = args.date(QStringLiteral("--to"));
    if (!period.complete())
        throw Error(servicesMissingDatesMessage());
    auto db = ClinicDatabase::open(c.config);
    // The collected result is stored into the database before the register writer runs.
    collectBudgetServices(*db, period, c.progress).store(*db);
    c.out << "Подготовка закончена\n";
    const QString path = writeBudgetServicesRegister(*db, c.config.startDir(), request);
    c.out << "Реестр: " << QDir::toNativeSeparators(path) << "\n";
    return 0;
}

const CommandRegistrar budgetServicesCommand({ QStringLiteral("register services-budget"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] --kind 0..3 --category 0..3"),
    QStringLiteral("реестр оказанных услуг и посещений по бюджету (Отчеты, под именами реестра по ОМС)"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--kind"),
        QStringLiteral("--category") },
    {}, runBudgetServices });

int runPaidListing(CommandContext &c, const CommandArgs &args)
{
    // A name's position in this list becomes the listing number: doctors is 0, patients 1 and
    // organisations 2. A missing or unknown --by gives -1 from indexOf.
    static const QStringList listings
        = { QStringLiteral("doctors"), QStringLiteral("patients"), QStringLiteral("organisations") };
    PaidListingRequest request;
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    request.payment = args.value(QStringLiteral("--payment"));
    request.listing = int(listings.indexOf(args.value(QStringLiteral("--by"))));
    // The employer name comes from the ini file, not from an option.
    request.employerName = paidEmployerName(c.config.iniPath());
    // complete() decides whether the request is sufficient, and a failure throws before the
    // database is opened.
    if (!request.complete())
        throw Error(paidMissingConditionsMessage());
    auto db = ClinicDatabase::open(c.config);
    const QString path = writePaidListing(*db, c.config.startDir(), request, c.progress);
    c.out << "Реестр: " << QDir::toNativeSeparators(path) << "\n";
    return 0;
}

const CommandRegistrar paidListingCommand({ QStringLiteral("register paid"),
    QStringLiteral(
        "[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] --payment 3|4|5 --by doctors|patients|organisations"),
    QStringLiteral("реестр оказанных услуг кроме ОМС и бюджета: платные (3), ДМС (4), другие (5) "
                   "(Все; ошибки.prn в текущем каталоге)"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--payment"), QStringLiteral("--by") },
    {}, runPaidListing });

} // namespace
