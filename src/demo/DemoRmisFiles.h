#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Files of the demo's exchange that must come out byte for byte the same for
// the same seed and day.
namespace DemoRmisFiles {

// Packs the files into a new zip whose members all carry the time 00:00 of the day.
void zip(const QString &zipPath, const QStringList &files, const QDate &day);
// A UTF-8 text file of the lines, each ending in a line feed.
void writeText(const QString &path, const QStringList &lines);
// Makes the folder with its parents; an Error naming it when that fails.
void makeFolder(const QString &path);

} // namespace DemoRmisFiles
