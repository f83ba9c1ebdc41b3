#pragma once

#include "exports/PeriodExport.h"
#include "platform/Feedback.h"
#include "platform/Period.h"

#include <QString>

class Config;
class TableSet;

// The period exports beside the OMS one: the budget coupons for the budget's
// payer, the coupons of every other payment kind, and the whole month.
enum class PaymentExport {
    Budget,        // "Бюджет": Vid_o "2", no billing cutoff
    OtherPayments, // "Выгрузка не ОМС": Vid_o neither "1" nor "2", an empty one included
    AllPayments,   // "Все": every kind and insurer from the billing cutoff on
};

// RBDIR + the export's folder.
QString paymentExportFolder(const Config &config, PaymentExport kind);

// The coupons the export takes, filled in the period, with their dependent
// rows under new keys and the directories that price them, in a set built
// beside the previous one and put in its place when complete. Throws Error
// with missingConditionsMessage() when a date is missing. The label carries
// no count.
PeriodExportOutcome exportPaymentPeriod(const TableSet &clinic, const Config &config, PaymentExport kind,
    const Period &period, Feedback &feedback = Feedback::none());
