/*
 * Implements the completeness check and the month of a period's last day.
 */
#include "platform/Period.h"

#include "platform/Error.h"

QString missingConditionsMessage()
{
    return QStringLiteral("Заданы не все условия выбора");
}

void Period::requireComplete() const
{
    if (!isComplete())
        throw Error(missingConditionsMessage());
}

Period Period::endMonth() const
{
    const QDate first(to.year(), to.month(), 1);
    // Adding a month then stepping back one day gives the month's last day, e.g. 29 February in a
    // leap year.
    return { first, first.addMonths(1).addDays(-1) };
}
