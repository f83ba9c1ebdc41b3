#pragma once

#include <QMainWindow>

class QLabel;
struct MenuCommand;

// The main window: the menu of every operation, and the structure upgrade of
// the clinic database when the window first becomes active after start.
class TFGlavMen : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFGlavMen(QWidget *parent = nullptr);

    // Runs once per start; later calls do nothing. Returns whether it ran now.
    bool runStartupUpgrade();
    // Opens the operation window of a menu command modally and destroys it after.
    void openOperation(const MenuCommand &command);

protected:
    bool event(QEvent *event) override;

private:
    void buildMenu();
    bool ensureDatabase();

    QLabel *m_title;
    QLabel *m_secondTitle;
    bool m_upgradeStarted = false;
};
