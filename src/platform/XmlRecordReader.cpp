/*
 * Streams an XML file through QXmlStreamReader and turns one element at a time into XmlNode trees
 * kept in index-linked arenas. The constructor opens the file and runs readHeader. readHeader
 * builds everything before the first record into the header arena while it descends the record
 * path, and leaves the reader on that record's start tag. Each next() clears the record arena and
 * builds the next record, skipping siblings of other names, until the container closes and the
 * rest of the document has been checked. Any reader error becomes an Error through failXml, which
 * also ends the reading.
 */
#include "platform/XmlRecordReader.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <array>

namespace {

// The longest value an element may hold: the packages' values are short, and
// a file that holds more is not one (a value is kept whole in memory).
constexpr qsizetype MaxValueCharacters = 1 << 20;

QString filePlace(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

// The element names of a file, kept once: a file repeats a few dozen names
// over and over, and a name found here costs no allocation.
class XmlNameCache
{
public:
    const QString &name(QStringView name)
    {
        // A slot holds the last name that hashed to it, and a different name overwrites it. A
        // returned reference therefore stays valid only until the next call; open() copies it into
        // the node, which shares the string's data.
        QString &slot = m_slots[qHash(name) % m_slots.size()];
        if (slot != name)
            slot = name.toString();
        return slot;
    }

private:
    std::array<QString, 256> m_slots;
};

// Builds the elements the stream reader walks through into a node arena.
class XmlTreeBuilder
{
public:
    XmlTreeBuilder(
        std::vector<XmlNode> &nodes, const QString &fileName, QXmlStreamReader &xml, XmlNameCache &names)
        : m_nodes(nodes)
        , m_fileName(fileName)
        , m_xml(xml)
        , m_names(names)
    {
    }

    // A node for the start tag the reader stands on, appended to the parent's children.
    int open(int parent)
    {
        XmlNode node;
        node.m_name = m_names.name(m_xml.name());
        node.m_arena = &m_nodes;
        node.m_fileName = &m_fileName;
        node.m_line = m_xml.lineNumber();
        node.m_startTagEnd = m_xml.characterOffset();
        // Nodes are addressed by index because push_back may reallocate the vector; for the same
        // reason, the parent is looked up only after the push.
        const int index = int(m_nodes.size());
        m_nodes.push_back(std::move(node));
        if (parent >= 0) {
            XmlNode &p = m_nodes[parent];
            if (p.m_lastChild >= 0) {
                m_nodes[p.m_lastChild].m_nextSibling = index;
            } else {
                p.m_firstChild = index;
                // Text met before the first child element is dropped, and addText ignores nodes
                // that have children, so a container's text stays empty.
                p.m_text.clear();
            }
            p.m_lastChild = index;
        }
        return index;
    }

    void addText(int index)
    {
        XmlNode &node = m_nodes[index];
        if (node.m_firstChild >= 0)
            return;
        // Blanks before a child element or alone in an element come to nothing:
        // they are kept aside, without a string of their own, until a value follows.
        if (m_blankOwner != index) {
            m_blankOwner = index;
            m_blank.resize(0);
        }
        // Blank-only pieces wait in m_blank. When real text follows, the buffered blanks become
        // its start: "\n  " then "12" give "\n  12". Text may arrive in several Characters tokens,
        // hence the appending.
        if (node.m_text.isEmpty() && m_xml.isWhitespace()) {
            checkLength(node, m_blank.size() + m_xml.text().size());
            m_blank += m_xml.text();
            return;
        }
        if (node.m_text.isEmpty() && !m_blank.isEmpty())
            node.m_text = m_blank;
        checkLength(node, node.m_text.size() + m_xml.text().size());
        node.m_text += m_xml.text();
    }

    void checkLength(const XmlNode &node, qsizetype characters) const
    {
        // Called with the length the text would reach, so an overlong value throws before it is
        // appended.
        if (characters > MaxValueCharacters)
            throw Error(QStringLiteral("Ошибка XML в файле «%1», строка %2: значение элемента %3 длиннее %4 "
                                       "символов.")
                            .arg(filePlace(m_fileName))
                            .arg(m_xml.lineNumber())
                            .arg(node.m_name)
                            .arg(MaxValueCharacters));
    }

    void close(int index)
    {
        XmlNode &node = m_nodes[index];
        node.m_endTagEnd = m_xml.characterOffset();
        // A blank-only text is cleared, so such an element counts as not given and as having no
        // child nodes.
        if (!isGiven(node.m_text))
            node.m_text.clear();
    }

    // Builds the whole element whose start tag the reader stands on; false
    // when the reader fails inside it.
    bool buildElement(int parent, int *index)
    {
        *index = open(parent);
        // The stack holds the indices of the open elements. The loop ends when the element it
        // started with closes, which leaves the reader on that element's end tag.
        m_stack.assign(1, *index);
        while (!m_stack.empty()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                m_stack.push_back(open(m_stack.back()));
                break;
            case QXmlStreamReader::EndElement:
                close(m_stack.back());
                m_stack.pop_back();
                break;
            case QXmlStreamReader::Characters:
                addText(m_stack.back());
                break;
            case QXmlStreamReader::Invalid:
                return false;
            default:
                break;
            }
        }
        return true;
    }

private:
    std::vector<XmlNode> &m_nodes;
    const QString &m_fileName;
    QXmlStreamReader &m_xml;
    XmlNameCache &m_names;
    std::vector<int> m_stack;
    int m_blankOwner = -1;
    QString m_blank;
};

XmlRecordReader::XmlRecordReader(const QString &path, const QString &recordPath)
    : m_fileName(path)
    , m_recordPath(recordPath.split(u'/'))
    , m_file(std::make_unique<QFile>(path))
    , m_names(std::make_unique<XmlNameCache>())
{
    if (!m_file->open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("Не удалось открыть файл «%1»: %2").arg(filePlace(path), m_file->errorString()));
    }
    m_size = m_file->size();
    m_xml = std::make_unique<QXmlStreamReader>(m_file.get());
    m_xml->setNamespaceProcessing(false);
    readHeader();
}

