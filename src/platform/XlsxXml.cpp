/*
 * Reads workbook XML parts into a tree of XlsxNode elements and text nodes, and writes such trees
 * back. readElement walks a QXmlStreamReader recursively and keeps namespace declarations as xmlns
 * attributes, so a rewritten part keeps its prefixes; parseXlsxPart wraps it and puts the file and
 * part names into errors. The node helpers find, add and remove children and attributes, matching
 * children by local name. The byte-level escapers write cell texts and attributes straight into
 * sheet bytes, using the _xHHHH_ form for characters XML cannot carry, and decodeCellText turns
 * that form back into characters on reading.
 */
#include "platform/XlsxXml.h"

#include "platform/Error.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Deeper trees than this do not occur in workbook parts; refusing them keeps a
// damaged file from exhausting the stack.
constexpr int MaxDepth = 200;

// Builds the element the reader stands on (its StartElement already read) and consumes everything
// up to its matching end tag. The root is depth 0, so nesting 201 levels below it throws Error.
// Whitespace-only text between elements is dropped unless it came from CDATA; any other text
// becomes a child node with no name.
XlsxNode readElement(QXmlStreamReader &reader, int depth)
{
    if (depth > MaxDepth)
        throw Error(QStringLiteral("слишком глубокая вложенность элементов XML"));
    // The qualified name keeps its prefix, e.g. "x:row", which localName and prefix split later.
    XlsxNode node = XlsxNode::element(reader.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations()) {
        const QString prefix = ns.prefix().toString();
        node.attributes.append(
            { prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                ns.namespaceUri().toString() });
    }
    for (const QXmlStreamAttribute &a : reader.attributes())
        node.attributes.append({ a.qualifiedName().toString(), a.value().toString() });
    // Comments, processing instructions and other tokens fall to default and are dropped. When the
    // stream ends before the end tag, the partial node is returned and the caller checks
    // reader.hasError.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            node.children.append(readElement(reader, depth + 1));
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() || reader.isCDATA())
                node.children.append(XlsxNode { {}, reader.text().toString(), {}, {} });
            break;
        case QXmlStreamReader::EndElement:
            return node;
        default:
            break;
        }
    }
    return node;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when text[i..] is "_xHHHH_".
bool isEscapeSequence(const char *text, qsizetype length, qsizetype i)
{
    // Needs seven characters from i: "_x000D_" at i = 0 in a text of length 7 passes, since 0 + 7
    // <= 7.
    return i + 7 <= length && text[i] == '_' && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
        && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_';
}

// Writes the low 16 bits of code as four upper-case hex digits: 0x1F gives "_x001F_".
void appendCodeEscape(QByteArray &out, unsigned code)
{
    static const char digits[] = "0123456789ABCDEF";
    const char buf[7] = { '_', 'x', digits[(code >> 12) & 15], digits[(code >> 8) & 15],
        digits[(code >> 4) & 15], digits[code & 15], '_' };
    out.append(buf, 7);
}

} // namespace

// "x:row" gives "row"; a name without a colon comes back whole.
QString XlsxNode::localName() const
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Keeps the colon, so "x:row" gives "x:", which ensureChild puts straight in front of a local
// name; empty when there is no prefix.
QString XlsxNode::prefix() const
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon + 1);
}

// First match by exact qualified name; use hasAttribute to tell an absent attribute from an empty
// one.
QString XlsxNode::attribute(const QString &attrName) const
{
    for (const auto &a : attributes) {
        if (a.first == attrName)
            return a.second;
    }
    return {};
}

bool XlsxNode::hasAttribute(const QString &attrName) const
{
    for (const auto &a : attributes) {
        if (a.first == attrName)
            return true;
    }
    return false;
}

// Replaces the first match in place, keeping the attribute order; appends only when the name is
// new.
void XlsxNode::setAttribute(const QString &attrName, const QString &value)
{
    for (auto &a : attributes) {
        if (a.first == attrName) {
            a.second = value;
            return;
        }
    }
    attributes.append({ attrName, value });
}

void XlsxNode::removeAttribute(const QString &attrName)
{
    attributes.removeIf([&](const QPair<QString, QString> &a) { return a.first == attrName; });
}

// Matches by local name whatever the prefix, so "row" finds "x:row"; returns the first match. The
// pointer goes into children and stops being valid once children grows or shrinks.
XlsxNode *XlsxNode::child(const QString &local)
{
    for (XlsxNode &c : children) {
        if (!c.isText() && c.localName() == local)
            return &c;
    }
    return nullptr;
}

const XlsxNode *XlsxNode::child(const QString &local) const
{
    return const_cast<XlsxNode *>(this)->child(local);
}

// A new child takes this node's prefix: under "x:sheetData", ensureChild("row") makes "x:row",
// appended as the last child.
XlsxNode &XlsxNode::ensureChild(const QString &local)
{
    if (XlsxNode *c = child(local))
        return *c;
    children.append(XlsxNode::element(prefix() + local));
    return children.last();
}

void XlsxNode::removeChildren(const QString &local)
{
    children.removeIf([&](const XlsxNode &c) { return !c.isText() && c.localName() == local; });
}

// Joins only direct text children; text inside child elements is left out.
QString XlsxNode::innerText() const
{
    QString t;
    for (const XlsxNode &c : children) {
        if (c.isText())
            t += c.text;
    }
    return t;
}

XlsxNode readXlsxElement(QXmlStreamReader &reader)
{
    return readElement(reader, 0);
}

