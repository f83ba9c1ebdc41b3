#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QLineEdit;
class QPushButton;

// "Восстановление": the repairs of the links between coupons and their rows;
// each button shows its result in its caption.
class TFVost : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFVost(QWidget *parent = nullptr);

    QPushButton *repairButton() const { return m_repair; }
    QPushButton *secondButton() const { return m_second; }
    QLineEdit *firstKeyField() const { return m_firstKey; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void repair();
    void repairSecond();

    QPushButton *m_repair;
    QPushButton *m_second;
    QLineEdit *m_firstKey;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