XmlRecordReader::~XmlRecordReader() = default;

const XmlNode &XmlRecordReader::header() const
{
    return m_headerNodes.front();
}

// The file device's position counts the bytes the stream reader has taken from the file so far.
qint64 XmlRecordReader::bytesRead() const
{
    return m_file->pos();
}

qint64 XmlRecordReader::fileSize() const
{
    return m_size;
}

void XmlRecordReader::readHeader()
{
    QXmlStreamReader &xml = *m_xml;
    // Skips the prolog up to the document element and notes the declared encoding from the
    // StartDocument token.
    while (xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() == QXmlStreamReader::StartDocument)
            m_encoding = xml.documentEncoding().toString();
        if (xml.hasError())
            failXml();
    }

    // Descend through the first child of each name on the record path; the
    // container that closes without holding the next name has no records.
    XmlTreeBuilder builder(m_headerNodes, m_fileName, xml, *m_names);
    // open stacks the indices of the open elements, and matched counts the path names entered so
    // far. Only a direct child of the last matched container (stack size matched + 1) can match
    // the next name. For "EMPLOYEES/EMPLOYEE": EMPLOYEES under the root makes matched 1, then
    // EMPLOYEE inside it is the record, and the reader stops on its start tag without building it.
    std::vector<int> open { builder.open(-1) };
    int matched = 0;
    bool searching = true;
    while (!open.empty()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (searching && int(open.size()) == matched + 1 && xml.name() == m_recordPath[matched]) {
                if (matched + 1 == m_recordPath.size()) {
                    m_state = State::AtRecord;
                    return;
                }
                ++matched;
            }
            open.push_back(builder.open(open.back()));
            break;
        case QXmlStreamReader::EndElement:
            // The last matched container is closing without holding the next path name, so the
            // search stops; the remaining elements still go into the header.
            if (int(open.size()) == matched + 1)
                searching = false;
            builder.close(open.back());
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            builder.addText(open.back());
            break;
        case QXmlStreamReader::Invalid:
            failXml();
        default:
            break;
        }
    }
    // No record was found. The rest of the document is still checked, and next() returns nothing.
    readToEnd();
    m_state = State::Done;
}

const XmlNode *XmlRecordReader::next()
{
    if (m_state == State::Done)
        return nullptr;
    // After a record, the reader stands on that record's end tag. Only the last path name is
    // compared, and other elements are skipped whole, so the first end tag met here closes the
    // container.
    if (m_state == State::BetweenRecords) {
        for (;;) {
            const auto token = m_xml->readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (m_xml->name() == m_recordPath.back())
                    break;
                m_xml->skipCurrentElement();
            }
            if (token == QXmlStreamReader::EndElement) {
                readToEnd();
                m_state = State::Done;
                return nullptr;
            }
            if (m_xml->hasError())
                failXml();
        }
    }
    m_state = State::BetweenRecords;
    // Clearing the arena invalidates every node of the previous record.
    m_recordNodes.clear();
    XmlTreeBuilder builder(m_recordNodes, m_fileName, *m_xml, *m_names);
    int root = -1;
    if (!builder.buildElement(-1, &root))
        failXml();
    return &m_recordNodes[root];
}

void XmlRecordReader::readToEnd()
{
    while (m_xml->readNext() != QXmlStreamReader::EndDocument) {
        if (m_xml->hasError())
            failXml();
    }
}

void XmlRecordReader::failXml()
{
    // Set first, so that any later next() returns nothing instead of reading from a failed reader.
    m_state = State::Done;
    QString qtText = m_xml->errorString();
    // Trailing periods of Qt's message are cut because the composed message ends with its own.
    while (qtText.endsWith(u'.'))
        qtText.chop(1);
    const QString problem = m_xml->error() == QXmlStreamReader::PrematureEndOfDocumentError
        ? QStringLiteral("файл обрезан, документ не завершён")
        : QStringLiteral("нарушена разметка XML (%1)").arg(qtText);
    throw Error(QStringLiteral("Ошибка XML в файле «%1», строка %2: %3.")
                    .arg(filePlace(m_fileName))
                    .arg(m_xml->lineNumber())
                    .arg(problem));
}
