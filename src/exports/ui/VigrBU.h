#pragma once

#include "exports/PaymentPeriodExport.h"
#include "exports/ui/PeriodExportWindow.h"

// The period export of one payment group: the period and "Выгрузить".
class PaymentExportWindow : public PeriodExportWindow
{
    Q_OBJECT
public:
    PaymentExportWindow(PaymentExport kind, QWidget *parent);
};

// "Выгрузка данных за отчетный период по бюджету".
class TFVigrB : public PaymentExportWindow
{
    Q_OBJECT
public:
    explicit TFVigrB(QWidget *parent = nullptr)
        : PaymentExportWindow(PaymentExport::Budget, parent)
    {
    }
};

// "Выгрузка данных за отчетный период все, кроме ОМС и бюджета".
class TFVigrNOMS : public PaymentExportWindow
{
    Q_OBJECT
public:
    explicit TFVigrNOMS(QWidget *parent = nullptr)
        : PaymentExportWindow(PaymentExport::OtherPayments, parent)
    {
    }
};

// "Выгрузка данных по всем видам оплаты".
class TFVigrVse : public PaymentExportWindow
{
    Q_OBJECT
public:
    explicit TFVigrVse(QWidget *parent = nullptr)
        : PaymentExportWindow(PaymentExport::AllPayments, parent)
    {
    }
};
