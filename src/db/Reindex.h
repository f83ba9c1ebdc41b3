#pragma once

#include "platform/Feedback.h"

#include <QStringList>

class TableSet;

// The groups of tables that re-indexing rebuilds, as the window's check boxes offer them.
struct ReindexGroups
{
    bool database = false;    // "Базу данных"
    bool directories = false; // "Справочники"
    bool archive = false;     // "Архив"
    bool registry = false;    // "Регистратуру"
};

// Drops and re-creates the catalogue's indexes of each table of the chosen
// groups, in the order database, register, directories, archive; each table
// in a transaction of its own. An engine error (a table in use, duplicate rows
// under a primary key) stops it at that table with the engine's text; tables
// done keep their new indexes and the failed table keeps its old ones. The
// feedback shows the window's status texts as phases (none while the
// directories run) and each group's steps as progress; cancelled, it stops
// before the next table. Returns the closing text of each group done
// ("Базы данных переиндексированы", ...).
QStringList reindexTables(TableSet &set, const ReindexGroups &groups, Feedback &feedback = Feedback::none());
