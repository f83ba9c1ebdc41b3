#pragma once

#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/Period.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <functional>

// The arguments of one command: its words after the command's name.
class CommandArgs
{
public:
    CommandArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions);

    QString value(const QString &option) const; // empty when absent
    bool has(const QString &option) const;
    QDate date(const QString &option) const; // dd.mm.yyyy; invalid when absent, Error when malformed
    Period period() const;                   // --from and --to
    QString required(const QString &option) const;
    const QStringList &positional() const { return m_positional; }

private:
    QHash<QString, QString> m_values;
    QStringList m_positional;
};

// The feedback of a command: on a terminal, a progress line on stderr
// ("phase NN%") rewritten in place as the operation reports; nothing when
// stderr is not a terminal.
class ProgressLine : public Feedback
{
public:
    explicit ProgressLine(bool terminal);
    ~ProgressLine() override; // erases the line, before the command's output or its error is printed
    static bool stderrIsTerminal();

protected:
    void changed() override;

private:
    void write(const QString &text);
    bool m_terminal;
    qsizetype m_shown = 0; // characters of the line on the screen
};

struct CommandContext
{
    Config config;
    QTextStream &out;
    Feedback &progress;
};

struct CommandDefinition
{
    QString name;  // one or more words, "polis index"
    QString usage; // options, shown by help
    QString summary;
    QStringList valueOptions;
    QStringList flagOptions;
    std::function<int(CommandContext &, const CommandArgs &)> run;
};

// Each command file registers its commands with a static CommandRegistrar.
struct CommandRegistrar
{
    explicit CommandRegistrar(CommandDefinition definition);
};

const QList<CommandDefinition> &registeredCommands();
