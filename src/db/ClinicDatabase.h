#pragma once

#include "platform/TableSet.h"

#include <memory>

class Config;

// The clinic database of a database directory (IBDBase).
namespace ClinicDatabase {

// Opens the clinic database of the configured database directory, or on
// the configured server.
std::unique_ptr<TableSet> open(const Config &config);
// Creates a new clinic database in a folder: every table of the catalogue
// with its indexes and the one D_LPU row (izm = 1). Fails when one exists.
std::unique_ptr<TableSet> create(const QString &dir);
// The same in an empty database of a PostgreSQL server (fails when it holds any table).
std::unique_ptr<TableSet> createOnServer(const QString &dir, const QString &server);
// Creates the configured clinic database when there is none (no file in the
// folder; no table in the server's database); null when there is one.
std::unique_ptr<TableSet> createIfMissing(const Config &config);

// A field of the clinic's own row (the first row of D_LPU); NULL when there is none.
QVariant clinicField(const TableSet &db, const QString &field);

} // namespace ClinicDatabase
