#pragma once

#include "billing/Calendar.h"
#include "billing/VisitPricing.h"
#include "billing/WorkRow.h"
#include "platform/RowCursor.h"
#include "platform/TextPool.h"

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
    SelSnDok,
    SelAdres,
    SelTerr,
    SelKSum,
    SelFirstOwnColumn,
};

// The selection row a cursor stands on. Texts that repeat from row to row or
// from patient to patient (codes, doctors, diagnoses, clinics, names) are
// taken through one pool: one copy each, converted once.
class SelectionRow
{
public:
    explicit SelectionRow(RowCursor &cursor)
        : m_cursor(cursor)
    {
    }

    bool next() { return m_cursor.next(); }
    qint64 integer(int column) const { return m_cursor.integer(column); }
    QDate date(int column) const { return m_cursor.date(column); }
    bool logical(int column) const { return m_cursor.logical(column); }
    // A text that repeats.
    QString code(int column) { return m_pool(m_cursor.text(column)); }
    // A text of its own coupon (a card, a policy).
    QString text(int column) const { return QString::fromUtf8(m_cursor.text(column)); }

private:
    RowCursor &m_cursor;
    Utf8TextPool m_pool;
};

// The coupon of the selection row a cursor stands on, read once per coupon.
class SelectionCouponReader
{
public:
    // A coupon whose last service was before the cutoff stays out, unless
    // it is marked for billing again and that exempts it.
    SelectionCouponReader(const DiagnosisBook &diagnoses, const HolidayCalendar &holidays,
        const QDate &cutoff, bool billingAgainExempt = true);

    // A test of the register's own that a coupon passes first (it may note
    // the coupons it refuses).
    using Test = std::function<bool(SelectionRow &row)>;
    void requireFirst(const Test &test) { m_test = test; }

    // Reads the patient of the coupon. False when the coupon stays out: it
    // fails the register's own test, its last service was before the cutoff
    // or its main diagnosis is not payable.
    bool admit(SelectionRow &row);
    const PatientVisit &patient() const { return m_patient; }
    WorkCoupon coupon(SelectionRow &row) const;

private:
    const DiagnosisBook &m_diagnoses;
    const HolidayCalendar &m_holidays;
    QDate m_cutoff;
    bool m_billingAgainExempt;
    Test m_test;
    PatientVisit m_patient;
};

// The service line of the selection row a cursor stands on.
ServiceLine serviceLineOf(SelectionRow &row);

// The one forward pass of a local register over its selection, ordered by
// coupon, doctor and date rendered: every line of an admitted coupon is
// priced and its visit formed into the work table.
class RegisterSelectionWalk
{
public:
    // Called once for each coupon taken into the table, on its first taken line.
    using CouponTaken = std::function<void(SelectionRow &row, const WorkCoupon &coupon)>;

    RegisterSelectionWalk(const LinePricer &pricer, SelectionCouponReader &coupons, WorkTable &table);

    void walk(RowCursor &cursor, const CouponTaken &taken = {});

private:
    void addRow(const ServiceLine &line, const QString &doctor, const QDate &rendered,
        const PricedLine &priced, VisitPricing &visit);

    const LinePricer &m_pricer;
    SelectionCouponReader &m_coupons;
    WorkTable &m_table;
};
