#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// "Запонить файл родителей": the parents of newborns from an RMIS
// personal-data file picked in the dialog "l*.xml" (starting in the
// program's folder); the number of family rows written shows below.
class TFRod_ERMIS : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFRod_ERMIS(QWidget *parent = nullptr);

    QPushButton *convertButton() const { return m_convert; }
    QLabel *resultLabel() const { return m_result; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    QString chooseFile();
    void convert();

    QPushButton *m_convert;
    QLabel *m_result;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
