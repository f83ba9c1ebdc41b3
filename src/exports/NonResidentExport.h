#pragma once

#include "platform/Feedback.h"
#include "platform/Period.h"

#include <QString>

class Config;
class TableSet;

// "Выгрузка данных по иногородним": the identified non-resident OMS coupons
// of a period, with their dependent rows, one registry record each and the
// directories that read them, as a table set of its own.
struct NonResidentExportOutcome
{
    int coupons = 0;  // rows of the exported stat
    int registry = 0; // rows of the exported registrat
    QString folder;
    // "Выгрузка данных за период с " + d1 + "по " + d2 + " по иногородним завершена"
    QString message;
    // "Статталонов записей-" + coupons + " регистратуры записей-" + registry
    QString result;
};

// RBDIR + "Отчеты/Иногородние".
QString nonResidentExportFolder(const Config &config);

// A coupon goes when it was filled in the period or is marked for billing
// again, is of OMS, of another territory, and its K_SUM holds both "," and
// "/". Its registry record is the one of its policy and card. The set
// is built in a new file and put in place at the end, so a failing run
// leaves the previous one. Throws Error with missingConditionsMessage() when
// a date is missing.
NonResidentExportOutcome exportNonResidents(const TableSet &clinic, const Config &config,
    const Period &period, Feedback &feedback = Feedback::none());
