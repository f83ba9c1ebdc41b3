/*
 * Reads veldora.ini from the start directory into a Config value and turns its raw settings into
 * folders and a database choice. The start directory is held in a process-wide static that
 * recordStartDir sets; current() rereads the file on every call. Folder getters resolve relative
 * paths against the start directory, and an empty setting means the start directory itself.
 */
#include "platform/Config.h"

#include "platform/Error.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Windows separators in a configured path become the platform's.
QString normalisedPath(const QString &raw)
{
    QString p = raw;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString &startDirectory()
{
    // A function-local static, empty until recordStartDir is called; until then the current
    // directory stands in.
    static QString dir;
    return dir;
}

} // namespace

void Config::recordStartDir(const QString &startDir)
{
    // Made absolute when recorded, so a later change of the current directory does not move it.
    startDirectory() = QDir(startDir).absolutePath();
}

QString Config::recordedStartDir()
{
    return startDirectory().isEmpty() ? QDir::currentPath() : startDirectory();
}

Config Config::current()
{
    return read(recordedStartDir());
}

Config Config::read(const QString &startDir)
{
    Config c;
    c.m_startDir = QDir(startDir).absolutePath();
    const IniFile ini = IniFile::load(c.iniPath());
    c.m_ibdBase = ini.value(QStringLiteral("Options"), QStringLiteral("IBDBase"));
    c.m_rbdir = ini.value(QStringLiteral("Options"), QStringLiteral("RBDIR"));
    c.m_temp = ini.value(QStringLiteral("Options"), QStringLiteral("TEMP"));
    c.m_engine = ini.value(QStringLiteral("Database"), QStringLiteral("Engine")).trimmed();
    c.m_connection = ini.value(QStringLiteral("Database"), QStringLiteral("Connection")).trimmed();
    return c;
}

QString Config::databaseServer() const
{
    // An empty Engine or "SQLite", in any case, gives an empty string, which selects the local
    // database.
    if (m_engine.isEmpty() || m_engine.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return {};
    if (m_engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0)
        throw Error(
            QStringLiteral("%1: неизвестное значение Engine=%2 в разделе [Database] (SQLite или PostgreSQL)")
                .arg(QDir::toNativeSeparators(iniPath()), m_engine));
    if (m_connection.isEmpty())
        throw Error(QStringLiteral("%1: в разделе [Database] не задано Connection для сервера PostgreSQL")
                        .arg(QDir::toNativeSeparators(iniPath())));
    // Checked last, so a connection string naming a password is never returned.
    if (carriesPassword(m_connection))
        throw Error(QStringLiteral("%1: пароль не хранится в veldora.ini: уберите password из Connection и "
                                   "задайте его в файле .pgpass")
                        .arg(QDir::toNativeSeparators(iniPath())));
    return m_connection;
}

bool Config::carriesPassword(const QString &connection)
{
    // The word boundary and optional spaces match "password=x" and "password = x" but not
    // "xpassword=x".
    return connection.contains(QRegularExpression(QStringLiteral("\\bpassword\\s*=")));
}

QString Config::iniPath() const
{
    return joinPath(m_startDir, QStringLiteral("veldora.ini"));
}

QString Config::resolve(const QString &raw) const
{
    // The start directory is the process's current directory at start; a
    // relative folder is taken from there.
    if (raw.trimmed().isEmpty())
        return m_startDir;
    // With start directory S, a raw "data\out" becomes S/data/out; an absolute raw path is kept as
    // it is, only cleaned.
    return QDir::cleanPath(QDir(m_startDir).absoluteFilePath(normalisedPath(raw.trimmed())));
}

QString Config::dbDir() const
{
    return resolve(m_ibdBase);
}

QString Config::reportsDir() const
{
    return resolve(m_rbdir);
}

QString Config::tempDir() const
{
    return resolve(m_temp);
}

QString Config::templatesDir() const
{
    // The templates and output folders are fixed beside the start directory and are not read from
    // the ini file.
    return joinPath(m_startDir, QStringLiteral("Шаблоны"));
}

QString Config::outputDir() const
{
    return joinPath(m_startDir, QStringLiteral("Отчеты"));
}

QString joinPath(const QString &dir, const QString &name)
{
    // An empty dir gives the bare name, and a trailing slash is not doubled: ("a/", "b") gives
    // "a/b".
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}
