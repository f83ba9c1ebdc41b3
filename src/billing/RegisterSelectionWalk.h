#pragma once

#include "billing/Calendar.h"
#include "billing/VisitPricing.h"
#include "billing/WorkRow.h"
#include "platform/TextPool.h"

#include <QSqlQuery>
#include <functional>

// The columns a local register selection starts with, in this order; a
// selection may add columns of its own after them.
enum RegisterSelectionColumn {
    SelIden,
    SelNubK,
    SelDOs,
    SelDZa,
    SelDPUsl,
    SelDZapol,
    SelVib,
    SelSex,
    SelDr,
    SelFam,
    SelIm,
    SelOt,
    SelSnPol,
    SelMkod,
    SelSl,
    SelNameS,
    SelKUslMz,
    SelKol,
    SelDiag,
    SelKVr,
    SelDOkaz,
    SelUrov,
    SelPrTr,
    SelPrStom,
    SelDoctorSpez,
    SelFirstOwnColumn,
};

// The coupon of the selection row a query stands on, read once per coupon.
class SelectionCouponReader
{
public:
    SelectionCouponReader(
        const DiagnosisBook &diagnoses, const HolidayCalendar &holidays, const QDate &cutoff);

    // Reads the patient of the coupon. False when the coupon stays out: its
    // last service was before the cutoff (and it is not marked for billing
    // again) or its main diagnosis is not payable.
    bool admit(const QSqlQuery &q);
    const PatientVisit &patient() const { return m_patient; }
    WorkCoupon coupon(const QSqlQuery &q) const;

private:
    const DiagnosisBook &m_diagnoses;
    const HolidayCalendar &m_holidays;
    QDate m_cutoff;
    PatientVisit m_patient;
};

// The service line of the selection row a query stands on.
ServiceLine serviceLineOf(const QSqlQuery &q);

// The one forward pass of a local register over its selection, ordered by
// coupon, doctor and date rendered: every line of an admitted coupon is
// priced and its visit formed into the work table.
class RegisterSelectionWalk
{
public:
    // Called once for each coupon taken into the table, on its first taken line.
    using CouponTaken = std::function<void(const QSqlQuery &q, const WorkCoupon &coupon)>;

    RegisterSelectionWalk(const LinePricer &pricer, SelectionCouponReader &coupons, WorkTable &table);

    void walk(QSqlQuery &q, const CouponTaken &taken = {});

private:
    WorkRow rowOf(const QSqlQuery &q, const PricedLine &priced);

    const LinePricer &m_pricer;
    SelectionCouponReader &m_coupons;
    WorkTable &m_table;
    TextPool m_pool;
};
