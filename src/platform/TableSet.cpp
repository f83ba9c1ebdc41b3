/*
 * Opens and runs one database connection per TableSet object, either a SQLite file kept in a
 * folder or a PostgreSQL server database, and passes most statement text through the set's
 * SqlDialect so callers write one text for both engines. open, create and connect each make a Qt
 * connection under a unique name and configure it (collation, busy handling, schema check) before
 * returning it; the destructor clears kept statements before closing and removing that connection.
 * Statements run through exec for one-off text, through cachedStatement and execCached for text
 * kept prepared, and through cursor, boundStatement and bulkRows for row streaming at driver
 * level. A table copy uses an attached file when both sets are SQLite files, and otherwise streams
 * rows into GroupedInsert under a WriteTransaction. Stored converts program values to and from
 * their stored forms.
 */
#include "platform/TableSet.h"

#include "platform/EngineError.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/NocaseCollation.h"
#include "platform/SqlDialect.h"
#include "platform/PostgresRows.h"
#include "platform/SqliteRows.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <sqlite3.h>

namespace {

// Gives each connection its own name "set0", "set1", …; it is atomic, so sets opened on different
// threads never share a name.
QAtomicInt connectionCounter;
// Read only when a connection is opened, so setBusyTimeout changes later connections and leaves
// open ones as they are.
int busyTimeoutMs = 10000;

[[noreturn]] void fail(const QString &what, const QSqlError &e, const QString &databaseFile)
{
    throw engineError(what, e, databaseFile);
}

// How often a connection waiting for another's write lock tries again. The
// engine's own waiting sleeps up to 100 ms between tries and so misses the
// short pauses a long job leaves between its batches; a coupon saved beside
// a month-end job would wait for many batches instead of one.
constexpr int BusyRetryMs = 2;

// The SQLite busy handler: tries counts the earlier calls for the same lock, and timeoutMs carries
// the timeout in the pointer value itself. Returning 0 gives up with SQLITE_BUSY. With the default
// 10000 ms it gives up on try 5000, after 5000 sleeps of 2 ms, about 10 s plus the time spent
// checking the lock.
int retryWhileBusy(void *timeoutMs, int tries)
{
    if (qint64(tries) * BusyRetryMs >= reinterpret_cast<qintptr>(timeoutMs))
        return 0;
    sqlite3_sleep(BusyRetryMs);
    return 1;
}

// "база clinic на сервере db.clinic.local:5432" from a libpq connection string
// (key = value pairs, a value possibly in single quotes).
QString serverDescription(const QString &server)
{
    QHash<QString, QString> keys;
    // Group 1 is the key and group 2 the raw value. Group 3 is the inside of a quoted value, with
    // backslash escapes kept as written.
    static const QRegularExpression pair(QStringLiteral(R"((\w+)\s*=\s*('((?:[^'\\]|\\.)*)'|\S*))"));
    for (auto it = pair.globalMatch(server); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A later repeat of a key replaces the earlier one.
        keys.insert(m.captured(1), m.capturedLength(3) > 0 ? m.captured(3) : m.captured(2));
    }
    // With no host the text names localhost, and with no dbname it falls back to the user's name:
    // "user=x" gives "x на сервере localhost".
    const QString host = keys.value(QStringLiteral("host"), QStringLiteral("localhost"));
    const QString port = keys.value(QStringLiteral("port"));
    return QStringLiteral("%1 на сервере %2%3")
        .arg(keys.value(QStringLiteral("dbname"), keys.value(QStringLiteral("user"))), host,
            port.isEmpty() ? QString() : QLatin1Char(':') + port);
}

// The driver's own handle of a connection, of the type named; null for another engine.
template <typename Handle>
Handle *driverHandle(const QSqlDatabase &db, const char *typeName)
{
    // The driver hands its handle over as a QVariant holding a pointer. The type name check keeps
    // a PostgreSQL handle from being read as a sqlite3 pointer, or the other way round.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    // data() points at the stored pointer, not at the handle, hence one more dereference.
    return *static_cast<Handle *const *>(handle.data());
}

// A server connection's libpq handle (its type has a name of either spelling); null for another engine.
pg_conn *postgresHandle(const QSqlDatabase &db)
{
    pg_conn *h = driverHandle<pg_conn>(db, "pg_conn*");
    return h ? h : driverHandle<pg_conn>(db, "PGconn*");
}

// Such a key is left out of createIndexes and dropIndexes: only a primary key on one AutoIncrement
// field qualifies, and any other primary or composite index still gets its index.
bool isAutoIncrementKey(const TableLayout &layout, const IndexDef &index)
{
    if (!index.primary || index.fields.size() != 1)
        return false;
    const FieldDef *f = layout.field(index.fields.first());
    return f && f->type == FieldType::AutoIncrement;
}

} // namespace

