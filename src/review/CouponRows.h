#pragma once

#include "review/CouponColumns.h"
#include "review/CouponView.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QSqlQuery>
#include <functional>

class TableSet;

// The rows of a coupon view for a grid, read a page at a time when the grid
// shows them: opening and repositioning cost one count and one page, however
// many coupons the table holds. Each page is one short read.
class CouponRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Writes an edited cell: the coupon's Iden, the cell's column and the text
    // typed; false when nothing was written.
    using Editor = std::function<bool(qint64 iden, const CouponColumn &column, const QString &typed)>;

    CouponRows(const TableSet &db, QList<CouponColumn> columns, QObject *parent = nullptr);

    void setView(const CouponView &view); // reads the count anew
    // Reads the rows from a row found by a search (CouponView::position of
    // the key) through the search key's index, without walking the rows before it.
    void readFrom(int row, const QVariant &key);
    const CouponView &view() const { return m_view; }
    void setEditor(Editor editor) { m_editor = std::move(editor); }
    // Forgets the rows read, after the coupons changed.
    void reload();

    qint64 iden(int row) const;       // 0 outside the rows
    int rowOfIden(qint64 iden) const; // among the pages read; -1 when not there
    const QList<CouponColumn> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    static constexpr int pageSize = 50;

Q_SIGNALS:
    // A page could not be read while the grid showed it: the engine's text.
    void readFailed(const QString &text);

private:
    using Row = QList<QVariant>; // Iden, then one value per column
    const Row *row(int row) const;
    // Reads rows from the first row on into the rows kept.
    void read(int first, QSqlQuery &query, const QVariantList &params) const;
    QString shown(int column, const QVariant &stored) const;

    const TableSet &m_db;
    QList<CouponColumn> m_columns;
    CouponView m_view;
    Editor m_editor;
    int m_count = 0;
    mutable QSqlQuery m_pageQuery;         // a page by its offset
    QSqlQuery m_keyQuery;                  // a page from a search key
    mutable QMap<int, QList<Row>> m_pages; // by their first row
};
