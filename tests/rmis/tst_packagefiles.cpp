/*
 * Checks how a package archive's path is turned into the paths of the files unpacked from it, and
 * how a conversion file's name yields a clinic code. derivedNames feeds each table row through
 * PackageFiles::of and compares every derived field. It also requires the same name to pass
 * isPackageName, so the parser and the name check accept the same names. refusedNames requires
 * both to reject the same names, with PackageFiles::of throwing an Error that mentions the h*.zip
 * pattern.
 */
#include "platform/Error.h"
#include "rmis/PackageFiles.h"

#include <QDir>
#include <QTest>

class TestPackageFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void derivedNames_data();
    void derivedNames();
    void refusedNames_data();
    void refusedNames();
    void employeeFileClinicCode_data();
    void employeeFileClinicCode();
};

void TestPackageFiles::derivedNames_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("names"); // case, L, C, LC, V
    QTest::addColumn<bool>("insurerPackage");
    QTest::addColumn<QString>("insurer");
    QTest::addColumn<QString>("territory");
    // As the rows show, the case file keeps the name up to its first dot, and the other four files
    // replace the last h or H of the name with L, C, LC or V. In this row S45001 yields insurer
    // 2778 and territory 1137.
    QTest::newRow("insurer 2778") << "/in/HM450011S45001_2401.zip"
                                  << QStringList { "HM450011S45001_2401.xml", "LM450011S45001_2401.xml",
                                         "CM450011S45001_2401.xml", "LCM450011S45001_2401.xml",
                                         "VM450011S45001_2401.xml" }
                                  << true << "2778"
                                  << "1137";
    QTest::newRow("insurer 2779, lower-case h")
        << "/in/hm450011S45002_2401.zip"
        << QStringList { "hm450011S45002_2401.xml", "Lm450011S45002_2401.xml", "Cm450011S45002_2401.xml",
               "LCm450011S45002_2401.xml", "Vm450011S45002_2401.xml" }
        << true << "2779"
        << "1137";
    // The first H is kept and the later h is replaced, so HMh1S45001 gives HML1S45001, HMC1S45001
    // and so on.
    QTest::newRow("a later h beats the first H")
        << "/in/HMh1S45001.zip"
        << QStringList { "HMh1S45001.xml", "HML1S45001.xml", "HMC1S45001.xml", "HMLC1S45001.xml",
               "HMV1S45001.xml" }
        << true << "2778"
        << "1137";
    // S45003 still makes an insurer package with territory 1137, but it names no insurer.
    QTest::newRow("S45003: home territory, no insurer")
        << "/in/HM450011S45003_2401.zip"
        << QStringList { "HM450011S45003_2401.xml", "LM450011S45003_2401.xml", "CM450011S45003_2401.xml",
               "LCM450011S45003_2401.xml", "VM450011S45003_2401.xml" }
        << true << ""
        << "1137";
    // Only an upper-case S counts, so s45001 leaves insurerPackage false and both codes empty.
    QTest::newRow("non-residents: no S; lower-case s does not count")
        << "/in/HM450011s45001_2401.zip"
        << QStringList { "HM450011s45001_2401.xml", "LM450011s45001_2401.xml", "CM450011s45001_2401.xml",
               "LCM450011s45001_2401.xml", "VM450011s45001_2401.xml" }
        << false << ""
        << "";
    // Only the file name is scanned: the h in home and the S in Shared change nothing, and the
    // upper-case ZIP extension is still accepted.
    QTest::newRow("the folder's h and S never count")
        << "/home/Shared/HM450011T_2401.ZIP"
        << QStringList { "HM450011T_2401.xml", "LM450011T_2401.xml", "CM450011T_2401.xml",
               "LCM450011T_2401.xml", "VM450011T_2401.xml" }
        << false << ""
        << "";
    QTest::newRow("case file: up to the first dot")
        << "/in/HM1.part2.zip" << QStringList { "HM1.xml", "LM1.xml", "CM1.xml", "LCM1.xml", "VM1.xml" }
        << false << ""
        << "";
    // Even S450, with no insurer code, makes an insurer package with territory 1137.
    QTest::newRow("a short code after S")
        << "/in/HS450.zip" << QStringList { "HS450.xml", "LS450.xml", "CS450.xml", "LCS450.xml", "VS450.xml" }
        << true << ""
        << "1137";
}

void TestPackageFiles::derivedNames()
{
    QFETCH(QString, package);
    QFETCH(QStringList, names);
    QFETCH(bool, insurerPackage);
    QFETCH(QString, insurer);
    QFETCH(QString, territory);
    const QString folder = QStringLiteral("/work/extracted");
    const PackageFiles files = PackageFiles::of(package, folder);
    // Expected paths are joined with QDir::filePath, so every derived file must sit directly in
    // the extraction folder.
    const auto at = [&](const QString &name) { return QDir(folder).filePath(name); };
    QCOMPARE(files.package, package);
    QCOMPARE(files.caseFile, at(names[0]));
    QCOMPARE(files.personsFile, at(names[1]));
    QCOMPARE(files.oncologyCaseFile, at(names[2]));
    QCOMPARE(files.oncologyPersonsFile, at(names[3]));
    QCOMPARE(files.protocolFile, at(names[4]));
    QCOMPARE(files.insurerPackage, insurerPackage);
    QCOMPARE(files.insurer, insurer);
    QCOMPARE(files.territory, territory);
    // Every name PackageFiles::of accepts must also pass isPackageName on its bare file name.
    QVERIFY(isPackageName(QFileInfo(package).fileName()));
}

void TestPackageFiles::refusedNames_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("no h first") << "/in/MH450011S45001.zip";
    QTest::newRow("not a zip") << "/in/HM450011S45001.xml";
    // .zip must end the name, so a further extension such as .bak refuses it.
    QTest::newRow("zip in the middle") << "/in/HM1.zip.bak";
    // The leading h is looked for in the file name only, so a folder named h does not count.
    QTest::newRow("h only in the folder") << "/in/h/M450011S45001.zip";
    QTest::newRow("no name before the extension") << "/in/.zip";
}

void TestPackageFiles::refusedNames()
{
    QFETCH(QString, package);
    // A refused name fails both checks: isPackageName returns false and PackageFiles::of must
    // throw rather than return.
    QVERIFY(!isPackageName(QFileInfo(package).fileName()));
    try {
        PackageFiles::of(package, QStringLiteral("/work"));
        QFAIL("a name the dialog would not offer was taken");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("h*.zip")), qPrintable(e.text()));
    }
}

void TestPackageFiles::employeeFileClinicCode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mkod");
    // The code is the run of digits after convert, with the extension dropped whatever its case.
    QTest::newRow("conversion file") << "/in/emp_list_convert450011.xml"
                                     << "450011";
    QTest::newRow("upper-case extension, dots before") << "/in.d/emp.list_convert123456.XML"
                                                       << "123456";
}

void TestPackageFiles::employeeFileClinicCode()
{
    QFETCH(QString, path);
    QFETCH(QString, mkod);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::employeeFileClinicCode(path), mkod);
}

QTEST_GUILESS_MAIN(TestPackageFiles)
#include "tst_packagefiles.moc"
