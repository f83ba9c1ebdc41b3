/*
 * Finds the spreadsheet file a report is built from: the clinic's own copy wins, else the
 * program's copy, looked up under the installed share folder and, when that is absent, in the
 * program folder's "Шаблоны". copyTemplates fills one folder from another without overwriting.
 */
#include "platform/TemplateFolders.h"

#include "platform/Config.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString programTemplatesDir(const QString &programDir)
{
    // An empty programDir means the running executable's folder.
    const QDir bin(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
    const QString installed = QDir::cleanPath(bin.filePath(QStringLiteral("../share/veldora/templates")));
    if (QFileInfo(installed).isDir())
        return installed;
    // Returned even when this folder does not exist either.
    return bin.filePath(QStringLiteral("Шаблоны"));
}

QString findTemplate(const QString &clinicTemplatesDir, const QString &fileName, const QString &programDir)
{
    const QString own = joinPath(clinicTemplatesDir, fileName);
    if (QFileInfo(own).isFile())
        return own;
    const QString shipped = joinPath(programTemplatesDir(programDir), fileName);
    // When neither file exists, the clinic's path comes back, so the caller's error names where
    // the clinic's copy was expected.
    return QFileInfo(shipped).isFile() ? shipped : own;
}

QStringList copyTemplates(const QString &from, const QString &to)
{
    const QStringList names = QDir(from).entryList({ QStringLiteral("*.xlsx") }, QDir::Files, QDir::Name);
    if (names.isEmpty())
        throw Error(QStringLiteral("Не найдены шаблоны *.xlsx в папке %1").arg(QDir::toNativeSeparators(from)));
    if (!QDir().mkpath(to))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(to)));
    QStringList copied;
    for (const QString &name : names) {
        const QString target = joinPath(to, name);
        // An existing target is left untouched and is not listed among the names returned.
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(joinPath(from, name), target))
            throw Error(QStringLiteral("Не удалось скопировать шаблон %1 в %2")
                            .arg(QDir::toNativeSeparators(joinPath(from, name)), QDir::toNativeSeparators(to)));
        copied << name;
    }
    return copied;
}
