/*
 * Locates and prepares the two file table sets that the RMIS XML form works in: the XML work
 * folder under the database directory and the transfer folder under the reports directory. prepare
 * makes both folders and sets, then copies licen and ffiov from the clinic set. It then creates
 * fys, the transfer tables and the RMIS ffiov in the XML set. openXmlSet and openReference only
 * open what is already there.
 */
#include "rmis/RmisWorkFolder.h"

#include "db/Catalogue.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QFileInfo>

namespace {

void makeFolder(const QString &path)
{
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // throws.
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("Не удалось создать каталог %1").arg(QDir::toNativeSeparators(path)));
}

std::unique_ptr<TableSet> openOrCreateSet(const QString &folder)
{
    makeFolder(folder);
    // An existing set is reopened, not created again.
    return TableSet::existsIn(folder) ? TableSet::open(folder) : TableSet::create(folder);
}

} // namespace

namespace RmisWorkFolder {

QString xmlFolder(const Config &config)
{
    return joinPath(config.dbDir(), QStringLiteral("XML"));
}

QString transferFolder(const Config &config)
{
    return joinPath(config.reportsDir(), QStringLiteral("Из_ЕРМИС"));
}

void prepare(const Config &config, TableSet &clinic)
{
    const std::unique_ptr<TableSet> xml = openOrCreateSet(xmlFolder(config));
    const std::unique_ptr<TableSet> transfer = openOrCreateSet(transferFolder(config));
    clinic.copyTableTo(Catalogue::table(QStringLiteral("licen")), *xml);
    clinic.copyTableTo(Catalogue::table(QStringLiteral("ffiov")), *transfer);
    // The table copies above run outside this transaction; only the three kinds of table creation
    // share it.
    WriteTransaction tx(*xml);
    xml->createTable(Catalogue::rmisTable(QStringLiteral("fys")));
    for (const TableLayout &layout : Catalogue::rmisTransferTables())
        xml->createTable(layout);
    xml->createTable(Catalogue::rmisTable(QStringLiteral("ffiov")));
    tx.commit();
}

std::unique_ptr<TableSet> openXmlSet(const Config &config)
{
    return TableSet::open(xmlFolder(config));
}

DbfTable openReference(const Config &config, const QString &name)
{
    const QString path = joinPath(xmlFolder(config), name + QStringLiteral(".dbf"));
    // Only a regular file passes; a directory with that name also raises the Error.
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Нет файла %1").arg(QDir::toNativeSeparators(path)));
    return DbfTable(path);
}

} // namespace RmisWorkFolder
