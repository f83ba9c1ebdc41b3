/*
 * Registers itself as the QDesktopServices handler for file URLs, so openUrl records each local
 * path. The destructor removes the handler.
 */
#include "OpenedFiles.h"

#include <QDesktopServices>

OpenedFiles::OpenedFiles()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
}

OpenedFiles::~OpenedFiles()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void OpenedFiles::openUrl(const QUrl &url)
{
    paths << url.toLocalFile();
}
