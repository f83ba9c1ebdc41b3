#pragma once

#include <QString>
#include <QStringList>

// The start directory of the desktop program. Started from the desktop's
// menu the program has no meaningful current directory, so it takes, in
// order: the directory named on its command line; the current directory when
// it is a clinic's (it holds veldora.ini); the one used last by this user
// (remembered under ~/.config); else it asks for a folder and offers to make
// a new clinic or a demo clinic there.

// The directory the rules above give without asking; empty when the operator
// must be asked. arguments are the program's own (the first is the program).
QString startDirectoryWithoutAsking(const QStringList &arguments, const QString &currentDir,
    const QString &remembered);

// The start directory to work in, asking when the rules give none; empty
// when the operator gave none. The chosen one is remembered for the next start.
QString chooseStartDirectory(const QStringList &arguments);
