#include "platform/TableSet.h"

#include "platform/EngineError.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/NocaseCollation.h"
#include "platform/SqliteRows.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <sqlite3.h>

namespace {

QAtomicInt connectionCounter;
int busyTimeoutMs = 10000;

QString sqlType(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Text:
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
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    return {};
}

[[noreturn]] void fail(const QString &what, const QSqlError &e, const QString &databaseFile)
{
    throw engineError(what, e, databaseFile);
}

// How often a connection waiting for another's write lock tries again. The
// engine's own waiting sleeps up to 100 ms between tries and so misses the
// short pauses a long job leaves between its batches; a coupon saved beside
// a month-end job would wait for many batches instead of one.
constexpr int BusyRetryMs = 2;

int retryWhileBusy(void *timeoutMs, int tries)
{
    if (qint64(tries) * BusyRetryMs >= reinterpret_cast<qintptr>(timeoutMs))
        return 0;
    sqlite3_sleep(BusyRetryMs);
    return 1;
}

// The engine's handle of a connection; null when it is no SQLite one.
sqlite3 *engineHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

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

TableSet::TableSet(const QString &dir, const QString &file, const QString &connection)
    : m_dir(dir)
    , m_file(file)
    , m_connection(connection)
{
}

std::unique_ptr<TableSet> TableSet::open(const QString &dir, const QString &file)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("Каталог базы данных не найден: %1").arg(QDir::toNativeSeparators(dir)));
    const QString path = filePath(dir, file);
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Файл базы данных не найден: %1").arg(QDir::toNativeSeparators(path)));
    const QString name = QStringLiteral("set%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<TableSet> set(new TableSet(QFileInfo(dir).absoluteFilePath(), file, name));
    QSqlError openError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            openError = db.lastError();
    }
    if (openError.isValid())
        fail(QDir::toNativeSeparators(path), openError, path);
    set->configure();
    return set;
}

std::unique_ptr<TableSet> TableSet::create(const QString &dir, const QString &file)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("Каталог базы данных не найден: %1").arg(QDir::toNativeSeparators(dir)));
    const QString path = filePath(dir, file);
    if (QFileInfo::exists(path))
        throw Error(
            QStringLiteral("Файл базы данных уже существует: %1").arg(QDir::toNativeSeparators(path)));
    {
        sqlite3 *handle = nullptr;
        const QByteArray native = QFile::encodeName(path);
        const int rc = sqlite3_open_v2(
            native.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        if (rc != SQLITE_OK)
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), message));
    }
    return open(dir, file);
}

void TableSet::configure()
{
    QSqlDatabase d = db();
    sqlite3 *h = engineHandle(d);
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
    q.finish();
    if (h) {
        try {
            refreshNocaseIndexes(h);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path()), e.text()));
        }
    }
}

TableSet::~TableSet()
{
    m_statements.clear(); // before the connection goes
    {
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
    q.setForwardOnly(true);
    if (!q.prepare(sql))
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
    QSqlQuery q = execCached(sql, params);
    std::optional<QSqlRecord> row;
    if (q.next())
        row = q.record();
    q.finish(); // the statement holds no read lock between runs
    return row;
}

QSqlQuery TableSet::execCached(const QString &sql, const QVariantList &params) const
{
    QSqlQuery q = cachedStatement(sql);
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
    if (m_statements.size() >= Kept)
        m_statements.clear();
    return *m_statements.insert(sql, prepare(sql));
}

sqlite3 *TableSet::handle() const
{
    sqlite3 *h = engineHandle(db());
    if (!h)
        throw Error(QStringLiteral("%1: соединение не открыто").arg(QDir::toNativeSeparators(path())));
    return h;
}

std::unique_ptr<RowCursor> TableSet::cursor(const QString &sql, const QVariantList &params) const
{
    return sqliteCursor(handle(), sql, params, path());
}

std::unique_ptr<BoundStatement> TableSet::boundStatement(const QString &sql) const
{
    return sqliteBoundStatement(handle(), sql, path());
}

bool TableSet::tableExists(const QString &table) const
{
    return scalar(QStringLiteral(
                      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
               { table })
               .toInt()
        > 0;
}

QStringList TableSet::tableNames() const
{
    QStringList names;
    QSqlQuery q = exec(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList TableSet::columnNames(const QString &table) const
{
    QStringList names;
    const QSqlRecord rec = db().record(table);
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    return names;
}

int TableSet::fieldCount(const QString &table) const
{
    if (!tableExists(table))
        throw Error(
            QStringLiteral("Таблица %1 не найдена в %2").arg(table, QDir::toNativeSeparators(path())));
    return columnNames(table).size();
}

qint64 TableSet::tableSize(const QString &table) const
{
    QSqlQuery q(db());
    if (q.exec(
            QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE lower(name) = lower('%1') "
                           "OR name IN (SELECT name FROM sqlite_master WHERE lower(tbl_name) = lower('%1'))")
                .arg(QString(table).replace(QLatin1Char('\''), QStringLiteral("''"))))
        && q.next())
        return q.value(0).toLongLong();
    // Without dbstat: the table's share of the file by row count.
    const qint64 fileSize = QFileInfo(path()).size();
    qint64 all = 0;
    for (const QString &t : tableNames())
        all += scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(t))).toLongLong();
    const qint64 rows = scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(table))).toLongLong();
    return all == 0 ? 0 : fileSize * rows / all;
}

