/*
 * Records each error twice: as a line of the error list and as a row of temp_xml, whose columns
 * come from the catalogue's layout. The insert statement is built from that layout, so its
 * placeholders follow the column order and add binds its values in that same order.
 */
#include "rmis/ErrorProtocol.h"

#include "db/Catalogue.h"
#include "platform/TableSet.h"

namespace {

const TableLayout &errorTable()
{
    return Catalogue::rmisTable(QStringLiteral("temp_xml"));
}

QString insertSql()
{
    QStringList columns;
    for (const FieldDef &f : errorTable().fields)
        columns << quotedName(f.name);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedName(errorTable().name), columns.join(QStringLiteral(", ")),
            QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

} // namespace

ErrorProtocol::ErrorProtocol(TableSet &set, const QString &listPath)
    : m_set(set)
    , m_list(listPath)
{
    m_set.createTable(errorTable());
}

void ErrorProtocol::add(const QString &line, const RmisError &error)
{
    m_list.writeLine(line);
    const QList<FieldDef> &f = errorTable().fields;
    // Built on the first add and kept for the rest of the process. The running number is bound
    // first and pre-incremented, so the first error stored gets 1.
    static const QString sql = insertSql();
    m_set.execCached(sql,
        { ++m_count, Stored::value(f[1], error.element), Stored::value(f[2], error.container),
            Stored::value(f[3], error.record), error.caseNumber, Stored::value(f[5], error.service),
            Stored::value(f[6], error.comment) });
}

void ErrorProtocol::finish()
{
    m_list.finish();
}
