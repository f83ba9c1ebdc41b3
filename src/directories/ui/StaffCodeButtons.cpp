/*
 * Lets the user pick an RMIS staff file in a non-native dialog opened in the program's folder,
 * then opens the clinic database and loads or recodes the staff codes from that file inside
 * runGuarded. A cancelled pick returns false before the database is opened.
 */
#include "directories/ui/StaffCodeButtons.h"

#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "rmis/StaffCodes.h"
#include "widgets/Fields.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace StaffCodeButtons {

namespace {

QString chooseFile(QWidget *window, const QString &filter)
{
    QFileDialog dialog(window, window->windowTitle(), QCoreApplication::applicationDirPath(),
        QStringLiteral("Файлы сотрудников РМИС (%1)").arg(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A rejected dialog or an empty selection gives an empty path, which both buttons treat as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

bool loadCodes(QWidget *window, const Config &config)
{
    const QString path = chooseFile(window, StaffCodes::loadFilter());
    // The database is opened anew on each click inside the guarded call, so opening it falls under
    // the same guard as the load itself.
    return !path.isEmpty() && runGuarded(window, [&] {
        const std::unique_ptr<TableSet> db = ClinicDatabase::open(config);
        StaffCodes::load(config, *db, path, Feedback::none());
    });
}

bool recodeCodes(QWidget *window, const Config &config)
{
    const QString path = chooseFile(window, StaffCodes::recodeFilter());
    return !path.isEmpty() && runGuarded(window, [&] {
        const std::unique_ptr<TableSet> db = ClinicDatabase::open(config);
        StaffCodes::recode(*db, path, Feedback::none());
    });
}

} // namespace StaffCodeButtons
