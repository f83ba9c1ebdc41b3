/*
 * Maps bytes of code page 866 or 1251 to UTF-16 and back through two tables, built once per page
 * from decodeText, so each character costs a single lookup. forPage hands out one shared codec per
 * page.
 */
#include "platform/DbfCodec.h"

const DbfCodec &DbfCodec::forPage(CodePage page)
{
    static const DbfCodec cp866(CodePage::Cp866);
    static const DbfCodec cp1251(CodePage::Cp1251);
    // Every page other than Cp866 gets the 1251 codec.
    return page == CodePage::Cp866 ? cp866 : cp1251;
}

DbfCodec::DbfCodec(CodePage page)
    : m_page(page)
    , m_fromUnicode(0x10000, 0)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString decoded = decodeText(QByteArrayView(&byte, 1), page);
        // A byte that does not decode to exactly one UTF-16 unit decodes as U+FFFD and cannot be
        // encoded.
        const char16_t unit = decoded.size() == 1 ? char16_t(decoded.at(0).unicode()) : u'\uFFFD';
        m_toUnicode[b] = unit;
        // When several bytes decode to the same unit, encoding uses the lowest of them.
        if (unit != u'\uFFFD' && m_fromUnicode[unit] == 0)
            m_fromUnicode[unit] = static_cast<unsigned char>(b);
    }
}

void DbfCodec::decode(QByteArrayView bytes, QString &out) const
{
    if (out.size() != bytes.size())
        out.resize(bytes.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = m_toUnicode[src[i]];
}

QString DbfCodec::decode(QByteArrayView bytes) const
{
    QString out;
    decode(bytes, out);
    return out;
}

QByteArray DbfCodec::encode(QStringView text) const
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        const unsigned char b = m_fromUnicode[unit];
        // Zero in the reverse table means unmapped, except for U+0000 itself; unmapped characters
        // become '?'.
        out[i] = (b != 0 || unit == 0) ? char(b) : '?';
    }
    return out;
}
