/*
 * Settles the folder the program works in. chooseStartDirectory first calls
 * startDirectoryWithoutAsking, which tries the command line, then the current folder, then the
 * remembered path. It warns when a named folder is missing, then falls back to a folder dialog
 * that loops until a folder holds a clinic or offerClinic creates one there. The folder finally
 * chosen is written back to the user settings.
 */
#include "app/StartDirectory.h"

#include "db/ClinicDatabase.h"
#include "demo/DemoClinic.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "platform/TemplateFolders.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

const QString title = QStringLiteral("Велдора");
const QString rememberedKey = QStringLiteral("startDirectory");

// A folder counts when it holds veldora.ini, or when the database directory named by its
// configuration holds the table set.
bool isClinicDirectory(const QString &dir)
{
    return QFileInfo(QDir(dir).filePath(QStringLiteral("veldora.ini"))).isFile()
        || TableSet::existsIn(Config::read(dir).dbDir());
}

// A demo clinic of a few hundred coupons of last month, made in an empty folder.
void makeDemo(const QString &dir)
{
    DemoOptions options;
    options.templatesDir = programTemplatesDir();
    options.coupons = 400;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        makeDemoClinic(dir, options, Feedback::none());
    } catch (...) {
        // Restored on this path too, so a failing demo build does not leave the wait cursor on
        // while the exception goes on to the caller.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Offers a new or a demo clinic in a folder that holds none. Whether the folder can be used now.
bool offerClinic(const QString &dir)
{
    QMessageBox box(QMessageBox::Question, title,
        QStringLiteral("В каталоге %1 нет поликлиники.\nСоздать здесь новую поликлинику (пустую базу данных) "
                       "или демонстрационную?")
            .arg(QDir::toNativeSeparators(dir)));
    QPushButton *fresh = box.addButton(QStringLiteral("Новая"), QMessageBox::AcceptRole);
    QPushButton *demo = box.addButton(QStringLiteral("Демонстрационная"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Другой каталог"), QMessageBox::RejectRole);
    box.setDefaultButton(fresh);
    box.exec();
    // runGuarded's result decides whether the folder is accepted. "Другой каталог" or closing the
    // box gives false, and the folder dialog is shown again.
    if (box.clickedButton() == fresh)
        return runGuarded(nullptr, [&] { ClinicDatabase::createIfMissing(Config::read(dir)); });
    if (box.clickedButton() == demo)
        return runGuarded(nullptr, [&] { makeDemo(dir); });
    return false;
}

// Asks for a folder until one holds a clinic or the operator gives up (empty).
QString askForStartDirectory()
{
    for (;;) {
        const QString dir = QFileDialog::getExistingDirectory(
            nullptr, QStringLiteral("Стартовый каталог поликлиники"), QDir::homePath());
        if (dir.isEmpty())
            return QString();
        if (isClinicDirectory(dir) || offerClinic(dir))
            return dir;
    }
}

} // namespace

QString startDirectoryWithoutAsking(const QStringList &arguments, const QString &currentDir,
    const QString &remembered)
{
    // The first argument not starting with '-' wins. A relative one is resolved against currentDir
    // and returned without checking that it exists.
    for (const QString &arg : arguments.mid(1)) {
        if (!arg.startsWith(QLatin1Char('-')))
            return QDir::cleanPath(QDir(currentDir).absoluteFilePath(arg));
    }
    if (isClinicDirectory(currentDir))
        return currentDir;
    // A remembered path is taken only while it is still a folder; it need not hold a clinic.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return QString();
}

QString chooseStartDirectory(const QStringList &arguments)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("veldora"), QStringLiteral("veldora"));
    QString dir = startDirectoryWithoutAsking(arguments, QDir::currentPath(), settings.value(rememberedKey).toString());
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        QMessageBox::warning(nullptr, title,
            QStringLiteral("Стартовый каталог не найден: %1").arg(QDir::toNativeSeparators(dir)));
        dir.clear();
    }
    if (dir.isEmpty())
        dir = askForStartDirectory();
    // Cancelling stores nothing, so the previous path stays remembered.
    if (!dir.isEmpty())
        settings.setValue(rememberedKey, QDir(dir).absolutePath());
    return dir;
}
