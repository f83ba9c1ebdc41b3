#pragma once

#include <QString>

// The main window's caption; some reports write it into a cell.
inline QString mainWindowCaption()
{
    return QStringLiteral("Велдора (версия 13.37 от 21.03.2019)");
}
