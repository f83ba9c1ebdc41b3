#pragma once

#include <QString>

class Feedback;
class TableSet;

// "Удаление добавлений из ЕРМИСа": the coupons that came from the RMIS (a
// non-blank Id_RMIS) deleted with all their dependent rows; registrat rows
// and archived coupons stay.
namespace RmisRemoval {

enum class Choice {
    All,          // no insurer chosen
    Insurer2778,  // Company "2778"
    Insurer2779,  // Company "2779"
    NonResidents, // Terr other than the home territory "1137", whatever the insurer
};

// The message naming what the choice removes ("Удаляться добавления ЕРМИС ...").
QString message(Choice choice);

// Deletes the chosen coupons in the order they were saved, whole coupons in
// short write transactions, with progress and cancel between them. Returns
// how many were deleted. A failure or a cancel leaves every coupon whole:
// those of the batches done are gone, the others are there with all their rows.
int remove(TableSet &db, Choice choice, Feedback &feedback);

} // namespace RmisRemoval
