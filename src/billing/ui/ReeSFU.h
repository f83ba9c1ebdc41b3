#pragma once

#include "widgets/OperationWindow.h"

#include <memory>

class DateField;
class JobRunner;
class LookupCombo;
class ProgressPanel;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class TableSet;

// "Формирование счет-фактуры и реестра для местного населения": the register
// and invoice of the local population, for one insurer or for all.
class TFReeSF : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReeSF(QWidget *parent = nullptr);
    ~TFReeSF() override;

    QRadioButton *patientRegisterButton() const { return m_patientRegister; }
    QRadioButton *invoiceButton() const { return m_invoice; }
    QRadioButton *casesButton() const { return m_cases; }
    QRadioButton *allInsurersButton() const { return m_allInsurers; }
    QRadioButton *oneInsurerButton() const { return m_oneInsurer; }
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    LookupCombo *insurerList() const { return m_insurers; }
    QPushButton *makeButton() const { return m_make; }
    QPushButton *exportButton() const { return m_export; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *exportLabel() const { return m_exportDone; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void chooseInsurerScope();
    void make();
    void exportData();
    TableSet &database();

    QButtonGroup *m_modes;
    QRadioButton *m_patientRegister;
    QRadioButton *m_invoice;
    QRadioButton *m_cases;
    QRadioButton *m_allInsurers;
    QRadioButton *m_oneInsurer;
    DateField *m_from;
    DateField *m_to;
    LookupCombo *m_insurers;
    QPushButton *m_make;
    QPushButton *m_export;
    QLabel *m_message;
    QLabel *m_exportDone; // the completion of the insurer data export
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    // The clinic database of the form's lists and the export; a register runs
    // on a connection of its own, where its work table lives.
    std::unique_ptr<TableSet> m_db;
};
