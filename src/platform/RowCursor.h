#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QStringView>

// A forward-only pass over the rows of a statement that hands each value out
// as the engine keeps it: texts as UTF-8 bytes, numbers as numbers, dates
// straight from their ISO digits, with no QVariant or UTF-16 copy per value.
// Jobs that walk a month of rows read through it. A text read stays valid
// until the cursor moves on. TableSet::cursor makes one for the set's engine.
class RowCursor
{
public:
    virtual ~RowCursor() = default;

    // Moves to the next row: false past the last one. Throws Error on failure.
    virtual bool next() = 0;

    virtual bool isNull(int column) const = 0;
    virtual bool isText(int column) const = 0;
    virtual qint64 integer(int column) const = 0; // 0 for NULL
    virtual double real(int column) const = 0;    // 0 for NULL
    // UTF-8; empty for NULL.
    virtual QByteArrayView text(int column) const = 0;

    // A stored date (ISO text); invalid for NULL.
    QDate date(int column) const;
    // A stored logical: a number other than 0, or the text "1", "true" or "t".
    bool logical(int column) const;
};

// A statement run again and again with values bound by position (from 0), such
// as a row insert, with no QVariant per value. A value stays bound from one run
// to the next until it is bound anew, so values that several rows share are
// bound once. TableSet::boundStatement makes one for the set's engine.
class BoundStatement
{
public:
    virtual ~BoundStatement() = default;

    // Texts are never NULL: an empty one is ''.
    virtual void bindText(int index, QStringView text) = 0;
    virtual void bindUtf8(int index, QByteArrayView text) = 0;
    virtual void bindInteger(int index, qint64 value) = 0;
    virtual void bindReal(int index, double value) = 0;
    virtual void bindNull(int index) = 0;
    // ISO text; NULL when the date is invalid.
    void bindDate(int index, const QDate &date);

    // Runs the statement once with the values bound. Throws Error on failure.
    virtual void run() = 0;
};

// Rows appended to one table in bulk: a row's values are bound by position
// (the columns named when it was made) and run() adds the row; finish()
// writes whatever is still held and reports a failure. A server takes the
// rows by COPY, far cheaper than inserts; a file by a prepared insert per row.
// Rows not finished are dropped. TableSet::bulkRows makes one.
class BulkRows : public BoundStatement
{
public:
    virtual void finish() = 0;
};
