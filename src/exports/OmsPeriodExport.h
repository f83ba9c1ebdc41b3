#pragma once

#include "exports/PeriodExport.h"
#include "platform/Feedback.h"
#include "platform/Period.h"

#include <QString>

class Config;
class TableSet;

// The month's OMS data for the territorial fund ("Выгрузить") and the
// package asking the insurers to identify the patients the clinic could not
// place ("Сформировать для идентификации").

// RBDIR + "Отчеты" and RBDIR + "Идентификация".
QString omsPeriodExportFolder(const Config &config);
QString identificationFolder(const Config &config);

// The coupons of the period that the fund pays for (the billing circle's
// insurers, OMS, the last service on or after the billing cutoff) with their
// dependent rows and the directories that price them; every other coupon of
// stat is listed in "выгрузка.prn" of listingDir. Throws Error with
// missingConditionsMessage() when a date is missing.
PeriodExportOutcome exportOmsPeriod(const TableSet &clinic, const Config &config, const Period &period,
    const QString &listingDir, Feedback &feedback = Feedback::none());

// The OMS coupons of the period whose patients have no attachment code
// (local) or no insurer's answer (non-resident), with their parents, in the
// identification folder and in the zip "pol" + the clinic's code + ".zip" there.
PeriodExportOutcome makeIdentificationPackage(const TableSet &clinic, const Config &config,
    const Period &period, Feedback &feedback = Feedback::none());
