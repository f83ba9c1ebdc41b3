#pragma once

#include "billing/WorkRow.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <optional>

class TableSet;
class Workbook;

// The parent whose policy a baby is treated under (family).
struct NewbornParent
{
    QString policy; // Sn_pol
    QString name;   // Fam Im Ot
    QDate birth;
};

// A coupon's notes as the register shows them.
struct CouponNotes
{
    QString mes; // K_Mes
    std::optional<NewbornParent> parent;
    bool warVeteran = false;

    // The parent's policy, name and birth date from the first column on,
    // "участник ВОВ" in the column after them.
    void write(Workbook &wb, int row, int firstColumn) const;
};

// What the older registers add to a coupon's row: the parent of a baby and
// the mark of a war veteran (Nerpen).
class PatientNotes
{
public:
    static PatientNotes load(const TableSet &db);

    // The notes of a coupon taken into a register, with its MES code.
    CouponNotes notesOf(const WorkCoupon &coupon, const QString &mes) const;

    // The parent of a baby less than 92 days old at the visit; empty for an
    // older patient or when the coupon has no parent.
    std::optional<NewbornParent> parentOf(qint64 coupon, const QDate &birth, const QDate &visit) const;
    // Found in Nerpen by surname, name, patronymic and birth date.
    bool isWarVeteran(const QString &fam, const QString &im, const QString &ot, const QDate &birth) const;
    // Found in Nerpen by the series and number of the policy: the trimmed
    // policy split at its first blank (no blank: no series, all number).
    bool isNonWorkingPensioner(const QString &policy) const;

private:
    explicit PatientNotes(const TableSet &db)
        : m_db(&db)
    {
    }

    const TableSet *m_db;
    QSet<QString> m_veterans;
    QSet<QString> m_pensionerPolicies; // series and number
};
