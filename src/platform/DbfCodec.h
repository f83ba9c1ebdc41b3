#pragma once

#include "platform/CodePage.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <vector>

// Table-driven conversion between a single-byte code page and text, for the
// hot paths of dBASE reading and writing. The tables are built once from the
// system's code-page routines.
class DbfCodec
{
public:
    static const DbfCodec &forPage(CodePage page);

    CodePage page() const { return m_page; }

    // Decodes bytes into out, reusing its storage.
    void decode(QByteArrayView bytes, QString &out) const;
    QString decode(QByteArrayView bytes) const;
    // Characters the code page lacks become '?'.
    QByteArray encode(QStringView text) const;

private:
    explicit DbfCodec(CodePage page);

    CodePage m_page;
    std::array<char16_t, 256> m_toUnicode;
    std::vector<unsigned char> m_fromUnicode; // indexed by UTF-16 unit; 0 = not in the page
};
