/*
 * Reads and writes Clipper NTX indexes. The file is a header page followed by B-tree pages. Each
 * page holds a u16 count, a u16 offset per slot, and items made of a child page offset, a record
 * number and the key bytes. NtxKeyExpression turns a '+'-joined list of character fields into a
 * fixed-width key by concatenating their raw bytes. NtxIndex checks the header and every page it
 * reads. NtxCursor walks the tree in key order on a stack of frames. seek and seekPrefix position
 * a cursor through lowerBound and check each hit against the live DBF record. build gathers and
 * sorts the keys, lays them out bottom-up with TreeWriter, fills in the header and writes the
 * whole file at once.
 */
#include "platform/Ntx.h"
#include "platform/LittleEndian.h"

#include "platform/Dbf.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace {

constexpr int kPage = NtxIndex::kPageSize;
constexpr quint16 kSignature = 6;
constexpr quint16 kSignatureSummer87 = 3;
constexpr int kMaxKeySize = 256;
constexpr int kExpressionOffset = 22;
constexpr int kExpressionSize = 256;

// Items per page for a key size: (1024 - 2) / (key + 10) - 1, made even.
int maxItemsFor(int keySize)
{
    // Each item takes key + 8 bytes plus a 2-byte offset entry, hence key + 10. One slot is held
    // back for the right-most child. A 10-byte key gives 1022 / 20 - 1 = 50, already even; a
    // 12-byte key gives 1022 / 22 - 1 = 45, made 44.
    int m = (kPage - 2) / (keySize + 10) - 1;
    return (m % 2) ? m - 1 : m;
}

int compareKeys(QByteArrayView a, QByteArrayView b, qsizetype n)
{
    // memcmp compares unsigned bytes, the same order that sortKeys builds the index in.
    return std::memcmp(a.data(), b.data(), size_t(n));
}

QByteArray blankPadded(QByteArrayView key, int size)
{
    // Pads the search key with spaces to the index key width, or cuts it to that width, so a short
    // value matches the blank-padded character fields stored in the keys.
    QByteArray out(size, ' ');
    std::memcpy(out.data(), key.data(), size_t(std::min<qsizetype>(key.size(), size)));
    return out;
}

} // namespace

// ---------------------------------------------------------------- NtxKeyExpression

NtxKeyExpression::NtxKeyExpression(const DbfTable &table, const QString &expression)
    : m_text(expression.trimmed().toUpper())
{
    // Only field names joined by '+' are understood. An alias before "->" is dropped, so
    // "A->NAME+CODE" uses the fields NAME and CODE.
    for (const QString &part : m_text.split(QLatin1Char('+'))) {
        QString name = part.trimmed();
        const qsizetype alias = name.indexOf(QStringLiteral("->"));
        if (alias >= 0)
            name = name.mid(alias + 2).trimmed();
        const int field = table.requireField(name);
        // Only 'C' fields are accepted, because the key is their raw bytes. The key size is the
        // sum of their lengths.
        if (table.fields().at(field).type != 'C')
            throw Error(QStringLiteral("Ключ индекса %1: поле %2 файла %3 не символьное")
                            .arg(m_text, name, QDir::toNativeSeparators(table.path())));
        m_fields.append(field);
        m_keySize += table.fields().at(field).length;
    }
}

void NtxKeyExpression::keyOf(const DbfRecord &record, char *out) const
{
    for (int field : m_fields) {
        const QByteArrayView bytes = record.raw(field);
        // The bytes are copied raw and untrimmed. out must have room for keySize() bytes.
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
        out += bytes.size();
    }
}

QByteArray NtxKeyExpression::keyOf(const DbfRecord &record) const
{
    QByteArray key(m_keySize, Qt::Uninitialized);
    keyOf(record, key.data());
    return key;
}

// ---------------------------------------------------------------- NtxCursor

