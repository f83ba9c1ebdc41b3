/*
 * Runs engine statements over a raw libpq connection in three ways: a cursor that pages rows from
 * a server-side WITH HOLD cursor, a statement prepared once on the server, and bulk rows sent
 * through COPY FROM STDIN. The cursor and the prepared statement rewrite "?" into "$n"
 * placeholders and take process-unique names, and they pass parameters as text. Result wraps every
 * checked libpq result. It turns an unexpected status into an engineError naming the shortened
 * statement and the database. The factory functions at the end hand the classes out behind the
 * RowCursor, BoundStatement and BulkRows interfaces.
 */
#include "platform/PostgresRows.h"

#include "platform/EngineError.h"

#include <QAtomicInt>
#include <QDate>
#include <QSqlError>
#include <charconv>
#include <libpq-fe.h>
#include <vector>

namespace {

// Rows per FETCH. A batch shorter than this means the server cursor is exhausted, so next() closes
// it without another round trip.
constexpr int fetchBatch = 5000;

// Type ids of the server's catalogue.
constexpr Oid boolType = 16;
constexpr Oid charType = 18;
constexpr Oid nameType = 19;
constexpr Oid textType = 25;
constexpr Oid bpcharType = 1042;
constexpr Oid varcharType = 1043;
constexpr Oid dateType = 1082;

// Character types and dates answer true to isText(). Every other type, bool included, answers
// false.
bool readsAsText(Oid type)
{
    switch (type) {
    case charType:
    case nameType:
    case textType:
    case bpcharType:
    case varcharType:
    case dateType: // ISO text, as a file keeps it
        return true;
    default:
        return false;
    }
}

// A statement with its "?" placeholders numbered "$1", "$2", ... outside
// quoted texts and names.
struct NumberedStatement
{
    QByteArray text;
    int parameters = 0;
};

// Walks the UTF-8 bytes once, tracking whether it is inside a single- or double-quoted run that
// the same quote character ends. A doubled quote as in 'it''s' closes and reopens the run, so its
// content still counts as quoted. Example: "a = ? AND b = '?'" becomes "a = $1 AND b = '?'" with 1
// parameter.
NumberedStatement numberedPlaceholders(const QString &sql)
{
    QByteArray out;
    const QByteArray in = sql.toUtf8();
    out.reserve(in.size() + 16);
    char quote = 0;
    int number = 0;
    for (const char c : in) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            // The "?" is replaced rather than copied, hence the continue. Numbers follow the order
            // of appearance, starting at 1.
            out += '$' + QByteArray::number(++number);
            continue;
        }
        out += c;
    }
    return { out, number };
}

// One counter serves every prefix, and fetchAndAddRelaxed gives concurrent callers distinct
// numbers, so names do not clash on a connection.
QByteArray uniqueName(const char *prefix)
{
    static QAtomicInt counter;
    return prefix + QByteArray::number(counter.fetchAndAddRelaxed(1));
}

// Used when a result carries no message of its own. It reports the connection's last error
// instead, with the statement collapsed to single spaces and cut to 120 characters.
[[noreturn]] void fail(pg_conn *connection, const QString &sql, const QString &database)
{
    const QSqlError error(QString(), QString::fromUtf8(PQerrorMessage(connection)).trimmed(),
        QSqlError::StatementError);
    throw engineError(sql.simplified().left(120), error, database);
}

// A result that must have the status given; freed with its owner.
class Result
{
public:
    Result() = default;
    // Takes ownership of result even when it throws. A null result has a fatal status in libpq, so
    // it also ends up here. The server's message and SQLSTATE are used when present, and the
    // connection's message otherwise.
    Result(PGresult *result, ExecStatusType expected, pg_conn *connection, const QString &sql,
        const QString &database)
        : m_result(result)
    {
        if (PQresultStatus(m_result) != expected) {
            const QSqlError error(QString(), QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed(),
                QSqlError::StatementError, QString::fromLatin1(PQresultErrorField(m_result, PG_DIAG_SQLSTATE)));
            // Freed here because the destructor does not run for an object whose constructor
            // throws.
            PQclear(m_result);
            m_result = nullptr;
            if (error.databaseText().isEmpty())
                fail(connection, sql, database);
            throw engineError(sql.simplified().left(120), error, database);
        }
    }
    ~Result() { PQclear(m_result); }
    Result(Result &&other) noexcept
        : m_result(std::exchange(other.m_result, nullptr))
    {
    }
    // Swapping hands the old result to other, which frees it on destruction; next() relies on this
    // to replace a batch.
    Result &operator=(Result &&other) noexcept
    {
        std::swap(m_result, other.m_result);
        return *this;
    }

