/*
 * Tests Listing, a report file written line by line. Each file begins with a heading that carries
 * today's date from Clock, lines end with CR LF, and the text is stored in Windows-1251. An older
 * file at the path stays as it was until finish() replaces it, while a listing abandoned by an
 * exception still leaves its lines at the path. A missing folder is reported as soon as the
 * listing is constructed. init gives each test its own folder and a fixed day, and cleanup undoes
 * the fixed day.
 */
#include "TestKit.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Listing.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestListing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void bytesExactly();
    void ownFirstLine();
    void replacesOlderListingWhenFinished();
    void unfinishedListingKeepsWhatWasWritten();
    void missingFolderIsAnError();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestListing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fixed day makes the date in every heading predictable. cleanup passes a null QDate to undo
    // it.
    Clock::setToday(QDate(2024, 2, 1));
}

void TestListing::cleanup()
{
    Clock::setToday(QDate());
}

void TestListing::bytesExactly()
{
    const QString path = m_dir->filePath(QStringLiteral("ошибки.prn"));
    // The default heading comes first. write() adds no line end, so its text joins the next
    // writeLine into one line, and writeLine() with no text adds an empty line.
    Listing listing(path);
    listing.writeLine(u"Карта 12 Иванов И.И. Ёлкин");
    listing.write(u"без ");
    listing.writeLine(u"ошибок");
    listing.writeLine();
    listing.finish();
    // Compared byte for byte: a heading ending in the fixed day, then each line in single-byte
    // code with CR LF.
    QCOMPARE(readFile(path),
        QByteArray("\xc4\xe0\xf2\xe0 \xf4\xee\xf0\xec\xe8\xf0\xee\xe2\xe0\xed\xe8\xff 01.02.2024\r\n"
                   "\xca\xe0\xf0\xf2\xe0 12 \xc8\xe2\xe0\xed\xee\xe2 \xc8.\xc8. \xa8\xeb\xea\xe8\xed\r\n"
                   "\xe1\xe5\xe7 \xee\xf8\xe8\xe1\xee\xea\r\n"
                   "\r\n"));
}

void TestListing::ownFirstLine()
{
    const QString path = m_dir->filePath(QStringLiteral("doubl.prn"));
    // datedLine builds the heading from the given prefix followed by the day.
    Listing listing(path, Listing::datedLine(QStringLiteral("Дата проверки ")));
    listing.finish();
    QCOMPARE(readFile(path), encodeText(u"Дата проверки 01.02.2024\r\n", CodePage::Cp1251));
}

void TestListing::replacesOlderListingWhenFinished()
{
    const QString path = m_dir->filePath(QStringLiteral("reestr.prn"));
    QFile older(path);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write(QByteArray(5000, 'x'));
    older.close();

    Listing listing(path);
    listing.writeLine(u"новая строка");
    // Until finish, the older 5000-byte file is untouched. Afterwards it is replaced wholly, with
    // none of its bytes left behind.
    QCOMPARE(readFile(path), QByteArray(5000, 'x'));
    listing.finish();
    QCOMPARE(
        readFile(path), encodeText(u"Дата формирования 01.02.2024\r\nновая строка\r\n", CodePage::Cp1251));
}

void TestListing::unfinishedListingKeepsWhatWasWritten()
{
    const QString path = m_dir->filePath(QStringLiteral("ошибки.txt"));
    try {
        Listing listing(path);
        listing.writeLine(u"первая ошибка");
        throw Error(QStringLiteral("операция прервана"));
    } catch (const Error &) {
    }
    // The throw destroys the listing without finish, yet its heading and its one line are on disk.
    QCOMPARE(
        readFile(path), encodeText(u"Дата формирования 01.02.2024\r\nпервая ошибка\r\n", CodePage::Cp1251));
}

void TestListing::missingFolderIsAnError()
{
    const QString path = m_dir->filePath(QStringLiteral("нет/PrOsh.prn"));
    try {
        // Constructing in a folder that does not exist throws, and the message names the file.
        Listing listing(path);
        QFAIL("a listing was opened in a missing folder");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("PrOsh.prn")), qPrintable(e.text()));
    }
}

QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
