#pragma once

#include "billing/LocalRegister.h"
#include "billing/RegisterSelection.h"
#include "platform/Feedback.h"
#include "platform/Period.h"

class Config;
class TableSet;

// The service lines of the local OMS coupons filled in the period (a coupon
// marked for billing again is no exception), war veterans' additional lines
// included, with the line's local code in place of the federal one and then
// Ny and Disp_ra as the own columns, ordered by section, card, visit date,
// main diagnosis, coupon, doctor, date rendered and local code. A line's
// doctor gives the line its specialty; a line of an unknown doctor has none.
RegisterSelection sectionSelection(const Period &period);

// The register of local patients by sections: rewrites "ошибки.prn" in the
// current directory, prices the visits by the local codes and writes
// "Реестр.xlsx" under the start directory's "Отчеты", one block of coupons per
// section with the section's row, then the totals. The dates are not checked:
// a period left empty selects nothing. Stops with the feedback's cancel
// before the workbook is written.
LocalRegisterOutcome makeSectionRegister(
    TableSet &db, const Config &config, const Period &period, Feedback &feedback = Feedback::none());
