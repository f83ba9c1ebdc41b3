#pragma once

#include <QString>
#include <functional>

class Config;

// What the structure upgrade tells the operator: the status captions of the
// main window and the message boxes confirmed before a step runs.
class UpgradeObserver
{
public:
    virtual ~UpgradeObserver() = default;
    virtual void showTitles(const QString &title, const QString &secondTitle) = 0;
    virtual void confirm(const QString &message) = 0;
    virtual void hideTitles() = 0;
};

// Brings the clinic database up to the current structure, step by step; each
// step tests whether it is still needed and runs in one transaction. The
// configuration (the database directory, or the server) is asked for again
// before each step. Throws Error with
// the table's name and the engine's text; the steps after a failure do not run.
// Returns the number of steps that ran.
int runStructureUpgrade(const std::function<Config()> &configuration, UpgradeObserver &observer);
