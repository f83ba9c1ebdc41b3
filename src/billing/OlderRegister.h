#pragma once

#include "billing/LocalRegister.h"

// The older modes of the local register: the register of treated patients
// or the invoice alone, priced visit by visit without cases.

// The insurer whose folder and invoice a chosen insurer's coupons go to:
// 1775 is billed together with 2778.
InsurerCode billedInsurer(const InsurerCode &insurer);

// The service lines of the local OMS coupons of the insurers billed as one
// (billedInsurer), in the columns of RegisterSelectionColumn and then K_Mes,
// ordered by clinic, card, visit date, main diagnosis, coupon, doctor, date
// rendered and service code. A coupon marked for billing again enters without
// a MEK amount.
RegisterSelection insurerRegisterSelection(const Period &period, const InsurerCode &billed);

// The service lines of the local OMS coupons of the insurers 2778, 2779 and
// 2989, in the columns of RegisterSelectionColumn and then K_Mes, ordered by
// insurer, card, visit date, main diagnosis, coupon, doctor, date rendered and
// service code; coupons of any attachment clinic.
RegisterSelection allInsurersSelection(const Period &period);

// Older mode B: "Реестр.xlsx" or "Счет-факт.xlsx" of one insurer under
// "Отчеты/<billed insurer>", with the per-clinic rows and the summary block
// of the attached population and of patients of other clinics.
LocalRegisterOutcome makeInsurerRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request);

// Older mode A: "Реестр.xlsx" or "Счет-факт.xlsx" of all local insurers
// under "Отчеты", counting priced visits.
LocalRegisterOutcome makeAllInsurersRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request);
