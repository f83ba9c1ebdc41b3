// Where a report's template comes from: the clinic's own "Шаблоны" first,
// then the installed program's share/veldora/templates, then the build
// folder's "Шаблоны"; and the copy of the program's templates into a clinic.
#include "platform/Error.h"
#include "platform/TemplateFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Any missing parent folders are created first, so a file can be written at any depth under
    // the scratch folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so comparisons with it fail instead of
    // throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTemplateFolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void findsTheTemplate_data();
    void findsTheTemplate();
    void copyKeepsTheClinicsOwnTemplates();
    void copyFromAFolderWithoutTemplatesFails();

private:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    std::unique_ptr<QTemporaryDir> m_temp;
    QDir m_dir;
};

void TestTemplateFolders::init()
{
    // init runs before every test function, so each one gets a fresh scratch folder. The
    // QTemporaryDir it replaces removes its own folder when destroyed.
    m_temp = std::make_unique<QTemporaryDir>();
    m_dir = QDir(m_temp->path());
}

// Files are laid out under a scratch folder: an installed program (usr/bin,
// usr/share/veldora/templates), a built one (build/, build/Шаблоны) and a
// clinic (start/Шаблоны). The row names the files present and the one found.
void TestTemplateFolders::findsTheTemplate_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("found");
    const QString installedT = QStringLiteral("usr/share/veldora/templates/Реестр.xlsx");
    const QString clinicT = QStringLiteral("start/Шаблоны/Реестр.xlsx");
    const QString builtT = QStringLiteral("build/Шаблоны/Реестр.xlsx");
    QTest::newRow("installed, clinic has none") << "usr/bin" << QStringList { installedT } << installedT;
    QTest::newRow("the clinic's own wins") << "usr/bin" << QStringList { installedT, clinicT } << clinicT;
    // Only Реестр.xlsx is looked for, so a clinic folder holding other templates does not win over
    // the installed one.
    QTest::newRow("clinic keeps other templates only")
        << "usr/bin" << QStringList { installedT, QStringLiteral("start/Шаблоны/ошибки.xlsx") } << installedT;
    QTest::newRow("build folder") << "build" << QStringList { builtT } << builtT;
    QTest::newRow("build folder, clinic's own wins") << "build" << QStringList { builtT, clinicT } << clinicT;
    // When no folder has the file, the clinic's path is returned, so an error can name where the
    // template was expected.
    QTest::newRow("nowhere: the clinic's path for the error") << "usr/bin" << QStringList() << clinicT;
}

void TestTemplateFolders::findsTheTemplate()
{
    QFETCH(QString, programDir);
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    // The program folder is created even for rows that put no file in it.
    QDir().mkpath(path(programDir));
    for (const QString &file : present)
        writeFile(path(file), file.toUtf8());
    // findTemplate gets the clinic's template folder, the file name and the program's folder, and
    // must return the full path of the chosen file.
    QCOMPARE(findTemplate(path(QStringLiteral("start/Шаблоны")), QStringLiteral("Реестр.xlsx"), path(programDir)),
        path(found));
}

void TestTemplateFolders::copyKeepsTheClinicsOwnTemplates()
{
    writeFile(path(QStringLiteral("shipped/Реестр.xlsx")), "shipped register");
    writeFile(path(QStringLiteral("shipped/ошибки.xlsx")), "shipped errors");
    writeFile(path(QStringLiteral("shipped/readme.txt")), "not a template");
    writeFile(path(QStringLiteral("clinic/Шаблоны/Реестр.xlsx")), "edited register");

    // Only *.xlsx files that the clinic does not already have are copied, and their names are
    // returned. Реестр.xlsx is already there and keeps its edited bytes, and readme.txt is not a
    // template, so the list is just ошибки.xlsx.
    const QStringList copied = copyTemplates(path(QStringLiteral("shipped")), path(QStringLiteral("clinic/Шаблоны")));
    QCOMPARE(copied, QStringList { QStringLiteral("ошибки.xlsx") });
    QCOMPARE(readFile(path(QStringLiteral("clinic/Шаблоны/Реестр.xlsx"))), QByteArray("edited register"));
    QCOMPARE(readFile(path(QStringLiteral("clinic/Шаблоны/ошибки.xlsx"))), QByteArray("shipped errors"));
    QVERIFY(!QFile::exists(path(QStringLiteral("clinic/Шаблоны/readme.txt"))));
}

void TestTemplateFolders::copyFromAFolderWithoutTemplatesFails()
{
    QDir().mkpath(path(QStringLiteral("empty")));
    try {
        copyTemplates(path(QStringLiteral("empty")), path(QStringLiteral("clinic/Шаблоны")));
        QFAIL("no error");
    } catch (const Error &e) {
        // A source with no *.xlsx throws this exact message, with the source in native separators.
        // Nothing is created, not even the clinic folder.
        QCOMPARE(e.text(),
            QStringLiteral("Не найдены шаблоны *.xlsx в папке %1").arg(QDir::toNativeSeparators(path(QStringLiteral("empty")))));
    }
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("clinic"))));
}

QTEST_GUILESS_MAIN(TestTemplateFolders)
#include "tst_templatefolders.moc"
