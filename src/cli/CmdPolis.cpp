#include "cli/Command.h"
#include "db/PolisFile.h"
#include "db/PolicyKey.h"

namespace {

int runIndex(CommandContext &context, const CommandArgs &)
{
    const PolisFile::IndexCounts counts = PolisFile::buildIndexes(context.config.dbDir());
    context.out << PolisLayout::policyIndexName() << " (" << PolisLayout::policyIndexExpression()
                << "): ключей " << counts.policyKeys << "\n";
    context.out << PolisLayout::nameIndexName() << " (" << PolisLayout::nameIndexExpression() << "): ключей "
                << counts.nameKeys << "\n";
    context.out << "Индексация закончена\n";
    return 0;
}

int runFind(CommandContext &context, const CommandArgs &args)
{
    const PolicyKey key(PolicyKey::upperCaseSeries(args.value(QStringLiteral("--series"))),
        args.required(QStringLiteral("--number")));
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
    const DbfRecord record = polis.table().record(person->recno);
    const QList<DbfField> &fields = polis.table().fields();
    for (int i = 0; i < fields.size(); ++i)
        context.out << fields[i].name << ": " << record.displayText(i) << "\n";
    context.out << "Дата рождения: " << person->birthDate().toString(QStringLiteral("dd.MM.yyyy")) << "\n";
    return 0;
}

const CommandRegistrar indexCommand({ QStringLiteral("polis index"), QString(),
    QStringLiteral("построить SnPol.ntx и Fio.ntx для polis.dbf"), {}, {}, runIndex });

const CommandRegistrar findCommand(
    { QStringLiteral("polis find"), QStringLiteral("[--series СЕРИЯ] --number НОМЕР"),
        QStringLiteral("найти застрахованного по полису, как при вводе статталона"),
        { QStringLiteral("--series"), QStringLiteral("--number") }, {}, runFind });

} // namespace
