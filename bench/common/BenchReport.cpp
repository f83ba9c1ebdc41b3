#include "common/BenchReport.h"

#include <QFile>
#include <QTextStream>
#include <limits>

namespace {

QString peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).simplified());
    }
    return QStringLiteral("?");
}

} // namespace

double timeMs(const std::function<void()> &job, int repeats)
{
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
    QTextStream(stdout) << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                               .arg(QStringLiteral("job"), -44)
                               .arg(QStringLiteral("time ms"), 10)
                               .arg(QStringLiteral("floor"), -34)
                               .arg(QStringLiteral("floor ms"), 10)
                               .arg(QStringLiteral("ratio"), 7)
                               .arg(QStringLiteral("peak mem"), 12);
}

void printRow(const QString &job, double ms, const QString &floorName, double floorMs)
{
    QTextStream(stdout) << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                               .arg(job, -44)
                               .arg(ms, 10, 'f', 2)
                               .arg(floorName, -34)
                               .arg(floorMs, 10, 'f', 2)
                               .arg(floorMs > 0 ? ms / floorMs : 0.0, 7, 'f', 2)
                               .arg(peakMemory(), 12);
}