const char *NtxCursor::item(const Frame &frame, int slot) const
{
    // The u16 at 2 + 2 * slot is the item's byte offset within the page. readPage has already
    // checked that offset for every slot up to count.
    return frame.page.data() + u16At(frame.page.data() + 2 + 2 * slot);
}

quint32 NtxCursor::childAt(const Frame &frame, int slot) const
{
    return u32At(item(frame, slot));
}

QByteArrayView NtxCursor::key() const
{
    const Frame &f = m_stack.back();
    // An item is a child offset (4 bytes), then a record number (4 bytes), then the key, which
    // gives the +8 here and the +4 in recno().
    return QByteArrayView(item(f, f.pos) + 8, m_index->m_keySize);
}

quint32 NtxCursor::recno() const
{
    const Frame &f = m_stack.back();
    return u32At(item(f, f.pos) + 4);
}

void NtxCursor::push(quint32 offset)
{
    // m_entered records every page pushed during this cursor's life. A tree that reaches a page
    // twice, through a cycle or a shared page, fails here instead of looping or repeating keys.
    if (m_entered.contains(offset))
        m_index->fail(QStringLiteral("страница %1 встречается в дереве дважды").arg(offset));
    m_entered.insert(offset);
    Frame &f = m_stack.emplace_back();
    f.offset = offset;
    f.pos = 0;
    m_index->readPage(offset, f.page.data());
    f.count = u16At(f.page.data());
}

// Descends to the leftmost entry not yet visited below the current slot.
void NtxCursor::settle()
{
    for (;;) {
        // Slot pos has a child pointer even when pos == count, since the slot after the last entry
        // holds the right-most child. Descent goes on until a zero child marks a leaf.
        const quint32 child = childAt(m_stack.back(), m_stack.back().pos);
        if (!child)
            break;
        push(child);
    }
    // In a leaf, pos == count means there is nothing left on that page. climb then pops to the
    // nearest ancestor whose pos is on a real entry, which is the next key in order after that
    // ancestor's left subtree.
    climb();
}

// Leaves the pages whose entries are all visited.
void NtxCursor::climb()
{
    // Once every frame is used up the stack ends empty, which marks the end of the walk.
    while (!m_stack.empty() && m_stack.back().pos >= m_stack.back().count)
        m_stack.pop_back();
}

void NtxCursor::next()
{
    if (atEnd())
        return;
    // Stepping past an entry leads into the subtree on its right, the child of slot pos + 1, where
    // settle finds the leftmost entry. In a leaf that child is 0, so settle only climbs.
    ++m_stack.back().pos;
    settle();
}

// ---------------------------------------------------------------- NtxIndex

NtxIndex::NtxIndex(const QString &path)
    : m_path(path)
    , m_file(new QFile(path))
{
    // The index stays open read-only for the object's lifetime, and pages are read on demand by
    // seeking.
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Не удалось открыть индекс %1: %2")
                        .arg(QDir::toNativeSeparators(path), m_file->errorString()));
    m_fileSize = m_file->size();
    if (m_fileSize < kPage)
        fail(QStringLiteral("файл короче заголовка (%1 байт)").arg(m_fileSize));
    char header[kPage];
    if (m_file->read(header, kPage) != kPage)
        fail(QStringLiteral("не удалось прочитать заголовок"));
    const quint16 signature = u16At(header);
    if (signature != kSignature && signature != kSignatureSummer87)
        fail(QStringLiteral("это не индекс Clipper (признак %1)").arg(signature));
    m_root = u32At(header + 4);
    m_itemSize = u16At(header + 12);
    m_keySize = u16At(header + 14);
    m_maxItems = u16At(header + 18);
    // The item size must equal the key size plus the 8 bytes of child offset and record number.
    if (m_keySize < 1 || m_itemSize != m_keySize + 8)
        fail(QStringLiteral("неверная длина ключа %1 (элемент %2)").arg(m_keySize).arg(m_itemSize));
    // The count, maxItems + 1 offsets and maxItems + 1 items must all fit in a page. For a 10-byte
    // key, an 18-byte item and 50 keys: 2 + 102 + 918 = 1022, which fits within the page.
    if (m_maxItems < 1 || 2 + 2 * (m_maxItems + 1) + (m_maxItems + 1) * m_itemSize > kPage)
        fail(QStringLiteral("неверное число ключей на странице %1").arg(m_maxItems));
    const char *expression = header + kExpressionOffset;
    // The expression is read as Latin-1 up to its first zero byte, and at most kExpressionSize
    // bytes from kExpressionOffset.
    m_expression = QString::fromLatin1(expression, qstrnlen(expression, kExpressionSize)).trimmed();
}

