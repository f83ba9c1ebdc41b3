#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "directories/DirectorySource.h"
#include "directories/TariffDirectories.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

TariffKind kindOf(const CommandArgs &args)
{
    return tariffKindNamed(args.required(QStringLiteral("--kind")));
}

QDate startOf(const CommandArgs &args)
{
    const QDate date = args.date(QStringLiteral("--date"));
    if (!date.isValid())
        throw Error(QStringLiteral("Задайте дату начала действия справочника: --date ДД.ММ.ГГГГ"));
    return date;
}

int runLoad(CommandContext &c, const CommandArgs &args)
{
    const TariffKind kind = kindOf(args);
    auto db = ClinicDatabase::open(c.config);
    if (kind == TariffKind::Veterans) {
        c.out << loadVeteranTariffs(*db, c.progress) << "\n"
              << "Все\n";
        return 0;
    }
    const DatedLoadPlan plan = planTariffLoad(*db, kind, startOf(args), c.progress);
    if (plan.asks())
        c.out << plan.question() << (args.has(QStringLiteral("--again")) ? ": OK" : ": нет") << "\n";
    const int appended = runDatedLoad(*db, plan, args.has(QStringLiteral("--again")), c.progress);
    if (appended > 0 || !plan.asks()) {
        for (const QString &remark : plan.rows.remarks())
            c.out << remark << "\n";
    }
    c.out << appended << "\n";
    return 0;
}

int runPrint(CommandContext &c, const CommandArgs &args)
{
    const TariffKind kind = kindOf(args);
    const QDate date = startOf(args);
    auto db = ClinicDatabase::open(c.config);
    const QString path = printTariffDirectory(*db, c.config.startDir(), kind, date, c.progress);
    c.out << QDir::toNativeSeparators(path) << "\n";
    return 0;
}

int runClear(CommandContext &c, const CommandArgs &args)
{
    if (kindOf(args) != TariffKind::Veterans)
        throw Error(QStringLiteral(
            "Очистить можно только дополнительный справочник участников ВОВ: --kind veterans"));
    auto db = ClinicDatabase::open(c.config);
    clearDirectory(*db, tariffTable(TariffKind::Veterans));
    c.out << "Справочник очищен\n";
    return 0;
}

int runShow(CommandContext &c, const CommandArgs &args)
{
    const TariffKind kind = kindOf(args);
    auto db = ClinicDatabase::open(c.config);
    if (kind == TariffKind::Oms) {
        const QStringList dates = loadedTariffDates(*db);
        c.out << "Загружены справочники на дату\n" << dates[0] << "\n";
        if (!dates[1].isEmpty())
            c.out << dates[1] << "\n";
    }
    const GridQuery grid = tariffGrid(kind);
    QStringList head;
    for (const GridColumn &column : grid.columns())
        head << column.caption;
    c.out << head.join(QLatin1Char('\t')) << "\n";
    for (const QStringList &row : grid.readShown(*db))
        c.out << row.join(QLatin1Char('\t')) << "\n";
    return 0;
}

const QString kindUsage = QStringLiteral("--kind oms|budget|paid|veterans");

const CommandRegistrar loadCommand(
    { QStringLiteral("directory tariffs load"), kindUsage + QStringLiteral(" [--date ДД.ММ.ГГГГ] [--again]"),
        QStringLiteral("загрузить справочник посещений и услуг (FYS.DBF, FYSB.DBF, FYSV.DBF из IBDBase)"),
        { QStringLiteral("--kind"), QStringLiteral("--date") }, { QStringLiteral("--again") }, runLoad });

const CommandRegistrar printCommand(
    { QStringLiteral("directory tariffs print"), QStringLiteral("--kind oms|budget|paid --date ДД.ММ.ГГГГ"),
        QStringLiteral("печать справочника посещений и услуг с даты (Отчеты/spfys.xlsx)"),
        { QStringLiteral("--kind"), QStringLiteral("--date") }, {}, runPrint });

const CommandRegistrar clearCommand(
    { QStringLiteral("directory tariffs clear"), QStringLiteral("--kind veterans"),
        QStringLiteral("очистить дополнительный справочник услуг для участников ВОВ"),
        { QStringLiteral("--kind") }, {}, runClear });

const CommandRegistrar showCommand({ QStringLiteral("directory tariffs show"), kindUsage,
    QStringLiteral("строки справочника посещений и услуг и даты загруженных справочников"),
    { QStringLiteral("--kind") }, {}, runShow });

} // namespace
