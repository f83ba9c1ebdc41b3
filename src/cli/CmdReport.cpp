/*
 * Runs the report subcommands: staff work coefficients and the three single-channel tariff steps
 * (collect, compute and list). Each handler that takes a period requires that period to be
 * complete before it opens ClinicDatabase. It then calls the matching builder and prints what that
 * builder returns, usually a written file path. The compute step only reads sums and prints the
 * unit tariff unless --save is given, in which case it also writes the tariff files and lists
 * them.
 */
#include "billing/ClinicData.h"
#include "billing/SingleChannelTariff.h"
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "stats/StaffCoefficients.h"

#include <QDir>

namespace {

// The staff work coefficients: the path of the workbook written.
int runCoefficients(CommandContext &c, const CommandArgs &args)
{
    // args.period() yields a null QDate for each of --from and --to that is absent or blank, and
    // throws on a malformed date.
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

// The single-channel tariff, step by step as the window's three buttons.
int runSingleChannelCollect(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    // The database folder and the current working directory are passed as separate locations.
    const SingleChannelCollectRun run
        = collectSingleChannel(*db, c.config.dbDir(), QDir::currentPath(), period, c.progress);
    c.out << singleChannelCollectSummary(run) << "\n" << run.listingPath << "\n";
    return 0;
}

int runSingleChannelCompute(CommandContext &c, const CommandArgs &args)
{
    const Period period = args.period();
    period.requireComplete();
    const QString text = args.value(QStringLiteral("--amount"));
    const std::optional<Money> amount = amountOf(text);
    // Text that amountOf cannot parse stops the command before the database is opened.
    if (!amount)
        throw Error(badAmountMessage(text));
    auto db = ClinicDatabase::open(c.config);
    const SingleChannelSums sums = singleChannelSums(*db, period);
    const std::optional<Money> unit = unitTariff(*amount, sums);
    // Without a unit tariff, the no-visits message is printed and the command still returns 0.
    if (!unit) {
        c.out << noVisitsMessage() << "\n";
        return 0;
    }
    // A copy is made so that replace() can turn CRLF line breaks into plain LF for the console.
    // The save question is printed, but no answer is read; the --save flag decides instead.
    c.out << QString(singleChannelMessage(sums, *unit)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
          << "\n"
          << saveTariffQuestion(*unit) << "\n";
    if (!args.has(QStringLiteral("--save")))
        return 0;
    // The OGRN is loaded only when saving. Each path the save returns is printed on its own line.
    const QString ogrn = ClinicData::load(*db).ogrn;
    for (const QString &path :
        saveSingleChannelTariff(c.config.dbDir(), c.config.startDir(), ogrn, period, sums, *unit))
        c.out << path << "\n";
    return 0;
}

// Takes no options and no period, and prints the single path the workbook writer returns.
int runSingleChannelList(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << writeSingleChannelWorkbook(*db, c.config.startDir(), c.progress) << "\n";
    return 0;
}

const CommandRegistrar singleChannelCollectCommand({ QStringLiteral("report single-channel collect"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]"),
    QStringLiteral(
        "данные для тарифа по одноканальному финансированию за период (rasch_odn; ошибки_однок.prn в "
        "текущем каталоге)"),
    { QStringLiteral("--from"), QStringLiteral("--to") }, {}, runSingleChannelCollect });

const CommandRegistrar singleChannelComputeCommand({ QStringLiteral("report single-channel compute"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--amount СУММА] [--save]"),
    QStringLiteral("рассчитать тариф по одноканальному финансированию (--save: сохранить в OK_TAR.DBF базы и "
                   "Отчеты/2778, 2779, 2989, Иногородние)"),
    { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--amount") },
    { QStringLiteral("--save") }, runSingleChannelCompute });

const CommandRegistrar singleChannelListCommand({ QStringLiteral("report single-channel list"), QString(),
    QStringLiteral("вывести данные для тарифа по одноканальному финансированию (Отчеты/реестру.xlsx)"), {},
    {}, runSingleChannelList });

} // namespace