QString quotedName(const QString &name)
{
    // Example: a"b becomes "a""b", so a name can never end the quoted name early.
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString TableSet::fileName()
{
    return QStringLiteral("veldora.sqlite");
}

QString TableSet::scratchFileName()
{
    return QStringLiteral("veldora-scratch.sqlite");
}

QString TableSet::filePath(const QString &dir, const QString &file)
{
    return QDir(dir).filePath(file);
}

bool TableSet::existsIn(const QString &dir, const QString &file)
{
    return QFileInfo(filePath(dir, file)).isFile();
}

void TableSet::setBusyTimeout(int ms)
{
    busyTimeoutMs = ms;
}

TableSet::TableSet(
    const QString &dir, const QString &file, const QString &connection, const SqlDialect &dialect)
    : m_dir(dir)
    , m_file(file)
    , m_connection(connection)
    , m_dialect(&dialect)
{
}

QString TableSet::path() const
{
    return m_dialect->engine() == SqlEngine::SQLite ? filePath(m_dir, m_file) : m_file;
}

std::unique_ptr<TableSet> TableSet::open(const QString &dir, const QString &file)
{
    // Both checks come first so that the message names the missing folder or file, rather than an
    // engine error about opening.
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("Каталог базы данных не найден: %1").arg(QDir::toNativeSeparators(dir)));
    const QString path = filePath(dir, file);
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Файл базы данных не найден: %1").arg(QDir::toNativeSeparators(path)));
    const QString name = QStringLiteral("set%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<TableSet> set(
        new TableSet(QFileInfo(dir).absoluteFilePath(), file, name, SqlDialect::of(SqlEngine::SQLite)));
    QSqlError openError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // A file URI with mode=rw opens for reading and writing without creating, so a file
        // removed after the check fails here and no empty file appears.
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        // The QSqlDatabase copy lives only inside this block. The error is kept outside it and
        // thrown afterwards, so no copy of the connection is alive while the exception unwinds and
        // the set's destructor removes the connection.
        if (!db.open())
            openError = db.lastError();
    }
    if (openError.isValid())
        fail(QDir::toNativeSeparators(path), openError, path);
    // Runs before the set is returned, so every caller gets a connection that has the collation
    // and busy handler in place and has passed the schema check.
    set->configure();
    return set;
}

std::unique_ptr<TableSet> TableSet::create(const QString &dir, const QString &file)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("Каталог базы данных не найден: %1").arg(QDir::toNativeSeparators(dir)));
    const QString path = filePath(dir, file);
    // Refuses an existing path of any kind, not just a file, so a set is never made over something
    // already there.
    if (QFileInfo::exists(path))
        throw Error(
            QStringLiteral("Файл базы данных уже существует: %1").arg(QDir::toNativeSeparators(path)));
    {
        // A bare SQLite open with CREATE does nothing but make the empty file; the set itself is
        // then opened through open(), like any existing file.
        sqlite3 *handle = nullptr;
        const QByteArray native = QFile::encodeName(path);
        const int rc = sqlite3_open_v2(
            native.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The message is read before the handle is closed, because it belongs to the handle.
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        if (rc != SQLITE_OK)
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), message));
    }
    return open(dir, file);
}

std::unique_ptr<TableSet> TableSet::connect(const QString &dir, const QString &server)
{
    const QString name = QStringLiteral("set%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    // m_file keeps the server description rather than a file name, so path() and every error
    // message name the database and the server.
    std::unique_ptr<TableSet> set(new TableSet(QFileInfo(dir).absoluteFilePath(), serverDescription(server),
        name, SqlDialect::of(SqlEngine::PostgreSQL)));
    QSqlError openError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The whole libpq connection string goes through as the connect options.
        db.setConnectOptions(server);
        if (!db.open())
            openError = db.lastError();
    }
    // Only the server's own text is shown, trimmed, after the database description; open() instead
    // raises engineError.
    if (openError.isValid())
        throw Error(QStringLiteral("Нет связи с базой данных %1: %2")
                        .arg(set->m_file, openError.databaseText().trimmed()));
    set->configureServer();
    return set;
}

namespace {

// The server's case-blind order: Russian letters at the first strength, so
// that case and Ё against Е make no difference (Й stays a letter of its own),
// as the file's RU_NOCASE compares.
const QString serverNocase = QStringLiteral(
    "CREATE COLLATION %1 (provider = icu, locale = 'ru-u-ks-level1', deterministic = false)");

} // namespace

