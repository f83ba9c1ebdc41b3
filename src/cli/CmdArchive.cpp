#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "service/Archive.h"

namespace {

int archive(CommandContext &c, const CommandArgs &args, ArchiveDirection direction)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << moveCoupons(*db, direction, period.from, period.to).label << "\n";
    return 0;
}

const QStringList dates = { QStringLiteral("--from"), QStringLiteral("--to") };

const CommandRegistrar outCommand({ QStringLiteral("archive out"), QStringLiteral("[--from D] [--to D]"),
    QStringLiteral("move the coupons of the period into the archive"), dates, {},
    [](CommandContext &c, const CommandArgs &a) { return archive(c, a, ArchiveDirection::Out); } });
const CommandRegistrar backCommand({ QStringLiteral("archive back"), QStringLiteral("[--from D] [--to D]"),
    QStringLiteral("bring the coupons of the period back from the archive"), dates, {},
    [](CommandContext &c, const CommandArgs &a) { return archive(c, a, ArchiveDirection::Back); } });

} // namespace
