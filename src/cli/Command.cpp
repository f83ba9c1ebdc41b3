/*
 * Holds the subcommand registry, the progress line written to stderr, and the command-line option
 * parser. CommandRegistrar objects in the command files append to the registry during static
 * initialisation, and registeredCommands exposes that list. CommandArgs sorts arguments into
 * positionals, flags and valued options, and converts values into dates and periods.
 */
#include "cli/Command.h"

#include "platform/Error.h"

#include <QDate>
#include <cstdio>
#include <unistd.h>

namespace {

QList<CommandDefinition> &registry()
{
    // A function-local static is constructed on its first call, so registrars in any file can
    // append to it during static initialisation. The language does not fix the order of registrars
    // across files.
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

ProgressLine::ProgressLine(bool terminal)
    : m_terminal(terminal)
{
}

ProgressLine::~ProgressLine()
{
    // A line still showing on the terminal is blanked by write(QString()), so later output starts
    // on a clean line.
    if (m_shown > 0)
        write(QString());
}

bool ProgressLine::stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void ProgressLine::changed()
{
    // Nothing is drawn when stderr is not a terminal.
    if (!m_terminal)
        return;
    const QString percent = QStringLiteral("%1%").arg(this->percent());
    const QString current = phase();
    write(current.isEmpty() ? percent : current + QLatin1Char(' ') + percent);
}

// Rewrites the line from its start, blanking what the previous one left beyond it.
void ProgressLine::write(const QString &text)
{
    QString line = QLatin1Char('\r') + text;
    if (text.size() < m_shown)
        line += QString(m_shown - text.size(), QLatin1Char(' ')) + QLatin1Char('\r') + text;
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_shown = text.size();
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
            // The next argument is taken as the value even if it starts with "--". A repeated
            // option keeps its last value, because insert replaces the earlier one.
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
    // An absent or blank option gives a null QDate rather than an error, which lets callers treat
    // a missing date themselves.
    if (!has(option) || value(option).trimmed().isEmpty())
        return {};
    const QDate d = QDate::fromString(value(option).trimmed(), QStringLiteral("dd.MM.yyyy"));
    // Text in the right form that names a day which does not exist fails isValid and throws.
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
