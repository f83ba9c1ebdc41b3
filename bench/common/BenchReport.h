#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

// Times a job beside its floor (the least work the same data needs), and prints
// one row: job, time, floor, ratio, peak memory of the process so far.
double timeMs(const std::function<void()> &job, int repeats = 1); // best of the repeats
void printHeader();
void printRow(const QString &job, double ms, const QString &floorName, double floorMs);
