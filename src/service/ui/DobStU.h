#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// "Пополнение статалонов с других ПК": the merge of the exchange folder's set,
// and (hidden) of a health centre's two dBASE files.
class TFDobSt : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFDobSt(QWidget *parent = nullptr);

    QPushButton *mergeButton() const { return m_merge; }
    QPushButton *healthCentreButton() const { return m_healthCentre; }
    QLabel *resultLabel() const { return m_result; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void merge(bool healthCentre);

    QPushButton *m_merge;
    QPushButton *m_healthCentre;
    QLabel *m_result;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
