/*
 * Runs the rmis subcommands, which load, convert and delete RMIS data and fill parents and staff
 * codes from RMIS files. Each handler first checks its positional argument or options. It then
 * opens ClinicDatabase, calls one RMIS routine and prints the messages, counts or captions it gets
 * back, one per line. Only check-format and convert go through openRmisForm, which also prepares
 * the RMIS work folder. Remove, parents and the two staff-code commands open the database on its
 * own.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "rmis/CaseConversion.h"
#include "rmis/FormatCheck.h"
#include "rmis/ParentsData.h"
#include "rmis/RmisRemoval.h"
#include "rmis/RmisWorkFolder.h"
#include "rmis/StaffCodes.h"

namespace {

// Every command of the RMIS form prepares what opening the form prepares.
std::unique_ptr<TableSet> openRmisForm(const Config &config)
{
    // The work folder is prepared only after the database opens. The open table set is then handed
    // back, and the caller owns it through the unique_ptr.
    std::unique_ptr<TableSet> db = ClinicDatabase::open(config);
    RmisWorkFolder::prepare(config, *db);
    return db;
}

QString onePackage(const CommandArgs &args)
{
    // Exactly one positional argument is accepted; giving none or two packages throws.
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один пакет РМИС (h*.zip)"));
    return args.positional().first();
}

int runCheckFormat(CommandContext &c, const CommandArgs &args)
{
    const QString package = onePackage(args);
    const std::unique_ptr<TableSet> db = openRmisForm(c.config);
    // Each message the check returns is printed on its own line, in the order it was returned.
    for (const QString &message : checkPackageFormat(c.config, *db, package, c.progress))
        c.out << message << "\n";
    return 0;
}

const CommandRegistrar checkFormatCommand({ QStringLiteral("rmis check-format"), QStringLiteral("ПАКЕТ"),
    QStringLiteral(
        "загрузить пакет РМИС (h*.zip, формат 2.1) с проверкой формата; печатает сообщения проверки, "
        "по одному в строке"),
    {}, {}, runCheckFormat });

// The button "Преобразовать для добавления в базу поликлиники": the reminder,
// the passes as the middle button shows them, the button's caption.
int runConvert(CommandContext &c, const CommandArgs &args)
{
    const QString package = onePackage(args);
    const std::unique_ptr<TableSet> db = openRmisForm(c.config);
    // The reminder is printed before prepare() and convert() run, so it appears even if the
    // conversion later throws.
    c.out << RmisConversion::reminder(c.config) << "\n";
    RmisConversion::prepare(c.config);
    // --nurses is a flag option, so its presence alone becomes the bool passed to convert().
    const RmisConversion::Result result
        = RmisConversion::convert(c.config, *db, package, args.has(QStringLiteral("--nurses")), c.progress);
    for (const QString &status : result.statuses)
        c.out << status << "\n";
    c.out << result.caption << "\n";
    return 0;
}

const CommandRegistrar convertCommand({ QStringLiteral("rmis convert"), QStringLiteral("ПАКЕТ [--nurses]"),
    QStringLiteral(
        "преобразовать пакет РМИС (h*.zip, формат 3.x) в статталоны для добавления в базу поликлиники "
        "(Из_ЕРМИС в каталоге отчетов; --nurses: с проверкой м/сестер); печатает напоминание, этапы и итог"),
    {}, { QStringLiteral("--nurses") }, runConvert });

// The choice of "Страховая": one must be named, there is no default.
RmisRemoval::Choice removalChoice(const CommandArgs &args)
{
    // Every choice named is collected so that the count can reject combinations. For example,
    // --insurer 2779 --all gives two entries and throws, and naming nothing gives none and throws.
    QList<RmisRemoval::Choice> named;
    const QString insurer = args.value(QStringLiteral("--insurer"));
    // An insurer value outside the two listed throws at once, before the count check runs.
    if (insurer == u"2778")
        named << RmisRemoval::Choice::Insurer2778;
    else if (insurer == u"2779")
        named << RmisRemoval::Choice::Insurer2779;
    else if (!insurer.isEmpty())
        throw Error(QStringLiteral("Страховая %1 не из списка: 2778, 2779").arg(insurer));
    if (args.has(QStringLiteral("--non-residents")))
        named << RmisRemoval::Choice::NonResidents;
    if (args.has(QStringLiteral("--all")))
        named << RmisRemoval::Choice::All;
    if (named.size() != 1)
        throw Error(
            QStringLiteral("Укажите одно из: --insurer 2778, --insurer 2779, --non-residents, --all"));
    return named.first();
}

// The button "Удалить": the message naming the choice, then the count deleted.
int runRemove(CommandContext &c, const CommandArgs &args)
{
    const RmisRemoval::Choice choice = removalChoice(args);
    const std::unique_ptr<TableSet> db = ClinicDatabase::open(c.config);
    // The message naming the choice is printed before the deletion runs; the value remove()
    // returns is printed after it.
    c.out << RmisRemoval::message(choice) << "\n";
    c.out << RmisRemoval::remove(*db, choice, c.progress) << "\n";
    return 0;
}

const CommandRegistrar removeCommand(
    { QStringLiteral("rmis remove"), QStringLiteral("(--insurer 2778|2779 | --non-residents | --all)"),
        QStringLiteral(
            "удалить статталоны, добавленные из ЕРМИС, со всеми их записями (страховой, иногородних или "
            "все); печатает сообщение и число удаленных"),
        { QStringLiteral("--insurer") }, { QStringLiteral("--non-residents"), QStringLiteral("--all") },
        runRemove });

QString oneFile(const CommandArgs &args, const QString &filter)
{
    // Like onePackage, this demands exactly one positional argument. The filter text appears only
    // in the error message.
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один файл (%1)").arg(filter));
    return args.positional().first();
}

int runParents(CommandContext &c, const CommandArgs &args)
{
    const QString path = oneFile(args, ParentsData::fileFilter());
    const std::unique_ptr<TableSet> db = ClinicDatabase::open(c.config);
    // fill() does the work and returns a result, which summary() turns into the single printed
    // line.
    c.out << ParentsData::summary(ParentsData::fill(*db, path, c.progress)) << "\n";
    return 0;
}

const CommandRegistrar parentsCommand({ QStringLiteral("rmis parents fill"), QStringLiteral("ФАЙЛ"),
    QStringLiteral("заполнить файл родителей из файла персональных данных РМИС (l*.xml); печатает "
                   "число записей"),
    {}, {}, runParents });

int runStaffLoad(CommandContext &c, const CommandArgs &args)
{
    const QString path = oneFile(args, StaffCodes::loadFilter());
    const std::unique_ptr<TableSet> db = ClinicDatabase::open(c.config);
    // load() takes the config as well as the database and file, unlike recode() below.
    c.out << StaffCodes::summary(StaffCodes::load(c.config, *db, path, c.progress)) << "\n";
    return 0;
}

const CommandRegistrar staffLoadCommand({ QStringLiteral("rmis staff-codes load"), QStringLiteral("ФАЙЛ"),
    QStringLiteral("загрузить коды ЕРМИС врачей и медсестер по СНИЛСу из справочника сотрудников (e*.xml); "
                   "печатает число измененных строк"),
    {}, {}, runStaffLoad });

int runStaffRecode(CommandContext &c, const CommandArgs &args)
{
    const QString path = oneFile(args, StaffCodes::recodeFilter());
    const std::unique_ptr<TableSet> db = ClinicDatabase::open(c.config);
    c.out << StaffCodes::summary(StaffCodes::recode(*db, path, c.progress)) << "\n";
    return 0;
}

const CommandRegistrar staffRecodeCommand({ QStringLiteral("rmis staff-codes recode"), QStringLiteral("ФАЙЛ"),
    QStringLiteral("перекодировать заполненные коды ЕРМИС по файлу перекодировки (emp_list_convert*.xml); "
                   "печатает число измененных строк"),
    {}, {}, runStaffRecode });

} // namespace
