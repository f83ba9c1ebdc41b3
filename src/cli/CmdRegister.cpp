#include "billing/LocalRegister.h"
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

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
    if (args.has(QStringLiteral("--all")) == args.has(QStringLiteral("--insurer")))
        throw Error(QStringLiteral("Задайте либо --insurer, либо --all"));
    request.scope = args.has(QStringLiteral("--insurer")) ? InsurerScope::One : InsurerScope::All;
    request.insurer = InsurerCode(args.value(QStringLiteral("--insurer")));
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    if (makesNothing(request))
        throw Error(makesNothingMessage());
    auto db = ClinicDatabase::open(c.config);
    if (request.scope == InsurerScope::One)
        requireLocalInsurer(*db, request.insurer);
    const LocalRegisterOutcome outcome = makeLocalRegister(*db, c.config, request, c.progress);
    if (!outcome.registerPath.isEmpty())
        c.out << "Реестр: " << QDir::toNativeSeparators(outcome.registerPath) << "\n";
    if (!outcome.invoicePath.isEmpty())
        c.out << "Счет-фактура: " << QDir::toNativeSeparators(outcome.invoicePath) << "\n";
    return 0;
}

const CommandRegistrar localCommand({ QStringLiteral("register local"),
    QStringLiteral(
        "[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] (--insurer КОД | --all) [--mode cases|register|invoice]"),
    QStringLiteral("реестр и счет-фактура для местного населения (с учетом обращений), "
                   "либо реестр или счет-фактура отдельно"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--insurer"),
        QStringLiteral("--mode") },
    { QStringLiteral("--all") }, runLocal });

} // namespace
