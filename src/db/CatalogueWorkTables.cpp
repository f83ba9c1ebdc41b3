/*
 * Joins the work tables described by two other catalogue files into one list, built once and kept
 * for the rest of the program, and finds a table in it by name.
 */
#include "db/Catalogue.h"

#include "platform/Error.h"

namespace Catalogue {

QList<TableLayout> entryWorkTables();   // CatalogueEntry.cpp
QList<TableLayout> billingWorkTables(); // CatalogueBilling.cpp

const QList<TableLayout> &workTables()
{
    static const QList<TableLayout> all = entryWorkTables() + billingWorkTables();
    return all;
}

const TableLayout &workTable(const QString &name)
{
    // Names match without regard to case, and the first match wins.
    for (const TableLayout &t : workTables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    throw Error(QStringLiteral("Рабочая таблица %1 не описана в каталоге").arg(name));
}

} // namespace Catalogue
