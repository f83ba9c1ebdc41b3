#pragma once

#include "registers/ServicesPreparation.h"
#include "widgets/OperationWindow.h"

#include <functional>

class ChoiceGroup;
class DateField;
class JobRunner;
class ProgressPanel;
class QCheckBox;
class QLabel;
class QPushButton;

// "Реестр оказанных услуг и посещений  по ОМС": prepares the work rows of a
// period, then writes the registers of services and visits from them, as many
// as asked, until the window closes.
class TFReesUsl : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReesUsl(QWidget *parent = nullptr);
    ~TFReesUsl() override;

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *prepareButton() const { return m_prepare; }
    QCheckBox *identifiedOption() const { return m_identified; }
    ChoiceGroup *kindGroup() const { return m_kinds; }
    ChoiceGroup *categoryGroup() const { return m_categories; }
    QPushButton *registerButton() const { return m_register; }
    QPushButton *emergencyButton() const { return m_emergency; }
    QPushButton *preventiveButton() const { return m_preventive; }
    QLabel *messageLabel() const { return m_message; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    using Writer = std::function<QString(const TableSet &, const QString &startDir)>;

    void prepare();
    void prepared(const ServicesPeriod &period, const PreparedServices &rows);
    void write(const Writer &writer, QPushButton *button);
    void enableRegisters(bool enabled);

    DateField *m_from;
    DateField *m_to;
    QPushButton *m_prepare;
    QCheckBox *m_identified;
    ChoiceGroup *m_kinds;
    ChoiceGroup *m_categories;
    QPushButton *m_register;
    QPushButton *m_emergency;
    QPushButton *m_preventive;
    QLabel *m_message;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    ServicesPeriod m_period;  // of the rows prepared
    PreparedServices m_rows;  // stored anew on the connection of each register's job
};
