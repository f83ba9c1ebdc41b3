#include "db/ClinicDatabase.h"

#include "db/Catalogue.h"
#include "platform/Config.h"

namespace ClinicDatabase {

std::unique_ptr<TableSet> open(const Config &config)
{
    return TableSet::open(config.dbDir());
}

std::unique_ptr<TableSet> create(const QString &dir)
{
    std::unique_ptr<TableSet> set = TableSet::create(dir);
    WriteTransaction tx(*set);
    for (const TableLayout &t : Catalogue::tables())
        set->createTable(t, true);
    set->exec(QStringLiteral("INSERT INTO \"D_LPU\" (\"izm\") VALUES (1)"));
    tx.commit();
    return set;
}

} // namespace ClinicDatabase
