/*
 * Derives the names of an RMIS package's member files from the package's name, and tells whether
 * it is an insurer's package. PackageFiles::of validates the name with isPackageName and builds
 * the case file's name. From that name, through companionName, it builds the other four, all
 * placed in the given folder.
 */
#include "rmis/PackageFiles.h"

#include "db/CodedValues.h"
#include "platform/Config.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The registry codes of the local insurers in package names.
QString insurerOfRegistryCode(const QString &code)
{
    if (code == QLatin1String("45001"))
        return QLatin1String(CodedValues::insurer2778);
    if (code == QLatin1String("45002"))
        return QLatin1String(CodedValues::insurer2779);
    // Any other code names no insurer: the package is still an insurer's package, with an empty
    // insurer.
    return {};
}

// The case file's name with its first "h" (else its first "H") replaced.
QString companionName(const QString &caseName, const QString &letters)
{
    // Lowercase is searched first across the whole name, so in "H12h.xml" the "h" at index 3 is
    // replaced, giving "H12L.xml".
    qsizetype at = caseName.indexOf(u'h');
    if (at < 0)
        at = caseName.indexOf(u'H');
    // Not reached from of(), whose names always start with "h" or "H".
    if (at < 0)
        return caseName;
    // "LC" replaces one letter by two: "h123.xml" gives "LC123.xml".
    return caseName.left(at) + letters + caseName.mid(at + 1);
}

} // namespace

QString packageNameFilter()
{
    return QStringLiteral("h*.zip");
}

bool isPackageName(const QString &fileName)
{
    return fileName.size() > 4 && fileName.startsWith(u'h', Qt::CaseInsensitive)
        && fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

PackageFiles PackageFiles::of(const QString &packagePath, const QString &folder)
{
    const QString name = QFileInfo(packagePath).fileName();
    if (!isPackageName(name)) {
        throw Error(QStringLiteral("Файл %1 не пакет РМИС: имя пакета должно быть вида %2.")
                        .arg(QDir::toNativeSeparators(packagePath), packageNameFilter()));
    }
    // Cut at the first dot, not at the extension: "h1.2.zip" gives "h1.xml".
    const QString caseName = name.left(name.indexOf(u'.') + 1) + QStringLiteral("xml");
    PackageFiles files;
    files.package = packagePath;
    files.caseFile = joinPath(folder, caseName);
    files.personsFile = joinPath(folder, companionName(caseName, QStringLiteral("L")));
    files.oncologyCaseFile = joinPath(folder, companionName(caseName, QStringLiteral("C")));
    files.oncologyPersonsFile = joinPath(folder, companionName(caseName, QStringLiteral("LC")));
    files.protocolFile = joinPath(folder, companionName(caseName, QStringLiteral("V")));
    // Case-sensitive search: a lowercase "s" does not make an insurer's package.
    const qsizetype s = name.indexOf(u'S');
    files.insurerPackage = s >= 0;
    if (files.insurerPackage) {
        // Takes the five characters right after the first "S": "hM1S45001.zip" gives "45001". When
        // fewer than five remain, mid takes what is left.
        files.insurer = insurerOfRegistryCode(name.mid(s + 1, 5));
        files.territory = QLatin1String(CodedValues::localTerritory);
    }
    return files;
}

QString employeeFileClinicCode(const QString &path)
{
    return QFileInfo(path).completeBaseName().right(6);
}
