#pragma once

#include "platform/Feedback.h"

#include <QtGlobal>
#include <functional>

class TableSet;

// Runs step(i) for i from 0 to count - 1 in write transactions of the set, each
// a batch sized by nextBatchSize (at most largest steps), the cancel flag
// polled and the progress reported between batches.
void inWriteBatches(const TableSet &set, qsizetype count, int largest, Feedback &feedback,
    const std::function<void(qsizetype)> &step);
