#pragma once

#include <QString>

// The files of an RMIS package ("h*.zip"), named after the package: the case
// file is the package's name up to and including its first "." followed by
// "xml"; the personal-data, oncology and protocol files replace the first "h"
// of the case file's name (the first "H" when it has no "h") by "L", "C", "LC"
// and "V". Only the file name counts, never its folder.
struct PackageFiles
{
    QString package;             // the zip
    QString caseFile;            // H…
    QString personsFile;         // L…
    QString oncologyCaseFile;    // C…
    QString oncologyPersonsFile; // LC…
    QString protocolFile;        // V…

    // A name with an "S" (in capitals) is an insurer's package: the five
    // characters after the first "S" are the insurer's registry code, 45001
    // for 2778 and 45002 for 2779 (any other names no insurer), and all its
    // patients are of the home territory. A name without "S" is a package of
    // non-residents: no insurer, no territory.
    bool insurerPackage = false;
    QString insurer;
    QString territory;

    // The files of a package whose members stand in the folder. A name that
    // does not match "h*.zip" (letter case aside) is an Error.
    static PackageFiles of(const QString &packagePath, const QString &folder);
};

// The file filter of the package dialog, and whether a file name matches it
// (letter case aside).
QString packageNameFilter();
bool isPackageName(const QString &fileName);

// The clinic's code (D_LPU.Mkod) in the name of an RMIS employee file: the six
// characters right before its extension ("emp_list_convert450011.xml").
QString employeeFileClinicCode(const QString &path);
