#pragma once

#include "platform/TableLayout.h"

#include <QString>
#include <QStringList>

class TableSet;

enum class SqlEngine { SQLite, PostgreSQL };

// What each storage engine says its own way: column types, the identity and
// order of rows, the catalogue of tables and indexes, counters and the write
// lock. (The case-blind collation has one name on both: RU_NOCASE.) A table set holds the dialect of its
// connection; nothing outside the platform layer spells these.
class SqlDialect
{
public:
    static const SqlDialect &of(SqlEngine engine);
    virtual ~SqlDialect() = default;

    virtual SqlEngine engine() const = 0;
    // Whether a query may hand out its rows as it reads them while other
    // statements run on the connection. Where it may not (a server
    // connection has one result in flight), a query reads its whole result
    // first; long reads go through TableSet::cursor instead.
    virtual bool streamsInterleavedReads() const = 0;
    virtual QString columnType(const FieldDef &field) const = 0;
    // A statement as the engine takes it. Names of tables, fields and
    // indexes mean the same in any letter case, as in the files the system
    // descends from; an engine that tells cases apart in quoted names gets
    // them folded to lower case.
    virtual QString statement(const QString &sql) const = 0;
    // Columns every table gets that no layout lists (none when the engine has them built in).
    virtual QString hiddenColumns() const = 0;
    // The column that keeps the order rows were inserted in and names one row.
    virtual QString rowIdentity() const = 0;
    // What follows an index column that may hold NULLs so that they come
    // first, as ORDER BY ... NULLS FIRST (the order SQLite always keeps) asks.
    virtual QString nullsFirstInIndex() const = 0;
    // The statements that begin a write transaction. On an engine that locks
    // rows, the tables named are locked against other writers until the end,
    // so a check-then-insert on them is atomic.
    virtual QStringList beginWrite(const QStringList &lockedTables) const = 0;
    // The statements that make a table anew that only the connection sees
    // and that goes with it, from the statement that creates it there.
    virtual QStringList createLocalTable(const QString &table, const QString &createTemp) const = 0;

    // The catalogue: statements of one bound parameter, the table name, compared case-blind.
    virtual QString tableCountSql() const = 0; // count of tables of that name
    virtual QString tableNamesSql() const = 0; // every table, by name, no parameter
    virtual QString indexNamesSql() const = 0; // the table's indexes made by statements, by name
    virtual bool isHiddenColumn(const QString &column) const = 0;

    // Bytes a table with its indexes takes on disk.
    virtual qint64 tableSize(const TableSet &set, const QString &table) const = 0;
    // The counter of a table's autoincrement key: reset with its rows, moved
    // past the largest key, read.
    virtual void resetCounter(const TableSet &set, const QString &table) const = 0;
    virtual void syncCounter(const TableSet &set, const QString &table, const QString &keyField) const = 0;
    virtual qint64 counterValue(const TableSet &set, const QString &table) const = 0;
};
