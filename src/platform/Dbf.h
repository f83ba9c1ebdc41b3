#pragma once

#include "platform/CodePage.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class DbfCodec;
class DbfTable;
class QFile;
class QSaveFile;

// One field of a dBASE III / Clipper table.
struct DbfField
{
    QString name;    // as stored, upper case by convention
    char type = 'C'; // C, N, F, D, L; M (memo) is read as its raw block number
    int length = 0;
    int decimals = 0;
    int offset = 0; // from the start of the record; byte 0 is the deletion mark
};

// A record as read: a view of its bytes, valid until its table reads again.
class DbfRecord
{
public:
    quint32 recno() const { return m_recno; }
    bool isDeleted() const { return m_data[0] == '*'; }

    QByteArrayView raw(int field) const // the bytes as stored
    {
        return QByteArrayView(m_data + m_fields[field].offset, m_fields[field].length);
    }
    QByteArrayView rawTrimmed(int field) const;     // without trailing blanks (and NULs)
    QString text(int field) const;                  // decoded, trailing blanks dropped
    void text(int field, QString &out) const;       // the same into out, reusing its storage
    QDate date(int field) const;                    // "YYYYMMDD"; invalid when blank or malformed
    std::optional<double> numeric(int field) const; // empty when blank or not a number
    std::optional<bool> logical(int field) const;   // empty when unknown ('?' or blank)
    QString displayText(int field) const;           // for people: dates dd.mm.yyyy, numbers trimmed

private:
    friend class DbfTable;
    DbfRecord(const DbfTable *table, const DbfField *fields, const char *data, quint32 recno)
        : m_table(table)
        , m_fields(fields)
        , m_data(data)
        , m_recno(recno)
    {
    }

    const DbfTable *m_table;
    const DbfField *m_fields;
    const char *m_data;
    quint32 m_recno;
};

// An existing dBASE table, read sequentially or by record number (from 1),
// with single-field updates in place. The file stays open while the object lives.
class DbfTable
{
public:
    // The code page is the given one, else the one the file's language driver
    // names (866 when it names none we know).
    explicit DbfTable(const QString &path, std::optional<CodePage> page = std::nullopt);
    ~DbfTable();
    DbfTable(DbfTable &&) noexcept;
    DbfTable &operator=(DbfTable &&) noexcept;

    const QString &path() const { return m_path; }
    CodePage codePage() const;
    const DbfCodec &codec() const { return *m_codec; }
    const QList<DbfField> &fields() const { return m_fields; }
    int fieldIndex(QStringView name) const;         // without regard to case; -1 when absent
    int requireField(QStringView name) const;       // Error naming the file when absent
    quint32 recordCount() const { return m_count; } // deleted records included
    int recordLength() const { return m_recordLength; }

    DbfRecord record(quint32 recno) const; // deleted records too
    // Visits the live records in file order until the visitor returns false.
    void forEach(const std::function<bool(const DbfRecord &)> &visit) const;
    // Record numbers of the live records the predicate accepts, in file order.
    QList<quint32> select(const std::function<bool(const DbfRecord &)> &accept) const;

    // Rewrites one field of one record; no other byte of the file changes.
    void setValue(quint32 recno, int field, const QVariant &value);
    // Appends a record with the values of the fields in order (missing ones
    // blank) and counts it in the header; returns its number.
    quint32 appendRecord(const QVariantList &values);
    // Sets or clears the deletion mark of a record in place.
    void setDeleted(quint32 recno, bool deleted);

private:
    void readAt(qint64 pos, char *dst, qint64 size) const;
    QFile &writeFile();
    void writeAt(qint64 pos, QByteArrayView bytes, const QString &what);
    void readHeader(std::optional<CodePage> page);
    [[noreturn]] void fail(const QString &problem) const;

    QString m_path;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QFile> m_writeFile;
    const DbfCodec *m_codec = nullptr;
    QList<DbfField> m_fields;
    quint32 m_count = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    mutable QByteArray m_recordBuffer;
};

// Writes a new table into a temporary file and puts it in place on commit();
// a writer dropped without commit leaves the old file as it was.
class DbfWriter
{
public:
    // Field offsets are computed here; the file gets the language driver of its page.
    DbfWriter(const QString &path, QList<DbfField> fields, CodePage page);
    ~DbfWriter();

    const QList<DbfField> &fields() const { return m_fields; }
    int fieldIndex(QStringView name) const; // without regard to case; -1 when absent

    // Values of the record being built; fields not set stay blank.
    void setValue(int field, const QVariant &value);
    void setText(int field, QStringView text);
    void setRaw(int field, QByteArrayView bytes); // bytes already in the file's code page
    void appendRecord(bool deleted = false);
    quint32 recordCount() const { return m_count; }

    void commit();

private:
    void flush();
    [[noreturn]] void fail(const QString &problem) const;

    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    const DbfCodec *m_codec;
    QList<DbfField> m_fields;
    int m_headerLength = 0;
    int m_recordLength = 0;
    quint32 m_count = 0;
    QByteArray m_record;
    QByteArray m_pending;
};
