/*
 * Opens workbook files through the desktop's handler for local file URLs, skipping empty paths in
 * the list form.
 */
#include "widgets/OpenWorkbook.h"

#include <QDesktopServices>
#include <QUrl>

bool openWorkbook(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void openWorkbooks(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!path.isEmpty())
            openWorkbook(path);
    }
}
