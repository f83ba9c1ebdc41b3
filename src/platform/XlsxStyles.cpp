/*
 * Keeps a workbook's style table as an XlsxNode tree and hands out cell format numbers for
 * formatting requests. Each with... call goes through derive, which copies an existing cellXfs
 * entry, lets a lambda change the copy and files it through addUnique, so identical formats, fonts
 * and borders share one index instead of piling up. Changing paths reach the table's parts through
 * list(), which creates a missing part in schema order and drops the m_shown cache. Reads
 * (isDateFormat, cellFormat) cache per format number in mutable members, and toXml recounts the
 * lists on a copy before serializing it.
 */
#include "platform/XlsxStyles.h"

#include "platform/Error.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace {

// Default namespace put on the root of a table made from scratch.
const QString MainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
// The backslashes escape the dots, so they show as literal separators between day, month and year.
const QString DateFormatCode = QStringLiteral("dd\\.mm\\.yyyy");

// Order the spreadsheet schema gives the children of styleSheet; placeChild uses it so that a list
// created later lands where readers expect it.
const QStringList &sheetOrder()
{
    static const QStringList order { QStringLiteral("numFmts"), QStringLiteral("fonts"),
        QStringLiteral("fills"), QStringLiteral("borders"), QStringLiteral("cellStyleXfs"),
        QStringLiteral("cellXfs"), QStringLiteral("cellStyles"), QStringLiteral("dxfs"),
        QStringLiteral("tableStyles"), QStringLiteral("colors"), QStringLiteral("extLst") };
    return order;
}

// Schema order of a font's children; b must stay ahead of sz and name when withBold inserts it.
const QStringList &fontOrder()
{
    static const QStringList order { QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("strike"),
        QStringLiteral("condense"), QStringLiteral("extend"), QStringLiteral("outline"),
        QStringLiteral("shadow"), QStringLiteral("u"), QStringLiteral("vertAlign"), QStringLiteral("sz"),
        QStringLiteral("color"), QStringLiteral("name"), QStringLiteral("family"), QStringLiteral("charset"),
        QStringLiteral("scheme") };
    return order;
}

// Schema order of a border's sides, with the logical start and end beside their physical left and
// right.
const QStringList &borderOrder()
{
    static const QStringList order { QStringLiteral("start"), QStringLiteral("left"), QStringLiteral("end"),
        QStringLiteral("right"), QStringLiteral("top"), QStringLiteral("bottom"), QStringLiteral("diagonal"),
        QStringLiteral("vertical"), QStringLiteral("horizontal") };
    return order;
}

// Puts a child element in its place by the order the format prescribes,
// replacing one of the same local name.
XlsxNode &placeChild(XlsxNode &parent, XlsxNode child, const QStringList &order)
{
    const QString local = child.localName();
    // An existing child is overwritten where it stands, so its position among its neighbours is
    // kept.
    if (XlsxNode *present = parent.child(local)) {
        *present = std::move(child);
        return *present;
    }
    // A name missing from the order gets rank -1 and so goes before the first element whose name
    // the order knows. Example: placing fonts (rank 1) into a root holding numFmts and cellXfs
    // inserts it before cellXfs; with no element of higher rank present it is appended.
    const qsizetype rank = order.indexOf(local);
    qsizetype at = parent.children.size();
    for (qsizetype i = 0; i < parent.children.size(); ++i) {
        const XlsxNode &c = parent.children.at(i);
        // Text nodes and elements of unknown name never stop the search, since their rank of -1 is
        // never above another's.
        if (!c.isText() && order.indexOf(c.localName()) > rank) {
            at = i;
            break;
        }
    }
    parent.children.insert(at, std::move(child));
    return parent.children[at];
}

// One element of the form prefix+local with a val attribute, the shape that font properties such
// as sz and name take.
XlsxNode valueElement(const QString &prefix, const QString &local, const QString &value)
{
    XlsxNode n = XlsxNode::element(prefix + local);
    n.setAttribute(QStringLiteral("val"), value);
    return n;
}

