// veldora.ini: keys without regard to case, raw values with backslashes,
// Windows-1251 files, and an absent file or key meaning the current directory.
#include "platform/CodePage.h"
#include "platform/Config.h"
#include "platform/Error.h"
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
    void databaseSectionNamesTheServer_data();
    void databaseSectionNamesTheServer();
};

void TestConfig::readsKeysWithoutRegardToCase()
{
    // The parse accepts CRLF line ends, skips the line starting with a semicolon, and finds
    // [options]/ibdbase under any mix of case. The value keeps its single backslash as written.
    const IniFile ini = IniFile::parse("; comment\r\n[options]\r\nibdbase = D:\\Base\r\nRBDIR=\r\n");
    QCOMPARE(ini.value("Options", "IBDBase"), "D:\\Base");
    // A key with nothing after the equals sign and a key that is absent (next line) both come back
    // as an empty string, so value() alone cannot tell them apart.
    QCOMPARE(ini.value("OPTIONS", "rbdir"), "");
    QCOMPARE(ini.value("Options", "TEMP"), "");
}

void TestConfig::keepsBackslashesAndReadsWindows1251()
{
    // The path is encoded in Windows-1251 before parsing, so the comparison shows those bytes
    // turned back into the same Cyrillic text, backslashes untouched.
    const QByteArray bytes
        = "[Options]\r\nIBDBase=" + encodeText(u"C:\\База\\Данные", CodePage::Cp1251) + "\r\n";
    QCOMPARE(IniFile::parse(bytes).value("Options", "IBDBase"), QString("C:\\База\\Данные"));
    // The same parse also reads UTF-8 bytes with bare LF line ends.
    QCOMPARE(IniFile::parse(QString("[Options]\nTEMP=Временный\n").toUtf8()).value("Options", "TEMP"),
        QString("Временный"));
}

void TestConfig::missingFileMeansCurrentDirectory()
{
    QTemporaryDir start;
    const QString saved = QDir::currentPath();
    // The current directory is moved into the empty temporary folder so the fallback to it can be
    // compared, and it is put back at the end.
    QDir::setCurrent(start.path());
    const Config c = Config::read(start.path());
    QCOMPARE(c.dbDir(), QDir::currentPath());
    QCOMPARE(c.reportsDir(), QDir::currentPath());
    // Even without a file, the templates folder is derived from the directory given to read, not
    // from the current directory.
    QCOMPARE(c.templatesDir(), QDir(start.path()).filePath("Шаблоны"));
    QDir(start.path()).mkpath("Данные");
    QFile ini(QDir(start.path()).filePath("veldora.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Options]\nIBDBase=Данные\n");
    ini.close();
    // A relative IBDBase is resolved against the directory given to read, giving start/Данные.
    QCOMPARE(Config::read(start.path()).dbDir(), QDir(start.path()).filePath("Данные"));
    QDir::setCurrent(saved);
}

void TestConfig::databaseSectionNamesTheServer_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("server"); // empty: the file of the database directory
    QTest::addColumn<QString>("refusal");
    QTest::newRow("none") << QByteArray() << ""
                          << "";
    QTest::newRow("sqlite") << QByteArray("[Database]\nEngine=SQLite\n") << ""
                            << "";
    // Section name, key names and the engine value all match regardless of case. Only the first
    // equals sign splits the Connection line, so the value keeps its own equals signs.
    QTest::newRow("server") << QByteArray(
        "[database]\nengine=postgresql\nConnection=host=db port=5432 dbname=clinic\n")
                            << "host=db port=5432 dbname=clinic"
                            << "";
    QTest::newRow("no connection") << QByteArray("[Database]\nEngine=PostgreSQL\n") << ""
                                   << "не задано Connection";
    QTest::newRow("unknown engine") << QByteArray("[Database]\nEngine=Oracle\n") << ""
                                    << "неизвестное значение Engine=Oracle";
    QTest::newRow("password in the file")
        << QByteArray("[Database]\nEngine=PostgreSQL\nConnection=host=db dbname=clinic password=secret\n")
        << ""
        << "пароль не хранится в veldora.ini";
}

void TestConfig::databaseSectionNamesTheServer()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, server);
    QFETCH(QString, refusal);
    QTemporaryDir start;
    QFile ini(QDir(start.path()).filePath("veldora.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Every file starts with the same Options section, so only the appended Database text varies
    // between rows.
    ini.write("[Options]\nIBDBase=db\n" + section);
    ini.close();
    const Config config = Config::read(start.path());
    // With no refusal in the row, databaseServer must return the expected string. With one, it
    // must throw instead.
    try {
        QCOMPARE(config.databaseServer(), server);
        QVERIFY(refusal.isEmpty());
    } catch (const Error &e) {
        // The error must quote the row's refusal, name the ini file with native separators, and
        // not echo the password from the Connection line.
        QVERIFY2(!refusal.isEmpty() && e.text().contains(refusal), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(config.iniPath())), qPrintable(e.text()));
        QVERIFY(!e.text().contains("secret"));
    }
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