NtxIndex::~NtxIndex() = default;
NtxIndex::NtxIndex(NtxIndex &&) noexcept = default;
NtxIndex &NtxIndex::operator=(NtxIndex &&) noexcept = default;

void NtxIndex::fail(const QString &problem) const
{
    throw Error(QStringLiteral("Индекс %1 повреждён: %2. Постройте индекс заново.")
                    .arg(QDir::toNativeSeparators(m_path), problem));
}

void NtxIndex::readPage(quint32 offset, char *page) const
{
    // An offset must be a whole number of pages, past the header page, and lie entirely within the
    // file. Leaf children of 0 are never pushed, so they do not reach this check.
    if (offset % kPage != 0 || offset < quint32(kPage) || qint64(offset) + kPage > m_fileSize)
        fail(QStringLiteral("ссылка на страницу %1 вне файла (%2 байт)").arg(offset).arg(m_fileSize));
    if (!m_file->seek(offset) || m_file->read(page, kPage) != kPage)
        fail(QStringLiteral("не удалось прочитать страницу %1").arg(offset));
    const int count = u16At(page);
    if (count > m_maxItems)
        fail(QStringLiteral("на странице %1 ключей %2 при наибольшем %3")
                 .arg(offset)
                 .arg(count)
                 .arg(m_maxItems));
    // count + 1 offsets are checked, including the right-most child slot, so every item the cursor
    // can reach lies wholly inside the page.
    for (int slot = 0; slot <= count; ++slot) {
        const int at = u16At(page + 2 + 2 * slot);
        if (at < 2 || at + m_itemSize > kPage)
            fail(QStringLiteral("на странице %1 элемент %2 вне страницы").arg(offset).arg(slot));
    }
}

NtxCursor NtxIndex::first() const
{
    // Descends from the root to the leftmost entry. For an empty tree the root leaf has count 0,
    // and the cursor ends at end.
    NtxCursor cursor(this);
    cursor.push(m_root);
    cursor.settle();
    return cursor;
}

NtxCursor NtxIndex::lowerBound(QByteArrayView key) const
{
    const qsizetype n = std::min<qsizetype>(key.size(), m_keySize);
    NtxCursor cursor(this);
    cursor.push(m_root);
    for (;;) {
        NtxCursor::Frame &f = cursor.m_stack.back();
        // The binary search finds the first entry on the page whose first n bytes are not less
        // than the key. The child left of that entry holds the keys that sort before it, so the
        // descent follows that child.
        int lo = 0;
        int hi = f.count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            int c = compareKeys(QByteArrayView(cursor.item(f, mid) + 8, n), key, n);
            // For example, a 12-byte key sought in a 10-byte index whose first 10 bytes equal an
            // entry's key places the cursor after that entry.
            if (c == 0 && key.size() > m_keySize) // a longer key sorts after its own beginning
                c = -1;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        f.pos = lo;
        const quint32 child = cursor.childAt(f, lo);
        if (!child)
            break;
        cursor.push(child);
    }
    // If the leaf position lies past its last entry, climb moves up to the ancestor entry that
    // follows. The cursor then rests on the first key that is not less than the one sought, or at
    // end.
    cursor.climb();
    return cursor;
}

