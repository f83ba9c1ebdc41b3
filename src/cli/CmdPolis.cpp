/*
 * Registers the commands that work on polis.dbf in the configured database directory: building its
 * indexes, looking up one insured person by policy or by name, rebuilding it, counting persons
 * attached to the clinic and making the attachment act. Each handler prints plain text to the
 * context's output stream. A lookup that finds nothing prints a message and returns 1, a bad
 * option combination throws Error, and success returns 0. list-attached and make-act open the
 * database only to read the clinic code.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "db/PolicyKey.h"
#include "db/PolisFile.h"
#include "directories/PopulationAct.h"
#include "directories/PopulationRebuild.h"
#include "directories/PopulationView.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

int runIndex(CommandContext &context, const CommandArgs &)
{
    const PolisFile::IndexCounts counts = PolisFile::buildIndexes(context.config.dbDir());
    // Each index line shows the index's file name, its key expression and the number of keys
    // built.
    context.out << PolisLayout::policyIndexName() << " (" << PolisLayout::policyIndexExpression()
                << "): ключей " << counts.policyKeys << "\n";
    context.out << PolisLayout::nameIndexName() << " (" << PolisLayout::nameIndexExpression() << "): ключей "
                << counts.nameKeys << "\n";
    context.out << populationIndexedText() << "\n";
    return 0;
}

int runFind(CommandContext &context, const CommandArgs &args)
{
    // The optional series is upper-cased before the key is built, while --number is read through
    // args.required.
    const PolicyKey key(PolicyKey::upperCaseSeries(args.value(QStringLiteral("--series"))),
        args.required(QStringLiteral("--number")));
    // When the key is empty, the command reports that the policy is absent and exits with 1
    // without opening polis.dbf.
    if (key.isEmpty()) {
        context.out << "Полис отсутствует\n";
        return 1;
    }
    const PolisFile polis(context.config.dbDir());
    const std::optional<PolisPerson> person = polis.find(key);
    if (!person) {
        context.out << "Такого полиса нет в базе застрахованных нет\n";
        return 1;
    }
    // The found person's record number selects the full DBF record. Its fields are printed one per
    // line in table order, followed by the birth date as dd.MM.yyyy, for example 05.03.1970.
    const DbfRecord record = polis.table().record(person->recno);
    const QList<DbfField> &fields = polis.table().fields();
    for (int i = 0; i < fields.size(); ++i)
        context.out << fields[i].name << ": " << record.displayText(i) << "\n";
    context.out << "Дата рождения: " << person->birthDate().toString(QStringLiteral("dd.MM.yyyy")) << "\n";
    return 0;
}

int runRebuild(CommandContext &context, const CommandArgs &)
{
    // Only the captions returned by the rebuild are printed, one per line.
    for (const QString &caption : rebuildPopulation(context.config.dbDir(), context.progress).captions)
        context.out << caption << "\n";
    return 0;
}

int runSearch(CommandContext &context, const CommandArgs &args)
{
    const bool byName = args.has(QStringLiteral("--surname"));
    // Exactly one of --surname and --number must be present. With both, true == true throws, and
    // with neither, false == false throws. --name and --series only refine the chosen search.
    if (byName == args.has(QStringLiteral("--number")))
        throw Error(
            QStringLiteral("Задайте --surname ФАМИЛИЯ [--name ИМЯ] или [--series СЕРИЯ] --number НОМЕР"));
    PopulationView view(context.config.dbDir());
    const std::optional<int> row = byName
        ? view.findName(PopulationSearch::family(args.value(QStringLiteral("--surname"))),
            args.value(QStringLiteral("--name")))
        : view.findPolicy(PopulationSearch::series(args.value(QStringLiteral("--series"))),
            args.value(QStringLiteral("--number")));
    if (!row) {
        context.out << "Не найдено\n";
        return 1;
    }
    const QStringList values = view.row(*row);
    const QStringList &headings = PopulationView::headings();
    // The found index goes to view.row unchanged but is shown plus one, so row 0 prints as Строка
    // 1 out of rowCount.
    context.out << "Строка " << *row + 1 << " из " << view.rowCount() << "\n";
    // Values are indexed by the headings, so this loop relies on view.row returning at least as
    // many values as there are headings.
    for (int i = 0; i < headings.size(); ++i)
        context.out << headings[i] << ": " << values[i] << "\n";
    return 0;
}

int runListAttached(CommandContext &context, const CommandArgs &args)
{
    // The database is opened only to read the clinic code; no variable keeps it after this
    // statement.
    const QString mkod = clinicCode(*ClinicDatabase::open(context.config));
    // polis.dbf is opened with the CP866 code page, and the same table serves both the count and
    // the written list.
    const DbfTable polis(joinPath(context.config.dbDir(), PolisLayout::fileName()), CodePage::Cp866);
    const QList<quint32> persons = attachedPersons(polis, mkod);
    context.out << attachedCountText(persons.size()) << "\n";
    const bool xlsx = args.has(QStringLiteral("--xlsx"));
    // The answer is echoed from the flag: OK when --xlsx is given and нет otherwise. The list is
    // written under the start directory only in the OK case.
    context.out << attachedListQuestion() << (xlsx ? " OK" : " нет") << "\n";
    if (xlsx) {
        const QString path = writeAttachedList(context.config.startDir(), polis, persons, context.progress);
        context.out << QDir::toNativeSeparators(path) << "\n";
    }
    return 0;
}

int runMakeAct(CommandContext &context, const CommandArgs &args)
{
    const QDate on = args.date(QStringLiteral("--date"));
    // The act date is mandatory, and an invalid QDate throws before the database is opened.
    if (!on.isValid())
        throw Error(QStringLiteral("Задайте дату акта: --date ДД.ММ.ГГГГ"));
    const QString mkod = clinicCode(*ClinicDatabase::open(context.config));
    const AttachmentAct act
        = makeAttachmentAct(context.config.dbDir(), context.config.startDir(), mkod, on, context.progress);
    context.out << act.message << "\n";
    return 0;
}

const CommandRegistrar indexCommand({ QStringLiteral("polis index"), QString(),
    QStringLiteral("построить SnPol.ntx и Fio.ntx для polis.dbf"), {}, {}, runIndex });

const CommandRegistrar findCommand(
    { QStringLiteral("polis find"), QStringLiteral("[--series СЕРИЯ] --number НОМЕР"),
        QStringLiteral("найти застрахованного по полису, как при вводе статталона"),
        { QStringLiteral("--series"), QStringLiteral("--number") }, {}, runFind });

const CommandRegistrar rebuildCommand({ QStringLiteral("polis rebuild"), QString(),
    QStringLiteral("пополнить polis.dbf из polis2778.dbf, polis2779.dbf, polis2989.dbf"), {}, {},
    runRebuild });

const CommandRegistrar searchCommand({ QStringLiteral("polis search"),
    QStringLiteral("(--surname ФАМИЛИЯ [--name ИМЯ] | [--series СЕРИЯ] --number НОМЕР)"),
    QStringLiteral("поиск в базе застрахованного населения по фамилии или по полису"),
    { QStringLiteral("--surname"), QStringLiteral("--name"), QStringLiteral("--series"),
        QStringLiteral("--number") },
    {}, runSearch });

// --xlsx is in the second option list and is only tested with has(). The name listCommand also
// appears in CmdOnko.cpp without clashing, because each file's registrars live in their own
// anonymous namespace.
const CommandRegistrar listCommand({ QStringLiteral("polis list-attached"), QStringLiteral("[--xlsx]"),
    QStringLiteral("число прикрепленных к ЛПУ; со списком в Отчеты/прикрепление.xlsx"), {},
    { QStringLiteral("--xlsx") }, runListAttached });

const CommandRegistrar actCommand({ QStringLiteral("polis make-act"), QStringLiteral("--date ДД.ММ.ГГГГ"),
    QStringLiteral("акт сверки численности прикрепленных со СМО (Отчеты/akt_*.xlsx)"),
    { QStringLiteral("--date") }, {}, runMakeAct });

} // namespace
