#pragma once

#include "billing/Mkb.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class TableSet;

// The clinic's licences (licen) as the line price needs them: for a
// specialty, level letter and date the age group of the licence ("О" all
// ages, "В" adults, "Д" children).
class LicenceBook
{
public:
    struct Licence
    {
        QString specialty; // ShSp
        QString level;     // Urov, or Urov_b for the budget
        QString ageGroup;  // Vozr, or Voz_b for the budget
        QDate from;        // D_na
        QDate to;          // D_k; a licence without one matches no date
    };

    LicenceBook() = default;
    // Licences of the clinic's OGRN with mz "1" or "3" (OMS) or "2" or "3"
    // (budget), in table order.
    static LicenceBook load(const TableSet &db, const QString &ogrn, Funding funding = Funding::Oms);

    void add(const Licence &licence); // after those added before it
    // The age group of the last licence in table order that covers the
    // specialty and level on the date; empty when none does.
    std::optional<QString> ageGroup(const QString &specialty, const QString &level, const QDate &date) const;

private:
    QHash<QString, QList<Licence>> m_bySpecialtyLevel;
};

// Whether a licence's age group lets the adult or the child column be taken.
bool ageGroupCovers(const QString &ageGroup, bool adult);
