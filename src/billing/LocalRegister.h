#pragma once

#include "billing/RegisterSelection.h"
#include "db/InsurerCode.h"
#include "platform/Feedback.h"
#include "platform/Money.h"
#include "platform/Period.h"

#include <QDate>
#include <QString>

class Config;
class TableSet;

// What the first radio group of the local register form makes.
enum class RegisterMode {
    PatientRegister, // "Реестр пролеченных больных"
    Invoice,         // "Счет-фактуру"
    Cases,           // "Формирование с учетом обращений"
};

// The second radio group: every insurer or the one chosen.
enum class InsurerScope { All, One };

struct LocalRegisterRequest
{
    RegisterMode mode = RegisterMode::Cases;
    InsurerScope scope = InsurerScope::All;
    QDate from;          // d1
    QDate to;            // d2
    InsurerCode insurer; // Kod_Kom of the chosen insurer

    Period period() const { return { from, to }; }
};

struct LocalRegisterOutcome
{
    bool ran = false; // false when the choice makes nothing
    QString registerPath;
    QString invoicePath;
    int coupons = 0;  // coupons in the register
    int workRows = 0; // rows of the work table
    Money attachedTotal;
    Money otherTotal;
};

// The selection the case mode walks: the service lines of one insurer's
// local OMS coupons of the period with their coupon, doctor and attachment
// clinic, in the order of the register: clinic, card, visit date, main
// diagnosis, coupon, doctor's specialty, doctor, date rendered, service code.
// Coupons of an unknown attachment clinic and lines of an unknown doctor stay out.
RegisterSelection caseModeSelection(const Period &period, const InsurerCode &insurer);

// The case mode with all insurers makes nothing at all.
bool makesNothing(const LocalRegisterRequest &request);
// What the form and the command say of that choice instead of doing nothing silently.
QString makesNothingMessage();
// What they say after a run: the folder the documents went to.
QString writtenMessage(const LocalRegisterOutcome &outcome);

// Makes the documents of the local population for the choice of the form.
// The case mode with one insurer prices the coupons of the period, forms the
// cases and writes "Реестр.xlsx" and "Счет-факт.xlsx" under the start
// directory's "Отчеты/<insurer>"; with all insurers it makes nothing. The
// older modes write the register or the invoice alone, of one insurer or of
// all (OlderRegister.h). The listing "ошибки.prn" is rewritten in the
// current directory first. The work table temp_rees of the case mode stays
// on the connection db until it closes. The case mode reports its phases to
// the feedback ("Считаем посещения", "Собираем обращения", "Формируем реестр")
// and stops between them once cancelled, before any workbook is written.
LocalRegisterOutcome makeLocalRegister(TableSet &db, const Config &config,
    const LocalRegisterRequest &request, Feedback &feedback = Feedback::none());
