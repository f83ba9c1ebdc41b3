/*
 * Opens and creates the clinic database either in a local folder or on a server named by the
 * configuration; an empty server name chooses the folder. Both ways of creating end in fill, which
 * lays out every catalogue table and inserts the single D_LPU row. On a server, creating is
 * refused unless the database holds no table, and opening is refused unless D_LPU exists.
 */
#include "db/ClinicDatabase.h"

#include "db/Catalogue.h"
#include "platform/Config.h"
#include "platform/Error.h"

namespace ClinicDatabase {

namespace {

// Every table of the catalogue with its indexes and the one D_LPU row, in one transaction.
std::unique_ptr<TableSet> fill(std::unique_ptr<TableSet> set)
{
    // The schema is set up before the write transaction starts; the tables and the D_LPU row are
    // committed together.
    set->setUpSchema();
    WriteTransaction tx(*set);
    for (const TableLayout &t : Catalogue::tables())
        set->createTable(t, true);
    set->exec(QStringLiteral("INSERT INTO \"D_LPU\" (\"izm\") VALUES (1)"));
    tx.commit();
    return set;
}

} // namespace

std::unique_ptr<TableSet> open(const Config &config)
{
    const QString server = config.databaseServer();
    if (server.isEmpty())
        return TableSet::open(config.dbDir());
    std::unique_ptr<TableSet> set = TableSet::connect(config.dbDir(), server);
    if (!set->tableExists(QStringLiteral("D_LPU")))
        throw Error(QStringLiteral("В базе данных %1 нет базы клиники. Создайте ее командой veldora-cli init "
                                   "или перенесите в нее базу командой veldora-cli migrate.")
                        .arg(set->path()));
    return set;
}

std::unique_ptr<TableSet> create(const QString &dir)
{
    return fill(TableSet::create(dir));
}

std::unique_ptr<TableSet> createOnServer(const QString &dir, const QString &server)
{
    std::unique_ptr<TableSet> set = TableSet::connect(dir, server);
    if (!set->tableNames().isEmpty())
        throw Error(QStringLiteral("База данных %1 не пуста: клиническая база создается только в пустой базе")
                        .arg(set->path()));
    return fill(std::move(set));
}

std::unique_ptr<TableSet> createIfMissing(const Config &config)
{
    const QString server = config.databaseServer();
    if (server.isEmpty())
        return TableSet::existsIn(config.dbDir()) ? nullptr : create(config.dbDir());
    std::unique_ptr<TableSet> set = TableSet::connect(config.dbDir(), server);
    return set->tableNames().isEmpty() ? fill(std::move(set)) : nullptr;
}

QVariant clinicField(const TableSet &db, const QString &field)
{
    // Ordering by row identity makes the earliest row the clinic's own when D_LPU holds several.
    return db.scalar(QStringLiteral("SELECT %1 FROM \"D_LPU\" ORDER BY %2 LIMIT 1")
                         .arg(quotedName(field), db.rowIdentity()));
}

} // namespace ClinicDatabase
