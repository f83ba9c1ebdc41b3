/*
 * Declares the section register window, exposing its widgets through const accessors while the
 * make step stays private.
 */
#pragma once

#include "widgets/OperationWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;
class QRadioButton;

// "Реестр по участкам": the register of local patients grouped by the
// section of their doctor.
class TFReesUch : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReesUch(QWidget *parent = nullptr);

    QRadioButton *sectionsButton() const { return m_sections; }
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *makeButton() const { return m_make; }
    QLabel *messageLabel() const { return m_message; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void make();

    // The only mode; `make` refuses to run while it is unchecked.
    QRadioButton *m_sections;
    DateField *m_from;
    DateField *m_to;
    QPushButton *m_make;
    QLabel *m_message;
    ProgressPanel *m_progress;
    // Initialized after `m_progress`, which it receives in its constructor.
    JobRunner *m_runner;
};
