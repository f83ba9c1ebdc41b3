#pragma once

#include "directories/DirectorySource.h"

#include <QDate>

class TableSet;

// A load of a dated directory (rows valid from Da_n to Da_k, an empty Da_k
// open-ended) read and checked, before anything is written.
struct DatedLoadPlan
{
    DirectorySource source;
    DirectoryRows rows;
    QDate date;      // D, the first day of the new rows
    int closing = 0; // open rows (Da_k empty) with Da_n before D
    bool targetEmpty = true;

    // The question asked before loading when nothing would be closed and the
    // target holds rows: "С " + D + " уже был. Загрузить снова".
    bool asks() const { return closing == 0 && !targetEmpty; }
    QString question() const;
};

// Reads and checks the source file of the directory's folder (see
// readDirectorySource) and counts what the load would close. Nothing is written.
DatedLoadPlan planDatedLoad(const TableSet &db, const QString &dir, const DirectorySource &source,
    const QDate &date, Feedback &feedback = Feedback::none());

// Loads the planned rows in one write transaction: the open rows before D get
// Da_k = D - 1, the rows of Da_n = D go when the plan asked and loadAgain
// answers it, and the rows are appended with Da_n = D. When the plan asks and
// loadAgain is false nothing is written. Returns the count appended.
// Rows the filter refuses are not appended.
int runDatedLoad(const TableSet &db, const DatedLoadPlan &plan, bool loadAgain,
    Feedback &feedback = Feedback::none(), const RowFilter &accept = {});
