#pragma once

#include <QStringList>

class Feedback;
class TableSet;

// Moves the clinic database from one engine to the other: every table of the
// catalogue the source holds is copied into the empty target with its indexes
// and its counter, then checked by its row count and the sums of its money
// fields. Returns a line per table; Error on a target that is not empty or on
// a table that does not check, after which the target holds no table again.
QStringList migrateClinicDatabase(const TableSet &source, TableSet &target, Feedback &feedback);
