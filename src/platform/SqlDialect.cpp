/*
 * Implements the SQLite and PostgreSQL forms of SqlDialect as stateless objects chosen by
 * SqlDialect::of. Each form returns the SQL text for column types, catalogue lookups and the start
 * of a write, and runs its own counter and size queries through the TableSet it is handed. Names
 * are matched case-blind: by lower() on both sides in catalogue queries, and on the server also by
 * lowering every quoted name in a statement.
 */
#include "platform/SqlDialect.h"

#include "platform/TableSet.h"

#include <QFileInfo>

namespace {

// The statement with every double-quoted name in lower case, as the server
// folds unquoted ones; texts in single quotes are left as they are.
QString quotedNamesFolded(const QString &sql)
{
    QString out = sql;
    QChar open; // the quote the scan is inside of, if any
    // Single quotes open a text and double quotes a name, and only characters inside a name are
    // lowered. So 'Abc' keeps its case while "Abc" becomes "abc".
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (open.isNull()) {
            if (c == u'\'' || c == u'"')
                open = c;
        } else if (c == open) {
            // In "A""B" the doubled quote closes the name and reopens it at once, so the scan
            // stays inside the name and yields "a""b".
            open = QChar(); // a doubled quote closes and opens again
        } else if (open == u'"') {
            out[i] = c.toLower();
        }
    }
    return out;
}

// A SQLite file: rowid is built in, the catalogue is sqlite_master, counters
// live in sqlite_sequence, and BEGIN IMMEDIATE takes the one lock of the file.
class SqliteDialect final : public SqlDialect
{
public:
    SqlEngine engine() const override { return SqlEngine::SQLite; }
    // SQLite lets several statements on one connection step through their results at the same
    // time.
    bool streamsInterleavedReads() const override { return true; }

    QString columnType(const FieldDef &f) const override
    {
        switch (f.type) {
        case FieldType::Text:
            // A text column refuses NULL and defaults to '', in line with texts never being bound
            // as NULL.
            return QStringLiteral("VARCHAR(%1) NOT NULL DEFAULT ''").arg(f.width);
        case FieldType::Integer:
            return QStringLiteral("INTEGER");
        case FieldType::SmallInt:
            return QStringLiteral("SMALLINT");
        case FieldType::Float:
            return QStringLiteral("DOUBLE");
        case FieldType::Money:
            return QStringLiteral("MONEY");
        case FieldType::Date:
            return QStringLiteral("DATE");
        case FieldType::Logical:
            return QStringLiteral("BOOLEAN");
        case FieldType::AutoIncrement:
            // An INTEGER PRIMARY KEY column is SQLite's rowid under another name. AUTOINCREMENT
            // keeps keys from being reused and records the highest one in sqlite_sequence.
            return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        }
        // Reached only for a value outside the enum; the empty text leaves the column without a
        // type.
        return {};
    }

    // SQLite already compares identifiers without regard to case, so statements pass unchanged.
    QString statement(const QString &sql) const override { return sql; }
    QString hiddenColumns() const override { return {}; }
    QString rowIdentity() const override { return QStringLiteral("rowid"); }
    bool isHiddenColumn(const QString &) const override { return false; }
    QString nullsFirstInIndex() const override { return {}; }

    QStringList beginWrite(const QStringList &) const override
    {
        // The list goes unused: BEGIN IMMEDIATE takes the write lock of the whole file at once.
        // That guards every table, and no other connection can begin a write until this one ends.
        return { QStringLiteral("BEGIN IMMEDIATE") };
    }

