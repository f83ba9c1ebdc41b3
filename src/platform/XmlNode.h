#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

// Value rules of the RMIS packages. A value is given when it is not empty
// after trimming blanks (characters up to and including the space: blanks,
// tabs and line breaks).
QStringView trimBlanks(QStringView text);
bool isGiven(QStringView text);
// A decimal integer, blanks around it allowed; nothing when it is not one.
std::optional<int> parseXmlInteger(QStringView text);
// Year-month-day: year from characters 1-4, month from 6-7, day from 9-10
// ("2019-03-21", "2019-03-21 00:00:00"; what follows the day is ignored); an
// invalid date when it is not one.
QDate parseXmlDate(QStringView text);
// A decimal number ("2.7" or "2,7") truncated to an integer; nothing when it
// is not one.
std::optional<int> parseXmlQuantity(QStringView text);

// One element of a record (or of the header before the records) read from an
// XML file. Nodes live in the reader that built them and stay valid until it
// reads the next record.
class XmlNode
{
public:
    const QString &name() const { return m_name; }
    // The character data of an element without child elements; empty for a
    // container and for an element holding only blanks and line breaks.
    const QString &text() const { return m_text; }
    qint64 lineNumber() const { return m_line; }
    const QString &fileName() const { return *m_fileName; }

    // False for an empty element and for one holding only blanks and line
    // breaks (it counts as having no child nodes at all).
    bool hasChildNodes() const { return m_firstChild >= 0 || !m_text.isEmpty(); }
    const XmlNode *firstChild() const { return at(m_firstChild); }
    const XmlNode *nextSibling() const { return at(m_nextSibling); }

    // The first child with exactly that name, or nothing.
    const XmlNode *child(QStringView name) const;
    // The first child with that name; an Error naming the file and line when missing.
    const XmlNode &required(QStringView name) const;

    // The repeated elements under this one, from the first one with that name:
    // ZAP, PERS, SLUCH, Z_SL, USL, EMPLOYEE and SANK go on through all following
    // siblings, skipping those of another name (COMENTSL after the last USL,
    // SANK_IT after SANK) and USL without child nodes; any other name goes on
    // while the sibling still has that name.
    QList<const XmlNode *> repeated(QStringView name) const;

    // Values of the child of that name. "Not given" means missing, or blanks
    // only; a given value that does not parse is an Error naming the file, the
    // line and the element.
    bool isGiven(QStringView name) const;
    QString text(QStringView name, const QString &absent = QString()) const; // as it stands
    QString trimmedText(QStringView name) const;
    int integer(QStringView name, int absent) const;
    int requiredInteger(QStringView name) const; // missing or not given is an Error too
    QDate date(QStringView name, const QDate &absent = QDate()) const;
    int quantity(QStringView name, int absent = 1) const; // KOL_USL: truncated

    // This element's own value parsed by the same rules (an Error when it
    // does not parse).
    int toInteger() const;
    QDate toDate() const;
    int toQuantity() const;

    // Offsets in characters of the decoded file (a byte order mark not
    // counted) of the end of the start tag and of the end of the end tag;
    // equal for an empty-element tag. XmlValueEdits turns them into bytes.
    qint64 startTagEnd() const { return m_startTagEnd; }
    qint64 endTagEnd() const { return m_endTagEnd; }

private:
    friend class XmlTreeBuilder;

    const XmlNode *at(int index) const { return index >= 0 ? &(*m_arena)[index] : nullptr; }
    [[noreturn]] void failValue(const QString &problem) const;

    QString m_name;
    QString m_text;
    const std::vector<XmlNode> *m_arena = nullptr;
    const QString *m_fileName = nullptr;
    int m_firstChild = -1;
    int m_lastChild = -1;
    int m_nextSibling = -1;
    qint64 m_line = 0;
    qint64 m_startTagEnd = 0;
    qint64 m_endTagEnd = 0;
};