void NtxIndex::forEach(const std::function<bool(QByteArrayView key, quint32 recno)> &visit) const
{
    // Stops as soon as visit returns false.
    for (NtxCursor c = first(); !c.atEnd(); c.next()) {
        if (!visit(c.key(), c.recno()))
            return;
    }
}

bool NtxIndex::isLiveMatch(
    const DbfTable &table, const NtxCursor &at, const std::optional<NtxKeyExpression> &expression) const
{
    const quint32 recno = at.recno();
    auto stale = [&](const QString &problem) {
        return Error(QStringLiteral("Индекс %1 не соответствует файлу %2: %3. Постройте индекс заново.")
                         .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(table.path()), problem));
    };
    // Record numbers start at 1. One beyond the table's records means the index no longer fits the
    // file, and the index is reported as needing a rebuild.
    if (recno < 1 || recno > table.recordCount())
        throw stale(QStringLiteral("в файле нет записи %1").arg(recno));
    const DbfRecord record = table.record(recno);
    // A deleted record is skipped rather than treated as stale, so the search goes on to the next
    // equal key.
    if (record.isDeleted())
        return false;
    // A live record under another key: the file changed after the index was built.
    if (expression && expression->keyOf(record) != at.key())
        throw stale(QStringLiteral("запись %1 изменена после построения индекса").arg(recno));
    return true;
}

namespace {

// The expression of the index over this table, when it is one we can evaluate.
std::optional<NtxKeyExpression> keyExpressionFor(const DbfTable &table, const NtxIndex &index)
{
    // Any Error from the expression, such as an unknown or non-character field, gives no
    // expression, and so does a key size that differs from the index's. isLiveMatch then checks
    // only that the record exists and is not deleted.
    try {
        NtxKeyExpression e(table, index.expression());
        if (e.keySize() == index.keySize())
            return e;
    } catch (const Error &) {
    }
    return std::nullopt;
}

} // namespace

std::optional<quint32> NtxIndex::seek(const DbfTable &table, QByteArrayView key) const
{
    // The sought key is padded to the full width, so only exactly equal keys are scanned. Equal
    // keys are taken in index order until the first live match.
    const QByteArray wanted = blankPadded(key, m_keySize);
    const std::optional<NtxKeyExpression> expression = keyExpressionFor(table, *this);
    for (NtxCursor c = lowerBound(wanted); !c.atEnd() && c.key() == wanted; c.next()) {
        if (isLiveMatch(table, c, expression))
            return c.recno();
    }
    return std::nullopt;
}

QList<quint32> NtxIndex::seekPrefix(const DbfTable &table, QByteArrayView prefix, qsizetype limit) const
{
    // A prefix longer than the key is cut to the key's width. An empty prefix matches every entry
    // from the first.
    const QByteArrayView wanted = prefix.first(std::min<qsizetype>(prefix.size(), m_keySize));
    const std::optional<NtxKeyExpression> expression = keyExpressionFor(table, *this);
    QList<quint32> found;
    for (NtxCursor c = lowerBound(wanted); !c.atEnd() && c.key().startsWith(wanted); c.next()) {
        // A negative limit means no limit. The limit counts only the live record numbers collected
        // so far.
        if (limit >= 0 && found.size() >= limit)
            break;
        if (isLiveMatch(table, c, expression))
            found.append(c.recno());
    }
    return found;
}

// ---------------------------------------------------------------- building

namespace {

struct SortedKeys
{
    int keySize = 0;
    QByteArray keys;             // keySize bytes per record, in file order
    std::vector<quint32> recnos; // in file order
    std::vector<quint32> order;  // positions in key order

