#pragma once

#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/TableSet.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

// Waits until the job a window started on its worker thread has ended and its
// result or error has been shown; true when it ended in time (or none ran).
bool waitForJob(QWidget *window, int timeoutMs = 30000);

// While it lives, holds the clinic database (an exclusive transaction of its
// own; on a server, every table locked against readers too), so that a
// job started meanwhile waits at its first read: a test can press "Прервать"
// before the job has done anything. New connections wait for the hold instead
// of giving up.
class DatabaseHold
{
public:
    explicit DatabaseHold(const Config &config);
    ~DatabaseHold();

private:
    std::unique_ptr<TableSet> m_set;
};

// A feedback that keeps what an operation reports (each change of the phase,
// from none, and of the percent, from 0) and cancels itself once the
// condition given holds.
class RecordingFeedback : public Feedback
{
public:
    explicit RecordingFeedback(std::function<bool(const RecordingFeedback &)> cancelWhen = {});
    QStringList phases;
    QList<int> percents;

protected:
    void changed() override;

private:
    std::function<bool(const RecordingFeedback &)> m_cancelWhen;
};
