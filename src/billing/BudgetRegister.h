#pragma once

#include "billing/LocalRegister.h"
#include "billing/RegisterSelection.h"
#include "platform/Feedback.h"
#include "platform/Period.h"

class Config;
class TableSet;

// The budget's register of treated patients or its summary invoice: the
// visits of payment kind 2 priced from the budget columns.
struct BudgetRegisterRequest
{
    RegisterMode mode = RegisterMode::PatientRegister; // PatientRegister or Invoice
    QDate from;                                        // d1
    QDate to;                                          // d2

    Period period() const { return { from, to }; }
};

// The service lines of the budget coupons filled in the period (a coupon
// marked for billing again is no exception), of any territory, with K_Mes as
// the first own column, ordered by card, visit date, main diagnosis, coupon,
// doctor, date rendered and service code. Coupons whose first doctor is
// unknown stay out; a line's doctor gives the line its specialty.
RegisterSelection budgetSelection(const Period &period);

// Rewrites "ошибкибюд.prn" in the current directory, prices the budget
// coupons of the period and writes "БРеестр.xlsx" or "БСчет-факт.xlsx" under
// the start directory's "Бюджет". Throws Error with missingConditionsMessage()
// unless both dates are given or when the mode is the case mode; stops with
// the feedback's cancel before any workbook is written.
LocalRegisterOutcome makeBudgetRegister(TableSet &db, const Config &config,
    const BudgetRegisterRequest &request, Feedback &feedback = Feedback::none());
