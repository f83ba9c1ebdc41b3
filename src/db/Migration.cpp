/*
 * Copies each catalogue table the source holds into an empty target, one table at a time, and
 * verifies each copy by comparing its row count and money sums on both sides. tally builds one
 * aggregate query per table, copyTable moves the rows and then builds indexes and syncs counters,
 * and checkTable compares the two tallies. Any failure or cancellation drops every table of the
 * target before the error goes on.
 */
#include "db/Migration.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/Money.h"
#include "platform/TableSet.h"

#include <QSqlRecord>

namespace {

// The row count and the money sums of a table.
QStringList tally(const TableSet &set, const TableLayout &layout)
{
    // The count comes first, so checkTable can return it as the list's first element; money sums
    // follow in field order.
    QStringList columns { QStringLiteral("count(*)") };
    for (const FieldDef &f : layout.fields) {
        if (f.type == FieldType::Money)
            columns << QStringLiteral("sum(%1)").arg(quotedName(f.name));
    }
    const std::optional<QSqlRecord> row = set.firstRow(
        QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), quotedName(layout.name)));
    QStringList values { row->value(0).toString() };
    for (int i = 1; i < row->count(); ++i)
        values << Stored::toMoney(row->value(i)).toString();
    return values;
}

void copyTable(const TableSet &source, TableSet &target, const TableLayout &layout)
{
    source.copyTableTo(layout, target);
    target.createIndexes(layout, true);
    for (const FieldDef &f : layout.fields) {
        // Each AutoIncrement field's counter is synced on the target once the table's rows are in.
        if (f.type == FieldType::AutoIncrement)
            target.syncCounter(layout.name, f.name);
    }
}

// The rows the table holds in both sets; Error when its count or a money sum differs.
QString checkTable(const TableSet &source, const TableSet &target, const TableLayout &layout)
{
    const QStringList was = tally(source, layout);
    const QStringList is = tally(target, layout);
    // The lists are compared element by element as text, so a count of 120 against 119, or any
    // single differing sum, fails.
    if (was != is)
        throw Error(QStringLiteral("Таблица %1 перенесена не так, как была: строк и сумм было %2, стало %3")
                        .arg(layout.name, was.join(QLatin1Char(' ')), is.join(QLatin1Char(' '))));
    return is.first();
}

} // namespace

QStringList migrateClinicDatabase(const TableSet &source, TableSet &target, Feedback &feedback)
{
    // The target is refused before setUpSchema, because the rollback below drops every table the
    // target holds and must not reach tables it had before.
    if (!target.tableNames().isEmpty())
        throw Error(QStringLiteral("База данных %1 не пуста: базу клиники переносят только в пустую базу")
                        .arg(target.path()));
    target.setUpSchema();
    QList<TableLayout> tables;
    for (const TableLayout &layout : Catalogue::tables()) {
        if (source.tableExists(layout.name))
            tables << layout;
    }
    QStringList report;
    try {
        for (int i = 0; i < tables.size(); ++i) {
            const TableLayout &layout = tables[i];
            feedback.throwIfCancelled();
            feedback.setPhase(QStringLiteral("Перенос таблицы %1").arg(layout.name));
            copyTable(source, target, layout);
            report << QStringLiteral("%1: строк %2").arg(layout.name, checkTable(source, target, layout));
            feedback.setProgress(i + 1, tables.size());
        }
    } catch (...) {
        // This drops the tables setUpSchema made as well as the copied ones, which is why the
        // target must start empty.
        for (const QString &table : target.tableNames())
            target.dropTable(table);
        throw;
    }
    return report;
}
