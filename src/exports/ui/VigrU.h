#pragma once

#include "exports/ui/PeriodExportWindow.h"

// "Выгрузка данных за отчетный период по ОМС": the period export and the
// identification package.
class TFVigr : public PeriodExportWindow
{
    Q_OBJECT
public:
    explicit TFVigr(QWidget *parent = nullptr);

    QPushButton *identificationButton() const { return m_identification; }
    QPushButton *xmlButton() const { return m_xml; }

private:
    QPushButton *m_identification;
    QPushButton *m_xml;
};