// Skips whatever comes before the first start element, such as the declaration or comments, and
// reads only that element. Depth errors are rethrown with the file and part names, and a stream
// error or a part without any element throws too.
XlsxNode parseXlsxPart(const QByteArray &xml, const QString &partName, const QString &fileName)
{
    QXmlStreamReader reader(xml);
    XlsxNode root;
    bool haveRoot = false;
    try {
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                root = readXlsxElement(reader);
                haveRoot = true;
                break;
            }
        }
    } catch (const Error &e) {
        throw Error(QStringLiteral("Файл %1 повреждён: часть %2: %3").arg(fileName, partName, e.text()));
    }
    if (reader.hasError() || !haveRoot) {
        throw Error(QStringLiteral("Файл %1 повреждён: часть %2 не читается как XML (%3)")
                        .arg(fileName, partName,
                            reader.hasError() ? reader.errorString() : QStringLiteral("пустая часть")));
    }
    return root;
}

// Called with the reader on a string item's start element, counted as depth 1, so the loop ends
// after its end tag. Text of each t element is joined, except inside rPh phonetic hints:
// phoneticDepth holds the rPh's depth, and a t inside it is only counted, not read.
// readElementText consumes the t end tag, so depth is not raised for it.
QString readRunText(QXmlStreamReader &reader)
{
    QString text;
    int depth = 1;
    int phoneticDepth = 0; // the depth of the phonetic hint being skipped
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.name() == QLatin1String("t") && !phoneticDepth) {
                text += reader.readElementText();
            } else {
                ++depth;
                if (reader.name() == QLatin1String("rPh") && !phoneticDepth)
                    phoneticDepth = depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == phoneticDepth)
                phoneticDepth = 0;
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

void writeXlsxNode(QXmlStreamWriter &writer, const XlsxNode &node)
{
    if (node.isText()) {
        writer.writeCharacters(node.text);
        return;
    }
    writer.writeStartElement(node.name);
    for (const auto &a : node.attributes)
        writer.writeAttribute(a.first, a.second);
    for (const XlsxNode &c : node.children)
        writeXlsxNode(writer, c);
    writer.writeEndElement();
}

// Writes the nodes without an XML declaration, as pieces to splice into a part.
QByteArray serializeXlsxFragment(const QList<XlsxNode> &nodes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    for (const XlsxNode &node : nodes)
        writeXlsxNode(writer, node);
    return bytes;
}

QByteArray serializeXlsxPart(const XlsxNode &root)
{
    QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    QBuffer buffer(&bytes);
    // Append keeps the declaration already in bytes; plain WriteOnly would truncate the buffer.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QXmlStreamWriter writer(&buffer);
    writeXlsxNode(writer, root);
    return bytes;
}

// Copies UTF-8 cell text, appending unchanged runs in one piece. &, < and > become entities; bytes
// below 0x20 other than tab and newline, and the bytes of U+FFFE and U+FFFF, become _xHHHH_. A
// literal "_x0041_" has its underscore written as "_x005F_", giving "_x005F_x0041_", so
// decodeCellText gives back the text and not "A".
void appendEscapedCellText(QByteArray &out, const char *text, qsizetype length)
{
    qsizetype plainFrom = 0;
    auto flushPlain = [&](qsizetype upTo) {
        if (upTo > plainFrom)
            out.append(text + plainFrom, upTo - plainFrom);
    };
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char *entity = nullptr;
        qsizetype skip = 1;
        unsigned code = 0;
        bool escapeCode = false;
        switch (c) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '_':
            if (isEscapeSequence(text, length, i)) {
                escapeCode = true;
                code = '_';
            }
            break;
        case 0xEF:
            // U+FFFE and U+FFFF are no XML characters.
            if (i + 2 < length && static_cast<unsigned char>(text[i + 1]) == 0xBF
                && (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                escapeCode = true;
                code = static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFEu : 0xFFFFu;
                skip = 3;
            }
            break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n') {
                escapeCode = true;
                code = c;
            }
            break;
        }
        if (!entity && !escapeCode)
            continue;
        flushPlain(i);
        if (entity)
            out.append(entity);
        else
            appendCodeEscape(out, code);
        // With skip 3 the next plain run starts after the whole three-byte sequence; the loop's
        // own ++i adds the last step.
        plainFrom = i + skip;
        i += skip - 1;
    }
    flushPlain(length);
}

// Tab, newline and carriage return go as character references because a parser turns literal ones
// in attribute values into spaces.
void appendEscapedAttribute(QByteArray &out, const QByteArray &value)
{
    for (const char c : value) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\t':
            out.append("&#9;");
            break;
        case '\n':
            out.append("&#10;");
            break;
        case '\r':
            out.append("&#13;");
            break;
        default:
            out.append(c);
        }
    }
}

// Returns at once when no "_x" occurs. toLatin1 gives one byte per UTF-16 unit, so
// isEscapeSequence's positions match text; characters outside Latin-1 become '?', which is neither
// a hex digit nor a marker. Each _xHHHH_ becomes the single UTF-16 unit of its hex value.
QString decodeCellText(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    const QByteArray latin = text.toLatin1(); // one byte per character: positions match
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (isEscapeSequence(latin.constData(), latin.size(), i)) {
            out += QChar(static_cast<char16_t>(text.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 7;
        } else {
            out += text.at(i);
            ++i;
        }
    }
    return out;
}