// Identity of an item for addUnique: two items count as the same only when they write out to
// identical bytes, so all their attributes and children take part in the comparison.
QByteArray keyOf(const XlsxNode &node)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writeXlsxNode(writer, node);
    return bytes;
}

// Pointers into parent.children; they go stale once that list grows, so callers take sizes or
// copies before appending.
QList<XlsxNode *> elementChildren(XlsxNode &parent)
{
    QList<XlsxNode *> items;
    for (XlsxNode &c : parent.children) {
        if (!c.isText())
            items.append(&c);
    }
    return items;
}

// The const form accepts a missing list and returns no items, which makes the count of an absent
// list zero.
QList<const XlsxNode *> elementChildren(const XlsxNode *parent)
{
    QList<const XlsxNode *> items;
    if (!parent)
        return items;
    for (const XlsxNode &c : parent->children) {
        if (!c.isText())
            items.append(&c);
    }
    return items;
}

// Built-in number format ids counted as dates or times; in isDateFormat a custom numFmt with the
// same id overrides this.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

// A format code shows a date or time when its first section holds d, m, y, h
// or s outside quoted texts, escapes and bracketed colour or locale tags.
bool isDateFormatCode(const QString &code)
{
    // Examples: "dd\.mm\.yyyy" hits d at once; "[h]:mm" is true from its tag; "[Red]0.00" and
    // "General" read through to false; "0;dd" stops at the semicolon.
    bool inQuote = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (inQuote) {
            // Inside quotes every character is literal until the closing quote.
            inQuote = c != QLatin1Char('"');
            continue;
        }
        switch (c.toLower().unicode()) {
        case '"':
            inQuote = true;
            break;
        case '\\':
        case '_':
        case '*':
            // The next character is literal (escaped, a padding width or a repeat fill), so it is
            // skipped.
            ++i;
            break;
        case '[': {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString tag = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // Elapsed-time tags such as [h], [mm] or [ss] consist of one repeated letter; other
            // tags, such as colours or locales, are skipped up to the closing bracket.
            if (!tag.isEmpty() && (tag.front() == u'h' || tag.front() == u'm' || tag.front() == u's')
                && tag.count(tag.front()) == tag.size())
                return true;
            // An unclosed bracket leaves nothing more to read.
            if (close < 0)
                return false;
            i = close;
            break;
        }
        case ';':
            // Only the first section of the code decides.
            return false;
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Accepts "1" or "true" in any case; anything else, empty included, is false.
bool isTrueValue(const QString &value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The codes of the built-in number formats a cell of ours may carry; empty
// for the general format and the others.
QString builtInFormatCode(int id)
{
    // Ids outside these cases, 0 for the general format among them, give empty; cellFormat then
    // takes a custom numFmt of that id if one exists.
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 14:
        return QStringLiteral("mm-dd-yy");
    default:
        return {};
    }
}

} // namespace

XlsxStyles XlsxStyles::fromXml(const QByteArray &xml, const QString &fileName)
{
    XlsxStyles styles;
    styles.m_root = parseXlsxPart(xml, QStringLiteral("xl/styles.xml"), fileName);
    // Compared by local name, so a prefixed root is accepted as well; any other root raises Error
    // naming the file.
    if (styles.m_root.localName() != QLatin1String("styleSheet"))
        throw Error(
            QStringLiteral("Файл %1 повреждён: xl/styles.xml не является таблицей стилей").arg(fileName));
    return styles;
}

XlsxStyles XlsxStyles::standard()
{
    XlsxStyles styles;
    styles.m_root = XlsxNode::element(QStringLiteral("styleSheet"));
    styles.m_root.setAttribute(QStringLiteral("xmlns"), MainNamespace);
    styles.ensureDefaults();
    // The Normal cell style points at cellStyleXfs entry 0, which ensureDefaults has just added.
    XlsxNode &cellStyles = styles.list(QStringLiteral("cellStyles"));
    XlsxNode normal = XlsxNode::element(QStringLiteral("cellStyle"));
    normal.setAttribute(QStringLiteral("name"), QStringLiteral("Normal"));
    normal.setAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
    normal.setAttribute(QStringLiteral("builtinId"), QStringLiteral("0"));
    cellStyles.children.append(normal);
    // Marked modified so that isModified reports the new table as needing to be written.
    styles.m_modified = true;
    return styles;
}

// A table lacking a list the cell formats need gets the plain entry.
void XlsxStyles::ensureDefaults()
{
    // New entries take the root's namespace prefix, so they match a table whose elements are
    // written with a prefix.
    const QString p = m_root.prefix();
    XlsxNode &fonts = list(QStringLiteral("fonts"));
    if (elementChildren(fonts).isEmpty()) {
        XlsxNode font = XlsxNode::element(p + QStringLiteral("font"));
        font.children.append(valueElement(p, QStringLiteral("sz"), QStringLiteral("10")));
        font.children.append(valueElement(p, QStringLiteral("name"), QStringLiteral("Arial")));
        font.children.append(valueElement(p, QStringLiteral("family"), QStringLiteral("2")));
        font.children.append(valueElement(p, QStringLiteral("charset"), QStringLiteral("204")));
        fonts.children.append(font);
    }
    XlsxNode &fills = list(QStringLiteral("fills"));
    // An empty fills list gets the two patterns none and gray125, in that order, at positions 0
    // and 1.
    if (elementChildren(fills).isEmpty()) {
        for (const QString &pattern : { QStringLiteral("none"), QStringLiteral("gray125") }) {
            XlsxNode fill = XlsxNode::element(p + QStringLiteral("fill"));
            XlsxNode patternFill = XlsxNode::element(p + QStringLiteral("patternFill"));
            patternFill.setAttribute(QStringLiteral("patternType"), pattern);
            fill.children.append(patternFill);
            fills.children.append(fill);
        }
    }
    XlsxNode &borders = list(QStringLiteral("borders"));
    if (elementChildren(borders).isEmpty()) {
        XlsxNode border = XlsxNode::element(p + QStringLiteral("border"));
        for (const QString &side : { QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
                 QStringLiteral("bottom"), QStringLiteral("diagonal") })
            border.children.append(XlsxNode::element(p + side));
        borders.children.append(border);
    }
    // One xf with all four ids 0 serves both lists; each list receives its own copy of it.
    XlsxNode plainXf = XlsxNode::element(p + QStringLiteral("xf"));
    for (const QString &attr : { QStringLiteral("numFmtId"), QStringLiteral("fontId"),
             QStringLiteral("fillId"), QStringLiteral("borderId") })
        plainXf.setAttribute(attr, QStringLiteral("0"));
    XlsxNode &styleXfs = list(QStringLiteral("cellStyleXfs"));
    if (elementChildren(styleXfs).isEmpty())
        styleXfs.children.append(plainXf);
    XlsxNode &cellXfs = list(QStringLiteral("cellXfs"));
    if (elementChildren(cellXfs).isEmpty()) {
        // Set after the append to cellStyleXfs, so only the copy in cellXfs carries xfId 0,
        // pointing at the cell style entry.
        plainXf.setAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
        cellXfs.children.append(plainXf);
    }
}

QByteArray XlsxStyles::toXml() const
{
    // Works on a copy so the method stays const; m_root keeps whatever counts it had.
    XlsxNode root = m_root;
    // Any list that carries a count gets it recomputed from its element children; the six lists
    // below get one even when they had none. Example: cellXfs holding three xf with count="1" is
    // written with count="3".
    for (XlsxNode &c : root.children) {
        if (!c.isText() && c.hasAttribute(QStringLiteral("count")))
            c.setAttribute(QStringLiteral("count"), QString::number(elementChildren(&c).size()));
    }
    for (const QString &name : { QStringLiteral("numFmts"), QStringLiteral("fonts"), QStringLiteral("fills"),
             QStringLiteral("borders"), QStringLiteral("cellStyleXfs"), QStringLiteral("cellXfs") }) {
        if (XlsxNode *c = root.child(name))
            c->setAttribute(QStringLiteral("count"), QString::number(elementChildren(c).size()));
    }
    return serializeXlsxPart(root);
}

XlsxNode &XlsxStyles::list(const QString &local)
{
    // The caller may go on to change the part, so the cached cellFormat results are dropped first.
    m_shown.clear();
    if (XlsxNode *present = m_root.child(local))
        return *present;
    // A missing list is created empty, with the root's prefix, at its schema position.
    return placeChild(m_root, XlsxNode::element(m_root.prefix() + local), sheetOrder());
}

int XlsxStyles::formatCount() const
{
    // Zero when the table has no cellXfs.
    return static_cast<int>(elementChildren(m_root.child(QStringLiteral("cellXfs"))).size());
}

int XlsxStyles::validFormat(int format) const
{
    // Out-of-range numbers fall back to format 0: with five formats, 7 and -1 both give 0.
    return format >= 0 && format < formatCount() ? format : 0;
}

bool XlsxStyles::isDateFormat(int format) const
{
    const QList<const XlsxNode *> xfs = elementChildren(m_root.child(QStringLiteral("cellXfs")));
    if (format < 0 || format >= xfs.size())
        return false;
    // m_isDate grows along with cellXfs; new slots start at -1 (not yet known), so each format is
    // worked out once.
    if (m_isDate.size() < xfs.size())
        m_isDate.resize(xfs.size(), -1);
    if (m_isDate.at(format) < 0) {
        const int id = xfs.at(format)->attribute(QStringLiteral("numFmtId")).toInt();
        bool date = isBuiltInDateFormat(id);
        // A custom numFmt with the format's id decides instead of the built-in ranges; with
        // several of the same id the last one counts.
        for (const XlsxNode *numFmt : elementChildren(m_root.child(QStringLiteral("numFmts")))) {
            if (numFmt->attribute(QStringLiteral("numFmtId")).toInt() == id)
                date = isDateFormatCode(numFmt->attribute(QStringLiteral("formatCode")));
        }
        m_isDate[format] = date ? 1 : 0;
    }
    return m_isDate.at(format) == 1;
}

XlsxNode XlsxStyles::fontOf(int format) const
{
    const QList<const XlsxNode *> xfs = elementChildren(m_root.child(QStringLiteral("cellXfs")));
    const QList<const XlsxNode *> fonts = elementChildren(m_root.child(QStringLiteral("fonts")));
    // Requires format to lie within cellXfs and at least one font to exist; a fontId outside the
    // font list falls back to font 0.
    const int id = xfs.at(format)->attribute(QStringLiteral("fontId")).toInt();
    return *fonts.at(id >= 0 && id < fonts.size() ? id : 0);
}

XlsxNode XlsxStyles::borderOf(int format) const
{
    const QList<const XlsxNode *> xfs = elementChildren(m_root.child(QStringLiteral("cellXfs")));
    const QList<const XlsxNode *> borders = elementChildren(m_root.child(QStringLiteral("borders")));
    // Same precondition as fontOf for borders; a borderId outside the list falls back to border 0.
    const int id = xfs.at(format)->attribute(QStringLiteral("borderId")).toInt();
    return *borders.at(id >= 0 && id < borders.size() ? id : 0);
}

int XlsxStyles::addUnique(const QString &listName, const XlsxNode &item)
{
    XlsxNode &target = list(listName);
    // One key-to-position index per list name, filled from the list's present items whenever it is
    // empty (first use, or after numberFormatId dropped it).
    QHash<QByteArray, int> &index = m_itemIndex[listName];
    const QList<XlsxNode *> items = elementChildren(target);
    if (index.isEmpty()) {
        // Walking backwards lets the earliest of duplicate items win, because a later insert of
        // the same key replaces the value stored before.
        for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
            index.insert(keyOf(*items.at(i)), i);
    }
    const QByteArray key = keyOf(item);
    const auto found = index.constFind(key);
    if (found != index.constEnd())
        return found.value();
    target.children.append(item);
    // items was taken before the append, so its size is the new item's position.
    const int id = static_cast<int>(items.size());
    index.insert(key, id);
    m_modified = true;
    return id;
}

// A derivation made before is answered from the cache without touching the
// table: a report deriving the same format for each of its cells (a date
// column) pays for the derivation once.
int XlsxStyles::derive(int format, const QString &change, const std::function<void(XlsxNode &)> &apply)
{
    // Example: withBold(3, true) called twice asks for {3, "b1"}; the second call returns the
    // stored number without copying or serializing anything.
    const Derivation cacheKey { format, change };
    const auto cached = m_derived.constFind(cacheKey);
    if (cached != m_derived.constEnd())
        return cached.value();
    // Guarantees a cellXfs entry 0 and a font and border for fontOf and borderOf to fall back on.
    ensureDefaults();
    const int valid = validFormat(format);
    // The xf is copied, so apply changes a new entry and the cell's present format stays as it is.
    XlsxNode xf = *elementChildren(list(QStringLiteral("cellXfs"))).at(valid);
    apply(xf);
    // If the changed xf equals an existing entry, that entry's number comes back and nothing is
    // appended.
    const int derived = addUnique(QStringLiteral("cellXfs"), xf);
    // A format number beyond the table may name a format added later.
    if (valid == format)
        m_derived.insert(cacheKey, derived);
    return derived;
}

int XlsxStyles::withBold(int format, bool bold)
{
    return derive(format, bold ? QStringLiteral("b1") : QStringLiteral("b0"), [&](XlsxNode &xf) {
        // Starts from the font the format already shows, so its name and size survive and only b
        // changes; placeChild keeps b ahead of sz and name.
        XlsxNode font = fontOf(validFormat(format));
        font.removeChildren(QStringLiteral("b"));
        if (bold)
            placeChild(font, XlsxNode::element(font.prefix() + QStringLiteral("b")), fontOrder());
        xf.setAttribute(QStringLiteral("fontId"), QString::number(addUnique(QStringLiteral("fonts"), font)));
        xf.setAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
    });
}

int XlsxStyles::withFont(int format, const XlsxFontSpec &wanted)
{
    // Every field goes into the key, so {Arial, 12, bold} gives "fArial|12|1|0" and never shares a
    // cached result with another spec.
    const QString change = QStringLiteral("f%1|%2|%3|%4")
                               .arg(wanted.name)
                               .arg(wanted.size)
                               .arg(int(wanted.bold))
                               .arg(int(wanted.italic));
    return derive(format, change, [&](XlsxNode &xf) {
        const QString p = m_root.prefix();
        // Unlike withBold, the font is built anew with its children appended already in schema
        // order; a colour or family of the old font is not carried over.
        XlsxNode font = XlsxNode::element(p + QStringLiteral("font"));
        if (wanted.bold)
            font.children.append(XlsxNode::element(p + QStringLiteral("b")));
        if (wanted.italic)
            font.children.append(XlsxNode::element(p + QStringLiteral("i")));
        font.children.append(valueElement(p, QStringLiteral("sz"), QString::number(wanted.size)));
        font.children.append(valueElement(p, QStringLiteral("name"), wanted.name));
        font.children.append(valueElement(p, QStringLiteral("charset"), QStringLiteral("204")));
        xf.setAttribute(QStringLiteral("fontId"), QString::number(addUnique(QStringLiteral("fonts"), font)));
        xf.setAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
    });
}

int XlsxStyles::withBorders(int format, int sides)
{
    return derive(format, QStringLiteral("s%1").arg(sides), [&](XlsxNode &xf) {
        // Starts from the present border, so sides not asked for keep their lines.
        XlsxNode border = borderOf(validFormat(format));
        const QString p = border.prefix();
        struct Edge
        {
            int side;
            QString local;
            QString alias; // the logical name of the same side
        };
        // Example: sides 9 (left plus bottom) replaces any left line, drops any start and places a
        // bottom line; the cache key is "s9".
        const Edge edges[] = { { XlsxBorderLeft, QStringLiteral("left"), QStringLiteral("start") },
            { XlsxBorderRight, QStringLiteral("right"), QStringLiteral("end") },
            { XlsxBorderTop, QStringLiteral("top"), {} },
            { XlsxBorderBottom, QStringLiteral("bottom"), {} } };
        for (const Edge &edge : edges) {
            if (!(sides & edge.side))
                continue;
            XlsxNode line = XlsxNode::element(p + edge.local);
            line.setAttribute(QStringLiteral("style"), QStringLiteral("thin"));
            XlsxNode color = XlsxNode::element(p + QStringLiteral("color"));
            color.setAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
            line.children.append(color);
            // Left and right may also be written as start and end; the logical one is removed so
            // the side is not described twice.
            if (!edge.alias.isEmpty())
                border.removeChildren(edge.alias);
            placeChild(border, line, borderOrder());
        }
        xf.setAttribute(
            QStringLiteral("borderId"), QString::number(addUnique(QStringLiteral("borders"), border)));
        xf.setAttribute(QStringLiteral("applyBorder"), QStringLiteral("1"));
    });
}

int XlsxStyles::numberFormatId(const QString &code)
{
    XlsxNode &numFmts = list(QStringLiteral("numFmts"));
    // A new code takes one past the highest present id, never below 164. Example: ids 164 and 170
    // give 171.
    int next = 164;
    for (const XlsxNode *numFmt : elementChildren(numFmts)) {
        const int id = numFmt->attribute(QStringLiteral("numFmtId")).toInt();
        // A code already listed is reused by its id.
        if (numFmt->attribute(QStringLiteral("formatCode")) == code)
            return id;
        next = std::max(next, id + 1);
    }
    XlsxNode numFmt = XlsxNode::element(numFmts.prefix() + QStringLiteral("numFmt"));
    numFmt.setAttribute(QStringLiteral("numFmtId"), QString::number(next));
    numFmt.setAttribute(QStringLiteral("formatCode"), code);
    numFmts.children.append(numFmt);
    // The append bypasses addUnique, so any index kept for numFmts is dropped; otherwise it would
    // miss the new entry.
    m_itemIndex.remove(QStringLiteral("numFmts"));
    m_modified = true;
    return next;
}

int XlsxStyles::withDateFormat(int format)
{
    return withNumberFormat(format, DateFormatCode);
}

int XlsxStyles::withNumberFormat(int format, const QString &code)
{
    // The code is part of the key, so "0.00" and "#,##0.00" asked of one format are cached apart.
    return derive(format, QStringLiteral("n") + code, [&](XlsxNode &xf) {
        xf.setAttribute(QStringLiteral("numFmtId"), QString::number(numberFormatId(code)));
        xf.setAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
    });
}

namespace {

// The alignment of a cell format, made when it has none.
XlsxNode &alignmentOf(XlsxNode &xf)
{
    XlsxNode *alignment = xf.child(QStringLiteral("alignment"));
    if (!alignment) {
        // alignment comes first among the children of a cell format
        xf.children.prepend(XlsxNode::element(xf.prefix() + QStringLiteral("alignment")));
        // The pointer is taken after the prepend, since the insert can move the children already
        // there.
        alignment = &xf.children.first();
    }
    // applyAlignment is set even when the alignment element already existed.
    xf.setAttribute(QStringLiteral("applyAlignment"), QStringLiteral("1"));
    return *alignment;
}

} // namespace

int XlsxStyles::withWrap(int format)
{
    return derive(format, QStringLiteral("w"),
        [&](XlsxNode &xf) { alignmentOf(xf).setAttribute(QStringLiteral("wrapText"), QStringLiteral("1")); });
}

int XlsxStyles::withHorizontal(int format, const QString &alignment)
{
    return derive(format, QStringLiteral("h") + alignment,
        [&](XlsxNode &xf) { alignmentOf(xf).setAttribute(QStringLiteral("horizontal"), alignment); });
}

int XlsxStyles::withVertical(int format, const QString &alignment)
{
    return derive(format, QStringLiteral("v") + alignment,
        [&](XlsxNode &xf) { alignmentOf(xf).setAttribute(QStringLiteral("vertical"), alignment); });
}

int XlsxStyles::withIndent(int format, const QString &side, int steps)
{
    // Indenting also sets horizontal to the side; the key combines both, as in "ileft2".
    return derive(format, QStringLiteral("i%1%2").arg(side).arg(steps), [&](XlsxNode &xf) {
        XlsxNode &alignment = alignmentOf(xf);
        alignment.setAttribute(QStringLiteral("horizontal"), side);
        alignment.setAttribute(QStringLiteral("indent"), QString::number(steps));
    });
}

XlsxCellFormat XlsxStyles::cellFormat(int format) const
{
    // With no cellXfs at all the default XlsxCellFormat is returned and nothing is cached.
    XlsxCellFormat shown;
    const QList<const XlsxNode *> xfs = elementChildren(m_root.child(QStringLiteral("cellXfs")));
    if (xfs.isEmpty())
        return shown;
    // Out-of-range numbers read format 0 and are cached under 0.
    format = format >= 0 && format < xfs.size() ? format : 0;
    const auto known = m_shown.constFind(format);
    if (known != m_shown.constEnd())
        return known.value();
    const XlsxNode font = fontOf(format);
    if (const XlsxNode *name = font.child(QStringLiteral("name")))
        shown.font.name = name->attribute(QStringLiteral("val"));
    if (const XlsxNode *size = font.child(QStringLiteral("sz")))
        shown.font.size = size->attribute(QStringLiteral("val")).toDouble();
    // Bold or italic when the element is present and its val is neither "0" nor "false"; wrapText
    // instead goes through isTrueValue and needs "1" or "true".
    const auto flag = [&font](const QString &local) {
        const XlsxNode *n = font.child(local);
        return n && n->attribute(QStringLiteral("val")) != QLatin1String("0")
            && n->attribute(QStringLiteral("val")) != QLatin1String("false");
    };
    shown.font.bold = flag(QStringLiteral("b"));
    shown.font.italic = flag(QStringLiteral("i"));
    if (const XlsxNode *alignment = xfs.at(format)->child(QStringLiteral("alignment"))) {
        shown.wrap = isTrueValue(alignment->attribute(QStringLiteral("wrapText")));
        shown.horizontal = alignment->attribute(QStringLiteral("horizontal"));
        shown.vertical = alignment->attribute(QStringLiteral("vertical"));
        shown.indent = alignment->attribute(QStringLiteral("indent")).toInt();
    }
    const XlsxNode border = borderOf(format);
    for (const auto &[side, local] : { std::pair { XlsxBorderLeft, QStringLiteral("left") },
             std::pair { XlsxBorderRight, QStringLiteral("right") },
             std::pair { XlsxBorderTop, QStringLiteral("top") },
             std::pair { XlsxBorderBottom, QStringLiteral("bottom") } }) {
        const XlsxNode *line = border.child(local);
        // A side counts only when its line has a style, so the empty left element that
        // ensureDefaults writes does not.
        if (line && !line->attribute(QStringLiteral("style")).isEmpty())
            shown.borders |= side;
    }
    const int id = xfs.at(format)->attribute(QStringLiteral("numFmtId")).toInt();
    // The built-in code comes first; a custom numFmt with the same id replaces it, the last match
    // winning.
    shown.numberFormat = builtInFormatCode(id);
    for (const XlsxNode *numFmt : elementChildren(m_root.child(QStringLiteral("numFmts")))) {
        if (numFmt->attribute(QStringLiteral("numFmtId")).toInt() == id)
            shown.numberFormat = numFmt->attribute(QStringLiteral("formatCode"));
    }
    // Stays until the next list() call clears m_shown.
    m_shown.insert(format, shown);
    return shown;
}