    PGresult *get() const { return m_result; }

private:
    PGresult *m_result = nullptr;
};

// Values of a statement's parameters as the server reads them in text form.
class TextParameters
{
public:
    // Every parameter starts as NULL, so one never bound is sent as SQL NULL.
    explicit TextParameters(int count)
        : m_values(size_t(count))
        , m_null(size_t(count), true)
        , m_pointers(size_t(count), nullptr)
    {
    }

    void set(int index, QByteArray value)
    {
        m_values[size_t(index)] = std::move(value);
        m_null[size_t(index)] = false;
    }
    void setNull(int index) { m_null[size_t(index)] = true; }
    // Bools go as t/f, doubles in shortest round-trip form and dates as ISO yyyy-MM-dd. Anything
    // else goes through QVariant::toString in UTF-8.
    void setVariant(int index, const QVariant &v)
    {
        if (v.isNull()) {
            setNull(index);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            set(index, v.toBool() ? "t" : "f");
            break;
        case QMetaType::Double:
            set(index, real(v.toDouble()));
            break;
        case QMetaType::QDate:
            set(index, v.toDate().toString(Qt::ISODate).toLatin1());
            break;
        default:
            set(index, v.toString().toUtf8());
            break;
        }
    }

    // The shortest text that reads back to the same double, e.g. 0.1 stays "0.1".
    static QByteArray real(double value) { return QByteArray::number(value, 'g', QLocale::FloatingPointShortest); }

    int count() const { return int(m_values.size()); }
    // Rebuilds the pointer array on each call because set() may reallocate a value's buffer. A
    // null slot gets a null pointer, which libpq sends as NULL.
    const char *const *values()
    {
        for (size_t i = 0; i < m_values.size(); ++i)
            m_pointers[i] = m_null[i] ? nullptr : m_values[i].constData();
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    std::vector<const char *> m_pointers;
};

class PostgresCursor : public RowCursor
{
public:
    PostgresCursor(pg_conn *connection, const QString &sql, const QVariantList &params, const QString &database)
        : m_connection(connection)
        , m_sql(sql)
        , m_database(database)
        , m_name(uniqueName("veldora_cursor_"))
    {
        // WITH HOLD: the cursor outlives a transaction that ends while it is read.
        const QByteArray declare
            = "DECLARE " + m_name + " NO SCROLL CURSOR WITH HOLD FOR " + numberedPlaceholders(sql).text;
        TextParameters values(int(params.size()));
        for (int i = 0; i < params.size(); ++i)
            values.setVariant(i, params[i]);
        // The temporary Result only checks the status and frees the result at the end of the
        // statement. A throw leaves m_open false.
        Result(PQexecParams(m_connection, declare.constData(), values.count(), nullptr, values.values(), nullptr,
                   nullptr, 0),
            PGRES_COMMAND_OK, m_connection, m_sql, m_database);
        m_open = true;
    }

    ~PostgresCursor() override { close(); }

    // Rows come from the current batch, and a new batch is fetched only when it is used up. With
    // 12000 rows the fetches return 5000, 5000 and 2000. The third is short, so the cursor closes,
    // and the call after its 2000th row returns false without asking the server. With exactly 5000
    // rows, the second fetch returns 0 rows and next() returns false.
    bool next() override
    {
        if (++m_row < m_rows)
            return true;
        if (!m_open)
            return false;
        const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(fetchBatch) + " FROM " + m_name;
        // Assigning swaps the previous batch into the temporary, which frees it. Views that text()
        // returned for earlier rows are no longer valid after this.
        m_batch = Result(PQexec(m_connection, fetch.constData()), PGRES_TUPLES_OK, m_connection, m_sql, m_database);
        m_rows = PQntuples(m_batch.get());
        m_row = 0;
        if (m_rows < fetchBatch)
            close();
        return m_rows > 0;
    }

