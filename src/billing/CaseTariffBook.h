#pragma once

#include "billing/Pricing.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <array>

class TableSet;

// The cost of a completed case (обращение) by specialty, from sp_obr rows
// valid for a whole period; the first such row of a specialty counts.
class CaseTariffBook
{
public:
    struct Row
    {
        QString specialty;
        // adult and child prices of each column group (the S group stays unused)
        std::array<Money, columnGroupCount * 2> prices {};
    };

    CaseTariffBook() = default;
    static CaseTariffBook load(const TableSet &db, const QDate &from, const QDate &to);

    void add(const Row &row); // kept unless the specialty has a row already
    // The cost by the level digit of the case's first row and the patient's
    // age; 0 when the specialty has no row or the level is not "3" to "5".
    Money caseCost(const QString &specialty, const QString &levelDigit, const QString &gs, bool adult) const;

private:
    QHash<QString, Row> m_rows;
};
