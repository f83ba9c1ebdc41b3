#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

// A small element tree for the short parts of a workbook (workbook, relations,
// content types, styles, the parts of a sheet around its cells). Names are kept
// qualified as written, namespace declarations are kept as attributes, so a
// part written back keeps its prefixes. A node without a name is a text node.
struct XlsxNode
{
    QString name;
    QString text;
    QList<QPair<QString, QString>> attributes;
    QList<XlsxNode> children;

    static XlsxNode element(const QString &name) { return XlsxNode { name, {}, {}, {} }; }

    bool isText() const { return name.isEmpty(); }
    QString localName() const; // the name without its prefix
    QString prefix() const;    // "x:" for "x:sheet", empty for "sheet"

    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    void setAttribute(const QString &name, const QString &value);
    void removeAttribute(const QString &name);

    // The first child element with this local name, or null.
    XlsxNode *child(const QString &local);
    const XlsxNode *child(const QString &local) const;
    // The first child element with this local name, appended when absent
    // (named with this node's prefix).
    XlsxNode &ensureChild(const QString &local);
    void removeChildren(const QString &local);
    // Text of the element: its text nodes joined.
    QString innerText() const;
};

// Reads the element the reader stands on (a start element) with all it holds;
// the reader is left on its end element. Fails with Error on deep nesting.
XlsxNode readXlsxElement(QXmlStreamReader &reader);

// Parses a whole part into its root element; Error naming the part and the
// file when it is no well-formed XML.
XlsxNode parseXlsxPart(const QByteArray &xml, const QString &partName, const QString &fileName);

// The text of a string item (a shared string or an inline string) the reader
// stands on: its text runs joined, phonetic hints left out. The reader is left
// on the item's end element.
QString readRunText(QXmlStreamReader &reader);

void writeXlsxNode(QXmlStreamWriter &writer, const XlsxNode &node);
// Elements and texts written one after another, without a declaration.
QByteArray serializeXlsxFragment(const QList<XlsxNode> &nodes);
// A whole part: the UTF-8 declaration and the root element.
QByteArray serializeXlsxPart(const XlsxNode &root);

// Appends a cell text (UTF-8) escaped for element content: markup characters
// as entities, characters XML cannot carry (control characters, carriage
// return, U+FFFE, U+FFFF) as _xHHHH_, and a literal "_xHHHH_" with its
// underscore written as _x005F_, as spreadsheet applications do.
void appendEscapedCellText(QByteArray &out, const char *text, qsizetype length);
// Appends an attribute value (UTF-8) escaped for a double-quoted attribute.
void appendEscapedAttribute(QByteArray &out, const QByteArray &value);
// Undoes the _xHHHH_ escapes of a text read from a workbook.
QString decodeCellText(const QString &text);
