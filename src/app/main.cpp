#include "app/GlavMenP.h"
#include "app/StartDirectory.h"
#include "platform/Config.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

// "--quit-when-shown" ends the program once the main window is up and the
// structure upgrade done: the start timed as a whole process.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString startDir = chooseStartDirectory(QApplication::arguments());
    if (startDir.isEmpty())
        return 0;
    QDir::setCurrent(startDir); // listings are written to the current directory, as when started there
    Config::recordStartDir(startDir);
    TFGlavMen window;
    window.show();
    if (QApplication::arguments().contains(QStringLiteral("--quit-when-shown"))) {
        QTimer::singleShot(0, &window, [&window] {
            window.runStartupUpgrade();
            QApplication::quit();
        });
    }
    return app.exec();
}
