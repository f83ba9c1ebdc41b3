#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstring>

// The hash of a short text (a code, a name, a date of a coupon) for tables
// that look up millions of them: eight bytes are mixed at a time, a few times
// faster than the library's general hash. The process's random seed stays in.
inline size_t shortTextHash(const void *data, qsizetype size, size_t seed) noexcept
{
    const char *p = static_cast<const char *>(data);
    quint64 h = quint64(seed) ^ (quint64(size) * 0x9E3779B97F4A7C15ULL);
    const auto mix = [&h](quint64 word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    };
    for (; size >= 8; p += 8, size -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (size > 0) {
        quint64 word = 0;
        std::memcpy(&word, p, size_t(size));
        mix(word);
    }
    return size_t(h ^ (h >> 29));
}

// A text as a key of such a table.
struct ShortText
{
    QString text;
    bool operator==(const ShortText &other) const { return text == other.text; }
    friend size_t qHash(const ShortText &key, size_t seed) noexcept
    {
        return shortTextHash(key.text.constData(), key.text.size() * qsizetype(sizeof(QChar)), seed);
    }
};

// One copy of each repeated text of a month of rows read into memory (texts
// read as UTF-8 bytes, RowCursor): a text met again costs one lookup and no
// conversion, and the month stays small.
class Utf8TextPool
{
public:
    QString operator()(QByteArrayView utf8)
    {
        const auto it = m_texts.constFind(Key { QByteArray::fromRawData(utf8.data(), utf8.size()) });
        if (it != m_texts.constEnd())
            return *it;
        return *m_texts.insert(Key { utf8.toByteArray() }, QString::fromUtf8(utf8));
    }

private:
    struct Key
    {
        QByteArray bytes;
        bool operator==(const Key &other) const { return bytes == other.bytes; }
        friend size_t qHash(const Key &key, size_t seed) noexcept
        {
            return shortTextHash(key.bytes.constData(), key.bytes.size(), seed);
        }
    };
    QHash<Key, QString> m_texts;
};
