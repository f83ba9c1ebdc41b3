/*
 * Loads the nozolog ICD-10 directory into a hash of per-group payability marks for one funding
 * source, then tests a diagnosis against a patient's age and sex. The patient must be payable in
 * every group they fall into.
 */
#include "billing/Mkb.h"

#include "billing/Calendar.h"
#include "billing/Pricing.h"
#include "platform/TableSet.h"

namespace {

bool payable(const QVariant &mark)
{
    // Any value other than "-", including an empty cell, counts as payable.
    return Stored::toText(mark) != QLatin1String("-");
}

} // namespace

DiagnosisBook DiagnosisBook::load(const TableSet &db, Funding funding, int babiesUpTo)
{
    // Query values 1 to 3 are the funding columns for all, adults and children; values 4 to 6 are
    // D_0, M and F.
    const QString columns = funding == Funding::Oms ? QStringLiteral("\"Oms\", \"Oms_vz\", \"Oms_d\"")
                                                    : QStringLiteral("\"Bud\", \"B_vz\", \"B_d\"");
    QSqlQuery q
        = db.exec(QStringLiteral("SELECT \"Code\", %1, \"D_0\", \"M\", \"F\" FROM \"nozolog\"").arg(columns));
    DiagnosisBook book;
    book.m_babiesUpTo = babiesUpTo;
    while (q.next()) {
        Marks m;
        m.all = payable(q.value(1));
        m.adults = payable(q.value(2));
        m.children = payable(q.value(3));
        m.babies = payable(q.value(4));
        m.men = payable(q.value(5));
        m.women = payable(q.value(6));
        // QHash::insert replaces, so when a code appears twice its last row's marks are kept.
        book.m_codes.insert(Stored::toText(q.value(0)), m);
    }
    return book;
}

bool DiagnosisBook::MKB(
    const QString &code, const QString &sex, const QDate &birth, const QDate &visitDate) const
{
    const auto it = m_codes.constFind(code);
    // A code absent from nozolog is never payable.
    if (it == m_codes.constEnd())
        return false;
    const Marks &m = it.value();
    const quint16 age = Vozr(birth, visitDate);
    if (!m.all)
        return false;
    if (isAdultAge(age) && !m.adults)
        return false;
    // The children's range is 1 to 17, so age 0 meets only the babies' mark.
    if (age >= 1 && age <= 17 && !m.children)
        return false;
    // With babiesUpTo 2, ages 0, 1 and 2 need the D_0 mark, and ages 1 and 2 need the children's
    // mark as well.
    if (age <= m_babiesUpTo && !m.babies)
        return false;
    // A sex other than "М" or "Ж" skips both sex checks.
    if (sex == QStringLiteral("М") && !m.men)
        return false;
    if (sex == QStringLiteral("Ж") && !m.women)
        return false;
    return true;
}
