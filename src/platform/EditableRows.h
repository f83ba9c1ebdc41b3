#pragma once

#include "platform/TableLayout.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMap>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class TableSet;

// One row of a directory as its source keeps it: the row's identity in the
// source and the stored values of every field of the source, in field order.
struct StoredRow
{
    QVariant id;
    QVariantList values;
};

// Where the rows of an editable grid live: a table of the clinic database or
// a dBASE file. Each write is complete when the call returns; a refused
// write throws an Error with the text the operator reads.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual QString name() const = 0;                  // the table or file, for messages
    virtual const QList<FieldDef> &fields() const = 0; // the stored fields, in order
    virtual int count() const = 0;
    virtual QList<StoredRow> read(int first, int rows) const = 0;
    virtual QVariant insert(const QVariantList &values) = 0; // the new row's identity
    virtual void update(const QVariant &id, const QVariantList &values) = 0;
    virtual void remove(const QVariant &id) = 0;
    // The position of a row in the source's order; none when the source cannot tell it cheaply.
    virtual std::optional<int> positionOf(const QVariant &id) const = 0;
};

// The rows of a clinic table through the dialect's row identity (tables
// without a key may hold equal rows): a condition with its values, an order
// by the fields of an index, then by insertion. Each write is one short
// write transaction; a row refused for its primary key is an Error naming
// the table and the key.
class TableRowSource : public RowSource
{
public:
    TableRowSource(const TableSet &db, const TableLayout &table, const QString &condition = {},
        const QVariantList &params = {}, const QStringList &orderBy = {});

    QString name() const override { return m_table.name; }
    const QList<FieldDef> &fields() const override { return m_table.fields; }
    int count() const override;
    QList<StoredRow> read(int first, int rows) const override;
    QVariant insert(const QVariantList &values) override;
    void update(const QVariant &id, const QVariantList &values) override;
    void remove(const QVariant &id) override;
    // Counted through the order's index; none when the row's key holds an absent value.
    std::optional<int> positionOf(const QVariant &id) const override;

private:
    [[noreturn]] void refused(const class Error &error, const QVariantList &values, const QVariant &id) const;
    QString where() const;

    const TableSet &m_db;
    TableLayout m_table;
    QString m_condition;
    QVariantList m_params;
    QStringList m_orderBy;
};

// The live records of a dBASE file (optionally those a condition accepts),
// identified by their record number; fields typed as their dBASE types
// (numbers with decimals as floats). Inserts append a record, deletes mark it.
class DbfRowSource : public RowSource
{
public:
    using Accept = std::function<bool(const QList<FieldDef> &fields, const QVariantList &values)>;
    DbfRowSource(const QString &path, Accept accept = {});
    ~DbfRowSource() override;

    QString name() const override { return m_path; }
    const QList<FieldDef> &fields() const override { return m_fields; }
    int count() const override { return int(m_records.size()); }
    QList<StoredRow> read(int first, int rows) const override;
    QVariant insert(const QVariantList &values) override;
    void update(const QVariant &id, const QVariantList &values) override;
    void remove(const QVariant &id) override;
    std::optional<int> positionOf(const QVariant &id) const override;

private:
    QVariantList valuesOf(quint32 recno) const;

    QString m_path;
    std::unique_ptr<class DbfTable> m_file;
    QList<FieldDef> m_fields;
    QList<quint32> m_records;
};

// One column of an editable grid: a field of the source under its caption
// (the field's name when empty), or a name looked up by the value of a field.
struct EditColumn
{
    QString caption;
    QString field;
    bool hidden = false;
    QHash<QString, QString> lookup; // code -> name; a looked-up column is read-only
    bool looksUp = false;
    bool readOnly = false;

    static EditColumn of(const QString &field, const QString &caption = {}, bool hidden = false)
    {
        return EditColumn { caption, field, hidden, {}, false, false };
    }
    static EditColumn lookedUp(const QString &caption, const QString &field, QHash<QString, QString> names)
    {
        return EditColumn { caption, field, false, std::move(names), true, true };
    }
};

// The stored value of a field for the text typed into a grid cell: texts
// cut to the width, dates dd.mm.yyyy (ISO too), money exact to 1/10000,
// an empty number or date absent. A text that is not a date or number of
// the field is an Error naming the field.
QVariant typedValue(const FieldDef &field, const QString &typed);

// The rows of a directory for an editable grid, read a page at a time when
// the grid shows them. Cells typed into the current row are kept until the
// row is posted (one write) or cancelled; a row refused by the source stays
// in edit with its values and the error goes to the caller.
class EditableRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    EditableRows(std::unique_ptr<RowSource> source, QList<EditColumn> columns, QObject *parent = nullptr);
    ~EditableRows() override;

    RowSource &source() const { return *m_source; }
    const QList<EditColumn> &columns() const { return m_columns; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // Values a new row gets in fields that have no column (the selected territory of insurers).
    void setNewRowValues(QHash<QString, QVariant> values) { m_newRowValues = std::move(values); }

    // Reads the count anew and forgets the rows read (after another source, or writes from elsewhere).
    void reload();
    void setSource(std::unique_ptr<RowSource> source);

    bool isEditing() const { return m_editRow >= 0; }
    int editRow() const { return m_editRow; }
    bool isInserting() const { return m_inserting; }
    // A new empty row before the row given (at the end when out of range), in edit.
    int insertRowAt(int row);
    // Writes the row in edit; returns its row afterwards. Error when refused (the row stays in edit).
    int post();
    void cancel();
    // Deletes a stored row (a row being inserted is dropped).
    void deleteRow(int row);

    QVariant id(int row) const; // invalid outside the rows
    QVariant stored(int row, const QString &field) const;
    QString shown(int row, int column) const;
    int rowOfId(const QVariant &id) const; // -1 when not among the first rows
    // Every row as the grid shows its visible columns, for a listing.
    QList<QStringList> shownRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Error (thrown) when the text does not fit the field's type.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    static constexpr int pageSize = 100;

Q_SIGNALS:
    void editingChanged(bool editing);

private:
    const StoredRow *row(int row) const;
    int sourceRow(int row) const; // the row of the source behind a grid row; -1 for a new one
    int fieldOf(int column) const;
    void forget();

    std::unique_ptr<RowSource> m_source;
    QList<EditColumn> m_columns;
    QList<int> m_fieldOfColumn;
    bool m_readOnly = false;
    QHash<QString, QVariant> m_newRowValues;
    int m_count = 0;
    mutable QMap<int, QList<StoredRow>> m_pages;
    int m_editRow = -1;
    bool m_inserting = false;
    StoredRow m_edit;
};
