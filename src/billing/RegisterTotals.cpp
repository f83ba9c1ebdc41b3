/*
 * Sums a work table into RegisterTotals coupon by coupon. summariseRegister splits the rows into
 * runs of equal coupon index and gives each run to Summariser::addCoupon. addCoupon classifies
 * each row with registerRowKind and adds its cost either to another clinic's totals or to the
 * billed categories of the attached clinic. The split relies on each coupon's rows being
 * contiguous, as RegisterSelectionWalk appends them; a split coupon would be summed twice.
 * billedApart and dentalDisease derive figures from these sums afterwards.
 */
#include "billing/RegisterTotals.h"

#include "billing/Pricing.h"

namespace {

bool isProphylacticDental(const WorkRow &row)
{
    static const QStringList classes
        = { QStringLiteral("ПР"), QStringLiteral("ПД"), QStringLiteral("Ш"), QStringLiteral("ДПР") };
    // Compares the whole tariff class, which the walk cut to 3 characters.
    return classes.contains(row.tariffClass);
}

class Summariser
{
public:
    Summariser(RegisterTotals &totals, const ClinicData &clinic)
        : t(totals)
        , m_clinic(clinic)
    {
    }

    void addCoupon(const WorkTable &table, qsizetype first, qsizetype count)
    {
        RegisterCoupon c;
        c.coupon = table.rows[first].coupon;
        c.firstRow = first;
        c.rowCount = count;
        const WorkCoupon &coupon = table.coupons[c.coupon];
        // When the clinic is not financed per head, no coupon is attached, and every coupon goes
        // to some clinic's totals, even one with the clinic's own code.
        c.attached = m_clinic.financedPerHead() && coupon.clinic == m_clinic.mkod;
        c.oncology = coupon.isOncology();
        // otherClinic never returns null, so other is null exactly when the coupon is attached.
        OtherClinicTotals *other = c.attached ? nullptr : otherClinic(coupon);
        if (other)
            ++t.otherCoupons;
        for (qsizetype i = first; i < first + count; ++i) {
            const WorkRow &row = table.rows[i];
            // A case number marks the coupon even on rows that count as None.
            c.hasCase = c.hasCase || row.caseNumber > 0;
            const RowKind kind = registerRowKind(row);
            if (kind == RowKind::None)
                continue;
            // A case visit is costed from caseCost, and every other kind from cost.
            const Money cost = kind == RowKind::CaseVisit ? row.caseCost : row.cost;
            c.fullCost += cost;
            if (kind == RowKind::Dental)
                c.labourUnits += row.labourUnits;
            if (other)
                addOther(*other, row, kind, cost, coupon.isOncology());
            else
                c.billed += addAttached(row, kind, cost, coupon.isOncology());
        }
        // Another clinic's coupon is billed in full, while an attached one is billed only for the
        // categories addAttached returns.
        if (other)
            c.billed = c.fullCost;
        t.coupons << c;
    }

private:
    OtherClinicTotals *otherClinic(const WorkCoupon &coupon)
    {
        // The returned pointer is used only within one addCoupon, before any later append could
        // move the list.
        for (OtherClinicTotals &o : t.clinics) {
            if (o.code == coupon.clinic)
                return &o;
        }
        t.clinics.append({ coupon.clinic, coupon.clinicName, {}, {} });
        return &t.clinics.last();
    }

    void addOther(OtherClinicTotals &clinic, const WorkRow &row, RowKind kind, Money cost, bool oncology)
    {
        const bool dental = kind == RowKind::Dental;
        // Dental rows count labour units, and the others count visits.
        const Quantity quantity = dental ? row.labourUnits : Quantity(row.count);
        Amount &perClinic = dental ? clinic.dental : clinic.visits;
        Amount &all = dental ? t.otherDental : t.otherVisits;
        perClinic.add(quantity, cost);
        all.add(quantity, cost);
        if (oncology)
            (dental ? t.otherOncologyDental : t.otherOncologyVisits).add(quantity, cost);
    }

