#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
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

int runCheckFormat(CommandContext &c, const CommandArgs &args)
{
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один пакет РМИС (h*.zip)"));
    const std::unique_ptr<TableSet> db = openRmisForm(c.config);
    for (const QString &message : checkPackageFormat(c.config, *db, args.positional().first(), c.progress))
        c.out << message << "\n";
    return 0;
}

const CommandRegistrar checkFormatCommand({ QStringLiteral("rmis check-format"), QStringLiteral("ПАКЕТ"),
    QStringLiteral(
        "загрузить пакет РМИС (h*.zip, формат 2.1) с проверкой формата; печатает сообщения проверки, "
        "по одному в строке"),
    {}, {}, runCheckFormat });

} // namespace
