#pragma once

#include <QStringList>

// Zip packages. Member names are read raw: valid UTF-8 is UTF-8, anything else
// is code page 866 (old Windows archivers); names we write are UTF-8 with the
// UTF-8 flag.

// Extracts every member into the folder (created when missing; files of the
// same names are replaced) and returns the paths of the extracted files. A
// member whose path leaves the folder ("../x", "/x", "a\..\..\x"), a truncated
// or corrupt archive or a failed write is an Error naming the archive and the
// problem, and then nothing is extracted.
QStringList extractZip(const QString &zipPath, const QString &targetDir);

// Creates the archive anew with the files stored under their own names. An
// older archive of that name is replaced only once the new one is complete.
void createZip(const QString &zipPath, const QStringList &filePaths);
