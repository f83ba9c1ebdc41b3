/*
 * Measures the floor of an export. A fresh set in dir attaches the clinic database, then copies
 * the rows of the named tables whose Iden belongs to the selected stat coupons, with one INSERT
 * ... SELECT per table inside a single transaction.
 */
#include "common/ExportFloor.h"

#include "platform/TableLayout.h"
#include "platform/TableSet.h"

#include <QFile>
#include <algorithm>

namespace {

// The fields of a set's table that the clinic's table has too.
QString sharedFields(const TableSet &clinic, const TableLayout &layout)
{
    // Names are matched ignoring case; a field the clinic's table lacks is left out of both column
    // lists.
    const QStringList present = clinic.columnNames(layout.name);
    QStringList fields;
    for (const FieldDef &f : layout.fields) {
        if (present.contains(f.name, Qt::CaseInsensitive))
            fields << quotedName(f.name);
    }
    return fields.join(QStringLiteral(", "));
}

} // namespace

void insertSelect(const TableSet &clinic, const QString &dir, const QString &selection,
    const QList<TableLayout> &layouts, const QStringList &tables)
{
    // Any earlier set in dir is removed first, so that create starts from an empty file.
    QFile::remove(TableSet::filePath(dir));
    auto out = TableSet::create(dir);
    out->exec(QStringLiteral("ATTACH DATABASE ? AS clinic"), { clinic.path() });
    out->exec(QStringLiteral("BEGIN"));
    for (const QString &table : tables) {
        // Layouts are looked up by table name, ignoring case.
        const TableLayout &layout = *std::find_if(layouts.cbegin(), layouts.cend(),
            [&](const TableLayout &l) { return l.name.compare(table, Qt::CaseInsensitive) == 0; });
        out->createTable(layout, false);
        const QString fields = sharedFields(clinic, layout);
        out->exec(QStringLiteral(
            "INSERT INTO main.%1 (%2) SELECT %2 FROM clinic.%1 WHERE \"Iden\" IN (SELECT \"Iden\" "
            "FROM clinic.\"stat\" WHERE %3)")
                      .arg(quotedName(layout.name), fields, selection));
    }
    out->exec(QStringLiteral("COMMIT"));
}
