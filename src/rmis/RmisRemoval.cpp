/*
 * Deletes the stat coupons that carry an RMIS id, filtered by the chosen insurer or by a territory
 * other than the home one. chosenCoupons reads all matching Iden values in one query before
 * anything is deleted. remove then cuts that list into steps of CouponsPerStep coupons.
 * inWriteBatches groups up to LargestBatch steps per write, and each step hands its slice to
 * CouponCorrections::deleteCouponRows. The same Choice also names the progress phase through
 * message().
 */
#include "rmis/RmisRemoval.h"

#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "review/CouponCorrections.h"
#include "service/Batches.h"

#include <QList>

namespace RmisRemoval {

namespace {

// Coupons deleted by one set of statements, and the most sets in one write.
constexpr qsizetype CouponsPerStep = 100;
constexpr int LargestBatch = 20;

// Only the two insurer choices call this; any other value would yield "2779".
QString insurerOf(Choice choice)
{
    return choice == Choice::Insurer2778 ? QStringLiteral("2778") : QStringLiteral("2779");
}

// The condition on stat of the chosen coupons, with its parameters.
QString chosen(Choice choice, QVariantList &params)
{
    // An Id_RMIS that is NULL or only blanks is not chosen under any choice.
    QString where = QStringLiteral("Id_RMIS IS NOT NULL AND TRIM(Id_RMIS) <> ''");
    switch (choice) {
    case Choice::All:
        break;
    case Choice::Insurer2778:
    case Choice::Insurer2779:
        where += QStringLiteral(" AND Company = ?");
        params << insurerOf(choice);
        break;
    case Choice::NonResidents:
        where += QStringLiteral(" AND (Terr IS NULL OR Terr <> ?)");
        params << QStringLiteral("1137");
        break;
    }
    return where;
}

QList<qint64> chosenCoupons(const TableSet &db, Choice choice)
{
    QVariantList params;
    const QString where = chosen(choice, params);
    QList<qint64> idens;
    const auto rows = db.cursor(
        QStringLiteral("SELECT Iden FROM stat WHERE %1 ORDER BY Iden").arg(where), params);
    while (rows->next())
        idens << rows->integer(0);
    return idens;
}

} // namespace

QString message(Choice choice)
{
    switch (choice) {
    case Choice::All:
        return QStringLiteral("Удаляться все добавления ЕРМИС");
    case Choice::Insurer2778:
    case Choice::Insurer2779:
        return QStringLiteral("Удаляться добавления ЕРМИС по страховой %1").arg(insurerOf(choice));
    case Choice::NonResidents:
        return QStringLiteral("Удаляться добавления ЕРМИС по иногородним");
    }
    return {};
}

int remove(TableSet &db, Choice choice, Feedback &feedback)
{
    feedback.setPhase(message(choice));
    const QList<qint64> idens = chosenCoupons(db, choice);
    const std::span<const qint64> all(idens.constData(), idens.size());
    // Ceiling division: 250 coupons give (250 + 99) / 100 = 3 steps of 100, 100 and 50, and an
    // empty list gives 0 steps.
    const qsizetype steps = (idens.size() + CouponsPerStep - 1) / CouponsPerStep;
    inWriteBatches(db, steps, LargestBatch, feedback, [&](qsizetype i) {
        const qsizetype first = i * CouponsPerStep;
        // The last step takes only what remains: with 250 coupons, step 2 starts at 200 and takes
        // qMin(100, 50) = 50.
        CouponCorrections::deleteCouponRows(
            db, all.subspan(first, size_t(qMin(CouponsPerStep, idens.size() - first))));
    });
    // The count is of the coupons selected before the writes, not of rows deleted.
    return int(idens.size());
}

} // namespace RmisRemoval
