#pragma once

#include "widgets/OperationWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// "Коэффициенты работы сотрудников": the period and "Расчитать", which writes
// "Отчеты/коэфф.xlsx" and "врачи.prn" and shows the workbook.
class TFKoef : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFKoef(QWidget *parent = nullptr);

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *computeButton() const { return m_compute; }
    QLabel *messageLabel() const { return m_message; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void compute();

    DateField *m_from;
    DateField *m_to;
    QPushButton *m_compute;
    QLabel *m_message;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
