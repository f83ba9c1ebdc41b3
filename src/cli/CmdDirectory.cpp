/*
 * Registers the "directory" commands, which load, print, show, clear and search the clinic's
 * reference directories: tariffs, window directories, specialties, territories, insurers,
 * holidays, the registry, veterans, workers, staff, MES, ICD-10, clinics, licences, case costs and
 * modernisation tariffs. Each run function opens the clinic database, calls one routine and prints
 * what it returns: a count, a message, a report path in native separators, or tab-separated grid
 * rows. Dated loads go through a DatedLoadPlan, and --again answers the plan's question in place
 * of a dialog. Person searches turn options into a PersonSearch through a rule object for each
 * directory, then print the found row as its window's grid shows it.
 */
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
    // required() refuses a missing --kind, and tariffKindNamed maps the given word to a
    // TariffKind.
    return tariffKindNamed(args.required(QStringLiteral("--kind")));
}

QDate startOf(const CommandArgs &args)
{
    const QDate date = args.date(QStringLiteral("--date"));
    // Any date that is not valid is refused, so every dated load or print starts from a real start
    // date.
    if (!date.isValid())
        throw Error(QStringLiteral("Задайте дату начала действия справочника: --date ДД.ММ.ГГГГ"));
    return date;
}

int runLoad(CommandContext &c, const CommandArgs &args)
{
    const TariffKind kind = kindOf(args);
    auto db = ClinicDatabase::open(c.config);
    // Veteran tariffs take no date. They skip the plan and --date, and print the load's message
    // followed by a closing line.
    if (kind == TariffKind::Veterans) {
        c.out << loadVeteranTariffs(*db, c.progress) << "\n"
              << "Все\n";
        return 0;
    }
    const DatedLoadPlan plan = planTariffLoad(*db, kind, startOf(args), c.progress);
    // When the plan has a question, the question is printed with the answer --again stands for: OK
    // with the flag, "no" without it.
    if (plan.asks())
        c.out << plan.question() << (args.has(QStringLiteral("--again")) ? ": OK" : ": нет") << "\n";
    // --again is passed as the answer, and the result is the number of rows appended.
    const int appended = runDatedLoad(*db, plan, args.has(QStringLiteral("--again")), c.progress);
    // Remarks are printed when rows were appended, or when nothing had to be asked. A declined
    // question that appended nothing prints no remarks.
    if (appended > 0 || !plan.asks()) {
        for (const QString &remark : plan.rows.remarks())
            c.out << remark << "\n";
    }
    // The appended count is always printed last, including zero.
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
    // Only the veterans directory can be cleared. Any other kind is refused before the database is
    // opened.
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
    // For OMS the loaded dates come first. The first date is printed unconditionally and the
    // second only when it is not empty.
    if (kind == TariffKind::Oms) {
        const QStringList dates = loadedTariffDates(*db);
        c.out << "Загружены справочники на дату\n" << dates[0] << "\n";
        if (!dates[1].isEmpty())
            c.out << dates[1] << "\n";
    }
    const GridQuery grid = tariffGrid(kind);
    QStringList head;
    // The header row is made from the grid's column captions, followed by each shown row, all
    // separated by tabs.
    for (const GridColumn &column : grid.columns())
        head << column.caption;
    c.out << head.join(QLatin1Char('\t')) << "\n";
    for (const QStringList &row : grid.readShown(*db))
        c.out << row.join(QLatin1Char('\t')) << "\n";
    return 0;
}

// The usage shared by load and show. Print and clear list a narrower set of kinds.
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

// ---------------------------------------------------------------- the plain directories

#include "db/Catalogue.h"
#include "directories/DirectoryLoads.h"
#include "directories/PlainDirectories.h"
#include "platform/EditableRows.h"

