#pragma once

#include "exports/PeriodExport.h"
#include "platform/Period.h"
#include "widgets/OperationWindow.h"

#include <functional>

class DateField;
class JobRunner;
class ProgressPanel;
class QGridLayout;
class QLabel;
class QPushButton;

// The windows of the period exports: "За период" with "С" and "по", the
// button "Выгрузить", the missing-date message and the result label, each
// export run as a long job with its progress.
class PeriodExportWindow : public OperationWindow
{
    Q_OBJECT
public:
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *exportButton() const { return m_export; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *resultLabel() const { return m_result; }
    ProgressPanel *progressPanel() const { return m_progress; }

protected:
    using Job = std::function<PeriodExportOutcome(TableSet &, const Config &, const Period &, Feedback &)>;

    PeriodExportWindow(const QString &caption, QWidget *parent);
    // Places a further button: beside "Выгрузить" (column 2) or on the row below it (row 3).
    void addButton(QPushButton *button, int row, int column, int columnSpan);
    // Refuses a missing date (the message, the focus on the first date), else runs the job.
    void run(const Job &job);

private:
    DateField *m_from;
    DateField *m_to;
    QPushButton *m_export;
    QLabel *m_message;
    QLabel *m_result;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    QGridLayout *m_grid;
};
