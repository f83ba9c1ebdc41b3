/*
 * Finds a LibreOffice executable on the PATH and runs it headless to convert workbooks, either to
 * xlsx or to PDF, through one shared launch routine. Every run uses the object's temporary
 * directory as the user profile, and the process's error output is kept for errors().
 */
#include "LibreOffice.h"

#include <QProcess>
#include <QStandardPaths>

LibreOffice::LibreOffice()
    : m_program(QStandardPaths::findExecutable(QStringLiteral("soffice")))
{
    // An empty m_program is what installed() reports as not installed.
    if (m_program.isEmpty())
        m_program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
}

bool LibreOffice::resaveAsXlsx(const QStringList &workbooks, const QString &outDir, int timeoutMs)
{
    return convert(QStringLiteral("xlsx:Calc MS Excel 2007 XML"), workbooks, outDir, timeoutMs);
}

bool LibreOffice::convertToPdf(const QStringList &workbooks, const QString &outDir, int timeoutMs)
{
    return convert(QStringLiteral("pdf"), workbooks, outDir, timeoutMs);
}

bool LibreOffice::convert(
    const QString &filter, const QStringList &workbooks, const QString &outDir, int timeoutMs)
{
    QProcess process;
    process.start(m_program,
        QStringList { QStringLiteral("-env:UserInstallation=file://") + m_profile.path(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
            outDir }
            + workbooks);
    // Only finishing in time decides the result; the exit code is not looked at. The error output
    // is read even after a timeout.
    const bool finished = process.waitForFinished(timeoutMs);
    m_errors = process.readAllStandardError();
    return finished;
}
