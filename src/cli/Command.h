#pragma once

#include "platform/Config.h"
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

struct CommandContext
{
    Config config;
    QTextStream &out;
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
