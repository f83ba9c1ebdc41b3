#pragma once

#include <QString>
#include <QStringList>

// Shows a finished workbook in the user's spreadsheet application; false when
// the desktop has no application for it.
bool openWorkbook(const QString &path);
// Shows each of the workbooks a job wrote; empty paths stand for workbooks not written.
void openWorkbooks(const QStringList &paths);
