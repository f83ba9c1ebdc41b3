#pragma once

#include "widgets/OperationWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QLineEdit;
class QPushButton;

// "Формирование данных для  тарифа по одноканальному финанасированию": the
// period, the amount to divide and the three steps: the coupons' figures,
// the tariff (saved in "OK_TAR.DBF" on OK) and the listing of the figures.
class TFFTarOdK : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFFTarOdK(QWidget *parent = nullptr);

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QLineEdit *amountField() const { return m_amount; }
    QPushButton *collectButton() const { return m_collect; }
    QPushButton *computeButton() const { return m_compute; }
    QPushButton *listButton() const { return m_list; }
    QLabel *messageLabel() const { return m_message; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool periodGiven();
    void collect();
    void compute();
    void list();

    DateField *m_from;
    DateField *m_to;
    QPushButton *m_collect;
    QPushButton *m_compute;
    QPushButton *m_list;
    QLineEdit *m_amount;
    QLabel *m_message;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
