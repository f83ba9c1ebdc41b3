#pragma once

#include "demo/DemoClinic.h"
#include "platform/Config.h"
#include "platform/Period.h"
#include "platform/TableSet.h"

#include <QTemporaryDir>
#include <memory>

#include <QString>

// The demo month the benchmarks measure: a demo clinic made in start with the
// built templates and one month of coupons, as many as the benchmark's first
// argument says (60,000 without one).
DemoSummary makeBenchDemo(const QString &start, int argc, char **argv);

// The demo month of a benchmark made in a temporary start directory, which
// becomes the current directory, with its configuration and the clinic
// database opened.
class BenchMonth
{
public:
    BenchMonth(int argc, char **argv);

    QString start() const { return m_start; }
    // A folder of the temporary directory beside the start directory, made on first use.
    QString folder(const QString &name) const;
    const DemoMonthSummary &month() const { return m_month; }
    Period period() const { return { m_month.from, m_month.to }; }
    const Config &config() const { return m_config; }
    TableSet &db() const { return *m_db; }

private:
    QTemporaryDir m_root;
    QString m_start;
    DemoMonthSummary m_month;
    Config m_config;
    std::unique_ptr<TableSet> m_db;
};
