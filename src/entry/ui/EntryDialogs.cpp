/*
 * Opens the service dialog or the companion dialog modally for callers that include only this
 * header; a cancelled service dialog gives no line.
 */
#include "entry/ui/EntryDialogs.h"

#include "entry/ui/VVSoputU.h"
#include "entry/ui/VvodU.h"

namespace EntryDialogs {

std::optional<EnteredService> askServiceLine(const ServiceEntry &rules, QWidget *parent)
{
    TFVvod dialog(rules, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.line();
}

void addCompanions(TableSet &db, const QString &dbDir, qint64 iden, QWidget *parent)
{
    TFVVSoput dialog(db, dbDir, iden, parent);
    dialog.exec();
}

} // namespace EntryDialogs
