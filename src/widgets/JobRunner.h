#pragma once

#include "platform/Config.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

class Feedback;
class ProgressPanel;
class QThread;
class QWidget;
class TableSet;

// Runs a window's long job on a worker thread with a connection of its own to
// the clinic database (a connection belongs to the thread that opened it),
// showing the job's feedback on a progress panel while the window stays
// responsive; the window's other fields wait disabled. "Прервать" cancels the
// job. When it ends, on the GUI thread, its result is handed to the window, or
// its error ("Прервано" after a cancel) shown at the window's one catch site.
class JobRunner : public QObject
{
    Q_OBJECT
public:
    JobRunner(QWidget *window, ProgressPanel *panel);
    ~JobRunner() override; // cancels a running job and waits for its end

    template<typename Result>
    void start(const Config &config, std::function<Result(TableSet &, Feedback &)> job,
        std::function<void(const Result &)> done)
    {
        auto result = std::make_shared<Result>();
        startJob(
            config, [job, result](TableSet &db, Feedback &feedback) { *result = job(db, feedback); },
            [done, result] { done(*result); });
    }

    bool isRunning() const;

Q_SIGNALS:
    void finished(); // the job's result or error has been shown

private:
    class PanelFeedback;

    void startJob(
        const Config &config, std::function<void(TableSet &, Feedback &)> job, std::function<void()> done);
    void finish();
    void lockWindow();
    void unlockWindow();

    QWidget *m_window;
    ProgressPanel *m_panel;
    std::unique_ptr<PanelFeedback> m_feedback;
    QThread *m_thread = nullptr;
    std::exception_ptr m_error; // written by the worker, read after its end
    std::function<void()> m_done;
    QList<QPointer<QWidget>> m_locked;
};
