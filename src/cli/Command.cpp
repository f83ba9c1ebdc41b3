#include "cli/Command.h"

#include "platform/Error.h"

#include <QDate>

namespace {

QList<CommandDefinition> &registry()
{
    static QList<CommandDefinition> commands;
    return commands;
}

} // namespace

CommandRegistrar::CommandRegistrar(CommandDefinition definition)
{
    registry().append(std::move(definition));
}

const QList<CommandDefinition> &registeredCommands()
{
    return registry();
}

CommandArgs::CommandArgs(
    const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QStringLiteral("--"))) {
            m_positional << a;
        } else if (flagOptions.contains(a)) {
            m_values.insert(a, QString());
        } else if (valueOptions.contains(a)) {
            if (i + 1 >= args.size())
                throw Error(QStringLiteral("Не задано значение параметра %1").arg(a));
            m_values.insert(a, args[++i]);
        } else {
            throw Error(QStringLiteral("Неизвестный параметр %1").arg(a));
        }
    }
}

QString CommandArgs::value(const QString &option) const
{
    return m_values.value(option);
}

bool CommandArgs::has(const QString &option) const
{
    return m_values.contains(option);
}

QDate CommandArgs::date(const QString &option) const
{
    if (!has(option) || value(option).trimmed().isEmpty())
        return {};
    const QDate d = QDate::fromString(value(option).trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        throw Error(QStringLiteral("Неверная дата %1 в параметре %2 (ожидается ДД.ММ.ГГГГ)")
                        .arg(value(option), option));
    return d;
}

Period CommandArgs::period() const
{
    return { date(QStringLiteral("--from")), date(QStringLiteral("--to")) };
}

QString CommandArgs::required(const QString &option) const
{
    if (!has(option))
        throw Error(QStringLiteral("Не задан параметр %1").arg(option));
    return value(option);
}
