#pragma once

#include "platform/Error.h"

class QSqlDriver;
class QSqlError;

// A failure of the storage engine as the operator reads it. What an operator
// or the clinic's IT person can act on (the database busy, read-only, out of
// disk space, damaged, no clinic database at all, a table missing) names the
// database file and what to do; any other failure keeps the statement and
// the engine's own text, for whoever looks into it.
Error engineError(const QString &statement, const QSqlError &error, const QString &databaseFile);

// The file of the database a driver's connection works on; empty when unknown.
QString databaseFileOf(const QSqlDriver *driver);