    QByteArrayView key(quint32 at) const
    {
        // Keys are stored back to back, so key number `at` starts at at * keySize.
        return QByteArrayView(keys.constData() + qint64(at) * keySize, keySize);
    }
};

SortedKeys collectKeys(const DbfTable &table, const NtxKeyExpression &expression)
{
    SortedKeys s;
    s.keySize = expression.keySize();
    s.keys.reserve(qint64(table.recordCount()) * s.keySize);
    s.recnos.reserve(table.recordCount());
    // The callback returns true so that forEach goes on through the whole table. Each record's key
    // is written straight into the growing buffer.
    table.forEach([&](const DbfRecord &r) {
        const qsizetype at = s.keys.size();
        s.keys.resize(at + s.keySize);
        expression.keyOf(r, s.keys.data() + at);
        s.recnos.push_back(r.recno());
        return true;
    });
    return s;
}

// Key order, equal keys by record number; the first eight bytes compare as one word.
void sortKeys(SortedKeys &s)
{
    struct Entry
    {
        quint64 head;
        quint32 at;
    };
    const size_t n = s.recnos.size();
    // Packs up to the first 8 key bytes big-endian into a 64-bit head, with zeros after a shorter
    // key, so that comparing heads as integers gives the same order as memcmp on those bytes. The
    // key "AB" gives head 0x4142000000000000.
    const int headBytes = std::min(s.keySize, 8);
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        const auto *k = reinterpret_cast<const unsigned char *>(s.keys.constData() + i * s.keySize);
        quint64 head = 0;
        for (int b = 0; b < 8; ++b)
            head = (head << 8) | (b < headBytes ? k[b] : 0);
        entries[i] = { head, quint32(i) };
    }
    const char *keys = s.keys.constData();
    const size_t restBytes = size_t(s.keySize - headBytes);
    const size_t keySize = size_t(s.keySize);
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (restBytes) {
            // Only keys with equal heads compare the rest of their bytes, from offset 8.
            const int c = std::memcmp(keys + a.at * keySize + 8, keys + b.at * keySize + 8, restBytes);
            if (c)
                return c < 0;
        }
        // Equal keys fall back to their position in file order, so equal keys end up by ascending
        // record number.
        return a.at < b.at;
    });
    s.order.resize(n);
    for (size_t i = 0; i < n; ++i)
        s.order[i] = entries[i].at;
}

// Lays the sorted keys out as a B-tree, leaves first and the root last.
class TreeWriter
{
public:
    TreeWriter(const SortedKeys &keys)
        : m_keys(keys)
        , m_maxItems(maxItemsFor(keys.keySize))
    {
        m_itemSize = keys.keySize + 8;
        // Reserves roughly one page per half-full page of keys, plus two, so the buffer rarely
        // reallocates while pages are appended.
        m_file.reserve(qint64(keys.order.size() / std::max(1, m_maxItems / 2) + 2) * kPage);
        // The first page is zero-filled and left for the header, which build fills in once the
        // root is known.
        m_file.resize(kPage, '\0');
    }

    int maxItems() const { return m_maxItems; }

    // Each level's pages take up to maxItems entries; one entry between two
    // neighbouring pages goes up to the next level, with the left page as its child.
    quint32 writeTree()
    {
        std::vector<quint32> items = m_keys.order;
        std::vector<quint32> children;
        for (;;) {
            const size_t n = items.size();
            // n entries on p pages need p - 1 separators, so p = ceil((n + 1) / (maxItems + 1)),
            // and at least 1. With maxItems 4 and n 11: pages = 16 / 5 = 3, placed = 9. That gives
            // three pages of 3 entries and two separators. The next level has 2 entries, which fit
            // on one page with 3 children: the root.
            const size_t pages = std::max<size_t>(1, (n + 1 + m_maxItems) / (m_maxItems + 1));
            const size_t placed = n - (pages - 1);
            std::vector<quint32> upItems;
            std::vector<quint32> upChildren;
            size_t at = 0;
            for (size_t p = 0; p < pages; ++p) {
                // Spreads the placed entries evenly; the first placed % pages pages get one extra
                // entry.
                const size_t count = placed / pages + (p < placed % pages ? 1 : 0);
                // children[at] onward belong to this page. Each separator consumes one item index,
                // and its left child is the right-most child of the page just written, so the
                // child list stays aligned with the items.
                upChildren.push_back(writePage(items, children, at, int(count)));
                at += count;
                if (p + 1 < pages)
                    upItems.push_back(items[at++]);
            }
            // A level that fits on one page is the root.
            if (pages == 1)
                return upChildren.front();
            items = std::move(upItems);
            children = std::move(upChildren);
        }
    }

