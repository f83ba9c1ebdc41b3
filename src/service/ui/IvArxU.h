/*
 * Declares the archive window that moves coupons out to the archive for a period.
 */
#pragma once

#include "service/ui/ArchiveWindow.h"

// "Убрать в архив за период".
class TFIvArx : public ArchiveWindow
{
    Q_OBJECT
public:
    explicit TFIvArx(QWidget *parent = nullptr)
        : ArchiveWindow(ArchiveDirection::Out, QStringLiteral("Убрать в архив за период"),
            QStringLiteral("Убрать в архив"), parent)
    {
    }
};
