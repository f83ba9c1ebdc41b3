/*
 * Finds or makes the shared large clinic. VELDORA_BENCH_CLINIC, or otherwise a fixed folder under
 * the system temporary directory, is reused when it already holds veldora.ini; if not, the demo
 * generator fills it with largeClinicPersons persons.
 */
#include "common/LargeClinic.h"

#include "demo/DemoClinic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

QString largeClinicStart()
{
    QString start = qEnvironmentVariable("VELDORA_BENCH_CLINIC");
    if (start.isEmpty())
        start = QDir::temp().filePath(QStringLiteral("veldora-bench-large-clinic"));
    if (QFileInfo::exists(QDir(start).filePath(QStringLiteral("veldora.ini"))))
        return start;
    DemoOptions options;
    options.persons = largeClinicPersons;
    options.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны");
    QTextStream(stdout) << "making the large clinic in " << start << "\n";
    makeDemoClinic(start, options);
    return start;
}
