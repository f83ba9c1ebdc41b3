#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TableSet;

// A coupon of a check's selection with the stat fields the checks read.
struct CheckCoupon
{
    qint64 iden = 0;
    QString card; // Nub_K
    QString fam, im, ot;
    QDate birth;            // Dr
    QString sex;            // W
    QString policy;         // Sn_Pol
    QDate visit;            // D_za
    QDate filled;           // D_zapol
    QDate lastService;      // D_P_Usl
    QString mainDiagnosis;  // D_Os
    QString paymentKind;    // Vid_o
    QString firstDoctor;    // Sp1
    QString sickLeave;      // Bl
    QDate sickLeaveOpened;  // Db_ot
    QDate sickLeaveClosed;  // Db_za
    QString territory;      // Terr
    QString insurer;        // Company
    int operatorNumber = 0; // Pol
    int veteran = 0;        // Vet
    QString mes;            // K_Mes

    // Places in the order of the selection's patients (Fam, Im, Ot, Dr) and cards.
    int patientOrder = 0;
    int cardOrder = 0;
};
// Texts and dates only: a month of coupons grows by moving its memory.
Q_DECLARE_TYPEINFO(CheckCoupon, Q_RELOCATABLE_TYPE);

// A service line (usl_od) of a selected coupon, with the copies of the
// coupon's data it carries.
struct CheckLine
{
    qsizetype coupon = 0; // index in the selection's coupons
    QString serviceCode;  // K_Usl_mz
    QString localCode;    // K_usl
    QString doctor;       // K_Vr
    QString nurse;        // K_ss
    QDate rendered;       // D_okaz
    QString diagnosis;    // Diag
    QString kind;         // O_S
    QString level;        // Urov
    QString copiedCard;   // Nub_k
    QDate copiedVisit;    // D_za
    QString copiedPolicy; // Sn_pol
    qint64 row = 0;       // its place in usl_od

    // Places in the order of the selection's service codes, doctors and
    // nurses, and the places of its coupon's patient and card.
    int serviceOrder = 0;
    int doctorOrder = 0;
    int nurseOrder = 0;
    int patientOrder = 0;
    int cardOrder = 0;

    bool hasDoctor() const { return !doctor.isEmpty(); }
};
Q_DECLARE_TYPEINFO(CheckLine, Q_RELOCATABLE_TYPE);

// The coupons filled in a period (D_zapol from `from` to `to`, both
// included) of some payment kinds, with their service lines, read in one
// short pass. Coupons are in Iden order, the lines of a coupon in table
// order after those of the coupons before it.
class CheckSelection
{
public:
    // paymentKinds: the Vid_o values taken ("1" for OMS).
    static CheckSelection load(
        const TableSet &db, const QDate &from, const QDate &to, const QStringList &paymentKinds);

    const QList<CheckCoupon> &coupons() const { return m_coupons; }
    const QList<CheckLine> &lines() const { return m_lines; }
    const CheckCoupon &couponOf(const CheckLine &line) const { return m_coupons[line.coupon]; }

    // Indexes of the lines accepted by the filter, in a stable order by the
    // comparison (a less-than of two lines).
    template<typename Accept, typename Less> QList<qsizetype> linesInOrder(Accept accept, Less less) const;

private:
    void rankOrders();

    QList<CheckCoupon> m_coupons;
    QList<CheckLine> m_lines;
};

template<typename Accept, typename Less>
QList<qsizetype> CheckSelection::linesInOrder(Accept accept, Less less) const
{
    QList<qsizetype> order;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (accept(m_lines[i]))
            order << i;
    }
    std::stable_sort(
        order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return less(m_lines[a], m_lines[b]); });
    return order;
}
