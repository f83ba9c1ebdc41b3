/*
 * Registers the commands that create, upgrade, reindex and migrate the clinic database. init
 * creates the database when it is missing, optionally copies the templates, and then runs the same
 * structure upgrade as "upgrade", so both commands leave the structure current. migrate moves the
 * database from a file to a PostgreSQL server, or from a server to a new file. The direction is
 * chosen by the one option given, and the command refuses when the database is already on that
 * side. Messages that the upgrade raises through its observer are printed instead of being shown.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "db/Migration.h"
#include "db/Reindex.h"
#include "db/StructureUpgrade.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "platform/TemplateFolders.h"

#include <QDir>
#include <QFile>

namespace {

// The command line prints the upgrade's messages instead of asking.
class PrintingUpgradeObserver : public UpgradeObserver
{
public:
    // Holds a reference to the stream, so the observer must not outlive the stream it was given.
    explicit PrintingUpgradeObserver(QTextStream &out)
        : m_out(out)
    {
    }
    // A text stream has no titles, so showTitles and hideTitles do nothing.
    void showTitles(const QString &, const QString &) override { }
    // The confirmation text is printed and the call returns at once, without waiting for any
    // answer.
    void confirm(const QString &message) override { m_out << message << "\n"; }
    void hideTitles() override { }

private:
    QTextStream &m_out;
};

int upgrade(CommandContext &c)
{
    PrintingUpgradeObserver observer(c.out);
    const Config &config = c.config;
    // The upgrade receives a function that rereads the configuration from the start directory,
    // rather than the Config already loaded here.
    const int steps
        = runStructureUpgrade([&config] { return Config::read(config.startDir()); }, observer);
    c.out << QStringLiteral("Изменение структуры базы: выполнено шагов %1").arg(steps) << "\n";
    return 0;
}

// The program's templates copied into the clinic's "Шаблоны", where the clinic may edit them.
void copyProgramTemplates(CommandContext &c)
{
    const QString to = c.config.templatesDir();
    // copyTemplates returns the names of the files it copied, and only their count is printed.
    const QStringList copied = copyTemplates(programTemplatesDir(), to);
    c.out << QStringLiteral("Скопировано шаблонов в %1: %2").arg(QDir::toNativeSeparators(to)).arg(copied.size())
          << "\n";
}

int init(CommandContext &c, const CommandArgs &args)
{
    // A null result means nothing was created, so the message appears only for a new database.
    if (const std::unique_ptr<TableSet> made = ClinicDatabase::createIfMissing(c.config))
        c.out << QStringLiteral("Создана база данных %1").arg(QDir::toNativeSeparators(made->path())) << "\n";
    if (args.has(QStringLiteral("--templates")))
        copyProgramTemplates(c);
    // The upgrade runs every time, whether the database is new or existing.
    return upgrade(c);
}

int reindex(CommandContext &c, const CommandArgs &args)
{
    ReindexGroups groups;
    // Each flag turns on one group independently of the others.
    groups.database = args.has(QStringLiteral("--db"));
    groups.registry = args.has(QStringLiteral("--registry"));
    groups.directories = args.has(QStringLiteral("--directories"));
    groups.archive = args.has(QStringLiteral("--archive"));
    auto set = ClinicDatabase::open(c.config);
    for (const QString &done : reindexTables(*set, groups, c.progress))
        c.out << done << "\n";
    return 0;
}

// The clinic database of a file copied onto a server: prints the lines of veldora.ini to use it.
int migrateToServer(CommandContext &c, const QString &server)
{
    // A connection string that carries a password is refused before anything is opened, so the
    // password never has to be typed on the command line.
    if (Config::carriesPassword(server))
        throw Error(QStringLiteral("Пароль не передается в командной строке: уберите password из строки "
                                   "соединения и задайте его в файле .pgpass"));
    // Migration to a server starts only from a file database. A configured server means the
    // database is already on one.
    if (!c.config.databaseServer().isEmpty())
        throw Error(QStringLiteral("База данных клиники уже на сервере: %1").arg(c.config.databaseServer()));
    const std::unique_ptr<TableSet> source = ClinicDatabase::open(c.config);
    // The target is reached through the given connection string, with the database directory also
    // passed.
    const std::unique_ptr<TableSet> target = TableSet::connect(c.config.dbDir(), server);
    // Each report line of the migration is echoed before the configuration lines are printed.
    for (const QString &line : migrateClinicDatabase(*source, *target, c.progress))
        c.out << line << "\n";
    c.out << QStringLiteral("База данных перенесена на сервер. Чтобы работать с ней, впишите в veldora.ini:")
          << "\n[Database]\nEngine=PostgreSQL\nConnection=" << server << "\n";
    return 0;
}

// The clinic database of a server copied into a new file in a folder.
int migrateToFile(CommandContext &c, const QString &dir)
{
    // The reverse direction needs a configured server as its source.
    if (c.config.databaseServer().isEmpty())
        throw Error(QStringLiteral("База данных клиники не на сервере: переносить нечего"));
    const std::unique_ptr<TableSet> source = ClinicDatabase::open(c.config);
    // mkpath creates any missing parent folders, so a new nested path is accepted.
    QDir().mkpath(dir);
    std::unique_ptr<TableSet> target = TableSet::create(dir); // refuses a folder that has a database
    QStringList report;
    try {
        report = migrateClinicDatabase(*source, *target, c.progress);
    } catch (...) {
        // Resetting the target first releases it before its file is removed.
        target.reset();
        QFile::remove(TableSet::filePath(dir)); // no half-made database stays behind
        // After the cleanup the original exception is rethrown unchanged.
        throw;
    }
    for (const QString &line : report)
        c.out << line << "\n";
    c.out << QStringLiteral("База данных перенесена в %1. Чтобы работать с ней, уберите из veldora.ini раздел "
                            "[Database] и укажите IBDBase=%2")
                 .arg(QDir::toNativeSeparators(TableSet::filePath(dir)), QDir::toNativeSeparators(dir))
          << "\n";
    return 0;
}

int migrate(CommandContext &c, const CommandArgs &args)
{
    const QString server = args.value(QStringLiteral("--to-postgres"));
    const QString dir = args.value(QStringLiteral("--to-sqlite"));
    // Exactly one of the two options must be given. Both empty and both set are refused with the
    // same message.
    if (server.isEmpty() == dir.isEmpty())
        throw Error(QStringLiteral("Укажите одно: --to-postgres СТРОКА_СОЕДИНЕНИЯ или --to-sqlite КАТАЛОГ"));
    // An empty server means --to-sqlite was the option given.
    return server.isEmpty() ? migrateToFile(c, dir) : migrateToServer(c, server);
}

const CommandRegistrar initCommand({ QStringLiteral("init"), QStringLiteral("[--templates]"),
    QStringLiteral("создать базу данных в каталоге IBDBase, если ее там нет, и привести ее структуру к "
                   "текущей; с --templates скопировать шаблоны программы в папку Шаблоны стартового каталога "
                   "(уже лежащие там не заменяются)"),
    {}, { QStringLiteral("--templates") }, init });
const CommandRegistrar migrateCommand({ QStringLiteral("migrate"),
    QStringLiteral("(--to-postgres СТРОКА_СОЕДИНЕНИЯ | --to-sqlite КАТАЛОГ)"),
    QStringLiteral("перенести базу данных клиники из файла в пустую базу сервера PostgreSQL или с сервера в "
                   "новый файл каталога, сверив число строк и суммы каждой таблицы"),
    { QStringLiteral("--to-postgres"), QStringLiteral("--to-sqlite") }, {}, migrate });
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
