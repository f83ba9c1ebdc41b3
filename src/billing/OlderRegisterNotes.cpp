/*
 * Reads the Nerpen table once into two key sets: veterans by surname, name, patronymic and birth
 * date, and pensioners by policy series and number. It keeps only the address of the TableSet,
 * which it queries once per baby for the parent's row in the family table, so the TableSet must
 * outlive the notes. The constructor is private, so load is the only way to get a PatientNotes.
 * notesOf joins the parent and veteran lookups with a MES code, and CouponNotes::write puts the
 * result into a workbook row.
 */
#include "billing/OlderRegisterNotes.h"

#include "platform/TableSet.h"
#include "reports/Workbook.h"

namespace {

// Babies are treated under a parent's policy up to this age in days.
constexpr qint64 babyDays = 92;

// The parts are joined with the 0x1F control character, so field boundaries stay in the key, and
// the date is written in ISO form. An invalid date adds an empty field.
QString veteranKey(const QString &fam, const QString &im, const QString &ot, const QDate &birth)
{
    return QStringList { fam, im, ot, birth.toString(Qt::ISODate) }.join(QLatin1Char('\x1f'));
}

// An empty series still leaves the separator before the number, so the key for a policy without a
// series has its own shape.
QString policyKey(const QString &series, const QString &number)
{
    return series + QLatin1Char('\x1f') + number;
}

} // namespace

PatientNotes PatientNotes::load(const TableSet &db)
{
    PatientNotes notes(db);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT \"FAm\", \"Im\", \"Ot\", \"Dr\", \"S_pol\", \"N_pol\" FROM \"Nerpen\""));
    // Each Nerpen row feeds both sets. Policy parts are trimmed here and in isNonWorkingPensioner,
    // but names are used as stored on both sides and must match exactly.
    while (q.next()) {
        notes.m_veterans.insert(veteranKey(Stored::toText(q.value(0)), Stored::toText(q.value(1)),
            Stored::toText(q.value(2)), Stored::toDate(q.value(3))));
        notes.m_pensionerPolicies.insert(
            policyKey(Stored::toText(q.value(4)).trimmed(), Stored::toText(q.value(5)).trimmed()));
    }
    return notes;
}

CouponNotes PatientNotes::notesOf(const WorkCoupon &coupon, const QString &mes) const
{
    return { mes, parentOf(coupon.id, coupon.birth, coupon.visitDate),
        isWarVeteran(coupon.fam, coupon.im, coupon.ot, coupon.birth) };
}

std::optional<NewbornParent> PatientNotes::parentOf(
    qint64 coupon, const QDate &birth, const QDate &visit) const
{
    // The age test runs before the query, so older patients cost no database call. A baby 91 days
    // old at the visit passes and one 92 days old does not. A visit dated before the birth gives a
    // negative count and also passes.
    if (!birth.isValid() || !visit.isValid() || birth.daysTo(visit) >= babyDays)
        return std::nullopt;
    QSqlQuery q
        = m_db->exec(QStringLiteral("SELECT \"Sn_pol\", \"Fam\", \"Im\", \"Ot\", \"Dr\" FROM \"family\""
                                    " WHERE \"Iden\" = ? LIMIT 1"),
            { coupon });
    // With no family row for the coupon, the baby gets no parent.
    if (!q.next())
        return std::nullopt;
    return NewbornParent { Stored::toText(q.value(0)),
        QStringList { Stored::toText(q.value(1)), Stored::toText(q.value(2)), Stored::toText(q.value(3)) }
            .join(QLatin1Char(' ')),
        Stored::toDate(q.value(4)) };
}

bool PatientNotes::isWarVeteran(
    const QString &fam, const QString &im, const QString &ot, const QDate &birth) const
{
    return m_veterans.contains(veteranKey(fam, im, ot, birth));
}

bool PatientNotes::isNonWorkingPensioner(const QString &policy) const
{
    // For "XX 123456" the series is "XX" and the number "123456". For "1234567" the series is
    // empty. "XX   12" still gives "12", because the rest is trimmed again. A blank policy leaves
    // the number empty and returns false without a lookup.
    const QString trimmed = policy.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QString series = blank < 0 ? QString() : trimmed.left(blank);
    const QString number = blank < 0 ? trimmed : trimmed.mid(blank + 1).trimmed();
    return !number.isEmpty() && m_pensionerPolicies.contains(policyKey(series, number));
}

void CouponNotes::write(Workbook &wb, int row, int firstColumn) const
{
    // Only a parent fills the first three columns, and an invalid parent birth date leaves the
    // third cell untouched. The veteran mark goes to the fourth column whether or not there is a
    // parent. mes is not written here.
    if (parent) {
        wb.setCell(row, firstColumn, parent->policy);
        wb.setCell(row, firstColumn + 1, parent->name);
        if (parent->birth.isValid())
            wb.setCell(row, firstColumn + 2, parent->birth);
    }
    if (warVeteran)
        wb.setCell(row, firstColumn + 3, QStringLiteral("участник ВОВ"));
}
