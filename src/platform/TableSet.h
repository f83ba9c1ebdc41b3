#pragma once

#include "platform/TableLayout.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <memory>
#include <optional>

class BoundStatement;
class BulkRows;
class Money;
class SqlDialect;
class RowCursor;
struct sqlite3;

// A table, field or index name quoted for a statement ("name", an inner
// double quote doubled).
QString quotedName(const QString &name);

// A table set: the tables of one folder, kept in the file veldora.sqlite of
// that folder, or, for the clinic database, on a PostgreSQL server. One
// object is one connection; a SQLite connection registers the RU_NOCASE
// collation before touching any table.
class TableSet
{
public:
    static QString fileName();        // "veldora.sqlite"
    static QString scratchFileName(); // "veldora-scratch.sqlite": the working tables of coupon entry
    static QString filePath(const QString &dir, const QString &file = fileName());
    static bool existsIn(const QString &dir, const QString &file = fileName());

    // Opens the set of a folder; fails with a message naming the folder or
    // the file when the folder or the file is missing or is not a database.
    static std::unique_ptr<TableSet> open(const QString &dir, const QString &file = fileName());
    // Makes a new, empty set file in an existing folder (fails when one exists).
    static std::unique_ptr<TableSet> create(const QString &dir, const QString &file = fileName());

    // Connects to a database on a PostgreSQL server (a libpq connection string;
    // the password comes from libpq's own files and environment). dir is the
    // folder the set stands for, which keeps its DBF files and listings. Fails
    // with a message naming the server and the database.
    static std::unique_ptr<TableSet> connect(const QString &dir, const QString &server);

    // Busy timeout of new connections, in milliseconds (10 s by default).
    static void setBusyTimeout(int ms);

    ~TableSet();
    TableSet(const TableSet &) = delete;
    TableSet &operator=(const TableSet &) = delete;

    QSqlDatabase db() const;
    QString dir() const { return m_dir; }
    // The file of the set, or the server and database it is kept in.
    QString path() const;
    const SqlDialect &dialect() const { return *m_dialect; }
    // What a new database needs before its tables (the case-blind collation of a server).
    void setUpSchema();

    // Statements. Both throw Error with the engine's text on failure.
    QSqlQuery prepare(const QString &sql) const;
    QSqlQuery exec(const QString &sql, const QVariantList &params = {}) const;
    static void run(QSqlQuery &query); // exec() of a prepared query, throwing on failure
    // A value read by a statement the connection keeps prepared (NULL when no row).
    QVariant scalar(const QString &sql, const QVariantList &params = {}) const;
    // The first row of a statement kept prepared; none when it has no row.
    std::optional<QSqlRecord> firstRow(const QString &sql, const QVariantList &params = {}) const;
    // A statement kept prepared for the connection's life, for statements run
    // again and again whose every run ends before the next: row inserts, lookups,
    // rows walked to their end at once. Never for a query a caller holds while
    // anything else may run the same text.
    QSqlQuery cachedStatement(const QString &sql) const;
    QSqlQuery execCached(const QString &sql, const QVariantList &params = {}) const;
    // A forward-only pass over the rows of a statement without a QVariant per
    // value, and a statement run once per row of bound values (RowCursor.h),
    // for jobs that read or write a month of rows. Both go before the set.
    std::unique_ptr<RowCursor> cursor(const QString &sql, const QVariantList &params = {}) const;
    std::unique_ptr<BoundStatement> boundStatement(const QString &sql) const;
    // Rows appended to the table in bulk, values of the columns in this order.
    std::unique_ptr<BulkRows> bulkRows(const QString &table, const QStringList &columns) const;

    // Table-level operations.
    bool tableExists(const QString &table) const;
    QStringList tableNames() const;
    QStringList columnNames(const QString &table) const; // as the engine keeps them: lower case on a server
    int fieldCount(const QString &table) const;
    qint64 tableSize(const QString &table) const;
    QStringList indexNames(const QString &table) const;

    void createTable(const TableLayout &layout, bool withIndexes = true); // replaces a table of that name
    void dropTable(const QString &table);
    // Makes a table anew that only this connection sees and that goes with it
    // (a job's own work table), without its indexes. Its pages are kept in
    // memory rather than written out to a temporary file.
    void createLocalTable(const TableLayout &layout) const;
    void renameTable(const QString &from, const QString &to);
    void emptyTable(const QString &table); // also resets its counter
    void addColumn(const QString &table, const FieldDef &field);
    void createIndexes(const TableLayout &layout, bool includeDelivered);
    void dropIndexes(const TableLayout &layout, bool includeDelivered);
    // Copies a table with its rows into another set (replacing one of that name there).
    void copyTableTo(const TableLayout &layout, TableSet &target, bool withIndexes = false) const;
    // Whether this set's tables can be read by another set's statements
    // (both files of SQLite); then attach() makes them readable there under
    // the schema name it returns, until detach(). Neither runs within a
    // transaction of the connection.
    bool canAttachTo(const TableSet &reader) const;
    QString attach(const TableSet &other) const;
    void detach(const QString &schema) const;
    // Moves the autoincrement counter of a table past its largest key.
    void syncCounter(const QString &table, const QString &keyField);
    // The largest key an autoincrement table has ever assigned (0 when none).
    qint64 counterValue(const QString &table) const;

    // Text that a lookup writes after a text column to fold case through the index.
    static QString nocase(const QString &column);
    // The column that keeps a table's rows in the order they were inserted
    // ("in table order", "the first row") and names one row of a table
    // without a key; every table has it, no layout lists it.
    QString rowIdentity() const;
    // For a set whose loss costs nothing (the working tables of coupon entry):
    // writes do not wait for the disk and the journal stays in memory.
    void relaxDurability();

    QString createTableSql(const TableLayout &layout) const;
    QString createIndexSql(const TableLayout &layout, const IndexDef &index) const;

private:
    TableSet(const QString &dir, const QString &file, const QString &connection, const SqlDialect &dialect);
    void configure();
    void configureServer();
    void refreshServerNocase();
    void copyAttached(
        const TableLayout &layout, const QStringList &cols, TableSet &target, bool withIndexes) const;
    void copyThroughConnections(
        const TableLayout &layout, const QStringList &cols, TableSet &target, bool withIndexes) const;
    sqlite3 *sqliteHandle() const;

    QString m_dir;
    QString m_file; // of a SQLite set; the server's description otherwise
    QString m_connection;
    const SqlDialect *m_dialect;
    mutable QHash<QString, QSqlQuery> m_statements;
};

// How long a long job's batch may hold the write lock of a shared set: a save
// made meanwhile waits for one batch at most.
inline constexpr qint64 LongWriterBatchMilliseconds = 500;

// A write transaction, begun at construction with the write lock of the set
// (on a server, the tables named are locked against other writers, so that a
// check-then-insert on them is atomic), rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(const TableSet &set, const QStringList &lockedTables = {});
    ~WriteTransaction();
    void commit();

private:
    void rollback();

    const TableSet &m_set;
    bool m_open = true;
};

// Conversions between program values and stored values, per the storage contract.
namespace Stored {
QVariant text(const QString &value, int width = 0); // trailing blanks gone, cut to width
QVariant date(const QDate &value);                  // ISO text, or NULL
QVariant money(const Money &value);                 // roubles, four decimals
QVariant logical(bool value);
QVariant value(const FieldDef &field, const QVariant &value); // by the field's type

QString toText(const QVariant &stored);
QDate toDate(const QVariant &stored);
Money toMoney(const QVariant &stored);
bool toLogical(const QVariant &stored);
} // namespace Stored
