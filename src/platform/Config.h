#pragma once

#include <QString>

// The locations of one start directory, read from its veldora.ini
// (section Options: IBDBase, RBDIR, TEMP). An absent file or key is empty,
// which means the current directory. The section Database, when it says
// Engine=PostgreSQL, keeps the clinic database on a server named by
// Connection (a libpq connection string, never a password).
class Config
{
public:
    static Config read(const QString &startDir);
    // The start directory recorded when the program started (the current
    // directory then), and a fresh reading of its veldora.ini: every operation
    // window reads the configuration itself when it is created.
    static void recordStartDir(const QString &startDir);
    static QString recordedStartDir();
    static Config current();

    QString startDir() const { return m_startDir; }
    QString iniPath() const;

    QString dbDir() const;      // IBDBase, resolved
    QString reportsDir() const; // RBDIR, resolved
    QString tempDir() const;    // TEMP, resolved

    QString rawDbDir() const { return m_ibdBase; }
    // The libpq connection string of the clinic database's server; empty
    // when the database is the veldora.sqlite of the database directory.
    // Throws Error naming veldora.ini when the section is not understood.
    QString databaseServer() const;
    // Whether a libpq connection string spells a password (which belongs in
    // .pgpass, PGPASSWORD or a service file, never in a file or command line).
    static bool carriesPassword(const QString &connection);

    QString templatesDir() const; // start directory + "Шаблоны": the clinic's own templates
    QString outputDir() const;    // start directory + "Отчеты"

private:
    QString resolve(const QString &raw) const;

    QString m_startDir;
    QString m_ibdBase;
    QString m_rbdir;
    QString m_temp;
    QString m_engine;
    QString m_connection;
};

// Joins a folder and the names under it with the platform's separator; the
// description's Windows folder names ("\Отчеты\") keep their names.
QString joinPath(const QString &dir, const QString &name);