void TableSet::configureServer()
{
    // The lock wait on the server takes the same milliseconds as SQLite's busy timeout, so both
    // engines give up on a held lock after the same time.
    exec(QStringLiteral("SET lock_timeout = %1").arg(busyTimeoutMs));
    // Keeps notices, such as those an IF NOT EXISTS statement sends, out of the driver's messages.
    exec(QStringLiteral("SET client_min_messages = warning"));
    refreshServerNocase();
}

// A server database made when the case-blind order still told Ё from Е gets
// the present order, its indexes rebuilt in the same transaction.
void TableSet::refreshServerNocase()
{
    // Nothing is done when the current schema has no ru_nocase yet (setUpSchema makes it), or when
    // it already treats Ё and Е as equal, which is how the present order behaves.
    if (!scalar(QStringLiteral("SELECT count(*) FROM pg_collation WHERE collname = 'ru_nocase' "
                               "AND collnamespace = current_schema()::regnamespace"))
             .toInt()
        || scalar(QStringLiteral("SELECT 'Ё' = 'Е' COLLATE ru_nocase")).toBool())
        return;
    WriteTransaction tx(*this);
    QStringList rebuilt;
    // Collects every index whose columns use ru_nocase of the current schema, together with the
    // full statement that makes it, before anything is dropped.
    QSqlQuery q = exec(
        QStringLiteral("SELECT i.indexrelid::regclass::text, pg_get_indexdef(i.indexrelid) FROM pg_index i "
                       "WHERE EXISTS (SELECT 1 FROM unnest(i.indcollation::oid[]) c "
                       "JOIN pg_collation n ON n.oid = c WHERE n.collname = 'ru_nocase' "
                       "AND n.collnamespace = current_schema()::regnamespace)"));
    QStringList dropped;
    while (q.next()) {
        dropped << q.value(0).toString();
        rebuilt << q.value(1).toString();
    }
    // Ends the read before the drops run on the same connection.
    q.finish();
    // The indexes go first because the server does not drop a collation that indexes still depend
    // on. They are made again from the saved definitions once the new collation exists.
    for (const QString &index : std::as_const(dropped))
        exec(QStringLiteral("DROP INDEX %1").arg(index));
    exec(QStringLiteral("DROP COLLATION ru_nocase"));
    exec(serverNocase.arg(QStringLiteral("ru_nocase")));
    for (const QString &definition : std::as_const(rebuilt))
        exec(definition);
    // All of this commits together; on any failure the transaction's destructor rolls back and the
    // old collation and indexes stay.
    tx.commit();
}

void TableSet::setUpSchema()
{
    if (m_dialect->engine() == SqlEngine::PostgreSQL)
        exec(serverNocase.arg(QStringLiteral("IF NOT EXISTS ru_nocase")));
}

void TableSet::configure()
{
    QSqlDatabase d = db();
    // The collation and the busy handler are set on the driver handle before any statement reads a
    // table, since indexes in the file may use RU_NOCASE.
    sqlite3 *h = driverHandle<sqlite3>(d, "sqlite3*");
    if (h) {
        registerNocaseCollation(h);
        sqlite3_busy_handler(h, retryWhileBusy, reinterpret_cast<void *>(qintptr(busyTimeoutMs)));
    }
    QSqlQuery q(d);
    // The schema read makes a file that is not a database fail here, by name.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
        fail(QDir::toNativeSeparators(path()), q.lastError(), path());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        fail(QDir::toNativeSeparators(path()), q.lastError(), path());
    // Releases the read before refreshNocaseIndexes works on the same connection.
    q.finish();
    if (h) {
        try {
            refreshNocaseIndexes(h);
        } catch (const Error &e) {
            // Puts the file path in front of the text of an Error from the index refresh;
            // exceptions of other types pass through unchanged.
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path()), e.text()));
        }
    }
}

