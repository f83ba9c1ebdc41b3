/*
 * Reports progress and takes cancellation across threads. The phase text is guarded by a mutex,
 * while the percent and the cancel flag are atomics, so the operation's thread can write and any
 * follower can read without more locking. changed() fires on every phase set, but only on a
 * percent that actually differs.
 */
#include "platform/Feedback.h"

#include "platform/Error.h"

#include <QMutexLocker>

Feedback &Feedback::none()
{
    // thread_local gives each thread its own unfollowed instance, so cancelling one thread's
    // instance never stops work on another thread.
    thread_local Feedback quiet;
    return quiet;
}

QString Feedback::cancelledText()
{
    return QStringLiteral("Прервано");
}

void Feedback::setPhase(const QString &text)
{
    {
        QMutexLocker lock(&m_phaseLock);
        m_phase = text;
    }
    changed();
}

void Feedback::setProgress(int percent)
{
    const int cut = qBound(0, percent, 100);
    if (m_percent.exchange(cut) != cut)
        changed();
}

void Feedback::setProgress(qint64 done, qint64 total)
{
    // With a total of 0 there is nothing left to do, so the result is 100. Done 3 of 8 gives 300 /
    // 8 = 37 by integer division.
    setProgress(total > 0 ? int(done * 100 / total) : 100);
}

void Feedback::throwIfCancelled() const
{
    if (isCancelled())
        throw Error(cancelledText());
}

void Feedback::cancel()
{
    m_cancelled = true;
}

bool Feedback::isCancelled() const
{
    return m_cancelled;
}

int Feedback::percent() const
{
    return m_percent;
}

QString Feedback::phase() const
{
    QMutexLocker lock(&m_phaseLock);
    return m_phase;
}
