/*
 * Registers two oncology commands: one writes the treatment cases of a complete period to a list,
 * and the other runs fillOncologyReasons on the opened database and exits with 1 when
 * fill.fileFound is false.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "entry/OncologyCases.h"

namespace {

int runList(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    // The period's from and to dates are passed separately, and only the summary is printed.
    c.out << writeOncologyList(*db, c.config, period.from, period.to).summary() << "\n";
    return 0;
}

int runFill(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    const OncologyFill fill = fillOncologyReasons(*db, c.config);
    c.out << fill.summary() << "\n";
    // The summary is printed either way, and the non-zero status reports that the file was not
    // found.
    return fill.fileFound ? 0 : 1;
}

const CommandRegistrar listCommand(
    { QStringLiteral("onko list"), QStringLiteral("--from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ"),
        QStringLiteral("случаи ОНКО-лечения без повода обращения в Отчеты/Реестр.xlsx"),
        { QStringLiteral("--from"), QStringLiteral("--to") }, {}, runList });

// This command takes no options, so its usage text is empty and both option lists are empty.
const CommandRegistrar fillCommand({ QStringLiteral("onko fill"), QString(),
    QStringLiteral("повод обращения по случаям ОНКО-лечения из заполненного Отчеты/Реестр.xlsx"), {}, {},
    runFill });

} // namespace