TableSet::~TableSet()
{
    // Kept statements hold results of this connection; they must be gone before it closes, or they
    // would outlive their driver.
    m_statements.clear(); // before the connection goes
    {
        // Scoped so that this copy is destroyed before removeDatabase, which expects no live
        // QSqlDatabase of that name.
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        if (d.isOpen())
            d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase TableSet::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery TableSet::prepare(const QString &sql) const
{
    QSqlQuery q(db());
    // Whether reads are forward-only is left to the dialect.
    q.setForwardOnly(m_dialect->streamsInterleavedReads());
    if (!q.prepare(m_dialect->statement(sql)))
        fail(sql.simplified().left(120), q.lastError(), path());
    return q;
}

void TableSet::run(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastQuery().simplified().left(120), query.lastError(), databaseFileOf(query.driver()));
}

QSqlQuery TableSet::exec(const QString &sql, const QVariantList &params) const
{
    // Without parameters the text runs unprepared, which transaction control and table definitions
    // need on a server. With parameters it is prepared and the values are bound by position, in
    // list order.
    if (params.isEmpty()) {
        // Run as it stands: a server prepares no transaction control or table definition.
        QSqlQuery q(db());
        q.setForwardOnly(m_dialect->streamsInterleavedReads());
        if (!q.exec(m_dialect->statement(sql)))
            fail(sql.simplified().left(120), q.lastError(), path());
        return q;
    }
    QSqlQuery q = prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    run(q);
    return q;
}

QVariant TableSet::scalar(const QString &sql, const QVariantList &params) const
{
    const std::optional<QSqlRecord> row = firstRow(sql, params);
    return row ? row->value(0) : QVariant();
}

std::optional<QSqlRecord> TableSet::firstRow(const QString &sql, const QVariantList &params) const
{
    // Goes through the statement cache, so scalar and firstRow reuse one prepared statement for
    // each distinct text.
    QSqlQuery q = execCached(sql, params);
    std::optional<QSqlRecord> row;
    if (q.next())
        row = q.record();
    q.finish(); // the statement holds no read lock between runs
    return row;
}

QSqlQuery TableSet::execCached(const QString &sql, const QVariantList &params) const
{
    // The copy returned refers to the same prepared statement kept in m_statements. That is why
    // one cached text must not be in use by two callers at once.
    QSqlQuery q = cachedStatement(sql);
    // Binds by position, 0 up; any value a caller leaves out keeps the one bound by the previous
    // run.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    run(q);
    return q;
}

QSqlQuery TableSet::cachedStatement(const QString &sql) const
{
    // Statements made of varying text would pile up: start over past this many.
    constexpr qsizetype Kept = 256;
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return *it;
    // Running out of room clears the whole cache rather than evicting one entry: the 257th
    // distinct text empties it and is then kept as the first entry.
    if (m_statements.size() >= Kept)
        m_statements.clear();
    return *m_statements.insert(sql, prepare(sql));
}

std::unique_ptr<RowCursor> TableSet::cursor(const QString &sql, const QVariantList &params) const
{
    // A PostgreSQL handle decides the engine; the server gets the dialect's form of the text,
    // while a SQLite file gets the text as given. sqliteHandle throws when neither engine's handle
    // is open.
    if (pg_conn *connection = postgresHandle(db()))
        return postgresCursor(connection, m_dialect->statement(sql), params, path());
    return sqliteCursor(sqliteHandle(), sql, params, path());
}

std::unique_ptr<BoundStatement> TableSet::boundStatement(const QString &sql) const
{
    if (pg_conn *connection = postgresHandle(db()))
        return postgresBoundStatement(connection, m_dialect->statement(sql), path());
    return sqliteBoundStatement(sqliteHandle(), sql, path());
}

namespace {

// A file's bulk rows: one prepared insert run for each row, in the caller's transaction.
class InsertEachRow : public BulkRows
{
public:
    // Wraps one prepared insert: each run() inserts one row at once, so finish() has nothing left
    // to write.
    explicit InsertEachRow(std::unique_ptr<BoundStatement> insert)
        : m_insert(std::move(insert))
    {
    }
    void bindText(int index, QStringView text) override { m_insert->bindText(index, text); }
    void bindUtf8(int index, QByteArrayView text) override { m_insert->bindUtf8(index, text); }
    void bindInteger(int index, qint64 value) override { m_insert->bindInteger(index, value); }
    void bindReal(int index, double value) override { m_insert->bindReal(index, value); }
    void bindNull(int index) override { m_insert->bindNull(index); }
    void run() override { m_insert->run(); }
    void finish() override { }

private:
    std::unique_ptr<BoundStatement> m_insert;
};

} // namespace

std::unique_ptr<BulkRows> TableSet::bulkRows(const QString &table, const QStringList &columns) const
{
    QStringList names;
    for (const QString &c : columns)
        names << quotedName(c);
    if (pg_conn *connection = postgresHandle(db()))
        return postgresBulkRows(connection, m_dialect->statement(quotedName(table)),
            m_dialect->statement(names.join(QStringLiteral(", "))), path());
    // A file gets one prepared insert with a placeholder per column: columns a, b of table t give
    // INSERT INTO "t" ("a", "b") VALUES (?,?).
    return std::make_unique<InsertEachRow>(sqliteBoundStatement(sqliteHandle(),
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quotedName(table), names.join(QStringLiteral(", ")),
                QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
        path()));
}

sqlite3 *TableSet::sqliteHandle() const
{
    sqlite3 *h = driverHandle<sqlite3>(db(), "sqlite3*");
    if (!h)
        throw Error(QStringLiteral("%1: соединение не открыто").arg(QDir::toNativeSeparators(path())));
    return h;
}

bool TableSet::tableExists(const QString &table) const
{
    return scalar(dialect().tableCountSql(), { table }).toInt() > 0;
}

QStringList TableSet::tableNames() const
{
    QStringList names;
    QSqlQuery q = exec(dialect().tableNamesSql());
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList TableSet::columnNames(const QString &table) const
{
    QStringList names;
    // Columns come from the driver's record of the table, so they match what the engine holds; the
    // dialect's hidden columns are then dropped from the list.
    const QSqlRecord rec = db().record(m_dialect->statement(quotedName(table)));
    for (int i = 0; i < rec.count(); ++i) {
        if (!dialect().isHiddenColumn(rec.fieldName(i)))
            names << rec.fieldName(i);
    }
    return names;
}

int TableSet::fieldCount(const QString &table) const
{
    // Checked first so that a missing table is reported by name, not as a count of zero columns.
    if (!tableExists(table))
        throw Error(
            QStringLiteral("Таблица %1 не найдена в %2").arg(table, QDir::toNativeSeparators(path())));
    return columnNames(table).size();
}

qint64 TableSet::tableSize(const QString &table) const
{
    return dialect().tableSize(*this, table);
}

QStringList TableSet::indexNames(const QString &table) const
{
    QStringList names;
    QSqlQuery q = exec(dialect().indexNamesSql(), { table });
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString TableSet::createTableSql(const TableLayout &layout) const
{
    QStringList cols;
    // Columns follow the layout's field order, with the dialect's hidden columns after them.
    for (const FieldDef &f : layout.fields)
        cols << quotedName(f.name) + QLatin1Char(' ') + dialect().columnType(f);
    if (!dialect().hiddenColumns().isEmpty())
        cols << dialect().hiddenColumns();
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quotedName(layout.name), cols.join(QStringLiteral(", ")));
}

QString TableSet::createIndexSql(const TableLayout &layout, const IndexDef &index) const
{
    QStringList cols;
    for (const QString &name : index.fields) {
        const FieldDef *f = layout.field(name);
        // A field an index names must be in the layout; otherwise no statement is made and the
        // message names the table and the field.
        if (!f)
            throw Error(QStringLiteral("Таблица %1: поле %2 индекса не найдено").arg(layout.name, name));
        QString col = quotedName(f->name);
        // Only text columns of a case-insensitive index get the collation. Every non-text column
        // instead gets the dialect's NULL ordering, and text columns get no ordering clause.
        if (index.caseInsensitive && f->type == FieldType::Text)
            col += QStringLiteral(" COLLATE RU_NOCASE");
        if (f->type != FieldType::Text)
            col += dialect().nullsFirstInIndex();
        cols << col;
    }
    // Example: a primary index on "code" of table t gives CREATE UNIQUE INDEX "t_pk" ON "t"
    // ("code" …).
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.primary ? QStringLiteral("UNIQUE ") : QString(),
            quotedName(layout.physicalIndexName(index)), quotedName(layout.name),
            cols.join(QStringLiteral(", ")));
}

void TableSet::createTable(const TableLayout &layout, bool withIndexes)
{
    // Any table of the same name is dropped first, rows included. Delivered indexes are made too,
    // as for a new database.
    if (tableExists(layout.name))
        dropTable(layout.name);
    exec(createTableSql(layout));
    if (withIndexes)
        createIndexes(layout, true);
}

void TableSet::createLocalTable(const TableLayout &layout) const
{
    QString sql = createTableSql(layout);
    // Overwrites the first 12 characters, "CREATE TABLE", that createTableSql always starts with;
    // the dialect may then split or wrap the statement.
    sql.replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TEMP TABLE"));
    for (const QString &statement : m_dialect->createLocalTable(layout.name, sql))
        exec(statement);
}

void TableSet::dropTable(const QString &table)
{
    exec(QStringLiteral("DROP TABLE %1").arg(quotedName(table)));
}

void TableSet::renameTable(const QString &from, const QString &to)
{
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(from), quotedName(to)));
}

