/*
 * Declares the OMS error-check window. Its accessors expose the period fields, the nurses'
 * checkbox, the per-check buttons and the message label. m_buttons, filled in the constructor,
 * maps each check to its button, and m_db owns the database that database() opens on first use.
 */
#pragma once

#include "widgets/OperationWindow.h"
#include "checks/OmsCheck.h"

#include <QHash>
#include <memory>

class DateField;
class QCheckBox;
class QLabel;
class QPushButton;
class TableSet;

// "Проверка на ошибки ОМС": the period, the nurses' test and a button per check.
class TFPrOsh : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFPrOsh(QWidget *parent = nullptr);
    ~TFPrOsh() override;

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QCheckBox *nursesBox() const { return m_nurses; }
    // QHash::value returns nullptr for a check with no inserted button.
    QPushButton *button(OmsCheck check) const { return m_buttons.value(check); }
    QLabel *messageLabel() const { return m_message; }

private:
    void run(OmsCheck check);
    TableSet &database();

    DateField *m_from;
    DateField *m_to;
    QCheckBox *m_nurses;
    QLabel *m_message;
    QHash<OmsCheck, QPushButton *> m_buttons;
    std::unique_ptr<TableSet> m_db;
};
