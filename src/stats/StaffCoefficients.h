#pragma once

#include "platform/Period.h"

#include <QString>

class Feedback;
class TableSet;

// The work coefficients of doctors and nurses over a period: the lines of the
// OMS coupons filled in the period, counted under the employee of the line
// (K_vr), turned into doctor and nurse minutes by the budget tariff's time
// norms (fysb: Vrvr doctor minutes, Vrss nurse minutes of the service code),
// and set against each employee's norm hours (ffiov.Nnv).
struct StaffCoefficientsRun
{
    QString workbookPath; // <start>/Отчеты/коэфф.xlsx
    int employees = 0;    // rows of the workbook
    int listed = 0;       // lines of "врачи.prn" after its first
};

// Rewrites "врачи.prn" in listingDir and "Отчеты/коэфф.xlsx" of the start
// directory from the template "коэфф". Throws Error with
// missingConditionsMessage() when a date of the period is missing.
StaffCoefficientsRun staffCoefficients(const TableSet &db, const QString &startDir, const QString &listingDir,
    const Period &period, Feedback &feedback);

// The coefficients of one employee: the doctor's and the nurse's, each absent
// (NaN) when its minutes or the norm hours are 0.
struct EmployeeCoefficients
{
    double doctor;
    double nurse;
};
EmployeeCoefficients employeeCoefficients(const QString &group, double doctorMinutes, double nurseMinutes,
    double normHours, double doctorAllowance, double nurseAllowance);
