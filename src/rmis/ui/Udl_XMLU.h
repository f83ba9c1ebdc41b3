#pragma once

#include "rmis/RmisRemoval.h"
#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QButtonGroup;
class QPushButton;
class QRadioButton;

// "Удаление добавлений из ЕРМИСа": deletes the coupons that came from the
// RMIS, of one insurer, of the non-residents, or all of them when no item of
// "Страховая" is chosen. The message naming the choice has a Cancel button;
// the count deleted becomes the button's caption.
class TFUdl_XML : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFUdl_XML(QWidget *parent = nullptr);

    QRadioButton *insurerItem(int index) const; // 0 "2778", 1 "2779", 2 "Иногородние"
    QPushButton *removeButton() const { return m_remove; }
    ProgressPanel *progressPanel() const { return m_progress; }

    RmisRemoval::Choice choice() const;

private:
    void remove();

    QButtonGroup *m_insurers;
    QPushButton *m_remove;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
