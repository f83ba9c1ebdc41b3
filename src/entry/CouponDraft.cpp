/*
 * Derives the texts a coupon stores from the draft's fields and resets the draft between coupons.
 */
#include "entry/CouponDraft.h"

#include "db/CodedValues.h"

#include <QStringList>

bool CouponDraft::isLocal() const
{
    return territory == QLatin1String(CodedValues::localTerritory);
}

QString CouponDraft::policyText(const QString &series, const QString &number)
{
    return series.isEmpty() ? number : series + QLatin1Char(' ') + number;
}

QString CouponDraft::couponPolicy() const
{
    if (isLocal())
        return policyText(policySeries.trimmed(), policyNumber.trimmed());
    return policyText(typedSeries, typedNumber);
}

QString CouponDraft::linePolicy() const
{
    // Unlike policyText, the blank is always there, so an empty series with number 123 gives "
    // 123".
    return policySeries.trimmed() + QLatin1Char(' ') + policyNumber.trimmed();
}

QString CouponDraft::address() const
{
    // Empty parts keep their commas: only city "X" and house "5" give ",X,,5,,".
    return QStringList { district.trimmed(), city.trimmed(), street.trimmed(), house.trimmed(),
        block.trimmed(), flat.trimmed() }
        .join(QLatin1Char(','));
}

void CouponDraft::resetForNextCoupon()
{
    CouponDraft next;
    next.userNumber = userNumber;
    next.paidWorkPlace = paidWorkPlace;
    *this = next;
}
