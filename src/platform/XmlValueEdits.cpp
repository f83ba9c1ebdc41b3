#include "platform/XmlValueEdits.h"

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/XmlEscape.h"
#include "platform/XmlNode.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {

constexpr qint64 copyChunk = 1 << 20;
constexpr qint64 longestEmptyTag = 1 << 16;

// Copies the source into the target piece by piece, splicing in new values.
class Splicer
{
public:
    Splicer(const QString &sourcePath, const QString &targetPath)
        : m_source(sourcePath)
        , m_target(targetPath)
    {
        if (!m_source.open(QIODevice::ReadOnly))
            fail(sourcePath, m_source.errorString());
        if (!m_target.open(QIODevice::WriteOnly))
            fail(targetPath, m_target.errorString());
    }

    qint64 position() const { return m_pos; }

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
            fail(m_target.fileName(), m_target.errorString());
    }

    void skipTo(qint64 pos) { m_pos = pos; }

    void finish()
    {
        copyUntil(m_source.size());
        m_source.close();
        if (!m_target.commit())
            fail(m_target.fileName(), m_target.errorString());
    }

    [[noreturn]] void changed() const
    {
        throw Error(QStringLiteral("Файл «%1» изменился после чтения, значения в него не записаны.")
                        .arg(QDir::toNativeSeparators(m_source.fileName())));
    }

private:
    [[noreturn]] static void fail(const QString &path, const QString &reason)
    {
        throw Error(QStringLiteral("Не удалось записать значения в файл «%1»: %2")
                        .arg(QDir::toNativeSeparators(path), reason));
    }

    QFile m_source;
    QSaveFile m_target;
    qint64 m_pos = 0;
};

} // namespace

void XmlValueEdits::replace(const XmlNode &element, const QString &value)
{
    if (element.firstChild()) {
        throw Error(QStringLiteral(
            "Файл «%1», строка %2: элемент %3 содержит другие элементы, его значение не заменить.")
                        .arg(QDir::toNativeSeparators(element.fileName()))
                        .arg(element.lineNumber())
                        .arg(element.name()));
    }
    m_edits.push_back({ element.startTagEnd(), element.endTagEnd(),
        encodeText(element.name(), CodePage::Cp1251), encodeText(escapeXmlText(value), CodePage::Cp1251) });
}

void XmlValueEdits::apply(const QString &sourcePath, const QString &targetPath) const
{
    std::vector<Edit> edits = m_edits;
    std::stable_sort(edits.begin(), edits.end(),
        [](const Edit &a, const Edit &b) { return a.startTagEnd < b.startTagEnd; });
    Splicer splicer(sourcePath, targetPath);
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit &edit = edits[i];
        if (i + 1 < edits.size() && edits[i + 1].startTagEnd == edit.startTagEnd)
            continue; // the later value for the same element wins
        if (edit.startTagEnd < splicer.position())
            splicer.changed();
        if (edit.startTagEnd < edit.endTagEnd) {
            // <NAME>old</NAME>: the value ends where the end tag begins.
            const QByteArray content = splicer.peek(edit.startTagEnd, edit.endTagEnd);
            const qsizetype endTag = content.lastIndexOf('<');
            if (endTag < 0 || !content.sliced(endTag + 1).startsWith("/" + edit.name))
                splicer.changed();
            splicer.copyUntil(edit.startTagEnd);
            splicer.write(edit.value);
            splicer.skipTo(edit.startTagEnd + endTag);
        } else {
            // <NAME/>: written out as a start tag, the value and an end tag.
            const qint64 from = std::max(splicer.position(), edit.startTagEnd - longestEmptyTag);
            const QByteArray before = splicer.peek(from, edit.startTagEnd);
            const qsizetype tagStart = before.lastIndexOf('<');
            if (tagStart < 0 || !before.endsWith("/>") || !before.sliced(tagStart + 1).startsWith(edit.name))
                splicer.changed();
            splicer.copyUntil(from + tagStart);
            splicer.write(before.sliced(tagStart, before.size() - tagStart - 2) + '>' + edit.value + "</"
                + edit.name + '>');
            splicer.skipTo(edit.startTagEnd);
        }
    }
    splicer.finish();
}
