#pragma once

#include "platform/Config.h"

#include <QDialog>
#include <functional>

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
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Runs an action at the window's one catch site (a message box with the error's text).
    bool guarded(const std::function<void()> &action);
    // A window that holds work closing would lose: Escape no longer closes it
    // (in a field it does what the field does, or nothing), and closing it while
    // the test says there is such work asks the Yes/No question first ("No"
    // keeps the window).
    void askBeforeClosing(std::function<bool()> holdsUnsavedWork, const QString &question);

private:
    bool closingConfirmed();

    Config m_config;
    std::function<bool()> m_holdsUnsavedWork;
    QString m_closeQuestion;
};

// A window whose operation is not available yet: its caption and one line.
class PlaceholderWindow : public OperationWindow
{
    Q_OBJECT
public:
    PlaceholderWindow(const QString &caption, bool empty, QWidget *parent = nullptr);
};
