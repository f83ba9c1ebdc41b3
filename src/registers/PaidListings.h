#pragma once

#include "billing/RegisterSelection.h"

#include <QDate>
#include <QString>

class Feedback;
class TableSet;

// The listings of services paid outside OMS and the budget: by payment kind
// "3" (paid), "4" (voluntary insurance) or "5" (other).
enum class PaidListingKind { ByDoctors = 0, ByPatients = 1, ByOrganisations = 2 };

struct PaidListingRequest
{
    QDate from;
    QDate to;
    QString payment;      // "3", "4" or "5"
    int listing = -1;     // a PaidListingKind; -1 none chosen
    QString employerName; // heading of column 10 of the summary by doctors

    bool complete() const;
};

QString paidMissingConditionsMessage(); // "Заданы не все условия выбора"

// The category of a coupon by the letters of its card number: 1 "в" ... 8
// "тел", 9 anything else.
int cardCategory(const QString &card);

// The contracted employer's name, Options/PaidEmployer of veldora.ini; empty when absent.
QString paidEmployerName(const QString &iniPath);

// The lines the listing by doctors reads, of doctors or of nurses, in its order.
RegisterSelection paidStaffLineSelection(const PaidListingRequest &request, bool doctors);

// Writes the listing into <startDir>/Все ("render.xlsx" or "Реестр.xlsx") and,
// for doctors and patients, "ошибки.prn" in the current folder; returns the
// workbook's path. Nothing stored changes.
QString writePaidListing(
    const TableSet &db, const QString &startDir, const PaidListingRequest &request, Feedback &feedback);