    QByteArray &bytes() { return m_file; }

private:
    quint32 writePage(
        const std::vector<quint32> &items, const std::vector<quint32> &children, size_t first, int count)
    {
        const quint32 offset = quint32(m_file.size());
        m_file.resize(m_file.size() + kPage, '\0');
        char *page = m_file.data() + offset;
        putU16(page, quint32(count));
        // The item area begins after the count and the maxItems + 1 offsets, at (maxItems + 2) *
        // 2. All maxItems + 1 offsets are written, even those of unused slots.
        const int itemsStart = (m_maxItems + 2) * 2;
        for (int slot = 0; slot <= m_maxItems; ++slot)
            putU16(page + 2 + 2 * slot, quint32(itemsStart + slot * m_itemSize));
        for (int slot = 0; slot <= count; ++slot) {
            char *item = page + itemsStart + slot * m_itemSize;
            // On leaves, where there are no children, every child pointer is 0. The slot at count
            // carries only the right-most child, with no record or key.
            putU32(item, children.empty() ? 0 : children[first + slot]);
            if (slot < count) {
                const quint32 at = items[first + slot];
                putU32(item + 4, m_keys.recnos[at]);
                std::memcpy(item + 8, m_keys.key(at).data(), size_t(m_keys.keySize));
            }
        }
        return offset;
    }

    const SortedKeys &m_keys;
    int m_maxItems;
    int m_itemSize;
    QByteArray m_file;
};

} // namespace

quint32 NtxIndex::build(const QString &path, const DbfTable &table, const QString &expression)
{
    const NtxKeyExpression key(table, expression);
    // A key wider than kMaxKeySize is refused before any record is read.
    if (key.keySize() > kMaxKeySize)
        throw Error(QStringLiteral("Ключ индекса %1 длиннее %2 символов").arg(key.text()).arg(kMaxKeySize));
    SortedKeys keys = collectKeys(table, key);
    sortKeys(keys);

    TreeWriter tree(keys);
    const quint32 root = tree.writeTree();
    char *header = tree.bytes().data();
    putU16(header, kSignature);
    // The header records the root offset, an item size of key + 8, the key size, the page capacity
    // and half of it. The reader checks the same fields.
    putU16(header + 2, 1);
    putU32(header + 4, root);
    putU32(header + 8, 0);
    putU16(header + 12, quint32(key.keySize() + 8));
    putU16(header + 14, quint32(key.keySize()));
    putU16(header + 16, 0);
    putU16(header + 18, quint32(tree.maxItems()));
    putU16(header + 20, quint32(tree.maxItems() / 2));
    // The text is cut to kExpressionSize - 1 bytes so that at least one zero byte of the
    // zero-filled header ends it for the reader's qstrnlen.
    const QByteArray text = key.text().toLatin1().left(kExpressionSize - 1);
    std::memcpy(header + kExpressionOffset, text.constData(), size_t(text.size()));

    QSaveFile file(path);
    // QSaveFile replaces the previous index only on a successful commit. A failed write leaves the
    // old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(tree.bytes()) != tree.bytes().size() || !file.commit())
        throw Error(QStringLiteral("Не удалось записать индекс %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Returns the number of records the index was built over.
    return quint32(keys.recnos.size());
}
