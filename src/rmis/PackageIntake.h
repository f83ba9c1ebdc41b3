#pragma once

#include "rmis/PackageFiles.h"

#include <functional>

class Feedback;

// The intake of an RMIS package, the first steps of every operation of the
// RMIS form: the members are extracted into a new folder beside the package
// (named after it without ".zip", with "_2", "_3"… when that name is taken), so
// that no file of an earlier intake is read and none is replaced; then the
// operation runs on the package's files, and the package file is deleted once
// the operation has ended without an error, so that a failed run can be
// repeated. An archive that cannot be extracted (a member whose path leaves
// the folder, a corrupt archive) is an Error: nothing is extracted, the
// package stays.
void takeInPackage(const QString &packagePath, Feedback &feedback,
    const std::function<void(const PackageFiles &)> &operation);

// The new folder the package's members would be extracted into.
QString extractionFolderFor(const QString &packagePath);
