#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class TableSet;

// A row of the service tariff (fys) as the checks read it.
struct CheckTariff
{
    QString specialty; // Kod_sp
    QString pos;       // "+" for a visit tariff
    QString oms;       // "+" when payable by OMS
    QDate from;        // Da_n
    QDate to;          // Da_k; open-ended when invalid

    bool isVisit() const { return pos == QLatin1String("+"); }
    bool validOn(const QDate &date) const;
};

// A member of staff (ffiov).
struct CheckStaff
{
    QString specialty; // Spez
    QString group;     // Grypp: "2" for a nurse

    bool isNurse() const { return group == QLatin1String("2"); }
};

// The directories the coupon checks compare coupons with, read once:
// tariffs, staff, ICD-10 codes, operators and the clinic's level.
class CheckDirectory
{
public:
    static CheckDirectory load(const TableSet &db);

    // The first fys row of the code (trimmed) in table key order; nullptr when none.
    const CheckTariff *tariff(const QString &serviceCode) const;
    // The fys row of the code valid on a date; among several the one valid
    // from the earliest date. nullptr when none.
    const CheckTariff *tariffOn(const QString &serviceCode, const QDate &date) const;
    const CheckStaff *staff(const QString &code) const; // nullptr when not in ffiov
    bool diagnosisExists(const QString &code) const { return m_diagnoses.contains(code); }
    // sp_polz.Polz of the operator number, "не известен" when there is none.
    QString operatorName(int number) const;
    // "3", "4" or "5" from D_LPU.Urov; empty when it gives none.
    const QString &clinicLevel() const { return m_clinicLevel; }

private:
    QHash<QString, QList<CheckTariff>> m_tariffs;
    QHash<QString, CheckStaff> m_staff;
    QSet<QString> m_diagnoses;
    QHash<int, QString> m_operators;
    QString m_clinicLevel;
};
