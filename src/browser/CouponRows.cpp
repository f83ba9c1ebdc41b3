/*
 * Implements a table model that reads coupon rows from the database one page at a time. `setView`
 * builds a paged SELECT whose hidden first column is `s.Iden`, followed by each column's
 * expression, and fixes the row count. `row()` reads pages of `pageSize` rows on demand into
 * `m_pages`. The whole cache is dropped once 16 pages are held. `data` formats values by column
 * type. `setData` passes an edit to `m_editor` keyed by Iden, then forgets the cached pages.
 */
#include "browser/CouponRows.h"

#include "platform/Error.h"
#include "platform/TableSet.h"

namespace {

// Pages kept in memory; older ones are read again when needed.
constexpr int pagesKept = 16;

} // namespace

CouponRows::CouponRows(const TableSet &db, QList<CouponColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_columns(std::move(columns))
{
}

void CouponRows::setView(const CouponView &view)
{
    beginResetModel();
    m_view = view;
    QStringList expressions = { QStringLiteral("s.Iden") };
    for (const CouponColumn &c : m_columns)
        expressions << c.expression;
    // The two placeholders, LIMIT and OFFSET, are bound anew for every page in `readPage`.
    m_pageQuery
        = m_db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ? OFFSET ?")
                           .arg(expressions.join(QStringLiteral(", ")), m_view.from(), m_view.orderBy()));
    m_pages.clear();
    // The count is fixed at reset; `rowCount` returns it until the next `setView` or `reload`.
    m_count = m_view.count(m_db);
    endResetModel();
}

void CouponRows::reload()
{
    setView(m_view);
}

void CouponRows::readPage(int page) const
{
    // The cache is cleared all at once rather than page by page; for example, reading a 17th page
    // first drops the 16 held.
    if (m_pages.size() >= pagesKept)
        m_pages.clear();
    m_pageQuery.addBindValue(pageSize);
    // Page 3 binds LIMIT `pageSize` and OFFSET `3 * pageSize`.
    m_pageQuery.addBindValue(page * pageSize);
    TableSet::run(m_pageQuery);
    QList<Row> rows;
    rows.reserve(pageSize);
    // One more than the visible columns, for the Iden column at position 0.
    const int width = m_columns.size() + 1;
    while (m_pageQuery.next()) {
        Row r;
        r.reserve(width);
        for (int i = 0; i < width; ++i)
            r << m_pageQuery.value(i);
        rows << r;
    }
    m_pageQuery.finish(); // the read ends with the page
    m_pages.insert(page, rows);
}

const CouponRows::Row *CouponRows::row(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int page = row / pageSize;
    if (!m_pages.contains(page))
        readPage(page);
    const QList<Row> &rows = m_pages[page];
    const int inPage = row % pageSize;
    // A page shorter than expected, for example when rows vanished after the count, gives
    // `nullptr` instead of an out-of-range access.
    return inPage < rows.size() ? &rows[inPage] : nullptr;
}

qint64 CouponRows::iden(int r) const
{
    const Row *found = row(r);
    // 0 stands for no row; `setData` refuses keys of 0.
    return found ? found->value(0).toLongLong() : 0;
}

int CouponRows::rowOfIden(qint64 iden) const
{
    // Only pages already in the cache are searched, so a row that exists but is not loaded gives
    // -1.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        for (int i = 0; i < it.value().size(); ++i) {
            if (it.value()[i].value(0).toLongLong() == iden)
                return it.key() * pageSize + i;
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
    switch (m_columns[column].type) {
    case FieldType::Date:
        return Stored::toDate(stored).toString(QStringLiteral("dd.MM.yyyy"));
    case FieldType::Money:
        return stored.isNull() ? QString() : QString::number(stored.toDouble(), 'f', 2);
    default:
        return Stored::toText(stored);
    }
}

QVariant CouponRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row *found = row(index.row());
    // `index.column() + 1` skips the hidden Iden value.
    return found ? shown(index.column(), found->value(index.column() + 1)) : QVariant();
}

QVariant CouponRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].caption : QVariant();
    // Vertical headers are row numbers starting at 1.
    return section + 1;
}

Qt::ItemFlags CouponRows::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Cells are editable only while an editor callback is set and the column allows editing.
    if (index.isValid() && m_editor && m_columns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CouponRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const qint64 key = iden(index.row());
    if (key == 0)
        return false;
    m_editor(key, m_columns[index.column()].field, value.toString());
    // The row keeps its place: only the pages read are forgotten.
    m_pages.clear();
    // The whole row is reported as changed because the cache was dropped and any of its cells may
    // now read differently.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}
