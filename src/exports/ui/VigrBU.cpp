/*
 * Gives each payment kind its window caption and connects "Выгрузить" to exportPaymentPeriod for
 * that kind. The period check and the job run come from PeriodExportWindow.
 */
#include "exports/ui/VigrBU.h"

#include <QPushButton>

namespace {

QString captionOf(PaymentExport kind)
{
    switch (kind) {
    case PaymentExport::Budget:
        return QStringLiteral("Выгрузка данных за отчетный период по бюджету");
    case PaymentExport::OtherPayments:
        return QStringLiteral("Выгрузка данных за отчетный период все, кроме ОМС и бюджета");
    case PaymentExport::AllPayments:
        break;
    }
    return QStringLiteral("Выгрузка данных по всем видам оплаты");
}

} // namespace

PaymentExportWindow::PaymentExportWindow(PaymentExport kind, QWidget *parent)
    : PeriodExportWindow(captionOf(kind), parent)
{
    // kind is captured by value in both lambdas, so each click runs this window's own kind.
    connect(exportButton(), &QPushButton::clicked, this, [this, kind] {
        run([kind](TableSet &db, const Config &config, const Period &period, Feedback &feedback) {
            return exportPaymentPeriod(db, config, kind, period, feedback);
        });
    });
}
