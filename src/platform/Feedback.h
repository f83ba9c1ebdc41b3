#pragma once

#include <QMutex>
#include <QString>
#include <atomic>

// What a long operation tells whoever follows it, and how it is told to stop.
// The operation (on its own thread) reports its phase and its progress in
// percent and polls the cancel flag between batches; the follower (a window
// on the GUI thread, the command line) reads them and may cancel at any time.
// An operation that sees the flag stops as a failed one would and reports
// "Прервано".
class Feedback
{
public:
    Feedback() = default;
    virtual ~Feedback() = default;
    Feedback(const Feedback &) = delete;
    Feedback &operator=(const Feedback &) = delete;

    // The feedback of an operation nobody follows (one per thread).
    static Feedback &none();
    // The text of the error a cancelled operation stops with: "Прервано".
    static QString cancelledText();

    // The operation's side.
    void setPhase(const QString &text);
    void setProgress(int percent); // cut to 0..100
    void setProgress(qint64 done, qint64 total);
    void throwIfCancelled() const; // Error with cancelledText() once cancelled

    // The follower's side, from any thread.
    void cancel();
    bool isCancelled() const;
    int percent() const;
    QString phase() const;

protected:
    // Called on the operation's thread when the phase is set or the percent changes.
    virtual void changed() { }

private:
    std::atomic<bool> m_cancelled { false };
    std::atomic<int> m_percent { 0 };
    mutable QMutex m_phaseLock;
    QString m_phase;
};
