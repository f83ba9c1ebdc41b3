/*
 * Builds cases from the priced work rows. It collects the indices of visits that count,
 * stable-sorts them by coupon, specialty and date rendered, then scans runs of the same coupon and
 * specialty. Each run of two or more visits becomes a numbered case, and its cost is written on
 * its earliest row.
 */
#include "billing/Cases.h"

#include "billing/Pricing.h"

#include <algorithm>

bool countsTowardsCase(const WorkRow &row, const WorkCoupon &coupon)
{
    static const QStringList classes = { QStringLiteral("П1"), QStringLiteral("П2"), QStringLiteral("П"),
        QStringLiteral("ДА"), QStringLiteral("ПУ") };
    return row.visitPos && row.paid && classes.contains(row.tariffClass) && row.roundTheClock == 0
        && !coupon.mainDiagnosis.startsWith(QLatin1Char('Z'));
}

void formCases(WorkTable &table, const CaseTariffBook &tariffs, const QString &gs)
{
    QList<WorkRow> &rows = table.rows;
    QList<qsizetype> visits;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (countsTowardsCase(rows[i], table.couponOf(rows[i])))
            visits << i;
    }
    // coupon, doctor's specialty, date rendered; table order otherwise
    std::stable_sort(visits.begin(), visits.end(), [&rows](qsizetype a, qsizetype b) {
        const WorkRow &x = rows[a];
        const WorkRow &y = rows[b];
        if (x.coupon != y.coupon)
            return x.coupon < y.coupon;
        if (x.doctorSpecialty != y.doctorSpecialty)
            return x.doctorSpecialty < y.doctorSpecialty;
        return x.dateRendered < y.dateRendered;
    });

    // Holds the previous run's coupon, so the case counter restarts each time the coupon changes.
    qsizetype coupon = -1;
    int caseNumber = 0;
    for (qsizetype start = 0; start < visits.size();) {
        const WorkRow &first = rows[visits[start]];
        qsizetype end = start + 1;
        while (end < visits.size() && rows[visits[end]].coupon == first.coupon
            && rows[visits[end]].doctorSpecialty == first.doctorSpecialty)
            ++end;
        if (first.coupon != coupon) {
            coupon = first.coupon;
            caseNumber = 0;
        }
        // A single visit forms no case, and its row's caseNumber and caseCost stay untouched. For
        // example, with coupon A holding two visits of specialty 1 and one of specialty 2, and
        // coupon B holding two of specialty 1, A/1 is case 1, A/2 is no case and B/1 is case 1
        // again.
        if (end - start >= 2) {
            ++caseNumber;
            for (qsizetype k = start; k < end; ++k)
                rows[visits[k]].caseNumber = caseNumber;
            WorkRow &head = rows[visits[start]];
            const bool adult = isAdultAge(quint16(table.couponOf(head).age));
            // After the sort, the run's first row has the earliest date, so the cost uses that
            // row's level together with the coupon's age.
            head.caseCost = tariffs.caseCost(head.doctorSpecialty, head.level, gs, adult);
        }
        start = end;
    }
}
