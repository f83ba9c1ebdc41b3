// veldora.ini: keys without regard to case, raw values with backslashes,
// Windows-1251 files, and an absent file or key meaning the current directory.
#include "platform/CodePage.h"
#include "platform/Config.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsKeysWithoutRegardToCase();
    void keepsBackslashesAndReadsWindows1251();
    void missingFileMeansCurrentDirectory();
};

void TestConfig::readsKeysWithoutRegardToCase()
{
    const IniFile ini = IniFile::parse("; comment\r\n[options]\r\nibdbase = D:\\Base\r\nRBDIR=\r\n");
    QCOMPARE(ini.value("Options", "IBDBase"), "D:\\Base");
    QCOMPARE(ini.value("OPTIONS", "rbdir"), "");
    QCOMPARE(ini.value("Options", "TEMP"), "");
}

void TestConfig::keepsBackslashesAndReadsWindows1251()
{
    const QByteArray bytes
        = "[Options]\r\nIBDBase=" + encodeText(u"C:\\База\\Данные", CodePage::Cp1251) + "\r\n";
    QCOMPARE(IniFile::parse(bytes).value("Options", "IBDBase"), QString("C:\\База\\Данные"));
    QCOMPARE(IniFile::parse(QString("[Options]\nTEMP=Временный\n").toUtf8()).value("Options", "TEMP"),
        QString("Временный"));
}

void TestConfig::missingFileMeansCurrentDirectory()
{
    QTemporaryDir start;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(start.path());
    const Config c = Config::read(start.path());
    QCOMPARE(c.dbDir(), QDir::currentPath());
    QCOMPARE(c.reportsDir(), QDir::currentPath());
    QCOMPARE(c.templatesDir(), QDir(start.path()).filePath("Шаблоны"));
    QDir(start.path()).mkpath("Данные");
    QFile ini(QDir(start.path()).filePath("veldora.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Options]\nIBDBase=Данные\n");
    ini.close();
    QCOMPARE(Config::read(start.path()).dbDir(), QDir(start.path()).filePath("Данные"));
    QDir::setCurrent(saved);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
