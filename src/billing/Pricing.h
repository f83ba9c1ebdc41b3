#pragma once

#include "platform/Money.h"

#include <QString>
#include <optional>

// The small rules every register and check prices OMS care by.

// An adult is older than 17 on the visit date; a child younger than 18.
inline bool isAdultAge(quint16 age)
{
    return age > 17;
}

// Specialties with fixed roles.
inline const QString xraySpecialty = QStringLiteral("039");
inline const QString obstetricsSpecialty = QStringLiteral("001");
// "063" to "067", both ends included.
bool isDentalSpecialty(const QString &specialty);

// The level letter of a line's level digit: "3" Р, "4" Г, "5" К, else empty
// (which matches no licence).
QString levelLetter(const QString &levelDigit);

// A service line is taken into a register only when this holds: four codes
// need the contract mark "Э" and a fitting sex and main diagnosis.
bool serviceAdmitted(
    const QString &serviceCode, const QString &mainDiagnosis, const QString &sex, const QString &contract);

// Groups of price columns; each has an adult and a child column, plain and "i".
enum class ColumnGroup { R, S, G, K, H, D };
constexpr int columnGroupCount = 6;

// The group a line is priced from, by level letter and the clinic's GS.
std::optional<ColumnGroup> lineColumnGroup(const QString &levelLetter, const QString &gs);
// The group a case is priced from, by level digit: cases have no S column.
std::optional<ColumnGroup> caseColumnGroup(const QString &levelDigit, const QString &gs);

// The column name of a group ("Gv", "Gd", "Gvi", "Gdi").
QString priceColumnName(ColumnGroup group, bool child, bool stom = false);

// The emergency amount of a round-the-clock visit: TARIF * 1.1 in exact
// arithmetic, cut down to whole kopecks.
Money emergencyAmount(Money tarif);
