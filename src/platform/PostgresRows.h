#pragma once

#include "platform/RowCursor.h"

#include <QVariantList>
#include <memory>

struct pg_conn;

// The PostgreSQL side of RowCursor and BoundStatement, over a connection's own
// libpq handle. The statement is as the engine takes it (names folded), with
// "?" placeholders. A cursor reads its rows from a server-side cursor in
// batches, so other statements may run on the connection between rows; a
// bound statement is prepared once on the server. Failures name the statement
// and the database as engineError does.
std::unique_ptr<RowCursor> postgresCursor(
    pg_conn *connection, const QString &sql, const QVariantList &params, const QString &database);
std::unique_ptr<BoundStatement> postgresBoundStatement(
    pg_conn *connection, const QString &sql, const QString &database);
// Rows written to the table by COPY FROM STDIN in text form; the table and
// columns as the engine takes them (names folded).
std::unique_ptr<BulkRows> postgresBulkRows(
    pg_conn *connection, const QString &table, const QString &columns, const QString &database);
