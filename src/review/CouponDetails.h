#pragma once

#include "platform/GridQuery.h"
#include "review/CouponCorrections.h"

#include <QDate>

// Where a browser's coupons are: the coupon tables (stat, usl_od, ...) or the
// archive's (arxstat, arxusl, ...).
enum class CouponSource { Current, Archive };

// The referral a row of the referrals grid stands for (napr's key with the coupon's Iden).
struct ReferralKey
{
    int kind = 0; // NAPR_V
    QDate date;   // NAPR_DATE
};

// The grids that follow the coupon selected in a browser, each a query for
// one coupon's rows with the grid's captions.
namespace CouponDetails {

// "Оказанные услуги по основному диагнозу": the lines with O_s "1"; over the
// coupon tables the last column "Вид" shows O_s.
GridQuery mainServices(CouponSource source, qint64 iden);
// "Оказанные услуги по сопутствующему диагнозу": the lines of the companion
// diagnosis with O_s "2".
GridQuery companionServices(CouponSource source, qint64 iden, const QString &companion);
// "Сопутствующий диагноз": soput (arxsop); the diagnosis is the first column.
GridQuery companions(CouponSource source, qint64 iden);
GridQuery referrals(qint64 iden);     // "Направление": napr
GridQuery parents(qint64 iden);       // "Родители": family
GridQuery prescriptions(qint64 iden); // "Выписанные рецепты" of the archive: arxrec

// The key of the line a row of mainServices() or companionServices() over the
// coupon tables reads (stored values, in the grid's order).
ServiceLineKey serviceLineKey(const QVariantList &row);
// The key of the referral a row of referrals() reads.
ReferralKey referralKey(const QVariantList &row);

} // namespace CouponDetails
