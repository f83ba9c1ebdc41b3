/*
 * Runs one command line. Leading global options are applied first: --start changes the current
 * directory, and --today fixes the date Clock reports. Then the registered command whose name is
 * the longest prefix of the remaining words is chosen, and it receives the rest as its
 * CommandArgs. The command runs with the Config read from the current directory, stdout and a
 * progress line on stderr, and its return value becomes the exit code. An Error or std::exception
 * ends the run with code 1 and its message on stderr, printed after stdout is flushed.
 */
#include "cli/Command.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

namespace {

void printHelp(QTextStream &out)
{
    out << "veldora-cli [--start КАТАЛОГ] [--today ДД.ММ.ГГГГ] КОМАНДА ...\n"
           "  --start КАТАЛОГ     стартовый каталог (по умолчанию текущий)\n"
           "  --today ДД.ММ.ГГГГ  дата, которую программа считает сегодняшней\n\nКоманды:\n";
    QList<CommandDefinition> commands = registeredCommands();
    // Sorting a copy makes help list commands by name, whatever order the static registrars ran
    // in.
    std::sort(commands.begin(), commands.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const CommandDefinition &c : commands)
        out << "  " << c.name << (c.usage.isEmpty() ? QString() : QStringLiteral(" ") + c.usage) << "\n      "
            << c.summary << "\n";
}

// The registered command whose words start the argument list (longest first).
const CommandDefinition *findCommand(const QStringList &args, qsizetype *words)
{
    const CommandDefinition *best = nullptr;
    qsizetype bestWords = 0;
    for (const CommandDefinition &c : registeredCommands()) {
        const QStringList name = c.name.split(QLatin1Char(' '));
        // A name longer than the arguments cannot match, and a name no longer than the best match
        // so far cannot win. So with "polis" and "polis index" registered, the words "polis index
        // x" pick "polis index" (2 words) in either registration order.
        if (name.size() > args.size() || name.size() <= bestWords)
            continue;
        if (args.mid(0, name.size()) == name) {
            best = &c;
            bestWords = name.size();
        }
    }
    *words = bestWords;
    return best;
}

int runCli(QStringList args, QTextStream &out)
{
    // Each leading word that starts with "--" consumes the next word as its value, and the first
    // word without "--" ends the global options.
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString opt = args.takeFirst();
        if (args.isEmpty())
            throw Error(QStringLiteral("Не задано значение параметра %1").arg(opt));
        const QString value = args.takeFirst();
        if (opt == QStringLiteral("--start")) {
            if (!QDir::setCurrent(value))
                throw Error(QStringLiteral("Стартовый каталог не найден: %1").arg(value));
        } else if (opt == QStringLiteral("--today")) {
            const QDate d = QDate::fromString(value, QStringLiteral("dd.MM.yyyy"));
            if (!d.isValid())
                throw Error(
                    QStringLiteral("Неверная дата %1 в параметре --today (ожидается ДД.ММ.ГГГГ)").arg(value));
            Clock::setToday(d);
        } else {
            throw Error(QStringLiteral("Неизвестный параметр %1").arg(opt));
        }
    }
    // With no command at all, help is printed and the exit code is 2; an explicit help, with or
    // without further words, exits with 0.
    if (args.isEmpty() || args.first() == QStringLiteral("help")) {
        printHelp(out);
        return args.isEmpty() ? 2 : 0;
    }
    qsizetype words = 0;
    const CommandDefinition *command = findCommand(args, &words);
    if (!command)
        throw Error(QStringLiteral("Неизвестная команда: %1").arg(args.join(QLatin1Char(' '))));
    const CommandArgs commandArgs(args.mid(words), command->valueOptions, command->flagOptions);
    // Being local to runCli, it is destroyed when runCli returns or throws, which erases the line
    // before main prints an error.
    ProgressLine progress(ProgressLine::stderrIsTerminal());
    // Read after --start has taken effect, so the config comes from the chosen starting folder.
    CommandContext context { Config::read(QDir::currentPath()), out, progress };
    return command->run(context, commandArgs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        const int rc = runCli(app.arguments().mid(1), out);
        out.flush();
        return rc;
    } catch (const Error &e) {
        out.flush();
        err << e.text() << "\n";
        return 1;
    } catch (const std::exception &e) {
        out.flush();
        err << e.what() << "\n";
        return 1;
    }
}
