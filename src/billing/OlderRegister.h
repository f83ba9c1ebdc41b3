#pragma once

#include "billing/LocalRegister.h"

// The older modes of the local register: the register of treated patients
// or the invoice alone, priced visit by visit without cases.

// The insurer whose folder and invoice a chosen insurer's coupons go to:
// "1775" is billed together with "2778".
QString billedInsurer(const QString &insurer);

// The service lines of one insurer's local OMS coupons (parameters d1, d2
// and the two insurer codes billed together), in the columns of
// RegisterSelectionColumn and then K_Mes, ordered by clinic, card, visit
// date, main diagnosis, coupon, doctor, date rendered and service code.
QString insurerRegisterSelectionSql();

// The service lines of the local OMS coupons of the insurers "2778", "2779"
// and "2989" (parameters d1, d2), in the columns of RegisterSelectionColumn
// and then K_Mes, ordered by insurer, card, visit date, main diagnosis,
// coupon, doctor, date rendered and service code.
QString allInsurersSelectionSql();

// Older mode B: "Реестр.xlsx" or "Счет-факт.xlsx" of one insurer under
// "Отчеты/<billed insurer>", with the per-clinic rows and the summary block
// of the attached population and of patients of other clinics.
LocalRegisterOutcome makeInsurerRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request);

// Older mode A: "Реестр.xlsx" or "Счет-факт.xlsx" of all local insurers
// under "Отчеты", counting priced visits.
LocalRegisterOutcome makeAllInsurersRegister(
    TableSet &db, const Config &config, const LocalRegisterRequest &request);
