#include "rmis/RmisRemoval.h"

#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "review/CouponCorrections.h"
#include "service/Batches.h"

#include <QList>

namespace RmisRemoval {

namespace {

constexpr int LargestBatch = 2000;

QString insurerOf(Choice choice)
{
    return choice == Choice::Insurer2778 ? QStringLiteral("2778") : QStringLiteral("2779");
}

// The condition on stat of the chosen coupons, with its parameters.
QString chosen(Choice choice, QVariantList &params)
{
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
        QStringLiteral("SELECT Iden FROM stat WHERE %1 ORDER BY D_zapol, Iden").arg(where), params);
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
    inWriteBatches(db, idens.size(), LargestBatch, feedback,
        [&](qsizetype i) { CouponCorrections::deleteCouponRows(db, idens[i]); });
    return int(idens.size());
}

} // namespace RmisRemoval