namespace {

void printRows(QTextStream &out, const EditableRows &rows)
{
    QStringList head;
    for (int c = 0; c < rows.columnCount(); ++c) {
        // Only columns not marked hidden get a header cell.
        if (!rows.columns()[c].hidden)
            head << rows.headerData(c, Qt::Horizontal).toString();
    }
    out << head.join(QLatin1Char('\t')) << "\n";
    for (const QStringList &row : rows.shownRows())
        out << row.join(QLatin1Char('\t')) << "\n";
}

int runDirectoryShow(CommandContext &c, const CommandArgs &args)
{
    const QStringList words = args.positional();
    // The name and the literal word "show" arrive as two positional words, for example "directory
    // TFUch show".
    if (words.size() != 2 || words[1] != QLatin1String("show"))
        throw Error(QStringLiteral("Использование: directory NAME show"));
    auto db = ClinicDatabase::open(c.config);
    // The lookup runs for every name, insurers included, before the insurers branch is taken.
    const PlainDirectory &d = plainDirectory(words[0]);
    // Insurers are matched case-insensitively and read through insurerRows filtered by
    // --territory, instead of through the directory's window.
    if (words[0].compare(QLatin1String("insurers"), Qt::CaseInsensitive) == 0) {
        const auto rows = insurerRows(*db, args.value(QStringLiteral("--territory")));
        printRows(c.out, *rows);
        return 0;
    }
    const auto rows = openDirectoryRows(*db, c.config.dbDir(), d.window);
    // The directory's label, when it has one, is printed above the rows.
    if (!d.label.isEmpty())
        c.out << d.label << "\n";
    printRows(c.out, *rows);
    return 0;
}

QDate dayOf(const CommandArgs &args)
{
    const QStringList words = args.positional();
    // The day is the first positional word, in the form dd.MM.yyyy. No word, or text in another
    // form, gives an invalid date and the error.
    const QDate day = words.isEmpty() ? QDate() : QDate::fromString(words[0], QStringLiteral("dd.MM.yyyy"));
    if (!day.isValid())
        throw Error(QStringLiteral("Задайте день: ДД.ММ.ГГГГ"));
    return day;
}

QString onlyFile(const CommandArgs &args)
{
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Задайте файл .dbf"));
    // A relative path is resolved against the current working directory.
    return QDir::current().absoluteFilePath(args.positional()[0]);
}

// The search of a person window from the options, each field as the window
// leaves it (the rules of the window given).
template<typename Rules> PersonSearch searchOf(const CommandArgs &args, Rules rules)
{
    PersonSearch s;
    // The first group of options present wins, checked in the order surname, policy, card, SNILS.
    // Options of later groups are ignored.
    if (args.has(QStringLiteral("--surname"))) {
        s.by = SearchBy::Name;
        // Name and policy parts pass through the rule object, as the window's fields would leave
        // them. Card and SNILS are taken exactly as typed.
        s.first = rules.first(s.by, args.value(QStringLiteral("--surname")));
        s.second = rules.second(s.by, args.value(QStringLiteral("--name")));
    } else if (args.has(QStringLiteral("--series")) || args.has(QStringLiteral("--number"))) {
        s.by = SearchBy::Policy;
        s.first = rules.first(s.by, args.value(QStringLiteral("--series")));
        s.second = rules.second(s.by, args.value(QStringLiteral("--number")));
        // The series is reworked together with the number only when the series is not empty.
        if (!s.first.isEmpty())
            s.first = rules.series(s.first, s.second);
    } else if (args.has(QStringLiteral("--card"))) {
        s.by = SearchBy::Card;
        s.first = args.value(QStringLiteral("--card"));
    } else if (args.has(QStringLiteral("--snils"))) {
        s.by = SearchBy::Snils;
        s.first = args.value(QStringLiteral("--snils"));
    } else {
        throw Error(QStringLiteral(
            "Задайте поиск: --surname Ф [--name И] | --series С --number Н | --card К | --snils С"));
    }
    return s;
}

QString ruled(const QString &text, const std::function<QString(const QString &)> &rule)
{
    // Empty text is returned unchanged, so a missing --name stays empty instead of passing through
    // the rule.
    return text.isEmpty() ? text : rule(text);
}

// RegistryRules, VeteranRules and WorkerRules each supply first, second and series to searchOf,
// forwarding to their own search class's leave functions.
struct RegistryRules
{
    QString first(SearchBy by, const QString &t) const
    {
        return ruled(t, [&](const QString &x) { return RegistrySearch::leaveFirst(by, x); });
    }
    QString second(SearchBy by, const QString &t) const
    {
        return ruled(t, [&](const QString &x) { return RegistrySearch::leaveSecond(by, x); });
    }
    QString series(const QString &s, const QString &n) const { return RegistrySearch::leaveSeries(s, n); }
};

struct VeteranRules
{
    QString first(SearchBy by, const QString &t) const
    {
        return ruled(t, [&](const QString &x) { return VeteranSearch::leaveFirst(by, x); });
    }
    QString second(SearchBy by, const QString &t) const
    {
        return ruled(t, [&](const QString &x) { return VeteranSearch::leaveSecond(by, x); });
    }
    QString series(const QString &s, const QString &n) const { return VeteranSearch::leaveSeries(s, n); }
};

struct WorkerRules
{
    // For workers the first field gets the name rule, whatever the search is by.
    QString first(SearchBy, const QString &t) const { return ruled(t, WorkerSearch::leaveName); }
    QString second(SearchBy by, const QString &t) const
    {
        // The second field always gets the name rule. For a policy search the veteran
        // policy-number rule is applied to that result as well.
        const QString upper = ruled(t, WorkerSearch::leaveName);
        return by == SearchBy::Policy
            ? ruled(upper, [](const QString &x) { return VeteranSearch::leaveSecond(SearchBy::Policy, x); })
            : upper;
    }
    // Worker series use the veteran series rule.
    QString series(const QString &s, const QString &n) const { return VeteranSearch::leaveSeries(s, n); }
};

// Prints the row found as its window's grid shows it (or "не найдено").
void printFound(CommandContext &c, TableSet &db, const QString &window, const std::optional<QVariant> &id)
{
    if (!id) {
        c.out << "не найдено\n";
        return;
    }
    // The window's rows are opened to find the row holding the id, and only columns that are not
    // hidden are printed.
    const auto rows = openDirectoryRows(db, c.config.dbDir(), window);
    const int row = rows->rowOfId(*id);
    QStringList texts;
    for (int col = 0; col < rows->columnCount(); ++col) {
        if (!rows->columns()[col].hidden)
            texts << rows->shown(row, col);
    }
    c.out << texts.join(QLatin1Char('\t')) << "\n";
}

int runSpecialties(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    // value(0) gives an empty string when no word is given, which falls through to the usage
    // error.
    const QString what = args.positional().value(0);
    if (what == QLatin1String("show")) {
        printRows(c.out, *openDirectoryRows(*db, c.config.dbDir(), QStringLiteral("TFSpSpez")));
        return 0;
    }
    if (what == QLatin1String("print")) {
        c.out << QDir::toNativeSeparators(printSpecialties(*db, c.config.startDir(), c.progress)) << "\n";
        return 0;
    }
    if (what == QLatin1String("load")) {
        // This load reads from the current working directory, while the territory and insurer
        // loads read from the database folder.
        c.out << loadSpecialties(*db, QDir::currentPath(), c.progress) << "\n";
        return 0;
    }
    throw Error(QStringLiteral("Использование: directory specialties print|load"));
}

int runTerritoriesLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    // Prints the load's message, then firstTerritory read after the load.
    c.out << loadTerritories(*db, c.config.dbDir(), c.progress) << "\n" << firstTerritory(*db) << "\n";
    return 0;
}

int runInsurersLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << loadInsurers(*db, c.config.dbDir(), c.progress) << "\n";
    return 0;
}

int runHolidays(CommandContext &c, const CommandArgs &args, bool add)
{
    auto db = ClinicDatabase::open(c.config);
    const QDate day = dayOf(args);
    // After the add or delete, the whole holidays window is printed so the change can be seen in
    // context.
    if (add)
        addHoliday(*db, day);
    else
        deleteHoliday(*db, day);
    printRows(c.out, *openDirectoryRows(*db, c.config.dbDir(), QStringLiteral("TFSpPraz")));
    return 0;
}

int runRegistryFind(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    const PersonSearch s = searchOf(args, RegistryRules {});
    const std::optional<QVariant> id = RegistrySearch::find(*db, s);
    // When a person is found, the registry fields are read one query at a time, each matched on
    // the table's row identity.
    if (id) {
        auto text = [&](const char *field) {
            // The field name is spliced into the SQL and only the fixed literals below are passed
            // to it. The id is a bound parameter.
            return Stored::toText(db->scalar(QStringLiteral("SELECT %1 FROM registrat WHERE %2 = ?")
                                                 .arg(QLatin1String(field), db->rowIdentity()),
                { *id }));
        };
        c.out << "полис " << text("SNPOL") << " " << text("Family") << " " << text("Name") << " "
              << text("Father") << " № амб.карты " << text("NubKar") << "\n";
    }
    // The grid row is printed in every case, or the not-found line when no id was found.
    printFound(c, *db, QStringLiteral("TFRegSt"), id);
    return 0;
}

