#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "stats/StaffCoefficients.h"

#include <QDir>

namespace {

// The staff work coefficients: the path of the workbook written.
int runCoefficients(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    const StaffCoefficientsRun run
        = staffCoefficients(*db, c.config.startDir(), QDir::currentPath(), period, c.progress);
    c.out << run.workbookPath << "\n";
    return 0;
}

const CommandRegistrar coefficientsCommand(
    { QStringLiteral("report coefficients"), QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]"),
        QStringLiteral("коэффициенты работы сотрудников (Отчеты/коэфф.xlsx, врачи.prn в текущем каталоге)"),
        { QStringLiteral("--from"), QStringLiteral("--to") }, {}, runCoefficients });

} // namespace
