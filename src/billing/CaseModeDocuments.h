#pragma once

#include "billing/ClinicData.h"
#include "billing/FundFiles.h"
#include "billing/RegisterTotals.h"

#include <QDate>
#include <QHash>
#include <optional>

// The insurer's bank data (D_str) as the invoice shows it.
struct PayerData
{
    QString name;
    QString address;
    QString inn;
    QString kpp;

    // The D_str row of the insurer code; empty when there is none.
    static std::optional<PayerData> load(const TableSet &db, const QString &insurer);
};

// What the two documents of a case-mode register are written from.
struct CaseModeReport
{
    const ClinicData &clinic;
    const WorkTable &table;
    const RegisterTotals &totals;
    PerHeadNorm norm;
    QDate from;
    QDate to;
    QString insurer;
    std::optional<PayerData> payer;

    Money attachedTotal() const { return norm.amount() + totals.billedApart(); }
    QString outputFolder() const; // "Отчеты/<insurer>"
};

// "Реестр.xlsx": one row per coupon from row 6, then the summary block.
// Returns the path written.
QString writeCaseModeRegister(const QString &startDir, const CaseModeReport &report);
// "Счет-факт.xlsx": the sheets "прикреприленному" and "неприкре".
QString writeCaseModeInvoice(const QString &startDir, const CaseModeReport &report);
