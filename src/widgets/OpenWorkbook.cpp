#include "widgets/OpenWorkbook.h"

#include <QDesktopServices>
#include <QUrl>

bool openWorkbook(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
