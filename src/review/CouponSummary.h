#pragma once

#include <QString>
#include <optional>

class TableSet;

// The line the coupon commands print for a saved coupon: Iden, card, policy,
// surname, name, patronymic, visit date, main diagnosis, filling date, last
// service date, Mkod, K_SUM, St_Mek and VIB, each shown by its type in the
// catalogue (dates as dd.MM.yyyy), separated by tabs.
namespace CouponSummary {

// None when the coupon table (stat, or arxstat of the archive) has no coupon of that Iden.
std::optional<QString> line(const TableSet &db, qint64 iden, const QString &table = QStringLiteral("stat"));

} // namespace CouponSummary
