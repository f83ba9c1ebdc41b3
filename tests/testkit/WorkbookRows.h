#pragma once

#include <QStringList>

class Workbook;

// The cells of a row of the workbook's selected sheet as they are shown,
// columns first to last.
QStringList rowTexts(Workbook &wb, int row, int first, int last);
// The same from column 1.
QStringList rowTexts(Workbook &wb, int row, int last);
