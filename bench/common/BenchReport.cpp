/*
 * Timing and table output for the benches. timeMs keeps the fastest of repeated runs. printHeader
 * and printRow write fixed-width columns to stdout; printRow also appends its cells,
 * tab-separated, to the file named by VELDORA_BENCH_TABLE when that variable is set. A row's peak
 * memory is the figure passed in, or this process's VmHWM when that figure is negative.
 */
#include "common/BenchReport.h"

#include <QFile>
#include <QTextStream>
#include <limits>

namespace {

// VmHWM of this process, in kB; -1 when unknown.
qint64 peakKbOfProcess()
{
    // /proc/self/status exists only on Linux; elsewhere the open fails and the peak is unknown.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified().split(' ').first().toLongLong();
    }
    return -1;
}

QString megabytes(qint64 kb)
{
    // An unknown peak, -1, prints as "?".
    return kb < 0 ? QStringLiteral("?") : QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
}

void appendToTable(const QStringList &cells)
{
    const QString path = qEnvironmentVariable("VELDORA_BENCH_TABLE");
    // With the variable unset, rows go only to stdout.
    if (path.isEmpty())
        return;
    QFile table(path);
    if (table.open(QIODevice::Append))
        table.write(cells.join(QLatin1Char('\t')).toUtf8() + '\n');
}

} // namespace

double timeMs(const std::function<void()> &job, int repeats)
{
    // Starting at the largest double lets the first run set best; with repeats 0 that largest
    // value is returned.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        job();
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void printHeader()
{
    // Negative widths left-align the text columns; positive widths right-align the figures.
    QTextStream(stdout) << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                               .arg(QStringLiteral("job"), -44)
                               .arg(QStringLiteral("time ms"), 10)
                               .arg(QStringLiteral("floor"), -34)
                               .arg(QStringLiteral("floor ms"), 10)
                               .arg(QStringLiteral("ratio"), 7)
                               .arg(QStringLiteral("peak mem"), 12);
}

void printRow(const QString &job, double ms, const QString &floorName, double floorMs, qint64 peakKb)
{
    const QString peak = megabytes(peakKb < 0 ? peakKbOfProcess() : peakKb);
    // The ratio is 0 when there is no floor time.
    const double ratio = floorMs > 0 ? ms / floorMs : 0.0;
    QTextStream(stdout) << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                               .arg(job, -44)
                               .arg(ms, 10, 'f', 2)
                               .arg(floorName, -34)
                               .arg(floorMs, 10, 'f', 2)
                               .arg(ratio, 7, 'f', 2)
                               .arg(peak, 12);
    appendToTable({ job, QString::number(ms, 'f', 2), floorName, QString::number(floorMs, 'f', 2),
        QString::number(ratio, 'f', 2), peak });
}
