/*
 * Rebuilds the indexes of fixed groups of tables, one group after another in a set order, showing
 * progress and checking for cancellation before each table. reindexTables runs the chosen groups
 * among database, registry, directories and archive; each group walks its own list of catalogue
 * tables and returns a closing message. Each table's indexes are dropped and recreated in a write
 * transaction of their own, so a failure leaves the tables already done rebuilt.
 */
#include "db/Reindex.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <iterator>

namespace {

struct Step
{
    const char *table;
    const char *label; // empty: the table has no label of its own
};

void reindexTable(TableSet &set, const QString &table)
{
    const TableLayout &layout = Catalogue::table(table);
    // Any Error, whether from a missing table or from the index work, is rethrown prefixed with
    // the table name, as in "Таблица stat: таблица не найдена".
    try {
        if (!set.tableExists(table))
            throw Error(QStringLiteral("таблица не найдена"));
        WriteTransaction tx(set);
        set.dropIndexes(layout, false);
        set.createIndexes(layout, false);
        // The commit comes only after both the drop and the create have succeeded.
        tx.commit();
    } catch (const Error &e) {
        throw Error(QStringLiteral("Таблица %1: %2").arg(table, e.text()));
    }
}

// Stops before the table once cancelled; otherwise shows the step of the group.
void nextStep(Feedback &f, int done, int steps)
{
    f.throwIfCancelled();
    f.setProgress(done, steps);
}

QString reindexDatabase(TableSet &set, Feedback &f)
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
    int done = 0;
    for (const Step &s : steps) {
        // done counts the tables finished before this one, so progress reads 0 of 13 at the first
        // table and 12 of 13 at the last; the one-argument call after the loop closes the group.
        nextStep(f, done++, std::size(steps));
        f.setPhase(QString::fromUtf8(s.label));
        reindexTable(set, QString::fromUtf8(s.table));
    }
    f.setProgress(100);
    return QStringLiteral("Базы данных переиндексированы");
}

QString reindexRegistry(TableSet &set, Feedback &f)
{
    nextStep(f, 0, 1);
    f.setPhase(QStringLiteral("База регистратуры"));
    reindexTable(set, QStringLiteral("registrat"));
    f.setProgress(100);
    return QStringLiteral("Базы регистратуры переиндексированы");
}

QString reindexDirectories(TableSet &set, Feedback &f)
{
    static const char *const tables[] = { "Terr", "Compan", "socium", "inval_", "rez_poseh", "nozolog",
        "D_str", "travma", "uchas", "sp_polz", "Prazd", "Nerpen" };
    f.setPhase(QString()); // the status stays empty while the directories run
    int done = 0;
    for (const char *t : tables) {
        nextStep(f, done++, std::size(tables));
        reindexTable(set, QString::fromUtf8(t));
    }
    f.setProgress(100);
    return QStringLiteral("Справочники переиндексированы");
}

QString reindexArchive(TableSet &set, Feedback &f)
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
    int done = 0;
    for (const Step &s : steps) {
        nextStep(f, done++, std::size(steps));
        // A table with an empty label keeps the previous phase, so arx_onko, arx_napr and arxcons
        // show "Архив родителей ".
        if (*s.label)
            f.setPhase(QString::fromUtf8(s.label));
        reindexTable(set, QString::fromUtf8(s.table));
    }
    f.setProgress(100);
    return QStringLiteral("Архивы данных переиндексированы");
}

} // namespace

QStringList reindexTables(TableSet &set, const ReindexGroups &groups, Feedback &feedback)
{
    using Group = QString (*)(TableSet &, Feedback &);
    // Groups run in this fixed order whatever the flags' order, and unchosen groups are skipped.
    const std::pair<bool, Group> order[]
        = { { groups.database, reindexDatabase }, { groups.registry, reindexRegistry },
              { groups.directories, reindexDirectories }, { groups.archive, reindexArchive } };
    QStringList done;
    for (const auto &[chosen, group] : order) {
        if (!chosen)
            continue;
        done << group(set, feedback);
        // The group's closing message stays as the phase until the next group sets its own.
        feedback.setPhase(done.last());
    }
    return done;
}
