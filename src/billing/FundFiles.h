#pragma once

#include "db/InsurerCode.h"
#include "platform/Money.h"

#include <QDate>
#include <QString>

// The fund's DBF files of the database directory that the registers read.
// Each is required only when a register uses it: a missing file is an error
// naming it.

// TARIF of the first row of neotl.dbf valid for the whole period (D_NA on
// or before its start, D_END on or after its end or empty); 0 when none is.
Money readEmergencyTariff(const QString &dbDir, const QDate &from, const QDate &to);

// The per-head norm of the clinic for a month (norm_pd.dbf, first row of the
// OGRN whose D_N is the month's first day): the attached population counted
// for the insurer and the norm per person.
struct PerHeadNorm
{
    qint64 population = 0; // CHIS_2778 for insurer 2778, else CHIS_2779
    Money rate;            // TAR

    Money amount() const { return rate * population; }
};
PerHeadNorm readPerHeadNorm(
    const QString &dbDir, const QString &ogrn, const QDate &monthStart, const InsurerCode &insurer);
