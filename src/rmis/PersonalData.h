#pragma once

#include <QString>

struct ConversionRun;

// The personal-data passes of the conversion of an RMIS package: each PERS
// completes every coupon of its patient (ID_PAC) that the case passes wrote:
// name, sex, birth date, document, SNILS and the address from kladr.dbf and
// street.dbf; a newborn's coupon gets its parent in family, a non-resident's
// its registrat row.
enum class PersonalDataKind { Cases, Oncology };
void convertPersonalData(ConversionRun &run, const QString &path, PersonalDataKind kind);

// The end of the conversion: the summary appended to the error list (coupons
// converted, services per doctor and per nurse) and the button's caption.
struct ConversionSummary
{
    int coupons = 0;
    QString caption;
};
ConversionSummary writeSummary(ConversionRun &run);