    // The accessors read row m_row of the current batch, so they need a preceding next() that
    // returned true.
    bool isNull(int column) const override { return PQgetisnull(m_batch.get(), m_row, column); }
    bool isText(int column) const override { return readsAsText(PQftype(m_batch.get(), column)); }

    // Bool text "t" maps to 1 and anything else to 0. Other types are parsed as a decimal integer,
    // leaving 0 when no digits lead.
    qint64 integer(int column) const override
    {
        const QByteArrayView t = text(column);
        if (PQftype(m_batch.get(), column) == boolType)
            return t == "t" ? 1 : 0;
        qint64 n = 0;
        std::from_chars(t.data(), t.data() + t.size(), n);
        return n;
    }

    double real(int column) const override
    {
        const QByteArrayView t = text(column);
        double d = 0;
        std::from_chars(t.data(), t.data() + t.size(), d);
        return d;
    }

    // Points into the libpq result without copying. It stays valid until the next batch is fetched
    // or the cursor is destroyed.
    QByteArrayView text(int column) const override
    {
        return QByteArrayView(
            PQgetvalue(m_batch.get(), m_row, column), PQgetlength(m_batch.get(), m_row, column));
    }

private:
    // Closes the server's cursor once; a failed transaction has closed it already.
    void close()
    {
        if (!m_open)
            return;
        m_open = false;
        // A failed transaction refuses every command but a rollback, so CLOSE is skipped there.
        // Its result is freed unchecked.
        if (PQtransactionStatus(m_connection) != PQTRANS_INERROR)
            PQclear(PQexec(m_connection, ("CLOSE " + m_name).constData()));
    }

    pg_conn *m_connection;
    QString m_sql;
    QString m_database;
    QByteArray m_name;
    bool m_open = false;
    Result m_batch;
    int m_rows = 0;
    int m_row = -1;
};

class PostgresStatement : public BoundStatement
{
public:
    // m_values is sized from the placeholder count, which works because m_statement is declared
    // before it. Parameter types are left for the server to infer.
    PostgresStatement(pg_conn *connection, const QString &sql, const QString &database)
        : m_connection(connection)
        , m_sql(sql)
        , m_database(database)
        , m_name(uniqueName("veldora_statement_"))
        , m_statement(numberedPlaceholders(sql))
        , m_values(m_statement.parameters)
    {
        Result(PQprepare(m_connection, m_name.constData(), m_statement.text.constData(), 0, nullptr),
            PGRES_COMMAND_OK, m_connection, m_sql, m_database);
    }

    ~PostgresStatement() override
    {
        // As with the cursor's CLOSE, DEALLOCATE is skipped inside a failed transaction.
        if (PQtransactionStatus(m_connection) != PQTRANS_INERROR)
            PQclear(PQexec(m_connection, ("DEALLOCATE " + m_name).constData()));
    }

    // Indexes are zero-based: index 0 fills $1.
    void bindText(int index, QStringView text) override { m_values.set(index, text.toUtf8()); }
    void bindUtf8(int index, QByteArrayView text) override { m_values.set(index, text.toByteArray()); }
    void bindInteger(int index, qint64 value) override { m_values.set(index, QByteArray::number(value)); }
    void bindReal(int index, double value) override { m_values.set(index, TextParameters::real(value)); }
    void bindNull(int index) override { m_values.setNull(index); }