    QStringList createLocalTable(const QString &table, const QString &createTemp) const override
    {
        // Up to 128 MB of the connection's own tables stay in memory.
        return { QStringLiteral("PRAGMA temp.cache_size = -131072"),
            QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quotedName(table)), createTemp };
    }

    QString tableCountSql() const override
    {
        return QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)");
    }
    QString tableNamesSql() const override
    {
        // Leaves out SQLite's own tables, such as sqlite_sequence.
        return QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    }
    QString indexNamesSql() const override
    {
        // sql IS NOT NULL skips the indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE
        // constraints, which have no statement.
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND lower(tbl_name) = "
                              "lower(?) AND sql IS NOT NULL ORDER BY name");
    }

    qint64 tableSize(const TableSet &set, const QString &table) const override
    {
        QSqlQuery q(set.db());
        // Sums the pages of the table and of every index whose tbl_name is the table. ?1 appears
        // twice, so the one bound value fills both places.
        q.prepare(QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE lower(name) = lower(?1) OR name IN "
                                 "(SELECT name FROM sqlite_master WHERE lower(tbl_name) = lower(?1))"));
        q.addBindValue(table);
        if (q.exec() && q.next())
            return q.value(0).toLongLong();
        // Without dbstat: the table's share of the file by row count.
        const qint64 fileSize = QFileInfo(set.path()).size();
        qint64 all = 0;
        for (const QString &t : set.tableNames())
            all += rows(set, t);
        // A 1,000,000-byte file with 250 of 1,000 rows in this table gives 250,000. When every
        // table is empty the result is 0 rather than a division by zero.
        return all == 0 ? 0 : fileSize * rows(set, table) / all;
    }

    void resetCounter(const TableSet &set, const QString &table) const override
    {
        // sqlite_sequence exists only once some AUTOINCREMENT table has been made, so without it
        // there is no counter to clear.
        if (hasSequences(set))
            set.execCached(
                QStringLiteral("DELETE FROM sqlite_sequence WHERE lower(name) = lower(?)"), { table });
    }

    void syncCounter(const TableSet &set, const QString &table, const QString &keyField) const override
    {
        // max() of an empty table is NULL, which toLongLong reads as 0.
        const qint64 maxKey = largestKey(set, table, keyField);
        // The update only raises seq and never lowers it: with seq 50 and a largest key of 40, the
        // row is left alone.
        const int updated
            = set.exec(QStringLiteral(
                           "UPDATE sqlite_sequence SET seq = ? WHERE lower(name) = lower(?) AND seq < ?"),
                     { maxKey, table, maxKey })
                  .numRowsAffected();
        // No row updated means either the counter is already high enough or the table has no
        // counter row yet. Only in the second case is a row inserted, starting at the largest key.
        if (updated == 0
            && set.scalar(QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE lower(name) = lower(?)"),
                      { table })
                    .toInt()
                == 0)
            set.exec(
                QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), { table, maxKey });
    }

    qint64 counterValue(const TableSet &set, const QString &table) const override
    {
        // With no sqlite_sequence there is no counter yet, and it reads as 0.
        if (!hasSequences(set))
            return 0;
        return set
            .scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(?)"), { table })
            .toLongLong();
    }

private:
    static bool hasSequences(const TableSet &set)
    {
        return set.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"))
                   .toInt()
            > 0;
    }
    static qint64 rows(const TableSet &set, const QString &table)
    {
        return set.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(table))).toLongLong();
    }
    static qint64 largestKey(const TableSet &set, const QString &table, const QString &keyField)
    {
        return set
            .scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(quotedName(keyField), quotedName(table)))
            .toLongLong();
    }
};

// A PostgreSQL server: every table gets a hidden identity column "rowid" for
// the order of insertion, autoincrement keys are identity columns with their
// own sequences, and a write locks only the tables it names.
class PostgresDialect final : public SqlDialect
{
public:
    SqlEngine engine() const override { return SqlEngine::PostgreSQL; }
    bool streamsInterleavedReads() const override { return false; }

    QString columnType(const FieldDef &f) const override
    {
        switch (f.type) {
        case FieldType::Text:
            return QStringLiteral("varchar(%1) NOT NULL DEFAULT ''").arg(f.width);
        case FieldType::Integer:
            return QStringLiteral("integer");
        case FieldType::SmallInt:
            return QStringLiteral("smallint");
        case FieldType::Float:
            return QStringLiteral("double precision");
        case FieldType::Money:
            // numeric keeps money exact, with up to 19 digits of which 4 follow the point.
            return QStringLiteral("numeric(19,4)");
        case FieldType::Date:
            return QStringLiteral("date");
        case FieldType::Logical:
            return QStringLiteral("boolean");
        case FieldType::AutoIncrement:
            // BY DEFAULT lets an insert give its own key; rows without one draw the next value
            // from the identity's sequence.
            return QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        }
        return {};
    }

    QString statement(const QString &sql) const override { return quotedNamesFolded(sql); }

    QString hiddenColumns() const override
    {
        // Each table made with this gets a bigint that numbers its rows in insertion order,
        // standing in for SQLite's built-in rowid.
        return QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY");
    }
    QString rowIdentity() const override { return QStringLiteral("rowid"); }
    bool isHiddenColumn(const QString &column) const override { return column == QLatin1String("rowid"); }
    // PostgreSQL puts NULLs last in ascending order by default, so an index asks for them first to
    // keep SQLite's order.
    QString nullsFirstInIndex() const override { return QStringLiteral(" NULLS FIRST"); }

