#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "registers/ServicesPreparation.h"
#include "registers/ServicesRegister.h"

#include <QDir>

namespace {

int choice(const CommandArgs &args, const QString &option)
{
    bool ok = false;
    const int value = args.value(option).toInt(&ok);
    if (!ok || value < 0 || value > 3)
        throw Error(QStringLiteral("%1: задайте число от 0 до 3").arg(option));
    return value;
}

int runServices(CommandContext &c, const CommandArgs &args)
{
    const bool emergency = args.has(QStringLiteral("--emergency"));
    const bool preventive = args.has(QStringLiteral("--preventive"));
    const bool byKind = args.has(QStringLiteral("--kind")) || args.has(QStringLiteral("--category"));
    if (int(emergency) + int(preventive) + int(byKind) != 1)
        throw Error(QStringLiteral("Задайте либо --kind и --category, либо --emergency, либо --preventive"));
    ServicesRegisterRequest request;
    if (byKind) {
        request.kind = ServicesKind(choice(args, QStringLiteral("--kind")));
        request.category = ServicesCategory(choice(args, QStringLiteral("--category")));
    }
    ServicesPeriod period;
    period.from = request.from = args.date(QStringLiteral("--from"));
    period.to = request.to = args.date(QStringLiteral("--to"));
    period.identifiedOnly = args.has(QStringLiteral("--identified"));
    if (!period.complete())
        throw Error(servicesMissingDatesMessage());
    auto db = ClinicDatabase::open(c.config);
    prepareServices(*db, c.config, period, c.progress);
    c.out << "Собираем обращения\n" << "Подготовка закончена\n";
    const QString startDir = c.config.startDir();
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

} // namespace