void TableSet::emptyTable(const QString &table)
{
    // Runs through the cache, since the same table is often emptied again and again. The dialect
    // then sets the table's counter back.
    execCached(QStringLiteral("DELETE FROM %1").arg(quotedName(table)));
    dialect().resetCounter(*this, table);
}

void TableSet::addColumn(const QString &table, const FieldDef &field)
{
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
             .arg(quotedName(table), quotedName(field.name), dialect().columnType(field)));
}

void TableSet::createIndexes(const TableLayout &layout, bool includeDelivered)
{
    for (const IndexDef &index : layout.indexes) {
        // Delivered indexes are skipped unless asked for, and so is an auto-increment primary key;
        // dropIndexes skips exactly the same set, so the two stay paired.
        if ((index.delivered && !includeDelivered) || isAutoIncrementKey(layout, index))
            continue;
        exec(createIndexSql(layout, index));
    }
}

void TableSet::dropIndexes(const TableLayout &layout, bool includeDelivered)
{
    for (const IndexDef &index : layout.indexes) {
        if ((index.delivered && !includeDelivered) || isAutoIncrementKey(layout, index))
            continue;
        // IF EXISTS lets a drop run on a table whose indexes were never made or are already gone.
        exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quotedName(layout.physicalIndexName(index))));
    }
}

