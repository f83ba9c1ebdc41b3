/*
 * Prepares the demo month that benchmarks run against. makeBenchDemo builds a demo clinic sized by
 * the first argument, and BenchMonth builds it in a temporary directory, keeps its last month,
 * reads its configuration and opens its database, in member declaration order.
 */
#include "common/DemoMonth.h"

#include "db/ClinicDatabase.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>

DemoSummary makeBenchDemo(const QString &start, int argc, char **argv)
{
    DemoOptions options;
    options.coupons = argc > 1 ? QByteArray(argv[1]).toInt() : 60000;
    options.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны");
    return makeDemoClinic(start, options);
}

BenchMonth::BenchMonth(int argc, char **argv)
    : m_start(m_root.filePath(QStringLiteral("clinic")))
    , m_month(makeBenchDemo(m_start, argc, argv).months.last())
    , m_config(Config::read(m_start))
    , m_db(ClinicDatabase::open(m_config))
{
    QDir::setCurrent(m_start);
}

QString BenchMonth::folder(const QString &name) const
{
    const QString path = m_root.filePath(name);
    QDir().mkpath(path);
    return path;
}
