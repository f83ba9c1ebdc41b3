#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "service/Archive.h"

namespace {

int archive(CommandContext &c, const CommandArgs &args, ArchiveDirection direction)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << moveCoupons(*db, direction, period.from, period.to, c.progress).label << "\n";
    return 0;
}

const QStringList dates = { QStringLiteral("--from"), QStringLiteral("--to") };

const QString datesUsage = QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]");

const CommandRegistrar outCommand(
    { QStringLiteral("archive out"), datesUsage, QStringLiteral("убрать в архив статталоны за период"), dates,
        {}, [](CommandContext &c, const CommandArgs &a) { return archive(c, a, ArchiveDirection::Out); } });
const CommandRegistrar backCommand({ QStringLiteral("archive back"), datesUsage,
    QStringLiteral("добавить из архива статталоны за период"), dates, {},
    [](CommandContext &c, const CommandArgs &a) { return archive(c, a, ArchiveDirection::Back); } });

} // namespace
