#pragma once

#include "registers/BudgetServices.h"
#include "widgets/OperationWindow.h"

class ChoiceGroup;
class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// The budget register of services and visits: prepares the budget work rows
// of a period, then writes registers from them until the window closes.
class TFReesUslB : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReesUslB(QWidget *parent = nullptr);
    ~TFReesUslB() override;

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *prepareButton() const { return m_prepare; }
    ChoiceGroup *kindGroup() const { return m_kinds; }
    ChoiceGroup *categoryGroup() const { return m_categories; }
    QPushButton *registerButton() const { return m_register; }
    QLabel *messageLabel() const { return m_message; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void prepare();
    void prepared(const ServicesPeriod &period, const PreparedBudgetServices &rows);
    void writeRegister();
    void enableRegister(bool enabled);

    DateField *m_from;
    DateField *m_to;
    QPushButton *m_prepare;
    ChoiceGroup *m_kinds;
    ChoiceGroup *m_categories;
    QPushButton *m_register;
    QLabel *m_message;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    ServicesPeriod m_period;
    PreparedBudgetServices m_rows; // stored anew on the connection of each register's job
};
