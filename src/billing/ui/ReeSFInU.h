#pragma once

#include "widgets/OperationWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
struct NonResidentRequest;

// "Формирование счет-фактуры и реестра для иногороднего населения": the
// register and invoice of the patients of other territories, the "XML"
// variant of the older modes, and the export of their coupons.
class TFReeSFIn : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReeSFIn(QWidget *parent = nullptr);

    QGroupBox *modeGroup() const { return m_modeBox; }
    QRadioButton *patientRegisterButton() const { return m_patientRegister; }
    QRadioButton *invoiceButton() const { return m_invoice; }
    QRadioButton *casesButton() const { return m_cases; }
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QCheckBox *allButton() const { return m_all; }
    QPushButton *makeButton() const { return m_make; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *xmlButton() const { return m_xml; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *resultLabel() const { return m_result; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void make(bool xml);
    void exportData();
    // The request of the form; false (with the message shown) when a condition is missing.
    bool readRequest(bool xml, NonResidentRequest &request);

    QButtonGroup *m_modes;
    QGroupBox *m_modeBox;
    QRadioButton *m_patientRegister;
    QRadioButton *m_invoice;
    QRadioButton *m_cases;
    DateField *m_from;
    DateField *m_to;
    QCheckBox *m_all;
    QPushButton *m_make;
    QPushButton *m_export;
    QPushButton *m_xml;
    QLabel *m_message;
    QLabel *m_result;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
