#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "rmis/CaseConversion.h"
#include "rmis/FormatCheck.h"
#include "rmis/RmisWorkFolder.h"

namespace {

// Every command of the RMIS form prepares what opening the form prepares.
std::unique_ptr<TableSet> openRmisForm(const Config &config)
{
    std::unique_ptr<TableSet> db = ClinicDatabase::open(config);
    RmisWorkFolder::prepare(config, *db);
    return db;
}

QString onePackage(const CommandArgs &args)
{
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один пакет РМИС (h*.zip)"));
    return args.positional().first();
}

int runCheckFormat(CommandContext &c, const CommandArgs &args)
{
    const QString package = onePackage(args);
    const std::unique_ptr<TableSet> db = openRmisForm(c.config);
    for (const QString &message : checkPackageFormat(c.config, *db, package, c.progress))
        c.out << message << "\n";
    return 0;
}

const CommandRegistrar checkFormatCommand({ QStringLiteral("rmis check-format"), QStringLiteral("ПАКЕТ"),
    QStringLiteral(
        "загрузить пакет РМИС (h*.zip, формат 2.1) с проверкой формата; печатает сообщения проверки, "
        "по одному в строке"),
    {}, {}, runCheckFormat });

// The button "Преобразовать для добавления в базу поликлиники": the reminder,
// the passes as the middle button shows them, the button's caption.
int runConvert(CommandContext &c, const CommandArgs &args)
{
    const QString package = onePackage(args);
    const std::unique_ptr<TableSet> db = openRmisForm(c.config);
    c.out << RmisConversion::reminder(c.config) << "\n";
    RmisConversion::prepare(c.config);
    const RmisConversion::Result result
        = RmisConversion::convert(c.config, *db, package, args.has(QStringLiteral("--nurses")), c.progress);
    for (const QString &status : result.statuses)
        c.out << status << "\n";
    c.out << result.caption << "\n";
    return 0;
}

const CommandRegistrar convertCommand({ QStringLiteral("rmis convert"), QStringLiteral("ПАКЕТ [--nurses]"),
    QStringLiteral(
        "преобразовать пакет РМИС (h*.zip, формат 3.x) в статталоны для добавления в базу поликлиники "
        "(Из_ЕРМИС в каталоге отчетов; --nurses: с проверкой м/сестер); печатает напоминание, этапы и итог"),
    {}, { QStringLiteral("--nurses") }, runConvert });

} // namespace
