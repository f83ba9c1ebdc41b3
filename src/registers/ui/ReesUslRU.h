#pragma once

#include "widgets/OperationWindow.h"

class ChoiceGroup;
class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// "Реестр оказанных услуг и посещений кроме ОМС и бюджета": the listings of
// paid, voluntary-insurance and other services by doctors, patients or
// organisations, one per press of "Сформировать".
class TFReesUslR : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReesUslR(QWidget *parent = nullptr);
    ~TFReesUslR() override;

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    ChoiceGroup *paymentGroup() const { return m_payments; }
    ChoiceGroup *listingGroup() const { return m_listings; }
    QPushButton *makeButton() const { return m_make; }
    QLabel *messageLabel() const { return m_message; }
    ProgressPanel *progressPanel() const { return m_progress; }

private:
    void make();

    DateField *m_from;
    DateField *m_to;
    ChoiceGroup *m_payments;
    ChoiceGroup *m_listings;
    QPushButton *m_make;
    QLabel *m_message;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