    // Returns the amount billed apart from the per-head norm.
    Money addAttached(const WorkRow &row, RowKind kind, Money cost, bool oncology)
    {
        // Every dental row is billed apart and returns its cost.
        const bool emergency = isEmergencyRow(row, m_clinic);
        if (kind == RowKind::Dental) {
            t.dental.add(row.labourUnits, cost);
            if (oncology)
                t.dentalOncology.add(row.labourUnits, cost);
            if (emergency)
                t.dentalEmergency.add(row.labourUnits, cost);
            if (isProphylacticDental(row))
                t.dentalProphylactic.add(row.labourUnits, cost);
            return cost;
        }
        if (oncology)
            t.oncology.add(row.count, cost);
        Amount *billed = nullptr;
        // Among case visits only obstetric ones are billed apart. The case count grows only for a
        // positive case cost.
        if (kind == RowKind::CaseVisit) {
            if (row.doctorSpecialty == obstetricsSpecialty) {
                billed = &t.obstetricCases;
                if (cost > Money())
                    ++t.obstetricCaseCount;
            }
        } else if (row.doctorSpecialty == obstetricsSpecialty) {
            billed = &t.obstetricVisits;
            (emergency ? t.obstetricEmergency : t.obstetricProphylactic).add(row.count, cost);
        } else if (row.doctorSpecialty == xraySpecialty) {
            billed = &t.xray;
        } else if (emergency && !isDentalSpecialty(row.doctorSpecialty)) {
            billed = &t.emergencyOther;
        }
        // A row in no category still adds to fullCost but returns zero billed.
        if (!billed)
            return Money();
        billed->add(row.count, cost);
        if (oncology)
            t.oncologyBilled.add(row.count, cost);
        return cost;
    }

    RegisterTotals &t;
    const ClinicData &m_clinic;
};

} // namespace

RowKind registerRowKind(const WorkRow &row)
{
    // Labour units decide first: a row with units but no cost is None even when it has a case
    // number.
    if (row.labourUnits > Quantity())
        return row.cost > Money() ? RowKind::Dental : RowKind::None;
    if (row.caseNumber > 0)
        return RowKind::CaseVisit;
    return row.cost > Money() ? RowKind::Visit : RowKind::None;
}

bool isEmergencyRow(const WorkRow &row, const ClinicData &clinic)
{
    if (row.tariffClass == QStringLiteral("ПН") || row.tariffClass == QStringLiteral("Д"))
        return true;
    // П1 is emergency only for round-the-clock mark 1 at a clinic with emergency reception.
    return row.tariffClass == QStringLiteral("П1") && row.roundTheClock == 1
        && clinic.hasEmergencyReception();
}

Money RegisterTotals::billedApart() const
{
    // These are the five categories addAttached bills non-dental rows into, plus all dental rows.
    // Oncology is left out because it overlaps them.
    return obstetricVisits.cost + dental.cost + xray.cost + emergencyOther.cost + obstetricCases.cost;
}

Amount RegisterTotals::dentalDisease() const
{
    // The prophylactic classes and the emergency classes share no value, so no row is subtracted
    // twice.
    return { dental.quantity - dentalProphylactic.quantity - dentalEmergency.quantity,
        dental.cost - dentalProphylactic.cost - dentalEmergency.cost };
}

RegisterTotals summariseRegister(const WorkTable &table, const ClinicData &clinic)
{
    RegisterTotals totals;
    Summariser s(totals, clinic);
    const QList<WorkRow> &rows = table.rows;
    // An empty table yields empty totals. Each pass moves first to the end of the run.
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype end = first + 1;
        while (end < rows.size() && rows[end].coupon == rows[first].coupon)
            ++end;
        s.addCoupon(table, first, end - first);
        first = end;
    }
    return totals;
}
