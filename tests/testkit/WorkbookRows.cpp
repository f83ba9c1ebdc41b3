/*
 * Collects the shown text of one row's cells from column first through last, giving an empty list
 * when first exceeds last.
 */
#include "WorkbookRows.h"

#include "reports/Workbook.h"

QStringList rowTexts(Workbook &wb, int row, int first, int last)
{
    QStringList cells;
    for (int c = first; c <= last; ++c)
        cells << wb.cellText(row, c);
    return cells;
}

QStringList rowTexts(Workbook &wb, int row, int last)
{
    return rowTexts(wb, row, 1, last);
}
