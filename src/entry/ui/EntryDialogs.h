#pragma once

#include "entry/ServiceEntry.h"

#include <optional>

class QWidget;
class TableSet;

// The entry dialogs that other windows open on a saved coupon, without
// knowing the dialog classes.
namespace EntryDialogs {

// "Ввод оказанных услуг" for one line by the given rules; empty when the
// operator leaves the dialog without saving.
std::optional<EnteredService> askServiceLine(const ServiceEntry &rules, QWidget *parent);

// The companion diagnoses of the saved coupon `iden`, added line by line.
void addCompanions(TableSet &db, const QString &dbDir, qint64 iden, QWidget *parent);

} // namespace EntryDialogs