int runRegistryFix(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << fixNonResidentPolicies(*db, c.progress) << "\nВсе\n";
    return 0;
}

int runVeterans(CommandContext &c, const CommandArgs &args, const QString &what)
{
    auto db = ClinicDatabase::open(c.config);
    // load and clear are matched by name. Any other word runs the search.
    if (what == QLatin1String("load")) {
        loadVeterans(*db, onlyFile(args), c.progress);
        c.out << veteransCountText(*db) << "\n";
    } else if (what == QLatin1String("clear")) {
        clearVeterans(*db);
        c.out << "справочник пустой\n";
    } else {
        printFound(
            c, *db, QStringLiteral("TFSpNerP"), VeteranSearch::find(*db, searchOf(args, VeteranRules {})));
    }
    return 0;
}

int runWorkers(CommandContext &c, const CommandArgs &args, const QString &what)
{
    auto db = ClinicDatabase::open(c.config);
    if (what == QLatin1String("load")) {
        loadWorkers(*db, onlyFile(args), c.progress);
        c.out << workersCountText(*db) << "\n";
    } else {
        printFound(
            c, *db, QStringLiteral("TFSpRabot"), WorkerSearch::find(*db, searchOf(args, WorkerRules {})));
    }
    return 0;
}

// Every find command accepts all six options, whatever its usage text shows.
const QStringList searchOptions
    = { QStringLiteral("--surname"), QStringLiteral("--name"), QStringLiteral("--series"),
          QStringLiteral("--number"), QStringLiteral("--card"), QStringLiteral("--snils") };

const CommandRegistrar directoryShow(
    { QStringLiteral("directory"), QStringLiteral("NAME show [--territory КОД]"),
        QStringLiteral("строки сетки окна справочника NAME: класс окна (например TFUch) или его короткое "
                       "имя; неизвестное имя выводит список имён"),
        { QStringLiteral("--territory") }, {}, runDirectoryShow });

const CommandRegistrar specialtiesCommand({ QStringLiteral("directory specialties"),
    QStringLiteral("print|load"),
    QStringLiteral(
        "печать справочника специальностей (Отчеты/спец.xlsx) или дозагрузка из sp_new.dbf текущей папки"),
    {}, {}, runSpecialties });

const CommandRegistrar territoriesCommand({ QStringLiteral("directory territories load"), QString(),
    QStringLiteral("заменить справочник территорий строками TERR.DBF из IBDBase"), {}, {},
    runTerritoriesLoad });

const CommandRegistrar insurersCommand({ QStringLiteral("directory insurers load"), QString(),
    QStringLiteral("заменить справочник страховых компаний строками COMPANY.DBF из IBDBase"), {}, {},
    runInsurersLoad });

const CommandRegistrar holidaysAdd({ QStringLiteral("directory holidays add"), QStringLiteral("ДД.ММ.ГГГГ"),
    QStringLiteral("добавить день переноса в справочник праздников"), {}, {},
    [](CommandContext &c, const CommandArgs &a) { return runHolidays(c, a, true); } });