void TableSet::copyTableTo(const TableLayout &layout, TableSet &target, bool withIndexes) const
{
    // Only fields the source table really has are copied, compared without regard to case because
    // a server keeps names in lower case; the target's missing columns stay NULL.
    const QStringList sourceCols = columnNames(layout.name);
    QStringList cols;
    for (const FieldDef &f : layout.fields) {
        if (sourceCols.contains(f.name, Qt::CaseInsensitive))
            cols << quotedName(f.name);
    }
    if (m_dialect->engine() == SqlEngine::SQLite && target.dialect().engine() == SqlEngine::SQLite)
        copyAttached(layout, cols, target, withIndexes);
    else
        copyThroughConnections(layout, cols, target, withIndexes);
}

bool TableSet::canAttachTo(const TableSet &reader) const
{
    // Both sides must be SQLite files, which is the same test copyTableTo uses to choose
    // copyAttached.
    return dialect().engine() == SqlEngine::SQLite && reader.dialect().engine() == SqlEngine::SQLite;
}

QString TableSet::attach(const TableSet &other) const
{
    // The schema name is fixed, so each attach is detached before the connection attaches another.
    const QString schema = QStringLiteral("attached_set");
    exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema), { other.path() });
    return schema;
}

void TableSet::detach(const QString &schema) const
{
    exec(QStringLiteral("DETACH DATABASE %1").arg(schema));
}

// Both sets are SQLite files: one statement over the source attached to the target.
void TableSet::copyAttached(
    const TableLayout &layout, const QStringList &cols, TableSet &target, bool withIndexes) const
{
    // The attach comes before the transaction starts, since SQLite does not attach a database
    // inside one.
    target.exec(QStringLiteral("ATTACH DATABASE ? AS copysrc"), { path() });
    try {
        WriteTransaction tx(target);
        target.createTable(layout, withIndexes);
        target.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM copysrc.%1")
                        .arg(quotedName(layout.name), cols.join(QStringLiteral(", "))));
        tx.commit();
    } catch (...) {
        // The detach is repeated on the failure path, so that a failed copy does not leave the
        // source attached under copysrc for the next copy.
        target.exec(QStringLiteral("DETACH DATABASE copysrc"));
        throw;
    }
    target.exec(QStringLiteral("DETACH DATABASE copysrc"));
}

namespace {

// A value read from a cursor, kept until its group of rows is written.
struct HeldValue
{
    // The value is copied out of the cursor's row, which changes with the next row, and held until
    // its group is bound.
    enum Kind { Null, Integer, Real, Text } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;

    void read(const RowCursor &from, int column, FieldType type)
    {
        if (from.isNull(column)) {
            kind = Null;
            return;
        }
        switch (type) {
        case FieldType::Integer:
        case FieldType::SmallInt:
        case FieldType::AutoIncrement:
        case FieldType::Logical:
            kind = Integer;
            // An integer-like column the cursor delivers as text, such as a server's logical
            // value, is read through logical() rather than integer().
            integer = from.isText(column) ? from.logical(column) : from.integer(column);
            break;
        case FieldType::Float:
        case FieldType::Money:
            kind = Real;
            real = from.real(column);
            break;
        case FieldType::Text:
        case FieldType::Date:
            kind = Text;
            // Kept as UTF-8 bytes, so bind can hand them to bindUtf8 with no further conversion.
            text = from.text(column).toByteArray();
            break;
        }
    }

