#pragma once

#include <QList>
#include <QString>

// One command of the main menu.
struct MenuCommand
{
    const char *path;    // "Сервис > Индексация"
    const char *window;  // the operation window's class; empty for "Выход"
    const char *caption; // the opened window's caption
    bool shown;
    bool enabled;
};

// Every command of the main menu, menus and items in their order.
const QList<MenuCommand> &menuCommands();
