/*
 * Plans and runs the load of a dated directory, whose rows carry a start date Da_n and an end date
 * Da_k that is null while the row is open. planDatedLoad reads the source rows without writing
 * anything. It also counts the open rows that start before the new date and notes whether the
 * target has any rows. runDatedLoad then uses those two results to choose between closing the old
 * open rows and replacing the rows already dated D.
 */
#include "directories/DatedLoad.h"

#include "platform/Error.h"
#include "platform/TableSet.h"

namespace {

QString table(const DatedLoadPlan &plan)
{
    return quotedName(plan.source.table);
}

} // namespace

QString DatedLoadPlan::question() const
{
    return QStringLiteral("С %1 уже был. Загрузить снова").arg(date.toString(QStringLiteral("dd.MM.yyyy")));
}

DatedLoadPlan planDatedLoad(const TableSet &db, const QString &dir, const DirectorySource &source,
    const QDate &date, Feedback &feedback)
{
    if (!date.isValid())
        throw Error(QStringLiteral("Не задана дата начала действия справочника"));
    DatedLoadPlan plan;
    plan.source = source;
    plan.date = date;
    feedback.setPhase(QStringLiteral("Чтение %1").arg(source.fileName));
    plan.rows = readDirectorySource(dir, source, feedback);
    // Only rows still open and starting strictly before D are counted; rows starting on D or later
    // are left out, so they never raise closing.
    plan.closing = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"Da_k\" IS NULL AND \"Da_n\" < ?")
                                 .arg(table(plan)),
                         { Stored::date(date) })
                       .toInt();
    plan.targetEmpty = !db.firstRow(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table(plan))).has_value();
    return plan;
}

int runDatedLoad(const TableSet &db, const DatedLoadPlan &plan, bool loadAgain, Feedback &feedback,
    const RowFilter &accept)
{
    // When the plan asks and the repeat is not confirmed, this returns before the transaction
    // opens, so nothing is written.
    if (plan.asks() && !loadAgain)
        return 0;
    feedback.setPhase(QStringLiteral("Загрузка в %1").arg(plan.source.table));
    WriteTransaction tx(db, { plan.source.table });
    // Example: D = 10.03.2024 gives every open row that started before it Da_k = 09.03.2024; rows
    // starting on D keep their null Da_k.
    db.exec(
        QStringLiteral("UPDATE %1 SET \"Da_k\" = ? WHERE \"Da_k\" IS NULL AND \"Da_n\" < ?").arg(table(plan)),
        { Stored::date(plan.date.addDays(-1)), Stored::date(plan.date) });
    // asks() was fixed at plan time: with nothing to close and a non-empty target, rows already
    // dated D are removed first, so a repeated load does not double them.
    if (plan.asks())
        db.exec(QStringLiteral("DELETE FROM %1 WHERE \"Da_n\" = ?").arg(table(plan)),
            { Stored::date(plan.date) });
    const int appended = appendDirectoryRows(
        db, plan.source, plan.rows, { { QStringLiteral("Da_n"), plan.date } }, feedback, accept);
    // A cancel after appending throws here, so commit is never reached.
    feedback.throwIfCancelled();
    tx.commit();
    return appended;
}
