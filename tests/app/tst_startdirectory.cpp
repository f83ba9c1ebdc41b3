// The desktop program's start directory without a dialog: its argument, a
// clinic's current directory, the one used last; none when it must ask.
#include "app/StartDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Table-driven test of startDirectoryWithoutAsking: each row names the command line, current and
// remembered folders under a temporary directory, and the expected choice.
class TestStartDirectory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void choosesWithoutAsking_data();
    void choosesWithoutAsking();

private:
    // One temporary tree for the whole run, shared by every row.
    QTemporaryDir m_temp;
};

// clinic/ holds veldora.ini; home/ and last/ are plain folders.
void TestStartDirectory::initTestCase()
{
    const QDir dir(m_temp.path());
    for (const char *folder : { "clinic", "home", "last" })
        QVERIFY(dir.mkpath(QString::fromUtf8(folder)));
    QFile ini(dir.filePath(QStringLiteral("clinic/veldora.ini")));
    // Opening for writing creates the empty veldora.ini that makes clinic/ a clinic's directory.
    QVERIFY(ini.open(QIODevice::WriteOnly));
}

void TestStartDirectory::choosesWithoutAsking_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("chosen"); // empty: ask

    // The relative ../last, taken from clinic/, must come back as the cleaned path of last/, ahead
    // of the clinic and the remembered folder.
    QTest::newRow("argument over the rest") << QStringList { "veldora", "../last" } << "clinic" << "home" << "last";
    // An argument starting with -- is passed over, so the next argument is the directory.
    QTest::newRow("options are not directories")
        << QStringList { "veldora", "--quit-when-shown", "../last" } << "home" << "" << "last";
    QTest::newRow("a clinic's current directory") << QStringList { "veldora", "--quit-when-shown" } << "clinic"
                                                  << "last" << "clinic";
    // home/ holds no veldora.ini, so the remembered folder wins.
    QTest::newRow("last used when started elsewhere") << QStringList { "veldora" } << "home" << "last" << "last";
    // A remembered folder that does not exist gives an empty result, meaning the program must ask.
    QTest::newRow("last used is gone") << QStringList { "veldora" } << "home" << "gone" << "";
    QTest::newRow("first start") << QStringList { "veldora" } << "home" << "" << "";
}

void TestStartDirectory::choosesWithoutAsking()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, current);
    QFETCH(QString, remembered);
    QFETCH(QString, chosen);
    const QDir dir(m_temp.path());
    // An empty remembered name becomes a null QString rather than the temporary path itself.
    const QString got = startDirectoryWithoutAsking(
        arguments, dir.filePath(current), remembered.isEmpty() ? QString() : dir.filePath(remembered));
    QCOMPARE(got, chosen.isEmpty() ? QString() : dir.filePath(chosen));
}

QTEST_GUILESS_MAIN(TestStartDirectory)
#include "tst_startdirectory.moc"
