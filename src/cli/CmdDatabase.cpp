#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "db/Reindex.h"
#include "db/StructureUpgrade.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

// The command line prints the upgrade's messages instead of asking.
class PrintingUpgradeObserver : public UpgradeObserver
{
public:
    explicit PrintingUpgradeObserver(QTextStream &out)
        : m_out(out)
    {
    }
    void showTitles(const QString &, const QString &) override { }
    void confirm(const QString &message) override { m_out << message << "\n"; }
    void hideTitles() override { }

private:
    QTextStream &m_out;
};

int upgrade(CommandContext &c)
{
    PrintingUpgradeObserver observer(c.out);
    const Config &config = c.config;
    const int steps
        = runStructureUpgrade([&config] { return Config::read(config.startDir()); }, observer);
    c.out << QStringLiteral("Изменение структуры базы: выполнено шагов %1").arg(steps) << "\n";
    return 0;
}

int init(CommandContext &c, const CommandArgs &)
{
    if (const std::unique_ptr<TableSet> made = ClinicDatabase::createIfMissing(c.config))
        c.out << QStringLiteral("Создана база данных %1").arg(QDir::toNativeSeparators(made->path())) << "\n";
    return upgrade(c);
}

int reindex(CommandContext &c, const CommandArgs &args)
{
    ReindexGroups groups;
    groups.database = args.has(QStringLiteral("--db"));
    groups.registry = args.has(QStringLiteral("--registry"));
    groups.directories = args.has(QStringLiteral("--directories"));
    groups.archive = args.has(QStringLiteral("--archive"));
    auto set = ClinicDatabase::open(c.config);
    for (const QString &done : reindexTables(*set, groups, c.progress))
        c.out << done << "\n";
    return 0;
}

const CommandRegistrar initCommand({ QStringLiteral("init"), QString(),
    QStringLiteral("создать базу данных в каталоге IBDBase, если ее там нет, и привести ее структуру к "
                   "текущей"),
    {}, {}, init });
const CommandRegistrar upgradeCommand({ QStringLiteral("upgrade"), QString(),
    QStringLiteral("только привести структуру базы данных к текущей"), {}, {},
    [](CommandContext &c, const CommandArgs &) { return upgrade(c); } });
const CommandRegistrar reindexCommand(
    { QStringLiteral("reindex"), QStringLiteral("[--db] [--registry] [--directories] [--archive]"),
        QStringLiteral("индексация файлов базы данных: --db база, --registry регистратура, --directories "
                       "справочники, --archive архив"),
        {},
        { QStringLiteral("--db"), QStringLiteral("--registry"), QStringLiteral("--directories"),
            QStringLiteral("--archive") },
        reindex });

} // namespace
