/*
 * Finds the fund's DBF files in a folder whatever the case of their names, and reads their numeric
 * fields as exact Money from the raw field text, with no floating point in between.
 */
#include "platform/FundFile.h"

#include "platform/Dbf.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>

QString findFileAnyCase(const QString &dir, const QString &name)
{
    // The exact name is tried first, which avoids listing the folder. Otherwise the first name in
    // the listing that matches without regard to case is returned.
    const QString exact = QDir(dir).filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    for (const QString &f : QDir(dir).entryList(QDir::Files)) {
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(dir).filePath(f);
    }
    return {};
}

QString requireFileAnyCase(const QString &dir, const QString &name)
{
    const QString found = findFileAnyCase(dir, name);
    if (found.isEmpty())
        throw Error(QStringLiteral("Не найден файл %1: %2")
                        .arg(name, QDir::toNativeSeparators(QDir(dir).filePath(name))));
    return found;
}

Money exactMoney(const DbfRecord &record, int field, bool *ok)
{
    return Money::fromString(QString::fromLatin1(record.rawTrimmed(field)), ok);
}
