/*
 * Writes one exchange XML file in windows-1251: the stream writer fills a text buffer, which is
 * encoded to that code page and written to a save file. Callers open elements with start(), add
 * leaves with element() and close with end(), and must call finish() last; it closes any elements
 * still open, writes the rest and commits. Any failed write throws.
 */
#include "demo/DemoRmisXml.h"

#include "platform/CodePage.h"
#include "platform/Error.h"

#include <QDir>

namespace {

// Counted in UTF-16 units of the buffer, not in bytes written.
constexpr qsizetype flushSize = 64 * 1024;

} // namespace

// m_xml writes into m_buffer, which is declared before it and so is built first.
DemoRmisXml::DemoRmisXml(const QString &path)
    : m_file(path)
    , m_xml(&m_buffer)
{
    if (!m_file.open(QIODevice::WriteOnly))
        fail();
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(1);
    // The writer of a text buffer declares no encoding: the declaration is written here.
    m_buffer = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
}

void DemoRmisXml::start(const QString &name)
{
    m_xml.writeStartElement(name);
}

void DemoRmisXml::end()
{
    m_xml.writeEndElement();
    if (m_buffer.size() >= flushSize)
        flush();
}

void DemoRmisXml::element(const QString &name, const QString &text)
{
    if (text.isEmpty())
        m_xml.writeEmptyElement(name);
    else
        m_xml.writeTextElement(name, text);
}

void DemoRmisXml::finish()
{
    m_xml.writeEndDocument();
    flush();
    // The file at the path is replaced only here.
    if (!m_file.commit())
        fail();
}

void DemoRmisXml::flush()
{
    const QByteArray bytes = encodeText(m_buffer, CodePage::Cp1251);
    if (m_file.write(bytes) != bytes.size())
        fail();
    m_buffer.clear();
}

void DemoRmisXml::fail() const
{
    throw Error(QStringLiteral("Не удалось записать файл %1: %2")
                    .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}
