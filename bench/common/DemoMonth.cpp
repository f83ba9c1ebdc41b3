#include "common/DemoMonth.h"

#include <QByteArray>
#include <QCoreApplication>

DemoSummary makeBenchDemo(const QString &start, int argc, char **argv)
{
    DemoOptions options;
    options.coupons = argc > 1 ? QByteArray(argv[1]).toInt() : 60000;
    options.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны");
    return makeDemoClinic(start, options);
}
