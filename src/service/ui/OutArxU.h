/*
 * Declares the archive window that brings coupons back from the archive.
 */
#pragma once

#include "service/ui/ArchiveWindow.h"

// "Добавить из архива".
class TFOutArx : public ArchiveWindow
{
    Q_OBJECT
public:
    explicit TFOutArx(QWidget *parent = nullptr)
        : ArchiveWindow(ArchiveDirection::Back, QStringLiteral("Добавить из архива"),
            QStringLiteral("Добавить из архива"), parent)
    {
    }
};
