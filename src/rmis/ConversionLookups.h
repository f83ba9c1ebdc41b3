#pragma once

#include "billing/TariffBook.h"
#include "platform/Config.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

class TableSet;

// A member of staff as the RMIS names him: his code in the clinic and his group.
struct RmisStaff
{
    QString shFiov;
    QString grypp;
};

// The settlement and address of a person's address code (KLADRG).
struct RmisAddress
{
    QString sign; // Gs: "1" town, "2" village, empty when unknown
    QString text; // INDEXX,SOCR.NAME[,street]
};

// The directories the conversion of an RMIS package looks values up in, each
// read once: nozolog, ffiov and fys of the clinic database; isx_rz, cel_pos,
// sp_terr, kladr and street of the XML work folder. A reference file is read
// only when the package needs it; a missing one is an Error naming it.
class ConversionLookups
{
public:
    // Reads nozolog, ffiov, isx_rz and cel_pos; sp_terr too for a package of non-residents.
    ConversionLookups(const Config &config, const TableSet &clinic, bool nonResidents);

    // nozolog has the code with oms "+".
    bool isDiagnosis(const QString &code) const { return m_diagnoses.contains(code); }
    // The first ffiov row (in the table's order) with the code as K_RMIS; else,
    // for a code shaped as a SNILS, the first one with that SNILS.
    std::optional<RmisStaff> staff(const QString &rmisCode) const;
    // tf_old of the one sp_terr row of the OKATO code.
    std::optional<QString> territory(const QString &okato) const;
    // N_KOD (trimmed) of the one cel_pos row of the purpose, else "7".
    QString visitPurpose(const QString &federal) const;
    // old_kod (trimmed) of the one isx_rz row of the result and outcome, else empty.
    QString result(int rslt, int ishod) const;

    // The tariffs of a reporting month: fys rows of OMS, visit or dental,
    // valid from the month's first day to its reporting day. The first
    // selection made stays in force for the rest of the run.
    const TariffBook &tariffs(const QDate &firstDay, const QDate &reportingDay);

    // The address of a given KLADRG (kladr.dbf, and street.dbf for a street code).
    RmisAddress address(const QString &kladrg);

private:
    // A value that counts only when one row gives it.
    struct Single
    {
        QString value;
        int rows = 0;
    };

    const Config m_config;
    const TableSet &m_clinic;
    QSet<QString> m_diagnoses;
    QHash<QString, RmisStaff> m_staffByRmis;
    QHash<QString, RmisStaff> m_staffBySnils;
    QHash<QString, Single> m_territories;
    QHash<QString, Single> m_purposes;
    QHash<quint64, Single> m_results;
    std::optional<TariffBook> m_tariffs;
    std::optional<QHash<QString, RmisAddress>> m_settlements;
    std::optional<QHash<QString, QString>> m_streets;
};

// The reporting day of an account's month: "28." in February (leap years
// too), "30." in April, June, September and November, "31." otherwise.
QDate reportingDay(int year, int month);
// Whether a staff code has the shape of a SNILS ("038-077-626 70" or 11 digits).
bool looksLikeSnils(const QString &code);