const CommandRegistrar holidaysDelete({ QStringLiteral("directory holidays delete"),
    QStringLiteral("ДД.ММ.ГГГГ"), QStringLiteral("удалить день переноса из справочника праздников"), {}, {},
    [](CommandContext &c, const CommandArgs &a) { return runHolidays(c, a, false); } });

const CommandRegistrar registryFind({ QStringLiteral("directory registry find"),
    QStringLiteral("(--surname Ф [--name И] | --series С --number Н | --card К)"),
    QStringLiteral("найти человека в регистратуре"), searchOptions, {}, runRegistryFind });

const CommandRegistrar registryFix({ QStringLiteral("directory registry fix-policies"), QString(),
    QStringLiteral("проверка полиса иногородних: убрать ведущие нули серии и номера"), {}, {},
    runRegistryFix });

const CommandRegistrar veteransLoad({ QStringLiteral("directory veterans load"), QStringLiteral("FILE"),
    QStringLiteral("загрузить участников ВОВ из файла .dbf"), {}, {},
    [](CommandContext &c, const CommandArgs &a) { return runVeterans(c, a, QStringLiteral("load")); } });

const CommandRegistrar veteransClear({ QStringLiteral("directory veterans clear"), QString(),
    QStringLiteral("очистить список участников ВОВ"), {}, {},
    [](CommandContext &c, const CommandArgs &a) { return runVeterans(c, a, QStringLiteral("clear")); } });

const CommandRegistrar veteransFind({ QStringLiteral("directory veterans find"),
    QStringLiteral("(--surname Ф [--name И] | --series С --number Н | --snils 000-000-000 00)"),
    QStringLiteral("найти участника ВОВ"), searchOptions, {},
    [](CommandContext &c, const CommandArgs &a) { return runVeterans(c, a, QStringLiteral("find")); } });

const CommandRegistrar workersLoad({ QStringLiteral("directory workers load"), QStringLiteral("FILE"),
    QStringLiteral("загрузить работающих граждан из файла .dbf"), {}, {},
    [](CommandContext &c, const CommandArgs &a) { return runWorkers(c, a, QStringLiteral("load")); } });

const CommandRegistrar workersFind({ QStringLiteral("directory workers find"),
    QStringLiteral("(--surname Ф [--name И] | --series С --number Н | --snils 000-000-000 00)"),
    QStringLiteral("найти работающего гражданина"), searchOptions, {},
    [](CommandContext &c, const CommandArgs &a) { return runWorkers(c, a, QStringLiteral("find")); } });

} // namespace

// ---------------------------------------------------------------- staff, MES, ICD-10, clinics, licences,
// costs

#include "directories/MesDirectory.h"
#include "directories/ReferenceLoads.h"
#include "directories/StaffDirectory.h"
#include "platform/Config.h"

namespace {

StaffOrder orderOf(const CommandArgs &args)
{
    // Without --order the staff are ordered by name. Otherwise staffOrderNamed maps the given
    // word.
    return args.has(QStringLiteral("--order")) ? staffOrderNamed(args.value(QStringLiteral("--order")))
                                               : StaffOrder::Name;
}

int runStaffPrint(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << QDir::toNativeSeparators(printStaff(*db, c.config.startDir(), orderOf(args), c.progress))
          << "\n";
    return 0;
}

int runStaffExport(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    // The export goes into an "Отчеты" folder under the reports directory. The row count it
    // returns selects the labels that are printed.
    const int rows = exportDistrictDoctors(
        *db, joinPath(c.config.reportsDir(), QStringLiteral("Отчеты")), orderOf(args), c.progress);
    for (const QString &label : districtExportLabels(rows))
        c.out << label << "\n";
    return 0;
}

int runStaffLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << loadStaff(*db, QDir::currentPath(), c.progress) << "\n";
    return 0;
}

int runMesLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    // The MES load reads both the database folder and the current directory. Its present lines are
    // printed before the three counts.
    const MesLoad load = loadMes(*db, c.config.dbDir(), QDir::currentPath(), c.progress);
    for (const QString &line : load.present)
        c.out << line << "\n";
    c.out << "МЭС " << load.mes << ", услуг при лечении " << load.treatment << ", при диагностике "
          << load.diagnosis << "\n";
    return 0;
}

int runMesPrint(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << QDir::toNativeSeparators(
        printMes(*db, c.config.startDir(), args.required(QStringLiteral("--id")),
            leaveMesSearch(args.required(QStringLiteral("--mkb"))), c.progress))
          << "\n";
    return 0;
}

int runMesFind(CommandContext &c, const CommandArgs &args)
{
    const bool byMkb = args.has(QStringLiteral("--mkb"));
    // Exactly one of --mkb and --mes must be given. Both or neither are refused.
    if (byMkb == args.has(QStringLiteral("--mes")))
        throw Error(QStringLiteral("Задайте поиск: --mkb КОД или --mes КОД"));
    const MesSearchBy by = byMkb ? MesSearchBy::Mkb : MesSearchBy::Mes;
    const QString text
        = leaveMesSearch(args.value(byMkb ? QStringLiteral("--mkb") : QStringLiteral("--mes")));
    auto db = ClinicDatabase::open(c.config);
    const std::optional<QVariant> id = findMes(*db, by, text);
    if (!id) {
        c.out << "не найдено\n";
        return 0;
    }
    const std::optional<QSqlRecord> row
        = db->firstRow(QStringLiteral("SELECT \"Mkb\", \"Mes\", \"Id\" FROM \"amb_mes\" WHERE %1 = ?")
                           .arg(db->rowIdentity()),
            { *id });
    c.out << Stored::toText(row->value(0)) << "\t" << Stored::toText(row->value(1)) << "\t"
          << Stored::toText(row->value(2)) << "\n";
    return 0;
}

int runIcdLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << loadDiagnoses(*db, c.config.dbDir(), c.progress) << "\n";
    return 0;
}

int runClinicsLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << loadClinics(*db, c.config.dbDir(), c.progress) << "\n";
    return 0;
}

void printForeign(CommandContext &c, const ForeignRecordsLoad &load)
{
    // A load label, if any, is printed above the written count.
    if (!load.label.isEmpty())
        c.out << load.label << "\n";
    c.out << load.written << "\n";
}

int runLicencesLoad(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    printForeign(c, loadLicences(*db, c.config.dbDir(), c.progress));
    return 0;
}

int runCaseCostsLoad(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    const bool again = args.has(QStringLiteral("--again"));
    // Same plan-and-answer flow as the tariff load, with --again as the answer to the plan's
    // question.
    const DatedLoadPlan plan = planCaseCostLoad(*db, c.config.dbDir(), startOf(args), c.progress);
    if (plan.asks())
        c.out << plan.question() << (again ? ": OK" : ": нет") << "\n";
    const int appended = runDatedLoad(*db, plan, again, c.progress);
    // The appended count is printed only when rows were appended or nothing was asked. The loaded
    // dates follow in every case.
    if (appended > 0 || !plan.asks())
        c.out << appended << "\n";
    const QStringList dates = loadedCaseCostDates(*db);
    c.out << "Загружены справочники на дату\n" << dates[0] << "\n";
    if (!dates[1].isEmpty())
        c.out << dates[1] << "\n";
    return 0;
}

int runCaseCostsPrint(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << QDir::toNativeSeparators(printCaseCosts(*db, c.config.startDir(), startOf(args), c.progress))
          << "\n";
    return 0;
}

int runModernisationLoad(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    // Without --date the modernisation tariffs are loaded undated and --again has no effect. With
    // --date, the dated load receives --again.
    if (!args.has(QStringLiteral("--date"))) {
        printForeign(c, loadModernisationTariffs(*db, c.config.dbDir(), c.progress));
        return 0;
    }
    printForeign(c,
        loadModernisationTariffsOn(
            *db, c.config.dbDir(), startOf(args), args.has(QStringLiteral("--again")), c.progress));
    return 0;
}

