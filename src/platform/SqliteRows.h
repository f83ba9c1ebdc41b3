#pragma once

#include "platform/RowCursor.h"

#include <QVariantList>
#include <memory>

struct sqlite3;

// The SQLite side of RowCursor and BoundStatement, over a connection's own
// handle; failures name the statement and the database file as engineError does.
std::unique_ptr<RowCursor> sqliteCursor(
    sqlite3 *db, const QString &sql, const QVariantList &params, const QString &databaseFile);
std::unique_ptr<BoundStatement> sqliteBoundStatement(
    sqlite3 *db, const QString &sql, const QString &databaseFile);
