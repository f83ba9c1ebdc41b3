#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DbfRecord;
class DbfTable;
class NtxIndex;
class QFile;

// A key expression that joins character fields of a table ("SERIA+NUMBER").
class NtxKeyExpression
{
public:
    // Error when a name is not a character field of the table.
    NtxKeyExpression(const DbfTable &table, const QString &expression);

    const QString &text() const { return m_text; }
    int keySize() const { return m_keySize; }
    void keyOf(const DbfRecord &record, char *out) const; // keySize() bytes
    QByteArray keyOf(const DbfRecord &record) const;

private:
    QString m_text;
    QList<int> m_fields;
    int m_keySize = 0;
};

// A position in the key order of an index.
class NtxCursor
{
public:
    bool atEnd() const { return m_stack.empty(); }
    QByteArrayView key() const;
    quint32 recno() const;
    void next();

private:
    friend class NtxIndex;
    struct Frame
    {
        quint32 offset;
        int count;
        int pos;
        std::array<char, 1024> page;
    };

    explicit NtxCursor(const NtxIndex *index)
        : m_index(index)
    {
    }
    void push(quint32 offset);
    void settle();
    void climb();
    const char *item(const Frame &frame, int slot) const;
    quint32 childAt(const Frame &frame, int slot) const;

    const NtxIndex *m_index;
    std::vector<Frame> m_stack;
    QSet<quint32> m_entered; // a page entered twice means a cycle
};

// A Clipper .ntx index: 1024-byte pages of a B-tree whose inner pages hold
// entries too. Lookups through a table skip deleted records.
class NtxIndex
{
public:
    static constexpr int kPageSize = 1024;

    explicit NtxIndex(const QString &path);
    ~NtxIndex();
    NtxIndex(NtxIndex &&) noexcept;
    NtxIndex &operator=(NtxIndex &&) noexcept;

    const QString &path() const { return m_path; }
    const QString &expression() const { return m_expression; }
    int keySize() const { return m_keySize; }
    int maxItems() const { return m_maxItems; }

    NtxCursor first() const;
    // At the first key not below key (compared over the length of key).
    NtxCursor lowerBound(QByteArrayView key) const;
    // Every (key, record number) in key order until the visitor returns false.
    void forEach(const std::function<bool(QByteArrayView key, quint32 recno)> &visit) const;

    // The first live record of table whose key equals key blank-padded to the key size.
    std::optional<quint32> seek(const DbfTable &table, QByteArrayView key) const;
    // The live records whose key begins with prefix, in key order (at most limit when it is >= 0).
    QList<quint32> seekPrefix(const DbfTable &table, QByteArrayView prefix, qsizetype limit = -1) const;

    // Writes the index of the live records of table on expression to path,
    // replacing the file; returns the number of keys.
    static quint32 build(const QString &path, const DbfTable &table, const QString &expression);

private:
    friend class NtxCursor;
    void readPage(quint32 offset, char *page) const;
    bool isLiveMatch(
        const DbfTable &table, const NtxCursor &at, const std::optional<NtxKeyExpression> &expression) const;
    [[noreturn]] void fail(const QString &problem) const;

    QString m_path;
    std::unique_ptr<QFile> m_file;
    qint64 m_fileSize = 0;
    QString m_expression;
    quint32 m_root = 0;
    int m_keySize = 0;
    int m_itemSize = 0;
    int m_maxItems = 0;
};
