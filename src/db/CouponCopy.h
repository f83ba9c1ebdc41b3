#pragma once

#include "platform/TableLayout.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TableSet;

// One table of a copy between table sets (or within one): the rows read, the
// table written and what its rows carry. Fields are copied by name; a target
// field the source lacks stays empty. In conditions and expressions the
// source row is "s" and, for a table found through its coupon, the coupon's
// row is "c".
struct CopiedTable
{
    QString source;     // the table read
    TableLayout target; // the table written
    // How a row finds its coupon: the field holding the coupon's key...
    QString link;
    // ...or, when it has none, a condition tying the row s to the coupon c
    // (the registry records of a coupon's card and policy).
    QString through;
    QString keyField;                 // the target field given the coupon's new key; empty: none
    QStringList fields;               // the target fields copied; empty: every one
    QStringList empty;                // target fields left empty
    QHash<QString, QString> computed; // target field -> expression written in its place
    QString filter;                   // a condition on the source row s; empty: every row
    // Bound to the placeholders of the computed expressions (in the order of
    // the target's fields), then of the through condition, then of the filter.
    QVariantList values;
    // When given (a written text field), the target keeps one row per value
    // of it: a row whose value the target already holds overwrites that row
    // in place. An empty value is no key: such rows are kept one per value of
    // mergeBlankBy. Only between two sets.
    QString mergeOn;
    QString mergeBlankBy;
};

// How rows go between two sets: streamed from the source's connection into
// the target's, or, where both are files of one engine that can read another
// file (and the copy is made outside any transaction of the target), read by
// the target's own statements: one INSERT ... SELECT per table.
enum class CopyPath { Streamed, Attached };

// Copies coupons with their dependent rows from one table set into another
// (an export, an import) or within one (the archive move). Each coupon gets
// the next key of the target coupon table's counter, in the order the keys
// are given, and every dependent row carries it. Within one set a table is
// copied by one INSERT ... SELECT; between two sets the rows stream from the
// source's connection into prepared inserts on the target's, so the two may
// be on different engines. The map of old to new keys is a table of the
// source's connection that only it sees. The caller holds the target's
// write transaction.
class CouponCopy
{
public:
    // tables: the coupon table first (its link and keyField are its key),
    // then the tables of its dependent rows.
    CouponCopy(const TableSet &source, TableSet &target, QList<CopiedTable> tables,
        CopyPath path = CopyPath::Streamed);
    ~CouponCopy();
    CouponCopy(const CouponCopy &) = delete;
    CouponCopy &operator=(const CouponCopy &) = delete;

    // Copies the coupons of the keys; returns how many the coupon table got.
    qsizetype copy(const QList<qint64> &keys);
    // The key the first coupon of the last copy got; the others follow it in
    // the order their keys were given.
    qint64 firstNewKey() const { return m_firstNewKey; }
    // Takes from the target what the copy made there for itself (the index of
    // a merging table), so that the target keeps only its own layouts.
    void finish();
    // Deletes the coupons of the last copy from the source with the rows of
    // their linked tables, dependent rows first.
    void deleteCopiedFromSource();

private:
    struct Plan
    {
        CopiedTable table;
        QList<FieldDef> written; // the target fields in the order the select gives them
        QString select;
        QSet<QByteArray> merged; // the keys of the rows written, for a table that merges
    };
    Plan plan(const CopiedTable &table) const;
    void detach();
    const TableSet &keySet() const; // the connection that keeps the key map
    QString sourceTable(const QString &name) const;
    void mapKeys(const QList<qint64> &keys);
    qsizetype copyTable(Plan &plan);
    void indexMergedTables(bool drop);

    const TableSet &m_source;
    TableSet &m_target;
    QList<Plan> m_plans;
    qint64 m_firstNewKey = 0;
    QString m_schema; // the source as the target's statements name it; empty: streamed
};

// Copies the rows of a table that pass its filter (a directory) into the
// target's table, in the order they were inserted; returns how many.
qsizetype copyRows(const TableSet &source, TableSet &target, const CopiedTable &table);
