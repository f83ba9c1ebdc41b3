#include "db/Reindex.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

namespace {

struct Step
{
    const char *table;
    const char *label; // empty: the table has no label of its own
};

void reindexTable(TableSet &set, const QString &table)
{
    const TableLayout &layout = Catalogue::table(table);
    try {
        if (!set.tableExists(table))
            throw Error(QStringLiteral("таблица не найдена"));
        WriteTransaction tx(set);
        set.dropIndexes(layout, false);
        set.createIndexes(layout, false);
        tx.commit();
    } catch (const Error &e) {
        throw Error(QStringLiteral("Таблица %1: %2").arg(table, e.text()));
    }
}

void reindexDatabase(TableSet &set, ReindexObserver &o)
{
    static const Step steps[] = {
        { "spez", "Справочник специальностей" },
        { "ffiov", "Справочник врачей" },
        { "recepr", "Рецепты" },
        { "soput", "Сопутствующие" },
        { "stat", "Статалоны" },
        { "usl_od", "Оказанные услуги" },
        { "fys", "Справочник услуг" },
        { "fyspl", "Справочник услуг по платным" },
        { "licen", "Справочник лицензий" },
        { "family", "Файл family " },
        { "onko_sl", "Файл onko_sl " },
        { "napr", "Файл napr " },
        { "consil", "Файл consil " },
    };
    o.setProgressMaximum(13);
    for (const Step &s : steps) {
        o.setLabel(QString::fromUtf8(s.label));
        o.stepProgress();
        reindexTable(set, QString::fromUtf8(s.table));
    }
    o.setLabel(QStringLiteral("Базы данных переиндексированы"));
}

void reindexRegistry(TableSet &set, ReindexObserver &o)
{
    o.setLabel(QStringLiteral("База регистратуры"));
    reindexTable(set, QStringLiteral("registrat"));
    o.setLabel(QStringLiteral("Базы регистратуры переиндексированы"));
}

void reindexDirectories(TableSet &set, ReindexObserver &o)
{
    static const char *const tables[] = { "Terr", "Compan", "socium", "inval_", "rez_poseh", "nozolog",
        "D_str", "travma", "uchas", "sp_polz", "Prazd", "Nerpen" };
    o.setProgressMaximum(11);
    o.setLabelVisible(false);
    o.stepProgress();
    for (const char *t : tables) {
        reindexTable(set, QString::fromUtf8(t));
        o.stepProgress();
    }
    o.setLabelVisible(true);
    o.setLabel(QStringLiteral("Справочники переиндексированы"));
}

void reindexArchive(TableSet &set, ReindexObserver &o)
{
    static const Step steps[] = {
        { "arxstat", "Архив статалонов" },
        { "arxsop", "Архив сопутствующих" },
        { "arxrec", "Архив рецептов" },
        { "arxusl", "Архив оказанных услуг" },
        { "arxfam", "Архив родителей " },
        { "arx_onko", "" },
        { "arx_napr", "" },
        { "arxcons", "" },
    };
    o.setProgressMaximum(5);
    for (const Step &s : steps) {
        if (*s.label) {
            o.setLabel(QString::fromUtf8(s.label));
            o.stepProgress();
        }
        reindexTable(set, QString::fromUtf8(s.table));
    }
    o.setLabel(QStringLiteral("Архивы данных переиндексированы"));
}

} // namespace

void reindexTables(TableSet &set, const ReindexGroups &groups, ReindexObserver &observer)
{
    if (groups.database)
        reindexDatabase(set, observer);
    if (groups.registry)
        reindexRegistry(set, observer);
    if (groups.directories)
        reindexDirectories(set, observer);
    if (groups.archive)
        reindexArchive(set, observer);
}
