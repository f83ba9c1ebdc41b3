/*
 * Writes exchange files so that repeated runs give identical bytes. zip stamps every file with
 * midnight of the given day and then packs them. writeText joins the lines as UTF-8, each ending
 * in a line feed, and replaces the file in one commit. makeFolder creates a path with its parents.
 * Each helper reports failure by throwing an Error that names the path.
 */
#include "demo/DemoRmisFiles.h"

#include "platform/Error.h"
#include "platform/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

namespace DemoRmisFiles {

void zip(const QString &zipPath, const QStringList &files, const QDate &day)
{
    // A member takes the modification time of its file.
    const QDateTime time(day, QTime(0, 0));
    // Each file is opened read-write only to set its time; a file that cannot be opened or stamped
    // stops the zip before it is made.
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime))
            throw Error(
                QStringLiteral("Не удалось задать время файла %1: %2").arg(native(path), file.errorString()));
    }
    createZip(zipPath, files);
}

void writeText(const QString &path, const QStringList &lines)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier file as it was.
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Не удалось записать файл %1: %2").arg(native(path), file.errorString()));
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(native(path)));
}

} // namespace DemoRmisFiles
