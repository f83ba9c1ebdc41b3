#pragma once

#include "billing/WorkRow.h"

class TableSet;

// Makes a register's work table (temp_rees, or the layout of that name in the
// catalogue's work tables) anew as a connection-local table
// of the clinic database, so that registers made at the same time on other
// workstations keep their own, and writes the rows into it in table order.
// It goes with the connection.
void storeWorkTable(
    const TableSet &db, const WorkTable &table, const QString &layout = QStringLiteral("temp_rees"));
