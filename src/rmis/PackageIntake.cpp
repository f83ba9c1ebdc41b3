/*
 * Unpacks an RMIS package into a fresh folder beside it, runs an operation on its files and
 * deletes the package only after that operation returns.
 */
#include "rmis/PackageIntake.h"

#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString extractionFolderFor(const QString &packagePath)
{
    const QFileInfo package(packagePath);
    // Drops the last four characters, which isPackageName requires to be ".zip" in any letter
    // case.
    const QString stem = package.fileName().chopped(QStringLiteral(".zip").size());
    QString folder = joinPath(package.absolutePath(), stem);
    // For "h1.zip" with "h1" already taken, it tries "h1_2", then "h1_3", until a name is free.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = joinPath(package.absolutePath(), QStringLiteral("%1_%2").arg(stem).arg(n));
    return folder;
}

void takeInPackage(const QString &packagePath, Feedback &feedback,
    const std::function<void(const PackageFiles &)> &operation)
{
    feedback.setPhase(QStringLiteral("Распаковка пакета"));
    if (!QFileInfo(packagePath).isFile())
        throw Error(QStringLiteral("Нет файла %1").arg(QDir::toNativeSeparators(packagePath)));
    const QString folder = extractionFolderFor(packagePath);
    // Built before extraction, so a package with a wrong name fails before any folder is made.
    const PackageFiles files = PackageFiles::of(packagePath, folder);
    try {
        extractZip(packagePath, folder);
    } catch (const Error &) {
        QDir(folder).removeRecursively(); // made just now: holds nothing of anybody's
        throw;
    }
    // An error here leaves both the package and the extracted folder in place; the next intake of
    // the package picks a new folder.
    operation(files);
    if (!QFile::remove(packagePath))
        throw Error(QStringLiteral("Не удалось удалить пакет %1").arg(QDir::toNativeSeparators(packagePath)));
}
