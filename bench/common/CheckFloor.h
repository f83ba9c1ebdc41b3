#pragma once

#include <QDate>

class TableSet;

// The least work the OMS check "Проверить" needs: the OMS coupons filled in the
// period joined with their lines, every value the check reads taken once.
void omsCheckFloor(const TableSet &db, const QDate &from, const QDate &to);
