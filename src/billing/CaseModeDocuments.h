#pragma once

#include "billing/ClinicData.h"
#include "billing/FundFiles.h"
#include "billing/RegisterTotals.h"

#include <QDate>
#include <QHash>
#include <optional>

class Workbook;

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

// Pieces the local registers share.

// The period as the documents show it: "dd.mm.yyyy по dd.mm.yyyy".
QString periodText(const QDate &from, const QDate &to);
// A policy of 16 characters (a unified policy number) gets the prefix "енп".
QString registerPolicyText(const QString &policy);

// The register's title: (1,1) the title and today in quotes, (2,1) the
// period, (3,2) the clinic's short name.
void writeRegisterTitle(
    Workbook &wb, const QString &title, const QDate &from, const QDate &to, const ClinicData &clinic);
// A coupon's row of the register: columns 1 to 10 and 12 to 16.
void writeRegisterCouponRow(Workbook &wb, int row, const WorkTable &table, const RegisterCoupon &c);
// The title ("СЧЕТ №___________от  " unless another is given) and the
// period's last day in quotes.
QString invoiceTitle(const QDate &to, const QString &title = QStringLiteral("СЧЕТ №___________от  "));
// The chief in columns 1 and 2 (merged with 3, wrapping), the accountant's
// label in its column (merged up to the name's) and the accountant's name;
// the row's height fits the lines.
void writeInvoiceSignatures(
    Workbook &wb, int row, const ClinicData &clinic, int accountantColumn = 4, int accountantNameColumn = 6);

// The summary block of a register, one line at a time from a row on:
// label in column 1, unit in 2, quantity in 3, cost in 4.
class RegisterSummaryWriter
{
public:
    RegisterSummaryWriter(Workbook &wb, int row)
        : m_wb(wb)
        , m_row(row)
    {
    }
    int row() const { return m_row; }

    void header(); // "Единица объема", "Количество", "Стоимость"
    void label(const QString &text);
    // Bold "Times New Roman" 10 over columns A to E.
    void boldCost(const QString &text, Money cost, std::optional<Quantity> quantity = std::nullopt);
    void cost(const QString &text, Money cost);
    void quantity(const QString &text, const QString &unit, double quantity);
    void price(const QString &text, const QString &unit, Money price); // in the quantity column
    void amount(const QString &text, const QString &unit, const Amount &a);
    void casesColumn(int cases); // "обращений" and the count in columns 5 and 6 of the last line
    // The header, the attached total and the per-head rows every register's summary begins with.
    void perHeadRows(const CaseModeReport &report);

private:
    Workbook &m_wb;
    int m_row;
};
