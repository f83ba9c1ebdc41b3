/*
 * Wraps raw SQLite prepared statements as a RowCursor for reads and a BoundStatement for repeated
 * writes. Statement owns the handle, turns any result other than success into a thrown engine
 * error naming the statement and the file, and resets itself after the last row or a failure. The
 * cursor binds its QVariant parameters once, when it is made, and then steps. The bound statement
 * keeps a UTF-8 buffer per parameter so that the engine reads texts in place.
 */
#include "platform/SqliteRows.h"

#include "platform/EngineError.h"

#include <QSqlError>
#include <QStringEncoder>
#include <sqlite3.h>
#include <vector>

namespace {

// A prepared statement of the connection, finalized with its owner.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql, const QString &databaseFile)
        : m_db(db)
        , m_sql(sql)
        , m_file(databaseFile)
    {
        const QByteArray text = sql.toUtf8();
        // The statement is prepared once, so an error in its text throws here, before any row is
        // read.
        check(sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *handle() const { return m_statement; }

    // True on a row; false when done, and the statement reset so that it
    // holds no lock from then on.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        // The reset releases the statement's lock and readies it for another run with the same
        // bindings.
        sqlite3_reset(m_statement);
        return false;
    }

    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            fail(rc);
    }

private:
    [[noreturn]] void fail(int rc) const
    {
        const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(m_db)), QSqlError::StatementError,
            QString::number(rc));
        // The message is taken before the reset so that it describes the failed step. The
        // statement text in the error is cut to 120 characters once its whitespace is collapsed.
        sqlite3_reset(m_statement);
        throw engineError(m_sql.simplified().left(120), error, m_file);
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QString m_sql;
    QString m_file;
};

// A parameter as the Qt driver binds it: NULL for a null value, numbers as
// numbers, anything else as its text.
void bindParameter(Statement &s, int index, const QVariant &v)
{
    sqlite3_stmt *h = s.handle();
    // Qt counts parameters from 0 and SQLite from 1.
    const int position = index + 1;
    // In Qt 6 a valid QVariant holding a null QString is not isNull(), so it is checked on its
    // own: a null text binds NULL while an empty one binds ''.
    const bool nullText = v.typeId() == QMetaType::QString && v.toString().isNull();
    if (v.isNull() || nullText) {
        s.check(sqlite3_bind_null(h, position));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A Bool binds as 1 or 0.
        s.check(sqlite3_bind_int64(h, position, v.toLongLong()));
        return;
    case QMetaType::Double:
        s.check(sqlite3_bind_double(h, position, v.toDouble()));
        return;
    default: {
        const QByteArray text = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is freed when this case ends.
        s.check(sqlite3_bind_text(h, position, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    }
    }
}

class SqliteCursor : public RowCursor
{
public:
    SqliteCursor(sqlite3 *db, const QString &sql, const QVariantList &params, const QString &file)
        : m_statement(db, sql, file)
    {
        for (int i = 0; i < params.size(); ++i)
            bindParameter(m_statement, i, params[i]);
    }

    bool next() override { return m_statement.step(); }
    bool isNull(int column) const override { return type(column) == SQLITE_NULL; }
    bool isText(int column) const override { return type(column) == SQLITE_TEXT; }
    qint64 integer(int column) const override { return sqlite3_column_int64(handle(), column); }
    double real(int column) const override { return sqlite3_column_double(handle(), column); }
    QByteArrayView text(int column) const override
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(handle(), column));
        // The byte count is read after the text pointer, so it measures the UTF-8 form. A NULL
        // column gives an empty view.
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(handle(), column)) : QByteArrayView();
    }

private:
    sqlite3_stmt *handle() const { return m_statement.handle(); }
    int type(int column) const { return sqlite3_column_type(handle(), column); }

    Statement m_statement;
};

// Texts are copied into one buffer per parameter that lives until the next
// value of that parameter, so the engine reads them in place.
class SqliteBoundStatement : public BoundStatement
{
public:
    SqliteBoundStatement(sqlite3 *db, const QString &sql, const QString &file)
        : m_statement(db, sql, file)
        , m_texts(size_t(sqlite3_bind_parameter_count(m_statement.handle())))
    {
    }

    void bindText(int index, QStringView text) override
    {
        QByteArray &buffer = m_texts.at(size_t(index));
        // Each UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair of two units
        // needs four, so the buffer is large enough. truncate then cuts it to the bytes actually
        // written.
        buffer.resize(text.size() * 3);
        buffer.truncate(m_encoder.appendToBuffer(buffer.data(), text) - buffer.constData());
        bindBuffer(index, buffer);
    }
    void bindUtf8(int index, QByteArrayView text) override
    {
        QByteArray &buffer = m_texts.at(size_t(index));
        buffer.resize(text.size());
        std::copy(text.begin(), text.end(), buffer.begin());
        bindBuffer(index, buffer);
    }
    void bindInteger(int index, qint64 value) override
    {
        m_statement.check(sqlite3_bind_int64(handle(), index + 1, value));
    }
    void bindReal(int index, double value) override
    {
        m_statement.check(sqlite3_bind_double(handle(), index + 1, value));
    }
    void bindNull(int index) override { m_statement.check(sqlite3_bind_null(handle(), index + 1)); }

    // A write yields no row, so step returns false after resetting, and the bindings carry over to
    // the next run.
    void run() override { m_statement.step(); }

private:
    sqlite3_stmt *handle() const { return m_statement.handle(); }
    void bindBuffer(int index, const QByteArray &buffer)
    {
        // constData() of an empty array is "", never null: '' and not NULL.
        m_statement.check(
            sqlite3_bind_text(handle(), index + 1, buffer.constData(), int(buffer.size()), SQLITE_STATIC));
    }

    Statement m_statement;
    std::vector<QByteArray> m_texts;
    // Stateless, so nothing carries over from one text to the next.
    QStringEncoder m_encoder { QStringEncoder::Utf8, QStringConverter::Flag::Stateless };
};

} // namespace

std::unique_ptr<RowCursor> sqliteCursor(
    sqlite3 *db, const QString &sql, const QVariantList &params, const QString &databaseFile)
{
    return std::make_unique<SqliteCursor>(db, sql, params, databaseFile);
}

std::unique_ptr<BoundStatement> sqliteBoundStatement(
    sqlite3 *db, const QString &sql, const QString &databaseFile)
{
    return std::make_unique<SqliteBoundStatement>(db, sql, databaseFile);
}
