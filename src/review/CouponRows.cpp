/*
 * Serves a coupon view to a Qt grid by reading fixed-size pages of rows on demand and caching them
 * in a map keyed by each page's first row. setView prepares an offset query and, for keyed orders,
 * a key query, then resets the model. row() looks a row up among the cached pages and reads the
 * page holding it by offset when it is missing, while readFrom seeds a page that starts at a
 * searched row. Each cached row starts with Iden, so cell values sit one position right of their
 * grid column. Edits go through an injected editor and then drop the cache.
 */
#include "review/CouponRows.h"

#include "platform/Error.h"
#include "platform/GridQuery.h"
#include "platform/TableSet.h"

namespace {

// Pages kept in memory; older ones are read again when needed.
constexpr int pagesKept = 40;

} // namespace

CouponRows::CouponRows(const TableSet &db, QList<CouponColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_columns(std::move(columns))
{
}

void CouponRows::setView(const CouponView &view)
{
    // Iden is prepended so every row carries its coupon key at position 0, ahead of the visible
    // columns.
    QStringList expressions = { QStringLiteral("s.Iden") };
    for (const CouponColumn &c : m_columns)
        expressions << c.expression;
    const QString select = QStringLiteral("SELECT ") + expressions.join(QStringLiteral(", "));
    // Both queries share this ORDER BY, so a page read from a key lines up with pages read by
    // offset; LIMIT binds pageSize.
    const QString orderBy = QStringLiteral(" ORDER BY ") + view.orderBy() + QStringLiteral(" LIMIT ?");
    // Everything that may fail comes before the grid is told of the change.
    QSqlQuery pageQuery = m_db.prepare(
        select + QStringLiteral(" FROM ") + view.from() + orderBy + QStringLiteral(" OFFSET ?"));
    // The order by Iden has no key expression, so no key query is prepared and readFrom ignores
    // that order.
    QSqlQuery keyQuery = view.order == CouponOrder::ByIden
        ? QSqlQuery()
        : m_db.prepare(select + QStringLiteral(" FROM ") + view.fromKey() + orderBy);
    const int count = view.count(m_db);

    beginResetModel();
    m_view = view;
    m_pageQuery = std::move(pageQuery);
    m_keyQuery = std::move(keyQuery);
    // The old view's pages are dropped so none of its rows is shown under the new count.
    m_pages.clear();
    m_count = count;
    endResetModel();
}

void CouponRows::reload()
{
    // Prepares the same view again and rereads the count, dropping every cached page.
    setView(m_view);
}

void CouponRows::readFrom(int row, const QVariant &key)
{
    // Binds the search key, then pageSize, because the key query's WHERE placeholder comes before
    // its LIMIT. The page is stored under row itself, which need not be a multiple of pageSize.
    if (m_view.order != CouponOrder::ByIden && row >= 0 && row < m_count)
        read(row, m_keyQuery, { m_view.stored(key), pageSize });
}

void CouponRows::read(int first, QSqlQuery &query, const QVariantList &params) const
{
    // Bounds the cache by dropping all pages at once when 40 are held, not just the oldest; the
    // grid then rereads the rows it shows.
    if (m_pages.size() >= pagesKept)
        m_pages.clear();
    for (const QVariant &p : params)
        query.addBindValue(p);
    QList<Row> rows;
    try {
        TableSet::run(query);
    } catch (const Error &e) {
        // The page stays empty until the rows are read anew; the window shows the error.
        m_pages.insert(first, rows);
        // read() is const because row() calls it from data(), and the cast lets it emit. An offset
        // page stored empty keeps row() from retrying it for every cell.
        Q_EMIT const_cast<CouponRows *>(this)->readFailed(e.text());
        return;
    }
    rows.reserve(pageSize);
    // Iden plus one value per column.
    const int width = int(m_columns.size()) + 1;
    while (query.next()) {
        Row r;
        r.reserve(width);
        for (int i = 0; i < width; ++i)
            r << query.value(i);
        rows << r;
    }
    query.finish(); // the read ends with the page
    m_pages.insert(first, rows);
}

const CouponRows::Row *CouponRows::row(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    // Finds the cached page with the greatest first row not above row; the row counts as covered
    // only if it falls within that page's length. E.g. a page read from a search at 137 holds rows
    // 137 to 186, so row 190 is not covered.
    auto covering = [&]() -> const Row * {
        auto it = m_pages.upperBound(row);
        if (it == m_pages.cbegin())
            return nullptr;
        --it;
        const int inPage = row - it.key();
        return inPage < it.value().size() ? &it.value()[inPage] : nullptr;
    };
    if (const Row *found = covering())
        return found;
    // Offset pages are aligned to pageSize: row 190 gives first 150.
    const int first = row - row % pageSize;
    if (m_pages.contains(first)) // read already, and found short
        return nullptr;
    // Parameters follow LIMIT then OFFSET: pageSize rows starting at first.
    read(first, m_pageQuery, { pageSize, first });
    return covering();
}

qint64 CouponRows::iden(int r) const
{
    const Row *found = row(r);
    // Position 0 of a cached row is Iden; a row that cannot be read gives 0.
    return found ? found->value(0).toLongLong() : 0;
}

int CouponRows::rowOfIden(qint64 iden) const
{
    // Searches cached pages only, in order of their first row. When pages overlap and hold the
    // same Iden, the earlier page's row is returned.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        for (int i = 0; i < it.value().size(); ++i) {
            if (it.value()[i].value(0).toLongLong() == iden)
                return it.key() + i;
        }
    }
    return -1;
}

int CouponRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int CouponRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString CouponRows::shown(int column, const QVariant &stored) const
{
    const FieldType type = m_columns[column].type;
    if (type == FieldType::Money)
        return stored.isNull() ? QString() : QString::number(stored.toDouble(), 'f', 2);
    return shownValue(type, stored);
}

QVariant CouponRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row *found = row(index.row());
    // column + 1 skips the Iden at position 0.
    return found ? shown(index.column(), found->value(index.column() + 1)) : QVariant();
}

QVariant CouponRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].caption : QVariant();
    // Vertical captions number the rows from 1.
    return section + 1;
}

Qt::ItemFlags CouponRows::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // A cell is editable only when an editor was set and its column allows editing.
    if (index.isValid() && m_editor && m_columns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CouponRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Checking flags here keeps setData from writing when no editor is set or the column is
    // read-only.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const qint64 key = iden(index.row());
    // An Iden of 0 means the row could not be read.
    if (key == 0)
        return false;
    if (!m_editor(key, m_columns[index.column()], value.toString()))
        return false;
    // The row keeps its place: only the pages read are forgotten.
    m_pages.clear();
    // All columns of the row are reported, since the pages were dropped and each of its cells will
    // be read anew.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}