QStringList TableSet::indexNames(const QString &table) const
{
    QStringList names;
    QSqlQuery q
        = exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND lower(tbl_name) = "
                              "lower(?) AND sql IS NOT NULL ORDER BY name"),
            { table });
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString TableSet::createTableSql(const TableLayout &layout) const
{
    QStringList cols;
    for (const FieldDef &f : layout.fields)
        cols << quotedName(f.name) + QLatin1Char(' ') + sqlType(f);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quotedName(layout.name), cols.join(QStringLiteral(", ")));
}

QString TableSet::createIndexSql(const TableLayout &layout, const IndexDef &index) const
{
    QStringList cols;
    for (const QString &name : index.fields) {
        const FieldDef *f = layout.field(name);
        if (!f)
            throw Error(QStringLiteral("Таблица %1: поле %2 индекса не найдено").arg(layout.name, name));
        QString col = quotedName(f->name);
        if (index.caseInsensitive && f->type == FieldType::Text)
            col += QStringLiteral(" COLLATE RU_NOCASE");
        cols << col;
    }
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.primary ? QStringLiteral("UNIQUE ") : QString(),
            quotedName(layout.physicalIndexName(index)), quotedName(layout.name),
            cols.join(QStringLiteral(", ")));
}

void TableSet::createTable(const TableLayout &layout, bool withIndexes)
{
    if (tableExists(layout.name))
        dropTable(layout.name);
    exec(createTableSql(layout));
    if (withIndexes)
        createIndexes(layout, true);
}

void TableSet::createLocalTable(const TableLayout &layout) const
{
    // Up to 128 MB of the connection's own tables stay in memory.
    exec(QStringLiteral("PRAGMA temp.cache_size = -131072"));
    exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quotedName(layout.name)));
    QString sql = createTableSql(layout);
    sql.replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TEMP TABLE"));
    exec(sql);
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
    execCached(QStringLiteral("DELETE FROM %1").arg(quotedName(table)));
    if (scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")).toInt()
        > 0)
        execCached(QStringLiteral("DELETE FROM sqlite_sequence WHERE lower(name) = lower(?)"), { table });
}

void TableSet::addColumn(const QString &table, const FieldDef &field)
{
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
             .arg(quotedName(table), quotedName(field.name), sqlType(field)));
}

void TableSet::createIndexes(const TableLayout &layout, bool includeDelivered)
{
    for (const IndexDef &index : layout.indexes) {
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
        exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quotedName(layout.physicalIndexName(index))));
    }
}

void TableSet::copyTableTo(const TableLayout &layout, TableSet &target, bool withIndexes) const
{
    const QStringList sourceCols = columnNames(layout.name);
    QStringList cols;
    for (const FieldDef &f : layout.fields) {
        if (sourceCols.contains(f.name, Qt::CaseInsensitive))
            cols << quotedName(f.name);
    }
    target.exec(QStringLiteral("ATTACH DATABASE ? AS copysrc"), { path() });
    try {
        WriteTransaction tx(target);
        target.createTable(layout, withIndexes);
        target.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM copysrc.%1")
                        .arg(quotedName(layout.name), cols.join(QStringLiteral(", "))));
        tx.commit();
    } catch (...) {
        target.exec(QStringLiteral("DETACH DATABASE copysrc"));
        throw;
    }
    target.exec(QStringLiteral("DETACH DATABASE copysrc"));
}

void TableSet::syncCounter(const QString &table, const QString &keyField)
{
    const qint64 maxKey
        = scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(quotedName(keyField), quotedName(table)))
              .toLongLong();
    const int rows
        = exec(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE lower(name) = lower(?) AND seq < ?"),
            { maxKey, table, maxKey })
              .numRowsAffected();
    if (rows == 0
        && scalar(
               QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE lower(name) = lower(?)"), { table })
                .toInt()
            == 0)
        exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), { table, maxKey });
}

qint64 TableSet::counterValue(const QString &table) const
{
    if (scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")).toInt()
        == 0)
        return 0;
    return scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(?)"), { table })
        .toLongLong();
}

QString TableSet::nocase(const QString &column)
{
    return column + QStringLiteral(" COLLATE RU_NOCASE");
}

WriteTransaction::WriteTransaction(const TableSet &set)
    : m_set(set)
{
    set.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction()
{
    if (m_open) {
        QSqlQuery q(m_set.db());
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteTransaction::commit()
{
    m_set.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

namespace Stored {

QVariant text(const QString &value, int width)
{
    qsizetype end = value.size();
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
    return value.isValid() ? QVariant(value.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>());
}

QVariant money(const Money &value)
{
    return value.toDouble();
}

QVariant logical(bool value)
{
    return value ? 1 : 0;
}

QVariant value(const FieldDef &field, const QVariant &v)
{
    switch (field.type) {
    case FieldType::Text:
        return text(v.toString(), field.width);
    case FieldType::Date:
        if (v.isNull())
            return QVariant(QMetaType::fromType<QString>());
        return date(v.typeId() == QMetaType::QDate ? v.toDate() : toDate(v));
    case FieldType::Money:
        if (v.isNull())
            return QVariant(QMetaType::fromType<double>());
        return v.canConvert<Money>() ? money(v.value<Money>()) : money(Money::fromDouble(v.toDouble()));
    case FieldType::Logical:
        return v.isNull() ? QVariant(QMetaType::fromType<int>()) : logical(v.toBool());
    case FieldType::Float:
        return v.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoIncrement:
        return v.isNull() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(v.toLongLong());
    }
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
    if (stored.typeId() == QMetaType::QDate)
        return stored.toDate();
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

Money toMoney(const QVariant &stored)
{
    return stored.isNull() ? Money() : Money::fromDouble(stored.toDouble());
}

bool toLogical(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QString) {
        const QString s = stored.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return stored.toInt() != 0;
}

} // namespace Stored
