#pragma once

#include "platform/Feedback.h"
#include "platform/TableLayout.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class BoundStatement;
class DirectoryRows;
class TableSet;

// A field of a directory file and the field of the clinic's table it goes to.
struct FieldMapping
{
    QString source; // DBF field, any letter case
    QString target; // field of the target table
};

// A directory file of the database directory loaded into a table of the
// clinic database: which file, which records and which fields.
struct DirectorySource
{
    QString fileName; // found in the database directory without regard to letter case
    QString table;    // the target
    QList<FieldMapping> fields;
    // Records with any of these source fields blank are skipped.
    QStringList requiredFields;
    // A remark on a row about to be loaded, shown to the operator; empty for none.
    std::function<QString(const DirectoryRows &rows, int row)> remark;
    // Target fields no two records may share; the target's primary key when empty.
    QStringList key;
};

// The rows of a directory file read and checked whole before anything is
// written: the values of the mapped fields converted to the types of the
// target's fields (texts without trailing blanks cut to their width, money
// exact from the field's text, numbers, dates; a blank number or date is
// absent).
class DirectoryRows
{
public:
    const QString &sourcePath() const { return m_path; }
    int count() const { return m_count; }
    const QList<FieldDef> &fields() const { return m_fields; } // of the target, in mapping order
    int column(const QString &targetField) const;              // -1 when not mapped

    QString text(int row, int column) const;
    bool isNull(int row, int column) const;
    // Remarks on the rows (DirectorySource::remark), in file order.
    const QStringList &remarks() const { return m_remarks; }

    // Binds the row's values from position `first` on, in mapping order.
    void bind(BoundStatement &statement, int row, int first = 0) const;

private:
    friend DirectoryRows readDirectorySource(const QString &, const DirectorySource &, Feedback &);
    struct Column
    {
        FieldDef field;
        QStringList texts;
        QList<qint64> units; // money, 1/10000 rouble
        QList<double> reals;
        QList<QDate> dates;
        QList<bool> nulls;
    };

    QString m_path;
    int m_count = 0;
    QList<FieldDef> m_fields;
    QList<Column> m_columns;
    QStringList m_remarks;
};

// Reads the directory file of the source from the folder and checks all of
// it: the file is there (letters of its name in any case) and whole, every
// mapped field is present with a type fitting its target, every number and
// date is readable, and no two records share a key of the target's primary
// key. Character fields are read in code page 866 unless the file's language
// byte names 1251; deleted records are skipped. Anything wrong is an Error
// naming the file, the record and the field (or the key).
DirectoryRows readDirectorySource(
    const QString &dir, const DirectorySource &source, Feedback &feedback = Feedback::none());

// Appends the rows to the target table, each with the given values of
// further fields, inside the caller's write transaction; returns the count.
// Rows the filter refuses are left out.
using RowFilter = std::function<bool(int row)>;
int appendDirectoryRows(const TableSet &db, const DirectorySource &source, const DirectoryRows &rows,
    const QList<std::pair<QString, QDate>> &dates = {}, Feedback &feedback = Feedback::none(),
    const RowFilter &accept = {});

// Reads and checks the whole file, then replaces (or extends) the target by
// its rows in one transaction; returns the count written.
int writeDirectorySource(const TableSet &db, const DirectorySource &source, const QString &dir, bool replace,
    Feedback &feedback = Feedback::none());

// "Очистить справочник": empties the target table.
void clearDirectory(TableSet &db, const QString &table);
