#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TableSet;
struct TableLayout;

// The floor of an export: the selected coupons' rows of the named tables
// copied under their own keys by one INSERT ... SELECT each into a fresh set
// in dir, in one transaction. selection is a condition on the clinic's stat;
// each table takes the fields its layout shares with the clinic's table.
void insertSelect(const TableSet &clinic, const QString &dir, const QString &selection,
    const QList<TableLayout> &layouts, const QStringList &tables);