    void bind(BoundStatement &to, int index) const
    {
        switch (kind) {
        case Null:
            to.bindNull(index);
            break;
        case Integer:
            to.bindInteger(index, integer);
            break;
        case Real:
            to.bindReal(index, real);
            break;
        case Text:
            to.bindUtf8(index, text);
            break;
        }
    }
};

// Rows of one table written a group to a statement: a prepared multi-row
// insert, so that a server sees one round trip per group.
class GroupedInsert
{
public:
    // Each group is one statement with rowsPerGroup row tuples, so a full group binds columns ×
    // 100 values.
    static constexpr int rowsPerGroup = 100;

    GroupedInsert(const TableSet &target, const QString &table, const QStringList &cols)
        : m_target(target)
        , m_head(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quotedName(table), cols.join(QStringLiteral(", "))))
        , m_row(QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))
              + QLatin1Char(')'))
        , m_values(cols.size() * rowsPerGroup)
    {
    }

    // The values of the next row, to be read in.
    HeldValue *nextRow()
    {
        // The caller must flush after each row, so m_filled never goes past rowsPerGroup and the
        // pointer stays inside the buffer.
        HeldValue *row = m_values.data() + m_filled * columns();
        ++m_filled;
        return row;
    }
    // Writes the group once it is full, or (at the end) whatever it holds.
    void flush(bool whole = true)
    {
        // flush() writes only a full group; flush(false) at the end also writes a part-filled one.
        if (m_filled == 0 || (whole && m_filled < rowsPerGroup))
            return;
        std::unique_ptr<BoundStatement> partial;
        // A part group gets a statement of its own, made for that many rows and thrown away after.
        // A full group reuses one statement prepared once. For 250 rows: two runs of the kept
        // statement, then one statement of 50 tuples.
        if (m_filled < rowsPerGroup)
            partial = statementOf(m_filled);
        else if (!m_full)
            m_full = statementOf(rowsPerGroup);
        BoundStatement &statement = partial ? *partial : *m_full;
        for (int i = 0; i < m_filled * columns(); ++i)
            m_values[i].bind(statement, i);
        statement.run();
        // The buffer is not cleared; the next rows simply overwrite it from the start.
        m_filled = 0;
    }

private:
    int columns() const { return int(m_values.size()) / rowsPerGroup; }
    std::unique_ptr<BoundStatement> statementOf(int rows) const
    {
        return m_target.boundStatement(m_head + QStringList(rows, m_row).join(QLatin1Char(',')));
    }

    const TableSet &m_target;
    QString m_head;
    QString m_row;
    QList<HeldValue> m_values;
    std::unique_ptr<BoundStatement> m_full;
    int m_filled = 0;
};

} // namespace

// Sets on different engines: the rows stream from a cursor on one connection
// into grouped prepared inserts on the other, in insertion order, in one
// transaction.
void TableSet::copyThroughConnections(
    const TableLayout &layout, const QStringList &cols, TableSet &target, bool withIndexes) const
{
    QList<FieldType> types;
    for (const QString &c : cols)
        types << layout.field(c.mid(1, c.size() - 2))->type;
    WriteTransaction tx(target);
    target.createTable(layout, withIndexes);
    GroupedInsert insert(target, layout.name, cols);
    // Reads in the order of the row identity, so the target receives rows in the source's
    // insertion order.
    const std::unique_ptr<RowCursor> rows = cursor(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(cols.join(QStringLiteral(", ")), quotedName(layout.name), rowIdentity()));
    while (rows->next()) {
        HeldValue *row = insert.nextRow();
        for (int i = 0; i < cols.size(); ++i)
            row[i].read(*rows, i, types[i]);
        // Writes only when a group has filled; the last, part-filled group is written after the
        // loop.
        insert.flush();
    }
    insert.flush(false);
    // The new table and all its rows commit together; if anything throws, the destructor rolls the
    // whole copy back.
    tx.commit();
}

void TableSet::syncCounter(const QString &table, const QString &keyField)
{
    dialect().syncCounter(*this, table, keyField);
}

qint64 TableSet::counterValue(const QString &table) const
{
    return dialect().counterValue(*this, table);
}

QString TableSet::nocase(const QString &column)
{
    return column + QStringLiteral(" COLLATE RU_NOCASE");
}

QString TableSet::rowIdentity() const
{
    return dialect().rowIdentity();
}

