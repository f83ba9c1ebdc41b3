#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

// Times a job beside its floor (the least work the same data needs), and prints
// one row: job, time, floor, ratio, peak memory of the process so far. When the
// environment names a file in VELDORA_BENCH_TABLE, the row is also appended to
// it (tab-separated), so that scripts/bench prints one table of every benchmark.
double timeMs(const std::function<void()> &job, int repeats = 1); // best of the repeats
void printHeader();
// peakKb: the peak memory of the job when it ran elsewhere (a child process); by default this process's.
void printRow(const QString &job, double ms, const QString &floorName, double floorMs, qint64 peakKb = -1);
