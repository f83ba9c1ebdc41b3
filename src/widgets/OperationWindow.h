#pragma once

#include "platform/Config.h"

#include <QDialog>

// The base of every operation window: modal, with its caption, reading the
// configuration itself when it is created, and with Enter moving between fields.
class OperationWindow : public QDialog
{
    Q_OBJECT
public:
    OperationWindow(const QString &caption, QWidget *parent = nullptr);

    const Config &config() const { return m_config; }

protected:
    void showEvent(QShowEvent *event) override;
    // Runs an action at the window's one catch site (a message box with the error's text).
    bool guarded(const std::function<void()> &action);

private:
    Config m_config;
};

// A window whose operation is not available yet: its caption and one line.
class PlaceholderWindow : public OperationWindow
{
    Q_OBJECT
public:
    PlaceholderWindow(const QString &caption, bool empty, QWidget *parent = nullptr);
};