void TableSet::relaxDurability()
{
    // Turns off waiting for the disk and keeps the journal in memory; a crash may then lose or
    // damage the file.
    exec(QStringLiteral("PRAGMA synchronous = OFF"));
    exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
}

WriteTransaction::WriteTransaction(const TableSet &set, const QStringList &lockedTables)
    : m_set(set)
{
    const QStringList statements = set.dialect().beginWrite(lockedTables);
    // When the first statement fails no transaction was started and the exception leaves the
    // constructor, so there is nothing to roll back.
    set.exec(statements.first());
    try {
        for (qsizetype i = 1; i < statements.size(); ++i)
            set.exec(statements.at(i));
    } catch (...) {
        // A later statement, such as a table lock, failing after the begin undoes the begun
        // transaction before rethrowing.
        rollback();
        throw;
    }
}

void WriteTransaction::rollback()
{
    // A plain query whose result is ignored, so rolling back from the destructor never throws.
    QSqlQuery q(m_set.db());
    q.exec(QStringLiteral("ROLLBACK"));
    m_open = false;
}

WriteTransaction::~WriteTransaction()
{
    if (m_open)
        rollback();
}

void WriteTransaction::commit()
{
    // A failed COMMIT throws before m_open is cleared, so the destructor still rolls back.
    m_set.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

namespace Stored {

QVariant text(const QString &value, int width)
{
    qsizetype end = value.size();
    // Trailing blanks are dropped before the cut and again after it: "ab  " gives "ab", and "abc
    // d" cut to width 4 gives "abc " and then "abc".
    while (end > 0 && value[end - 1].isSpace())
        --end;
    if (width > 0 && end > width)
        end = width;
    QString t = value.left(end);
    // cutting to the width may leave blanks at the end again
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    // an empty text is '' and never NULL: a null QString would bind as NULL
    return t.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(t);
}

QVariant date(const QDate &value)
{
    // An invalid date stores a NULL of string type, the same type a valid date has as text.
    return value.isValid() ? QVariant(value.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>());
}

QVariant money(const Money &value)
{
    return value.toDouble();
}

QVariant logical(bool value)
{
    return value; // 1/0 in an SQLite file, true/false on the server
}

QVariant value(const FieldDef &field, const QVariant &v)
{
    switch (field.type) {
    case FieldType::Text:
        return text(v.toString(), field.width);
    case FieldType::Date:
        // Each type gives a NULL of its own storage type for a null input, so a binding always
        // carries the column's type.
        if (v.isNull())
            return QVariant(QMetaType::fromType<QString>());
        // Accepts a QDate, or any stored form toDate reads: ISO text or a server's date.
        return date(v.typeId() == QMetaType::QDate ? v.toDate() : toDate(v));
    case FieldType::Money:
        if (v.isNull())
            return QVariant(QMetaType::fromType<double>());
        // A Money value is used as it is; any other value goes through a double into Money first.
        return v.canConvert<Money>() ? money(v.value<Money>()) : money(Money::fromDouble(v.toDouble()));
    case FieldType::Logical:
        return v.isNull() ? QVariant(QMetaType::fromType<bool>()) : logical(v.toBool());
    case FieldType::Float:
        return v.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoIncrement:
        return v.isNull() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(v.toLongLong());
    }
    // Reached only if the type is not one of the cases above; the value is then returned
    // unchanged.
    return v;
}

QString toText(const QVariant &stored)
{
    return stored.isNull() ? QString() : stored.toString();
}

QDate toDate(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    if (stored.typeId() == QMetaType::QDate) // a server's date column
        return stored.toDate();
    const QString t = stored.toString();
    // Text shorter than ten characters, or without dashes at positions 4 and 7, goes to Qt's ISO
    // parser over at most its first ten characters.
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return QDate::fromString(t.left(10), Qt::ISODate);
    // A file's ISO text, read digit by digit: checks read a month of dates.
    const auto digits = [&t](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + (t[i].unicode() - '0');
        return v;
    };
    return QDate(digits(0, 4), digits(5, 2), digits(8, 2));
}

Money toMoney(const QVariant &stored)
{
    return stored.isNull() ? Money() : Money::fromDouble(stored.toDouble());
}

bool toLogical(const QVariant &stored)
{
    // Text is true only for "1", "true" or "t" after trimming, in any case; every other value is
    // true when it converts to a nonzero integer.
    if (stored.typeId() == QMetaType::QString) {
        const QString s = stored.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return stored.toInt() != 0;
}

} // namespace Stored
