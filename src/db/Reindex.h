#pragma once

#include <QString>

class TableSet;

// The groups of tables that re-indexing rebuilds, as the window's check boxes offer them.
struct ReindexGroups
{
    bool database = false;    // "Базу данных"
    bool directories = false; // "Справочники"
    bool archive = false;     // "Архив"
    bool registry = false;    // "Регистратуру"
};

// What re-indexing shows while it runs: the status label and the progress bar.
class ReindexObserver
{
public:
    virtual ~ReindexObserver() = default;
    virtual void setLabel(const QString &text) = 0;
    virtual void setLabelVisible(bool visible) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void stepProgress() = 0;
};

// Drops and re-creates the catalogue's indexes of each table of the chosen
// groups, in the order database, register, directories, archive; each table
// in a transaction of its own. An engine error (a table in use, duplicate rows
// under a primary key) stops it at that table with the engine's text; tables
// done keep their new indexes and the failed table keeps its old ones.
void reindexTables(TableSet &set, const ReindexGroups &groups, ReindexObserver &observer);
