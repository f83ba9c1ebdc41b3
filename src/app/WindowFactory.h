#pragma once

#include <QString>

class QDialog;
class QWidget;

// Creates the operation window of a menu command by its class name; a window
// whose operation is not built yet is a placeholder with the caption.
QDialog *createOperationWindow(const QString &windowClass, const QString &caption, QWidget *parent);
