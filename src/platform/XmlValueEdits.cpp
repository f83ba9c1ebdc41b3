/*
 * Replaces the values of leaf elements in an XML file without rewriting the rest of it. replace()
 * records an element's tag-end offsets, its name and the escaped new value. apply() sorts the
 * edits, reads the file's declared encoding and, for UTF-8, turns character offsets into byte
 * offsets. It then streams the source into a QSaveFile, copying unchanged bytes and splicing in
 * each value. Before each splice, the bytes at the recorded offsets are checked against the
 * expected tags; a mismatch or a short read throws before the commit.
 */
#include "platform/XmlValueEdits.h"

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/XmlEscape.h"
#include "platform/XmlNode.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

namespace {

// The read size used both for copying and for scanning UTF-8 offsets.
constexpr qint64 copyChunk = 1 << 20;
// How far back from an empty tag's end the search for its "<" may reach.
constexpr qint64 longestEmptyTag = 1 << 16;
constexpr qint64 longestProlog = 4096;

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    throw Error(QStringLiteral("Не удалось записать значения в файл «%1»: %2")
                    .arg(QDir::toNativeSeparators(path), reason));
}

// The encoding a file declares in its prolog, with its byte order mark.
struct FileEncoding
{
    bool utf8 = true;
    qint64 bomBytes = 0;
};

// No declaration, or UTF-8 in any letter case, means UTF-8; windows-1251 is the only other
// encoding accepted, and anything else throws. bomBytes is 3 when the file starts with the UTF-8
// byte order mark.
FileEncoding encodingOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failWrite(path, file.errorString());
    const QByteArray prolog = file.read(longestProlog);
    QXmlStreamReader xml(prolog);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartDocument) { }
    const QString declared = xml.documentEncoding().toString();
    FileEncoding encoding;
    encoding.bomBytes = prolog.startsWith(utf8Bom) ? utf8Bom.size() : 0;
    if (declared.isEmpty() || declared.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
        return encoding;
    if (declared.compare(QLatin1String("windows-1251"), Qt::CaseInsensitive) == 0) {
        encoding.utf8 = false;
        return encoding;
    }
    failWrite(path, QStringLiteral("кодировка %1 не windows-1251 и не UTF-8").arg(declared));
}

// Turns the reader's character offsets (UTF-16 units of the decoded text,
// the byte order mark not counted) into byte offsets of a UTF-8 file, the
// offsets asked for in ascending order.
class Utf8Offsets
{
public:
    Utf8Offsets(const QString &path, qint64 bomBytes)
        : m_file(path)
        , m_byte(bomBytes)
    {
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(bomBytes))
            failWrite(path, m_file.errorString());
    }

    // Reads forward only and keeps its place between calls, hence the ascending order. Each
    // non-continuation byte counts one UTF-16 unit, and a lead of 0xF0 or more counts two (a
    // surrogate pair). Example: for "aé<", offset 2 reads 'a' and 0xC3, then the loop below takes
    // the continuation 0xA9 and returns byte 3, just before "<".
    qint64 byteOffset(qint64 characters)
    {
        while (m_characters < characters) {
            if (m_at == m_chunk.size()) {
                m_chunk = m_file.read(copyChunk);
                m_at = 0;
                if (m_chunk.isEmpty())
                    return m_byte; // past the end: the splice finds the file changed
            }
            const uchar lead = uchar(m_chunk[m_at++]);
            ++m_byte;
            if ((lead & 0xC0) != 0x80) // a continuation byte adds no character
                m_characters += lead >= 0xF0 ? 2 : 1;
        }
        // the continuation bytes of the last character read belong before the offset
        for (;;) {
            if (m_at == m_chunk.size()) {
                m_chunk = m_file.read(copyChunk);
                m_at = 0;
                if (m_chunk.isEmpty())
                    return m_byte;
            }
            if ((uchar(m_chunk[m_at]) & 0xC0) != 0x80)
                return m_byte;
            ++m_at;
            ++m_byte;
        }
    }

private:
    QFile m_file;
    QByteArray m_chunk;
    qsizetype m_at = 0;
    qint64 m_byte = 0;
    qint64 m_characters = 0;
};

// Copies the source into the target piece by piece, splicing in new values.
class Splicer
{
public:
    Splicer(const QString &sourcePath, const QString &targetPath)
        : m_source(sourcePath)
        , m_target(targetPath)
    {
        if (!m_source.open(QIODevice::ReadOnly))
            failWrite(sourcePath, m_source.errorString());
        if (!m_target.open(QIODevice::WriteOnly))
            failWrite(targetPath, m_target.errorString());
    }

    qint64 position() const { return m_pos; }

    // A short read means the source no longer matches the offsets taken from it.
    QByteArray peek(qint64 from, qint64 to)
    {
        if (!m_source.seek(from))
            changed();
        QByteArray bytes = m_source.read(to - from);
        if (bytes.size() != to - from)
            changed();
        return bytes;
    }

