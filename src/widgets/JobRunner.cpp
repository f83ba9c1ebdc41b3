/*
 * Runs one job at a time on a QThread. startJob keeps the completion callback, makes a fresh
 * PanelFeedback, disables the window's other direct children and starts a thread that opens its
 * own database, calls the job and keeps any exception in m_error. The feedback sends percent and
 * phase to the panel through queued calls, and the panel's cancel signal reaches it. When the
 * thread reports finished, finish joins and deletes the thread, re-enables the widgets and, inside
 * runGuarded, rethrows the error or calls done, then emits finished.
 */
#include "widgets/JobRunner.h"

#include "db/ClinicDatabase.h"
#include "platform/Feedback.h"
#include "widgets/Fields.h"
#include "widgets/ProgressPanel.h"

#include <QThread>

// Hands each change of the worker's feedback to the panel on the GUI thread.
class JobRunner::PanelFeedback : public Feedback
{
public:
    explicit PanelFeedback(JobRunner *runner)
        : m_runner(runner)
    {
    }

protected:
    void changed() override
    {
        // percent and phase are read on the worker thread and captured by value, so the queued
        // call shows this change's values in the thread the runner lives in.
        QMetaObject::invokeMethod(
            m_runner,
            [runner = m_runner, percent = percent(), phase = phase()] {
                runner->m_panel->showFeedback(percent, phase);
            },
            Qt::QueuedConnection);
    }

private:
    JobRunner *m_runner;
};

JobRunner::JobRunner(QWidget *window, ProgressPanel *panel)
    : QObject(panel)
    , m_window(window)
    , m_panel(panel)
{
    connect(panel, &ProgressPanel::cancelRequested, this, [this] {
        // m_feedback is null until the first job starts.
        if (m_feedback)
            m_feedback->cancel();
    });
}

JobRunner::~JobRunner()
{
    if (!m_thread)
        return;
    // Cancelling first lets the job stop early; wait must return before delete, since destroying a
    // running QThread is an error in Qt.
    m_feedback->cancel();
    m_thread->wait();
    delete m_thread;
}

bool JobRunner::isRunning() const
{
    return m_thread != nullptr;
}

void JobRunner::startJob(
    const Config &config, std::function<void(TableSet &, Feedback &)> job, std::function<void()> done)
{
    // A second start while a job runs is ignored silently.
    if (m_thread)
        return;
    m_feedback = std::make_unique<PanelFeedback>(this);
    m_done = std::move(done);
    m_error = nullptr;
    // The raw feedback pointer stays valid: m_feedback is replaced only by the next startJob,
    // which cannot begin until finish clears m_thread.
    m_thread = QThread::create([this, config, job = std::move(job), feedback = m_feedback.get()] {
        try {
            const std::unique_ptr<TableSet> db = ClinicDatabase::open(config);
            job(*db, *feedback);
        } catch (...) {
            // Any exception type is kept, and m_error is read only after the thread has ended.
            m_error = std::current_exception();
        }
    });
    // finished is emitted from the worker thread, so finish runs queued in this object's thread.
    connect(m_thread, &QThread::finished, this, &JobRunner::finish);
    m_panel->showFeedback(0, QString());
    m_panel->setRunning(true);
    m_panel->show();
    lockWindow();
    m_thread->start();
}

void JobRunner::finish()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_panel->setRunning(false);
    unlockWindow();
    // Both members are taken out first, so done may start the next job without its state being
    // overwritten.
    const std::exception_ptr error = std::exchange(m_error, nullptr);
    const std::function<void()> done = std::exchange(m_done, {});
    runGuarded(m_window, [&] {
        if (error)
            std::rethrow_exception(error);
        done();
    });
    Q_EMIT finished();
}

// Disables the window's fields and buttons, all but the panel, for the job's time.
void JobRunner::lockWindow()
{
    const auto children = m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children) {
        // The panel and its ancestors stay enabled so Прервать works; already disabled widgets are
        // skipped, so unlocking never enables what was off before.
        if (w == m_panel || w->isAncestorOf(m_panel) || !w->isEnabled() || w->isWindow())
            continue;
        w->setEnabled(false);
        m_locked << w;
    }
}

void JobRunner::unlockWindow()
{
    // QPointer is null for a widget deleted during the job, which is then skipped.
    for (const QPointer<QWidget> &w : std::exchange(m_locked, {})) {
        if (w)
            w->setEnabled(true);
    }
}
