#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// While it lives, takes the files a window hands to the desktop to open
// (workbooks, printed cards) and keeps their paths instead of opening them.
class OpenedFiles : public QObject
{
    Q_OBJECT
public:
    OpenedFiles();
    ~OpenedFiles() override;

    QStringList paths;

public Q_SLOTS:
    void openUrl(const QUrl &url);
};
