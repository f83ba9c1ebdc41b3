#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "exports/InsurerExport.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

// The form offers only the insurers of the local territory.
void requireLocalInsurer(const TableSet &db, const QString &insurer)
{
    const bool known
        = db.scalar(QStringLiteral(
                        "SELECT count(*) FROM \"Compan\" WHERE \"Kod_ter\" = '1137' AND \"Kod_Kom\" = ?"),
                { insurer.trimmed() })
              .toInt()
        > 0;
    if (!known)
        throw Error(QStringLiteral("Страховая компания %1 не найдена в справочнике компаний территории 1137")
                        .arg(insurer));
}

int runInsurer(CommandContext &c, const CommandArgs &args)
{
    InsurerExportRequest request;
    request.insurer = args.value(QStringLiteral("--insurer"));
    if (request.insurer.isEmpty())
        throw Error(QStringLiteral("Задайте страховую компанию: --insurer КОД"));
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    auto db = ClinicDatabase::open(c.config);
    requireLocalInsurer(*db, request.insurer);
    const InsurerExportOutcome outcome = exportInsurerData(*db, c.config, request);
    if (!outcome.ran) {
        c.out << outcome.message << "\n";
        return 0;
    }
    if (outcome.folderCreated)
        c.out << "Создана папка " << QDir::toNativeSeparators(outcome.folder) << "\n";
    c.out << outcome.done << "\n";
    return 0;
}

const CommandRegistrar insurerCommand(
    { QStringLiteral("export insurer"), QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] --insurer КОД"),
        QStringLiteral("выгрузка данных по страховой компании"),
        { QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--insurer") }, {}, runInsurer });

} // namespace
