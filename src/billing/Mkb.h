#pragma once

#include <QDate>
#include <QHash>
#include <QString>

class TableSet;

// Which money pays: the OMS columns of the directories or the budget ones.
enum class Funding { Oms, Budget };

// The ICD-10 directory (nozolog) as the payability test reads it: for each
// code the marks of the whole population, adults, children 1 to 17, babies
// under one year, men and women; "-" means not payable for that group.
class DiagnosisBook
{
public:
    DiagnosisBook() = default;
    // Reads Oms, Oms_vz, Oms_d for OMS and Bud, B_vz, B_d for the budget;
    // M, F and D_0 for both. D_0 holds for ages 0 to babiesUpTo.
    static DiagnosisBook load(const TableSet &db, Funding funding = Funding::Oms, int babiesUpTo = 0);

    // True when the diagnosis may be paid for this patient: sex "М" or "Ж",
    // the age taken on the visit date.
    bool MKB(const QString &code, const QString &sex, const QDate &birth, const QDate &visitDate) const;

private:
    struct Marks
    {
        bool all = true;
        bool adults = true;
        bool children = true;
        bool babies = true;
        bool men = true;
        bool women = true;
    };
    QHash<QString, Marks> m_codes;
    int m_babiesUpTo = 0;
};
