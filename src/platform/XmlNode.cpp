/*
 * Parses the packages' value forms (integers, year-month-day dates, decimal quantities) from
 * blank-trimmed text, and answers lookups on the node tree that XmlTreeBuilder fills. Children are
 * reached by walking the firstChild/nextSibling index chain. Each typed getter returns the
 * caller's default when the child is missing or blank, and otherwise parses through the matching
 * to* method. A value that fails to parse, or a missing required child, throws Error naming the
 * file and the line.
 */
#include "platform/XmlNode.h"

#include "platform/Error.h"

#include <QDir>
#include <algorithm>
#include <limits>

namespace {

// Every code unit up to U+0020 counts as blank, so NUL and the other control characters are
// trimmed too.
bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Repeated elements that go on through every following sibling, skipping those of another name.
bool walksAllSiblings(QStringView name)
{
    static const QStringView names[] = { u"ZAP", u"PERS", u"SLUCH", u"Z_SL", u"USL", u"EMPLOYEE", u"SANK" };
    for (QStringView n : names) {
        if (n == name)
            return true;
    }
    return false;
}

// Accumulates in 64 bits and caps the magnitude at INT_MAX + 1, so "-2147483648" still parses to
// INT_MIN while "2147483648" fails the final range check; the cap also keeps long digit strings
// from overflowing. Empty digits or any non-digit give nothing.
std::optional<int> digitsToInt(QStringView sign, QStringView digits)
{
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (sign == u"-")
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

QStringView signOf(QStringView text)
{
    return !text.isEmpty() && (text[0] == u'-' || text[0] == u'+') ? text.first(1) : QStringView();
}

} // namespace

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool isGiven(QStringView text)
{
    return !trimBlanks(text).isEmpty();
}

// Blanks are trimmed before the sign is read, so " -12 " gives -12 but "- 12" gives nothing.
std::optional<int> parseXmlInteger(QStringView text)
{
    text = trimBlanks(text);
    const QStringView sign = signOf(text);
    return digitsToInt(sign, text.sliced(sign.size()));
}

// Only the three digit fields are read. A month or day out of range gives an invalid QDate, and
// shorter text is rejected first so that the slices stay in range.
QDate parseXmlDate(QStringView text)
{
    text = trimBlanks(text);
    if (text.size() < 10)
        return QDate();
    const auto year = digitsToInt({}, text.sliced(0, 4));
    const auto month = digitsToInt({}, text.sliced(5, 2));
    const auto day = digitsToInt({}, text.sliced(8, 2));
    if (!year || !month || !day)
        return QDate();
    return QDate(*year, *month, *day);
}

// The later of "." and "," is taken as the point. "2,7" gives 2, "-2.9" gives -2 (truncated, not
// rounded), "3." gives 3, ".5" gives 0 and "." gives nothing; a non-digit in the fraction gives
// nothing.
std::optional<int> parseXmlQuantity(QStringView text)
{
    text = trimBlanks(text);
    const QStringView sign = signOf(text);
    QStringView number = text.sliced(sign.size());
    const qsizetype point = std::max(number.indexOf(u'.'), number.indexOf(u','));
    if (point < 0)
        return digitsToInt(sign, number);
    const QStringView fraction = number.sliced(point + 1);
    if (!std::all_of(fraction.begin(), fraction.end(), isDigit))
        return std::nullopt;
    if (point == 0)
        return fraction.isEmpty() ? std::nullopt : std::optional<int>(0);
    return digitsToInt(sign, number.first(point));
}

const XmlNode *XmlNode::child(QStringView name) const
{
    for (const XmlNode *c = firstChild(); c; c = c->nextSibling()) {
        if (c->m_name == name)
            return c;
    }
    return nullptr;
}

const XmlNode &XmlNode::required(QStringView name) const
{
    const XmlNode *c = child(name);
    if (!c) {
        throw Error(QStringLiteral("Файл «%1», строка %2: в элементе %3 нет обязательного элемента %4.")
                        .arg(QDir::toNativeSeparators(fileName()))
                        .arg(m_line)
                        .arg(m_name, name.toString()));
    }
    return *c;
}

// Children before the first match are passed over. Under SLUCH, the children USL, USL, COMENTSL,
// USL yield all three USL; for an unlisted name, A, A, B, A yield only the first two.
QList<const XmlNode *> XmlNode::repeated(QStringView name) const
{
    QList<const XmlNode *> result;
    const bool anyName = walksAllSiblings(name);
    const bool skipEmpty = name == u"USL";
    for (const XmlNode *c = child(name); c; c = c->nextSibling()) {
        if (c->m_name != name) {
            if (anyName)
                continue;
            break;
        }
        if (skipEmpty && !c->hasChildNodes())
            continue;
        result.append(c);
    }
    return result;
}

bool XmlNode::isGiven(QStringView name) const
{
    const XmlNode *c = child(name);
    return c && ::isGiven(c->m_text);
}

// The text comes back untrimmed; a blank-only child counts as absent and gives the default.
QString XmlNode::text(QStringView name, const QString &absent) const
{
    const XmlNode *c = child(name);
    return c && ::isGiven(c->m_text) ? c->m_text : absent;
}

QString XmlNode::trimmedText(QStringView name) const
{
    const XmlNode *c = child(name);
    return c ? trimBlanks(c->m_text).toString() : QString();
}

int XmlNode::integer(QStringView name, int absent) const
{
    const XmlNode *c = child(name);
    return c && ::isGiven(c->m_text) ? c->toInteger() : absent;
}

// A blank child gets past required() but throws in toInteger(), since empty text is no integer.
int XmlNode::requiredInteger(QStringView name) const
{
    return required(name).toInteger();
}

QDate XmlNode::date(QStringView name, const QDate &absent) const
{
    const XmlNode *c = child(name);
    return c && ::isGiven(c->m_text) ? c->toDate() : absent;
}

int XmlNode::quantity(QStringView name, int absent) const
{
    const XmlNode *c = child(name);
    return c && ::isGiven(c->m_text) ? c->toQuantity() : absent;
}

int XmlNode::toInteger() const
{
    const auto value = parseXmlInteger(m_text);
    if (!value)
        failValue(QStringLiteral("не целое число"));
    return *value;
}

QDate XmlNode::toDate() const
{
    const QDate value = parseXmlDate(m_text);
    if (!value.isValid())
        failValue(QStringLiteral("не дата вида ГГГГ-ММ-ДД"));
    return value;
}

int XmlNode::toQuantity() const
{
    const auto value = parseXmlQuantity(m_text);
    if (!value)
        failValue(QStringLiteral("не число"));
    return *value;
}

void XmlNode::failValue(const QString &problem) const
{
    throw Error(QStringLiteral("Файл «%1», строка %2: значение «%3» элемента %4 - %5.")
                    .arg(QDir::toNativeSeparators(fileName()))
                    .arg(m_line)
                    .arg(m_text, m_name, problem));
}