    // The expected status is taken from the result itself, so row-returning and plain commands
    // both pass. Any other status, an error included, throws. Returned rows are discarded.
    void run() override
    {
        PGresult *r = PQexecPrepared(
            m_connection, m_name.constData(), m_values.count(), m_values.values(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        Result(r, status == PGRES_TUPLES_OK ? PGRES_TUPLES_OK : PGRES_COMMAND_OK, m_connection, m_sql, m_database);
    }

private:
    pg_conn *m_connection;
    QString m_sql;
    QString m_database;
    QByteArray m_name;
    NumberedStatement m_statement;
    TextParameters m_values;
};

// COPY's text form: fields apart by tabs, rows ended by a newline, NULL as \N,
// and a backslash, tab, newline or carriage return inside a value escaped.
class PostgresCopy : public BulkRows
{
public:
    // The connection stays in copy mode from here until finish() or the destructor ends it. The
    // field count is the number of commas plus one, e.g. "a, b, c" gives 3.
    PostgresCopy(pg_conn *connection, const QString &table, const QString &columns, const QString &database)
        : m_connection(connection)
        , m_sql(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns))
        , m_database(database)
        , m_fields(size_t(columns.count(QLatin1Char(',')) + 1))
    {
        Result(PQexec(m_connection, m_sql.toUtf8().constData()), PGRES_COPY_IN, m_connection, m_sql, m_database);
        m_open = true;
    }

    // Ending the copy with an error message makes the server reject the rows sent so far. Draining
    // the results lets the connection take statements again.
    ~PostgresCopy() override
    {
        if (!m_open)
            return;
        PQputCopyEnd(m_connection, "abandoned");
        while (PGresult *r = PQgetResult(m_connection))
            PQclear(r);
    }

    // Text is escaped for COPY. Numbers need no escaping, and NULL is the bare \N marker.
    void bindText(int index, QStringView text) override { setField(index, text.toUtf8()); }
    void bindUtf8(int index, QByteArrayView text) override { setField(index, text); }
    void bindInteger(int index, qint64 value) override { m_fields[size_t(index)] = QByteArray::number(value); }
    void bindReal(int index, double value) override { m_fields[size_t(index)] = TextParameters::real(value); }
    void bindNull(int index) override { m_fields[size_t(index)] = QByteArrayLiteral("\\N"); }

    // Fields are not reset between rows, so one left unbound repeats the previous row's value, or
    // an empty string on the first row. Lines are sent once the buffer reaches 64 KiB.
    void run() override
    {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (i > 0)
                m_buffer += '\t';
            m_buffer += m_fields[i];
        }
        m_buffer += '\n';
        if (m_buffer.size() >= SendBytes)
            send();
    }

    // m_open is cleared first so the destructor never ends the copy again, even when this throws.
    // The first result carries the COPY outcome. The rest are drained before it is checked, so the
    // connection is usable either way.
    void finish() override
    {
        send();
        m_open = false;
        if (PQputCopyEnd(m_connection, nullptr) != 1)
            fail(m_connection, m_sql, m_database);
        PGresult *outcome = PQgetResult(m_connection);
        while (PGresult *r = PQgetResult(m_connection)) // the connection takes statements again
            PQclear(r);
        Result(outcome, PGRES_COMMAND_OK, m_connection, m_sql, m_database);
    }

private:
    static constexpr qsizetype SendBytes = 1 << 16;

    // A value a<tab>b becomes a, backslash, t, b, so the tab cannot be read as a field separator.
    void setField(int index, QByteArrayView text)
    {
        QByteArray &field = m_fields[size_t(index)];
        field.clear();
        for (const char c : text) {
            switch (c) {
            case '\\':
                field += "\\\\";
                break;
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            default:
                field += c;
            }
        }
    }

    // An empty buffer sends nothing. PQputCopyData returns 1 once the data is queued.
    void send()
    {
        if (!m_buffer.isEmpty() && PQputCopyData(m_connection, m_buffer.constData(), int(m_buffer.size())) != 1)
            fail(m_connection, m_sql, m_database);
        m_buffer.clear();
    }

    pg_conn *m_connection;
    QString m_sql;
    QString m_database;
    std::vector<QByteArray> m_fields;
    QByteArray m_buffer;
    bool m_open = false;
};

} // namespace

// Construction already runs the server command, so its failure surfaces from these factories.
std::unique_ptr<RowCursor> postgresCursor(
    pg_conn *connection, const QString &sql, const QVariantList &params, const QString &database)
{
    return std::make_unique<PostgresCursor>(connection, sql, params, database);
}

std::unique_ptr<BoundStatement> postgresBoundStatement(
    pg_conn *connection, const QString &sql, const QString &database)
{
    return std::make_unique<PostgresStatement>(connection, sql, database);
}

std::unique_ptr<BulkRows> postgresBulkRows(
    pg_conn *connection, const QString &table, const QString &columns, const QString &database)
{
    return std::make_unique<PostgresCopy>(connection, table, columns, database);
}