    QStringList beginWrite(const QStringList &lockedTables) const override
    {
        QStringList statements { QStringLiteral("BEGIN") };
        // SHARE ROW EXCLUSIVE conflicts with itself and with the locks that row writes take, but
        // not with plain reads. Two writers naming the same table therefore queue up while readers
        // go on.
        for (const QString &table : lockedTables)
            statements << QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quotedName(table));
        return statements;
    }

    QStringList createLocalTable(const QString &table, const QString &createTemp) const override
    {
        // pg_temp names the session's own temporary schema, so the drop never reaches a permanent
        // table of the same name.
        return { QStringLiteral("DROP TABLE IF EXISTS pg_temp.%1").arg(quotedName(table)), createTemp };
    }

    QString tableCountSql() const override
    {
        return QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() "
                              "AND lower(tablename) = lower(?)");
    }
    QString tableNamesSql() const override
    {
        // COLLATE ucs_basic sorts by code point, so the order of the list does not depend on the
        // database's collation.
        return QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY "
                              "tablename COLLATE ucs_basic");
    }
    QString indexNamesSql() const override
    {
        // Without the indexes behind constraints (an identity key's own).
        return QStringLiteral(
            "SELECT i.indexname FROM pg_indexes i WHERE i.schemaname = current_schema() "
            "AND lower(i.tablename) = lower(?) AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
            "WHERE k.conindid = (quote_ident(i.schemaname) || '.' || quote_ident(i.indexname))::regclass) "
            "ORDER BY i.indexname COLLATE ucs_basic");
    }

    qint64 tableSize(const TableSet &set, const QString &table) const override
    {
        // pg_total_relation_size counts the table together with its indexes and TOAST data, and
        // relkind 'r' keeps only ordinary tables. coalesce gives 0 when no table matches.
        return set
            .scalar(QStringLiteral("SELECT coalesce(sum(pg_total_relation_size(c.oid)), 0) FROM pg_class c "
                                   "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                                   "current_schema() AND c.relkind = 'r' AND lower(c.relname) = lower(?)"),
                { table })
            .toLongLong();
    }

    void resetCounter(const TableSet &set, const QString &table) const override
    {
        // A table without an autoincrement key has no counter, so nothing is restarted.
        const QString key = counterColumn(set, table);
        if (!key.isEmpty())
            set.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 RESTART")
                         .arg(quotedName(physicalName(set, table)), quotedName(key)));
    }

    void syncCounter(const TableSet &set, const QString &table, const QString &keyField) const override
    {
        const QString name = physicalName(set, table);
        // max() over an empty table reads as 0.
        const qint64 maxKey
            = set.scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(quotedName(keyField), quotedName(name)))
                  .toLongLong();
        // Only moves the sequence forward. With a last value of 40 and a largest key of 55, setval
        // sets 55 and the next key drawn is 56. With a last value of 60 nothing changes.
        if (maxKey > counterValue(set, table))
            set.scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?)"),
                { quotedName(name), counterColumn(set, table), maxKey });
    }

    qint64 counterValue(const TableSet &set, const QString &table) const override
    {
        const QString key = counterColumn(set, table);
        if (key.isEmpty())
            return 0;
        // last_value stays NULL until the sequence first hands out a value, and coalesce reads
        // that as 0. The qualified, quoted sequence name is built to match what
        // pg_get_serial_sequence returns.
        return set
            .scalar(QStringLiteral("SELECT coalesce(s.last_value, 0) FROM pg_sequences s WHERE "
                                   "quote_ident(s.schemaname) || '.' || quote_ident(s.sequencename) = "
                                   "pg_get_serial_sequence(?, ?)"),
                { quotedName(physicalName(set, table)), key })
            .toLongLong();
    }

private:
    // The table's name as stored, for a name given in any letter case.
    static QString physicalName(const TableSet &set, const QString &table)
    {
        // lower() on both sides finds the table whatever the case of the name asked for.
        const QString name = set.scalar(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = "
                                                       "current_schema() AND lower(tablename) = lower(?)"),
                                    { table })
                                 .toString();
        // Falls back to the name as given when no table matches.
        return name.isEmpty() ? table : name;
    }
    // The table's autoincrement key (an identity column other than rowid); empty when none.
    static QString counterColumn(const TableSet &set, const QString &table)
    {
        // is_identity = 'YES' with rowid excluded leaves the autoincrement key. A table without
        // one yields a null value, read as empty.
        return set
            .scalar(
                QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                               "current_schema() AND lower(table_name) = lower(?) AND is_identity = 'YES' "
                               "AND column_name <> 'rowid'"),
                { table })
            .toString();
    }
};

} // namespace

const SqlDialect &SqlDialect::of(SqlEngine engine)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    // Any engine other than PostgreSQL gets the SQLite dialect. Both objects are built once, on
    // the first call, and live until the program ends, so the reference returned stays valid.
    return engine == SqlEngine::PostgreSQL ? static_cast<const SqlDialect &>(postgres) : sqlite;
}
