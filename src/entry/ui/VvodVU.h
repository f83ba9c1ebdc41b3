#pragma once

#include "entry/ui/VvodU.h"

// "Ввод дополнительных услуг ветеранам": the service dialog over the veterans'
// services (fysv, by the older code only), without the check boxes.
class TFVvodV : public TFVvod
{
    Q_OBJECT
public:
    explicit TFVvodV(const ServiceEntry &rules, QWidget *parent = nullptr);
};
