/*
 * Helpers for tests of background jobs: waiting for a window's JobRunner to finish, holding the
 * clinic database so that a job blocks at its first read, and a Feedback that records what an
 * operation reports. While a DatabaseHold lives it raises the shared busy timeout, and it restores
 * the test value when it goes. Create the hold before starting the job and destroy it to let the
 * job run. RecordingFeedback asks its condition after every change and can cancel from there.
 */
#include "JobDriver.h"

#include "TestKit.h"
#include "db/ClinicDatabase.h"
#include "platform/SqlDialect.h"
#include "widgets/JobRunner.h"

#include <QSignalSpy>
#include <QWidget>

bool waitForJob(QWidget *window, int timeoutMs)
{
    auto *runner = window->findChild<JobRunner *>();
    // A window with no runner, or with a runner that is not running, has nothing to wait for.
    if (!runner || !runner->isRunning())
        return true;
    QSignalSpy ended(runner, &JobRunner::finished);
    return ended.wait(timeoutMs);
}

DatabaseHold::DatabaseHold(const Config &config)
{
    // The long timeout makes this connection, and those opened while the hold lives, wait for
    // locks rather than fail.
    TableSet::setBusyTimeout(30000);
    m_set = ClinicDatabase::open(config);
    // On SQLite, BEGIN EXCLUSIVE on its own is the whole hold.
    if (m_set->dialect().engine() == SqlEngine::SQLite) {
        m_set->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        return;
    }
    // As a file's writer holds the whole file: every table, so that a job waits at its first read.
    QStringList tables;
    for (const QString &name : m_set->tableNames())
        tables << quotedName(name);
    m_set->exec(QStringLiteral("BEGIN"));
    m_set->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", "))));
}

DatabaseHold::~DatabaseHold()
{
    // The hold wrote nothing, so rolling back simply releases it. The busy timeout then returns to
    // the value TestClinic sets.
    m_set->exec(QStringLiteral("ROLLBACK"));
    TableSet::setBusyTimeout(TestClinic::busyTimeoutMs);
}

RecordingFeedback::RecordingFeedback(std::function<bool(const RecordingFeedback &)> cancelWhen)
    : m_cancelWhen(std::move(cancelWhen))
{
}

void RecordingFeedback::changed()
{
    // value() on an empty list gives an empty string and 0, so only changes are appended. For
    // example, percents reported as 0, 0, 10, 10, 50 record [10, 50].
    if (phase() != phases.value(phases.size() - 1))
        phases << phase();
    if (percent() != percents.value(percents.size() - 1))
        percents << percent();
    if (m_cancelWhen && m_cancelWhen(*this))
        cancel();
}
