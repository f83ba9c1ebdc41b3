#include "JobDriver.h"

#include "TestKit.h"
#include "widgets/JobRunner.h"

#include <QSignalSpy>
#include <QWidget>

bool waitForJob(QWidget *window, int timeoutMs)
{
    auto *runner = window->findChild<JobRunner *>();
    if (!runner || !runner->isRunning())
        return true;
    QSignalSpy ended(runner, &JobRunner::finished);
    return ended.wait(timeoutMs);
}

DatabaseHold::DatabaseHold(const QString &dbDir)
    : m_set(TableSet::open(dbDir))
{
    TableSet::setBusyTimeout(30000);
    m_set->exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

DatabaseHold::~DatabaseHold()
{
    m_set->exec(QStringLiteral("ROLLBACK"));
    TableSet::setBusyTimeout(TestClinic::busyTimeoutMs);
}

RecordingFeedback::RecordingFeedback(std::function<bool(const RecordingFeedback &)> cancelWhen)
    : m_cancelWhen(std::move(cancelWhen))
{
}

void RecordingFeedback::changed()
{
    if (phase() != phases.value(phases.size() - 1))
        phases << phase();
    if (percent() != percents.value(percents.size() - 1))
        percents << percent();
    if (m_cancelWhen && m_cancelWhen(*this))
        cancel();
}
