#pragma once

#include "widgets/OperationWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

// "Проверка двойных статталонов": one button, the progress of the walk and
// the result, hidden until the end.
class TFDoublSt : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFDoublSt(QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_button; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *resultLabel() const { return m_result; }

private:
    void run();
    void showProgress(qint64 done, qint64 total);

    QPushButton *m_button;
    QProgressBar *m_progress;
    QLabel *m_result;
};
