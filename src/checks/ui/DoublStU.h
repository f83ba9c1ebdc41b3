#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// "Проверка двойных статталонов": one button, the progress of the walk and
// the result, hidden until the end.
class TFDoublSt : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFDoublSt(QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_button; }
    ProgressPanel *progressPanel() const { return m_progress; }
    QLabel *resultLabel() const { return m_result; }

private:
    void run();

    QPushButton *m_button;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    QLabel *m_result;
};
