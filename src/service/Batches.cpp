/*
 * Runs a counted series of steps in successive write transactions, the first batch FirstBatchSize
 * steps or largest if smaller, each later size set from the time the previous batch took.
 */
#include "service/Batches.h"

#include "platform/TableSet.h"
#include "service/BatchSize.h"

#include <QElapsedTimer>

void inWriteBatches(const TableSet &set, qsizetype count, int largest, Feedback &feedback,
    const std::function<void(qsizetype)> &step)
{
    // No steps: the loop never runs, so progress is set to full here.
    if (count == 0)
        feedback.setProgress(100);
    qsizetype size = qMin<qsizetype>(FirstBatchSize, qMax(largest, 1));
    for (qsizetype at = 0; at < count;) {
        feedback.throwIfCancelled();
        QElapsedTimer timer;
        timer.start();
        const qsizetype end = qMin(count, at + size);
        WriteTransaction transaction(set);
        for (qsizetype i = at; i < end; ++i)
            step(i);
        transaction.commit();
        at = end;
        size = nextBatchSize(size, timer.elapsed(), qMax(largest, 1));
        feedback.setProgress(at, count);
    }
}
