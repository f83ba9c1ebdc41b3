#pragma once

#include "widgets/OperationWindow.h"
#include "checks/BudgetCheck.h"

#include <memory>

class DateField;
class QLabel;
class QPushButton;
class TableSet;

// The check of the coupons of one payment group: the period and "Проверить".
class PaymentCheckWindow : public OperationWindow
{
    Q_OBJECT
public:
    PaymentCheckWindow(PaymentCheck check, QWidget *parent);
    ~PaymentCheckWindow() override;

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *checkButton() const { return m_button; }
    QLabel *messageLabel() const { return m_message; }

private:
    void run();

    PaymentCheck m_check;
    DateField *m_from;
    DateField *m_to;
    QPushButton *m_button;
    QLabel *m_message;
    std::unique_ptr<TableSet> m_db;
};

// "Проверка на ошибки бюджет".
class TFPrOshB : public PaymentCheckWindow
{
    Q_OBJECT
public:
    explicit TFPrOshB(QWidget *parent = nullptr)
        : PaymentCheckWindow(PaymentCheck::Budget, parent)
    {
    }
};

// "Проверка ошибок по платным, ДМС и другим".
class TFPrOshDr : public PaymentCheckWindow
{
    Q_OBJECT
public:
    explicit TFPrOshDr(QWidget *parent = nullptr)
        : PaymentCheckWindow(PaymentCheck::Other, parent)
    {
    }
};
