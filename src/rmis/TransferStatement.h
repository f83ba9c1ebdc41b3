#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <memory>

class BoundStatement;
class TableSet;
struct TableLayout;

// A statement on one table of an RMIS transfer set, run once per row with its
// values bound in the order of its fields; texts are stored as the set keeps
// them (trailing blanks gone, cut to the column's width).
class TransferStatement
{
public:
    // INSERT INTO table (fields) VALUES (?, ...).
    static TransferStatement insert(
        const TableSet &set, const TableLayout &layout, const QStringList &fields);
    // UPDATE table SET assigned = ?, ... WHERE keys = ? AND ...: the assigned
    // values first, then the keys.
    static TransferStatement update(
        const TableSet &set, const TableLayout &layout, const QStringList &assigned, const QStringList &keys);

    TransferStatement(TransferStatement &&) noexcept;
    ~TransferStatement();

    TransferStatement &text(const QString &value);
    TransferStatement &integer(qint64 value);
    TransferStatement &date(const QDate &value); // NULL when invalid
    TransferStatement &logical(bool value);
    TransferStatement &null();
    // Runs the statement with the values bound since the last run.
    void run();

private:
    TransferStatement(
        const TableSet &set, const TableLayout &layout, const QString &sql, const QStringList &fields);
    int nextIndex();

    std::unique_ptr<BoundStatement> m_statement;
    QList<int> m_widths;
    int m_next = 0;
};

// A text as a text column of that width keeps it.
QString storedText(const QString &value, int width);
