#pragma once

#include "exports/OmsPeriodExport.h"
#include "widgets/OperationWindow.h"

#include <functional>

class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// "Выгрузка данных за отчетный период по ОМС": the period, the period export
// and the identification package, each run as a long job with its progress.
class TFVigr : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFVigr(QWidget *parent = nullptr);

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *identificationButton() const { return m_identification; }
    QPushButton *xmlButton() const { return m_xml; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *resultLabel() const { return m_result; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    using Job = std::function<OmsExportOutcome(TableSet &, const Config &, const Period &, Feedback &)>;
    void run(const Job &job);

    DateField *m_from;
    DateField *m_to;
    QPushButton *m_export;
    QPushButton *m_identification;
    QPushButton *m_xml;
    QLabel *m_message;
    QLabel *m_result;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