int runNightReception(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << markNightReception(*db, c.progress) << "\n";
    return 0;
}

// The order usage shared by the print and export-district commands.
const QString orderUsage = QStringLiteral("[--order name|specialty|code]");

const CommandRegistrar staffPrint({ QStringLiteral("directory staff print"), orderUsage,
    QStringLiteral("печать справочника врачей и медицинских сестер (Отчеты/врачи.xlsx)"),
    { QStringLiteral("--order") }, {}, runStaffPrint });

const CommandRegistrar staffExport({ QStringLiteral("directory staff export-district"), orderUsage,
    QStringLiteral("выгрузить участковых врачей в каталог Отчеты"),
    { QStringLiteral("--order") }, {}, runStaffExport });

const CommandRegistrar staffLoad({ QStringLiteral("directory staff load"), QString(),
    QStringLiteral("заменить справочник врачей записями FFIOV текущей папки"), {}, {}, runStaffLoad });

const CommandRegistrar mesLoad({ QStringLiteral("directory mes load"), QString(),
    QStringLiteral("дозагрузить МЭСы из AmbMes, AmbMKB, AmbLech, AmbDiag и nozolog.DBF IBDBase (mes.prn)"),
    {}, {}, runMesLoad });

const CommandRegistrar mesPrint({ QStringLiteral("directory mes print"), QStringLiteral("--id ID --mkb КОД"),
    QStringLiteral("печать МЭСа с его услугами (Отчеты/mesКОД.xlsx)"),
    { QStringLiteral("--id"), QStringLiteral("--mkb") }, {}, runMesPrint });

const CommandRegistrar mesFind(
    { QStringLiteral("directory mes find"), QStringLiteral("(--mkb КОД | --mes КОД)"),
        QStringLiteral("найти МЭС: ближайший код МКБ или точный код МЭС"),
        { QStringLiteral("--mkb"), QStringLiteral("--mes") }, {}, runMesFind });

const CommandRegistrar icdLoad({ QStringLiteral("directory icd load"), QString(),
    QStringLiteral("заменить справочник нозологий записями nozolog.dbf IBDBase"), {}, {}, runIcdLoad });

const CommandRegistrar clinicsLoad({ QStringLiteral("directory clinics load"), QString(),
    QStringLiteral("загрузить справочник ЛПУ из mo_reestr.dbf IBDBase (строка кода заменяется)"), {}, {},
    runClinicsLoad });

const CommandRegistrar licencesLoad({ QStringLiteral("directory licences load"), QString(),
    QStringLiteral("обновить лицензии клиники из license.dbf IBDBase"), {}, {}, runLicencesLoad });

const CommandRegistrar caseCostsLoad(
    { QStringLiteral("directory case-costs load"), QStringLiteral("--date ДД.ММ.ГГГГ [--again]"),
        QStringLiteral("загрузить справочник стоимости обращений (obrc.DBF IBDBase) с даты"),
        { QStringLiteral("--date") }, { QStringLiteral("--again") }, runCaseCostsLoad });

const CommandRegistrar caseCostsPrint(
    { QStringLiteral("directory case-costs print"), QStringLiteral("--date ДД.ММ.ГГГГ"),
        QStringLiteral("печать справочника стоимости обращений (Отчеты/spobr.xlsx)"),
        { QStringLiteral("--date") }, {}, runCaseCostsPrint });

const CommandRegistrar modernisationLoad(
    { QStringLiteral("directory modernisation load"), QStringLiteral("[--date ДД.ММ.ГГГГ [--again]]"),
        QStringLiteral("загрузить тарифы за счет средств модернизации (f_tarif.dbf IBDBase)"),
        { QStringLiteral("--date") }, { QStringLiteral("--again") }, runModernisationLoad });

const CommandRegistrar nightReception({ QStringLiteral("directory night-reception mark"), QString(),
    QStringLiteral("признак ночного приема услугам специальности D_LPU.pr_tr с 01.08.2014"), {}, {},
    runNightReception });

} // namespace
