#pragma once

#include "platform/TableSet.h"

#include <QtGlobal>

// Long jobs that write the shared clinic database in batches of whole coupons
// size each batch from how long the last one took, so that a batch holds the
// write lock about LongWriterBatchMilliseconds: the size changes by at most
// half or double at a time and never exceeds the largest size asked.
inline qsizetype nextBatchSize(qsizetype size, qint64 elapsedMs, qsizetype largest)
{
    const double factor
        = qBound(0.5, double(LongWriterBatchMilliseconds) / double(qMax<qint64>(elapsedMs, 1)), 2.0);
    return qBound<qsizetype>(1, qsizetype(double(size) * factor), largest);
}

// The size of a long job's first batch.
inline constexpr qsizetype FirstBatchSize = 2000;
