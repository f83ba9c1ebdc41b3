#pragma once

#include "directories/ui/TariffWindow.h"

// "Справочник посещений и услуг бюджет": FYSB.DBF into fysb.
class TFSpUslB : public TariffWindow
{
    Q_OBJECT
public:
    explicit TFSpUslB(QWidget *parent = nullptr)
        : TariffWindow(QStringLiteral("Справочник посещений и услуг бюджет"), TariffKind::Budget, parent)
    {
    }
};
