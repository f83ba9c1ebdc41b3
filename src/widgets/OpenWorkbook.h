#pragma once

#include <QString>

// Shows a finished workbook in the user's spreadsheet application; false when
// the desktop has no application for it.
bool openWorkbook(const QString &path);
