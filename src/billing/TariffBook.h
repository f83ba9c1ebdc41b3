#pragma once

#include "billing/Pricing.h"
#include "platform/Quantity.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>

class TableSet;

// One row of the service tariff.
struct TariffRow
{
    QString code;      // the key the lines are matched on
    QString specialty; // Kod_sp
    QString pos;       // "+" for a visit tariff
    QString mkr;       // accounting class, trimmed
    QString name;      // Nys
    QString oms;       // "+" when payable by OMS
    Quantity vrvr;     // labour units of an adult
    Quantity vrss;     // labour units of a child
    std::array<Money, columnGroupCount * 4> prices {};

    Money price(ColumnGroup group, bool child, bool stom) const;
    Quantity labourUnits(bool child) const { return child ? vrss : vrvr; }
    bool isDental() const { return isDentalSpecialty(specialty); }
    // Priced at all: a visit tariff, or dental or with labour units, and payable by OMS.
    bool isPriceable() const;
};

// The tariff rows valid for a whole period, found by service code; among
// several rows of a code the one with the earliest Da_n wins.
class TariffBook
{
public:
    // The column lines are matched on: Kod_us_mz (federal code) or Kod_usl (local code).
    enum class Key { FederalCode, LocalCode };

    TariffBook() = default;
    // The rows an OMS register prices from: visit tariffs, dental or with
    // labour units, and payable by OMS (a condition on the columns of fys).
    static QString omsPricedRows();
    // Rows of fys valid from `from` to `to` that meet that condition; of
    // those, the ones `accept` takes (all when none is given) before the
    // earliest row of a code is chosen.
    using RowFilter = std::function<bool(const TariffRow &)>;
    // Rows valid for the whole period, or on any day of it.
    enum class Validity { WholePeriod, AnyDay };
    // The rows the SQL condition takes: those an OMS register prices from,
    // every OMS row, the OMS visit tariffs (Pos and OMS "+"), or every row.
    enum class Rows { OmsPriced, AllOms, OmsVisits, All };
    static TariffBook load(const TableSet &db, const QDate &from, const QDate &to, Key key = Key::FederalCode,
        const RowFilter &accept = {}, Validity validity = Validity::WholePeriod, Rows rows = Rows::OmsPriced);

    const TariffRow *find(const QString &code) const; // exact match of the trimmed code; nullptr when none
    void add(const TariffRow &row);                   // kept unless the code has a row already
    qsizetype size() const { return m_rows.size(); }

private:
    QHash<QString, TariffRow> m_rows;
};