    void copyUntil(qint64 end)
    {
        if (!m_source.seek(m_pos))
            changed();
        while (m_pos < end) {
            const QByteArray chunk = m_source.read(std::min(copyChunk, end - m_pos));
            if (chunk.isEmpty())
                changed();
            write(chunk);
            m_pos += chunk.size();
        }
    }

    void write(const QByteArray &bytes)
    {
        if (m_target.write(bytes) != bytes.size())
            failWrite(m_target.fileName(), m_target.errorString());
    }

    // Moves the copy position without writing, so the source bytes in between are dropped in
    // favour of what was written.
    void skipTo(qint64 pos) { m_pos = pos; }

    // QSaveFile replaces the target only on commit, so an Error thrown before this point leaves
    // the target as it was.
    void finish()
    {
        copyUntil(m_source.size());
        m_source.close();
        if (!m_target.commit())
            failWrite(m_target.fileName(), m_target.errorString());
    }

    [[noreturn]] void changed() const
    {
        throw Error(QStringLiteral("Файл «%1» изменился после чтения, значения в него не записаны.")
                        .arg(QDir::toNativeSeparators(m_source.fileName())));
    }

private:
    QFile m_source;
    QSaveFile m_target;
    qint64 m_pos = 0;
};

} // namespace

// The value is escaped here but encoded only in apply(), once the file's encoding is known.
void XmlValueEdits::replace(const XmlNode &element, const QString &value)
{
    if (element.firstChild()) {
        throw Error(QStringLiteral(
            "Файл «%1», строка %2: элемент %3 содержит другие элементы, его значение не заменить.")
                        .arg(QDir::toNativeSeparators(element.fileName()))
                        .arg(element.lineNumber())
                        .arg(element.name()));
    }
    m_edits.push_back(
        { element.startTagEnd(), element.endTagEnd(), element.name().toLatin1(), escapeXmlText(value) });
}

void XmlValueEdits::toUtf8Offsets(std::vector<Edit> &edits, const QString &path, qint64 bomBytes)
{
    Utf8Offsets offsets(path, bomBytes);
    // The map sorts all start and end offsets and keeps each one once, since Utf8Offsets accepts
    // only ascending requests.
    std::map<qint64, qint64> bytes;
    for (const Edit &edit : edits) {
        bytes.emplace(edit.startTagEnd, 0);
        bytes.emplace(edit.endTagEnd, 0);
    }
    for (auto &[characters, byte] : bytes)
        byte = offsets.byteOffset(characters);
    for (Edit &edit : edits) {
        edit.startTagEnd = bytes[edit.startTagEnd];
        edit.endTagEnd = bytes[edit.endTagEnd];
    }
}

void XmlValueEdits::apply(const QString &sourcePath, const QString &targetPath) const
{
    std::vector<Edit> edits = m_edits;
    // The stable sort keeps edits to the same element in the order replace() recorded them, so
    // skipping all but the last of equal starts lets the later value win.
    std::stable_sort(edits.begin(), edits.end(),
        [](const Edit &a, const Edit &b) { return a.startTagEnd < b.startTagEnd; });
    const FileEncoding encoding = encodingOf(sourcePath);
    const auto encoded = [&](const QString &text) {
        return encoding.utf8 ? text.toUtf8() : encodeText(text, CodePage::Cp1251);
    };
    // In windows-1251 one character is one byte, so the offsets serve as byte offsets directly.
    if (encoding.utf8)
        toUtf8Offsets(edits, sourcePath, encoding.bomBytes);
    Splicer splicer(sourcePath, targetPath);
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit &edit = edits[i];
        if (i + 1 < edits.size() && edits[i + 1].startTagEnd == edit.startTagEnd)
            continue; // the later value for the same element wins
        // An edit starting before what has already been copied means the offsets no longer fit the
        // file.
        if (edit.startTagEnd < splicer.position())
            splicer.changed();
        if (edit.startTagEnd < edit.endTagEnd) {
            // <NAME>old</NAME>: the value ends where the end tag begins.
            const QByteArray content = splicer.peek(edit.startTagEnd, edit.endTagEnd);
            const qsizetype endTag = content.lastIndexOf('<');
            if (endTag < 0 || !content.sliced(endTag + 1).startsWith("/" + edit.name))
                splicer.changed();
            splicer.copyUntil(edit.startTagEnd);
            splicer.write(encoded(edit.value));
            splicer.skipTo(edit.startTagEnd + endTag);
        } else {
            // <NAME/>: written out as a start tag, the value and an end tag.
            const qint64 from = std::max(splicer.position(), edit.startTagEnd - longestEmptyTag);
            const QByteArray before = splicer.peek(from, edit.startTagEnd);
            const qsizetype tagStart = before.lastIndexOf('<');
            if (tagStart < 0 || !before.endsWith("/>") || !before.sliced(tagStart + 1).startsWith(edit.name))
                splicer.changed();
            splicer.copyUntil(from + tagStart);
            splicer.write(before.sliced(tagStart, before.size() - tagStart - 2) + '>' + encoded(edit.value)
                + "</" + edit.name + '>');
            splicer.skipTo(edit.startTagEnd);
        }
    }
    splicer.finish();
}
