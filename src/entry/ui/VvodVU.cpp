/*
 * The veterans' variant of the service dialog, with its own caption.
 */
#include "entry/ui/VvodVU.h"

TFVvodV::TFVvodV(const ServiceEntry &rules, QWidget *parent)
    : TFVvod(rules, QStringLiteral("Ввод дополнительных услуг ветеранам"), true, parent)
{
}
