/*
 * Declares the budget register window, exposing its widgets through const accessors while the make
 * step stays private.
 */
#pragma once

#include "widgets/OperationWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

// "Формирование счет-фактуры и реестра для по бюджету": the budget's register
// of treated patients or its summary invoice.
class TFReeSFB : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReeSFB(QWidget *parent = nullptr);

    QRadioButton *patientRegisterButton() const { return m_patientRegister; }
    QRadioButton *invoiceButton() const { return m_invoice; }
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *makeButton() const { return m_make; }
    QLabel *messageLabel() const { return m_message; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void ReestFormir();

    // Makes the two mode radio buttons exclusive and answers whether either is checked before a
    // run starts.
    QButtonGroup *m_modes;
    QRadioButton *m_patientRegister;
    QRadioButton *m_invoice;
    DateField *m_from;
    DateField *m_to;
    QPushButton *m_make;
    QLabel *m_message;
    ProgressPanel *m_progress;
    // Runs the register job and reports through `m_progress`, which it is given at construction;
    // `m_progress` must therefore be initialized before it.
    JobRunner *m_runner;
};
