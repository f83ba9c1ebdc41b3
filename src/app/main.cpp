#include "app/GlavMenP.h"
#include "platform/Config.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Config::recordStartDir(QDir::currentPath());
    TFGlavMen window;
    window.show();
    return app.exec();
}
