#pragma once

#include "review/ui/BrowserWindow.h"

// "Просмотр архива": the archived coupons of arxstat with their service
// lines, prescriptions and companion diagnoses, for viewing and searching only.
class TFPrArx : public BrowserWindow
{
    Q_OBJECT
public:
    explicit TFPrArx(QWidget *parent = nullptr);

    TableGrid *mainServices() const { return m_mainServices; }
    TableGrid *prescriptions() const { return m_prescriptions; }
    TableGrid *companions() const { return m_companions; }
    TableGrid *companionServices() const { return m_companionServices; }

protected:
    void couponSelected(qint64 iden) override;
    QString countText(int count) const override;

private:
    void showCompanionServices();

    TableGrid *m_mainServices;
    TableGrid *m_prescriptions;
    TableGrid *m_companions;
    TableGrid *m_companionServices;
};
