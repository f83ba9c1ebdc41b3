#pragma once

#include <QList>
#include <QString>

// The coded values of the visit records, with the texts the windows show.
struct CodedValue
{
    QString code;
    QString text;
};

namespace CodedValues {

// The list of a field named "table.Field" (for example "stat.Vid_o"); empty when the field has none.
const QList<CodedValue> &of(const QString &tableField);
// The text of one code, empty when the code is not in the list.
QString textOf(const QString &tableField, const QString &code);

// Fixed codes other operations test against.
inline constexpr const char *localTerritory = "1137";
// Insurers of the local territory that the registers and checks name.
inline constexpr const char *insurer2778 = "2778"; // its attached population is counted apart (CHIS_2778)
inline constexpr const char *insurer2779 = "2779";
inline constexpr const char *insurer2989 = "2989";
inline constexpr const char *insurer1775 = "1775"; // billed together with 2778
inline constexpr const char *paymentOms = "1";
inline constexpr const char *paymentBudget = "2";
inline constexpr const char *paymentPaid = "3";
inline constexpr const char *paymentVoluntary = "4";
inline constexpr const char *paymentOther = "5";

} // namespace CodedValues
