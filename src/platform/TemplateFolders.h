#pragma once

#include <QString>
#include <QStringList>

// The spreadsheet templates the reports are made from. A clinic may keep its
// own copies, edited or not, in its start directory's "Шаблоны"; every other
// template comes with the program: installed, from <prefix>/share/veldora/templates
// beside <prefix>/bin; in a build folder, from the "Шаблоны" the build makes
// beside its programs.

// The templates folder of the program whose executable lies in programDir
// (empty: the running program's folder).
QString programTemplatesDir(const QString &programDir = QString());

// The template file named fileName: the clinic's own one in clinicTemplatesDir
// when it is there, else the program's. When neither exists, the clinic's path,
// which the error about the missing template names.
QString findTemplate(const QString &clinicTemplatesDir, const QString &fileName,
    const QString &programDir = QString());

// Copies the *.xlsx templates of one folder into another (made when missing);
// a template already in the target is kept as it is. Returns the names copied.
// Error naming the folder when it holds no templates, or naming the file that
// could not be copied.
QStringList copyTemplates(const QString &from, const QString &to);
