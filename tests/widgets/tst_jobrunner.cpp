// A window's long job on a worker thread: its own connection, its progress and
// phase on the panel while the window answers, "Прервать" ending it with
// "Прервано" at the window's catch site, its result handed back on the GUI
// thread, and a window closed under a running job.
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "testkit/JobDriver.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/TestKit.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

namespace {

// A window with a field, a start button and the progress panel.
struct JobWindow
{
    QDialog window;
    QPushButton *start = new QPushButton(QStringLiteral("Пуск"), &window);
    ProgressPanel *panel = new ProgressPanel(&window);
    JobRunner *runner = new JobRunner(&window, panel);

    JobWindow()
    {
        window.setWindowTitle(QStringLiteral("Окно"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(start);
        layout->addWidget(panel);
        window.show();
    }
};

// A job that reports a phase at 40 % and then works until it is cancelled.
int workUntilCancelled(TableSet &, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("Шаг"));
    feedback.setProgress(40);
    while (true) {
        feedback.throwIfCancelled();
        QThread::msleep(5);
    }
}

} // namespace

class TestJobRunner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void resultComesBackOnTheGuiThread();
    void progressShowsAndCancelStops();
    void errorShowsAtTheCatchSite();
    void closingTheWindowCancelsTheJob();

private:
    std::unique_ptr<TestClinic> m_clinic;
};

void TestJobRunner::init()
{
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->db().exec(QStringLiteral("INSERT INTO stat (Nub_k) VALUES ('1'), ('2')"));
}

void TestJobRunner::resultComesBackOnTheGuiThread()
{
    JobWindow w;
    QThread *jobThread = nullptr;
    int counted = -1;
    w.runner->start<int>(
        m_clinic->config(),
        [&](TableSet &db, Feedback &feedback) {
            jobThread = QThread::currentThread();
            feedback.setProgress(100);
            return db.scalar(QStringLiteral("SELECT count(*) FROM stat")).toInt();
        },
        [&](const int &count) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            counted = count;
        });
    QVERIFY(w.runner->isRunning());
    QVERIFY(waitForJob(&w.window));
    QCOMPARE(counted, 2);
    QVERIFY(jobThread && jobThread != qApp->thread());
    QCOMPARE(w.panel->bar()->value(), 100);
    QVERIFY(!w.panel->cancelButton()->isEnabled());
    QVERIFY(w.start->isEnabled());
}

void TestJobRunner::progressShowsAndCancelStops()
{
    JobWindow w;
    ModalAnswerer answerer;
    bool done = false;
    w.runner->start<int>(m_clinic->config(), workUntilCancelled, [&](const int &) { done = true; });
    QTRY_COMPARE(w.panel->bar()->value(), 40);
    QCOMPARE(w.panel->phaseLabel()->text(), QStringLiteral("Шаг"));
    QVERIFY(!w.start->isEnabled()); // the window's fields wait for the job
    QVERIFY(w.panel->cancelButton()->isEnabled());
    QTest::mouseClick(w.panel->cancelButton(), Qt::LeftButton);
    QVERIFY(waitForJob(&w.window));
    QCOMPARE(answerer.texts, QStringList { QStringLiteral("Прервано") });
    QVERIFY(!done);
    QVERIFY(w.start->isEnabled());
    QVERIFY(w.window.isVisible());
}

void TestJobRunner::errorShowsAtTheCatchSite()
{
    JobWindow w;
    ModalAnswerer answerer;
    m_clinic->loseDatabase(); // the job's own connection cannot open
    w.runner->start<int>(
        m_clinic->config(), [](TableSet &, Feedback &) { return 0; }, [](const int &) {});
    QVERIFY(waitForJob(&w.window));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(m_clinic->databaseLabel()),
        qPrintable(answerer.texts.first()));
}

void TestJobRunner::closingTheWindowCancelsTheJob()
{
    auto w = std::make_unique<JobWindow>();
    w->runner->start<int>(m_clinic->config(), workUntilCancelled, [](const int &) {});
    QTRY_COMPARE(w->panel->bar()->value(), 40);
    w.reset(); // returns only once the job has stopped
}

QTEST_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
