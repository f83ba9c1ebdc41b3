#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress of a long job in its window: the phase's text, a progress
// bar in percent and the button "Прервать". It keeps the last state shown
// after the job ends.
class ProgressPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget *parent = nullptr);

    QLabel *phaseLabel() const { return m_phase; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

    void showFeedback(int percent, const QString &phase);
    void setRunning(bool running); // "Прервать" can be pressed only while a job runs

Q_SIGNALS:
    void cancelRequested();
    void phaseShown(const QString &phase);

private:
    QLabel *m_phase;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};
