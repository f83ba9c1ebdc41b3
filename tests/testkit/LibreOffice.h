#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

// LibreOffice run headless with a throw-away profile of its own: it opens
// workbooks the program wrote and saves them again as its own xlsx files, the
// way an operator's LibreOffice would.
class LibreOffice
{
public:
    // Why a test that needs it is skipped.
    static constexpr const char *notInstalled
        = "LibreOffice (soffice) is not installed: scripts/install-deps installs libreoffice-calc-nogui";

    LibreOffice(); // soffice, else libreoffice, from the PATH
    bool installed() const { return !m_program.isEmpty(); }

    // Saves each workbook again as xlsx into outDir under its own file name;
    // false when LibreOffice has not finished within the time given.
    bool resaveAsXlsx(const QStringList &workbooks, const QString &outDir, int timeoutMs = 180000);
    // Prints each workbook into a PDF of its name in outDir, by the workbook's
    // own page set-up; false when LibreOffice has not finished in time.
    bool convertToPdf(const QStringList &workbooks, const QString &outDir, int timeoutMs = 180000);
    // What LibreOffice wrote to its error output on the last run.
    const QByteArray &errors() const { return m_errors; }

private:
    bool convert(const QString &filter, const QStringList &workbooks, const QString &outDir, int timeoutMs);

    QString m_program;
    QTemporaryDir m_profile;
    QByteArray m_errors;
};
