#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QComboBox;
class QLabel;
class QPushButton;

// "Копирование базы данных (лучше делать ежедневно)": the coupon tables copied
// into a dated folder of the chosen drive.
class TFCopy : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFCopy(QWidget *parent = nullptr);

    QLabel *spaceLabel() const { return m_space; }
    QComboBox *driveBox() const { return m_drive; }
    QPushButton *copyButton() const { return m_copy; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void showSpace();
    void copy();

    QLabel *m_explain;
    QLabel *m_space;
    QComboBox *m_drive;
    QPushButton *m_copy;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
