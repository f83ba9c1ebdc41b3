/*
 * Checks the reading of a policy-holder DBF file and its .ntx indexes: composing a policy key from
 * series and number, upper-casing series letters, decoding birth date, sex and social code,
 * finding a person by key, and writing a card number in place. The file-layout check and the
 * "polis index" and "polis find" commands are covered too. writePolis builds a small file with
 * DbfWriter and then PolisFile::buildIndexes. The command tests run the command-line program as a
 * separate process against a start directory made by makeStartDir. independentPopulationFile has
 * one Perl XBase script write 30000 records and another read back the SnPol.ntx the program
 * builds, so both sides can be compared key by key.
 */
#include "db/PolisFile.h"
#include "db/PolicyKey.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One record's varying fields; a deleted person is still appended, but with the deletion mark set.
struct Person
{
    QString seria, number, family, birthday, sex, socium;
    bool deleted = false;
};

// polis.dbf of a few people and its indexes, in dir.
void writePolis(const QString &dir, const QList<Person> &people)
{
    // Fields not held in Person get the same fixed values for every record: NAME, CITY, SHCOMPANY,
    // DATEUP and TYPE_POLIS.
    DbfWriter w(dir + QStringLiteral("/polis.dbf"), PolisLayout::fields(), CodePage::Cp866);
    for (const Person &p : people) {
        w.setText(w.fieldIndex(u"SERIA"), p.seria);
        w.setText(w.fieldIndex(u"NUMBER"), p.number);
        w.setText(w.fieldIndex(u"FAMILY"), p.family);
        w.setText(w.fieldIndex(u"NAME"), QStringLiteral("Анна"));
        w.setText(w.fieldIndex(u"BIRTHDAY"), p.birthday);
        w.setText(w.fieldIndex(u"SEX"), p.sex);
        w.setText(w.fieldIndex(u"SOCIUM"), p.socium);
        w.setText(w.fieldIndex(u"CITY"), QStringLiteral("Самара"));
        w.setText(w.fieldIndex(u"SHCOMPANY"), QStringLiteral("2779"));
        w.setValue(w.fieldIndex(u"DATEUP"), QDate(2020, 1, 15));
        w.setValue(w.fieldIndex(u"TYPE_POLIS"), 3);
        w.appendRecord(p.deleted);
    }
    // The table is committed before the indexes are built from dir, so each call leaves both
    // polis.dbf and its index files behind.
    w.commit();
    PolisFile::buildIndexes(dir);
}

// Series and numbers are stored already padded, series right-aligned in 6 characters and numbers
// in 16. The fourth person is deleted and the fifth holds the same policy, so a search must skip
// the deleted copy. The second person has only a birth year and the third a 16-digit number with
// no sex.
QList<Person> samplePeople()
{
    return {
        { QStringLiteral("    АБ"), QStringLiteral("         0000123"), QStringLiteral("Жукова"),
            QStringLiteral("05.03.1961"), QStringLiteral("Ж"), QStringLiteral("01") },
        { QStringLiteral(""), QStringLiteral("         0012345"), QStringLiteral("Орлов"),
            QStringLiteral("  .  .1950"), QStringLiteral("М"), QStringLiteral("09") },
        { QStringLiteral(""), QStringLiteral("6351234567890123"), QStringLiteral("Ким"),
            QStringLiteral("01.01.2001"), QStringLiteral(""), QStringLiteral("10") },
        { QStringLiteral("    ЕН"), QStringLiteral("         0000077"), QStringLiteral("Старый"),
            QStringLiteral("01.01.1940"), QStringLiteral("М"), QStringLiteral("01"), true },
        { QStringLiteral("    ЕН"), QStringLiteral("         0000077"), QStringLiteral("Новый"),
            QStringLiteral("02.02.1942"), QStringLiteral("М"), QStringLiteral("01") },
    };
}

struct CliResult
{
    // Stays -1 only if the result is built without running the program.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the command-line program with --start startDir before the given arguments and waits up to
// 600000 ms, ten minutes. Both output streams are decoded as UTF-8.
CliResult runCli(const QString &startDir, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VELDORA_CLI_PATH), QStringList { QStringLiteral("--start"), startDir } + args);
    p.waitForFinished(600000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError()) };
}

// On a timeout or a non-zero exit, stderr is logged and empty output is returned, so the caller's
// size checks fail instead of parsing a partial result.
QByteArray runChecked(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qWarning().noquote() << program << QString::fromUtf8(p.readAllStandardError());
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// A start directory whose database directory is "db".
QString makeStartDir(const QTemporaryDir &tmp)
{
    // The ini file names the database directory relatively, as "db". The start directory is
    // tmp.path(), while the return value is the database directory inside it.
    QDir(tmp.path()).mkdir(QStringLiteral("db"));
    QFile ini(tmp.filePath(QStringLiteral("veldora.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Options]\r\nIBDBase=db\r\n");
    return tmp.filePath(QStringLiteral("db"));
}

// An independent writer of a population file: person i is record i; every
// 97th is deleted, and every 675th is deleted and written again at the end
// with "-новый" after its name. Prints "key-in-hex recno" of each live record.
const char *const kXBaseWriter = R"perl(
use strict; use warnings; use utf8; use XBase; use Encode;
my ($path, $count) = @ARGV;
my @f = (['SERIA','C',6],['NUMBER','C',16],['NUMBERA','C',10],['FAMILY','C',30],['NAME','C',15],
  ['FATHER','C',20],['SEX','C',1],['BIRTHDAY','C',10],['SOCIUM','C',2],['ILS','C',14],['POSTIND','C',6],
  ['REPUBLIC','C',20],['REGION','C',20],['DISTRICT','C',20],['CITY','C',30],['STREET','C',30],['HOUSE','C',4],
  ['COURP','C',2],['FLAT','C',4],['NUMCONTR','C',7],['PLACE','C',3],['SECTION','C',2],['COMPANY','C',2],
  ['DISPANZER','C',18],['GOR','C',1],['DATEUP','D',8],['SHCOMPANY','C',4],['GIVE','C',1],['TYPE_POLIS','N',1],
  ['MCOD','C',6],['DATE_PRIK','D',8]);
unlink $path;
my $t = XBase->create(name => $path, field_names => [map { $_->[0] } @f], field_types => [map { $_->[1] } @f],
  field_lengths => [map { $_->[2] } @f], field_decimals => [map { 0 } @f]) or die XBase->errstr;
my @fam = ('Иванов', 'Петрова', 'Сидоренко', 'Щукина', 'Ёлкин');
my @soc = ('01', '05', '06', '09', '00', '10', '08');
my $recno = 0;
sub person {
  my ($i, $suffix) = @_;
  my $kind = $i % 4;
  my $series = $kind == 1 ? 'АБ' : $kind == 2 ? 'ЕН' : '';
  my $number = $kind == 3 ? sprintf('7%015d', $i) : sprintf('%16s', sprintf('%07d', $i));
  my $birthday = $i % 50 == 0 ? sprintf('  .  .%04d', 1930 + $i % 80)
    : sprintf('%02d.%02d.%04d', 1 + $i % 28, 1 + $i % 12, 1930 + $i % 80);
  return map { encode('cp866', $_) } (sprintf('%6s', $series), $number, '', $fam[$i % 5] . '-' . $i . $suffix,
    'Имя' . ($i % 7), 'Отчество', $i % 2 ? 'Ж' : 'М', $birthday, $soc[$i % 7],
    sprintf('%03d-%03d-%03d %02d', $i % 1000, 7, 9, $i % 100), '443000', 'Россия', 'Самарская обл.',
    'Кировский', 'Самара', 'Ленина', $i % 100, '', $i % 300, '', '', '', '', '', '1', '20200115', '2778', '',
    '3', '630001', '20210301');
}
sub write_person {
  my ($i, $suffix) = @_;
  my @v = person($i, $suffix);
  $t->set_record($recno, @v) or die $t->errstr;
  if ($suffix eq '' && ($i % 97 == 0 || $i % 675 == 0)) {
    $t->delete_record($recno);
  } else {
    print unpack('H*', $v[0] . $v[1]), ' ', $recno + 1, "\n";
  }
  $recno++;
}
write_person($_, '') for 1 .. $count;
write_person($_, '-новый') for grep { $_ % 675 == 0 } 1 .. $count;
$t->close;
)perl";

// An independent reader of .ntx files: the expression, the key length, then
// "key-in-hex recno" in the order of the index.
const char *const kXBaseNtxReader = R"perl(
use strict; use warnings; use XBase::Index;
my $index = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;
print "expression $index->{key_string}\nkey length $index->{key_length}\n";
$index->prepare_select;
while (my ($key, $recno) = $index->fetch) { print unpack('H*', $key), " $recno\n"; }
)perl";

} // namespace

// Each slot builds its own files in a QTemporaryDir, so the tests share no state.
class TestPolis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void composesKeyAsEntry_data();
    void composesKeyAsEntry();
    void upperCasesSeriesLetters_data();
    void upperCasesSeriesLetters();
    void readsBirthSexAndSocium_data();
    void readsBirthSexAndSocium();
    void findsPersonByPolicy_data();
    void findsPersonByPolicy();
    void writesCardNumberInPlace();
    void checksInsurerFileLayout();
    void commandsIndexAndFind();
    void independentPopulationFile();
};

// Each key is the series padded on the left to 6 characters, followed by the number. A number of
// up to 7 digits is zero-padded to 7 and right-aligned in 16. For example, "АБ" and "123" give "
// АБ", then 9 blanks and "0000123". Longer numbers are appended as typed, without padding to 16.
// An empty number leaves only the series.
void TestPolis::composesKeyAsEntry_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("key");
    QTest::newRow("series and short number") << "АБ"
                                             << "123"
                                             << "    АБ         0000123";
    QTest::newRow("no series") << ""
                               << "1234567"
                               << "               1234567";
    QTest::newRow("five digits") << ""
                                 << "12345"
                                 << "               0012345";
    QTest::newRow("typed with blanks") << " АБ "
                                       << " 123 "
                                       << "    АБ         0000123";
    QTest::newRow("unified number") << ""
                                    << "6351234567890123"
                                    << "      6351234567890123";
    QTest::newRow("eight digits as typed") << ""
                                           << "12345678"
                                           << "      12345678";
    QTest::newRow("six-letter series") << "ЯЯЯЯЯЯ"
                                       << "1"
                                       << "ЯЯЯЯЯЯ         0000001";
    QTest::newRow("no number") << "АБ"
                               << ""
                               << "    АБ";
}

void TestPolis::composesKeyAsEntry()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, key);
    const PolicyKey k(series, number);
    QCOMPARE(k.text(), key);
    // The series part is 6 wide in every row, including the one with no series.
    QCOMPARE(k.series().size(), 6);
    QVERIFY(!k.isEmpty());
    // A blank series with no number counts as an empty key.
    QVERIFY(PolicyKey(QStringLiteral(" "), QString()).isEmpty());
}

// Russian letters are raised to capitals, except that lowercase ё stays as it is. Latin letters
// and punctuation are unchanged.
void TestPolis::upperCasesSeriesLetters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("russian") << "аб"
                             << "АБ";
    QTest::newRow("all 32") << "йцукенгшщзхъэждлорпавыфячсмитьбю"
                            << "ЙЦУКЕНГШЩЗХЪЭЖДЛОРПАВЫФЯЧСМИТЬБЮ";
    QTest::newRow("yo stays") << "ёж"
                              << "ёЖ";
    QTest::newRow("latin stays") << "ab-Вг"
                                 << "ab-ВГ";
}

void TestPolis::upperCasesSeriesLetters()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QCOMPARE(PolicyKey::upperCaseSeries(typed), shown);
}

// A birth date with the day missing falls on 31 December of its year, even when the month is
// given. An impossible date such as 31 September, or an empty field, gives an invalid QDate.
void TestPolis::readsBirthSexAndSocium_data()
{
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QDate>("date");
    QTest::newRow("full") << "05.03.1961" << QDate(1961, 3, 5);
    QTest::newRow("year only") << "  .  .1950" << QDate(1950, 12, 31);
    QTest::newRow("day blank, month known") << "  .07.1950" << QDate(1950, 12, 31);
    QTest::newRow("31 September") << "31.09.1950" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestPolis::readsBirthSexAndSocium()
{
    QFETCH(QString, birthday);
    QFETCH(QDate, date);
    QCOMPARE(PolisPerson::birthDateOf(birthday), date);

    // Only an exact "Ж" keeps that letter. Any other value becomes "М", including lowercase, empty
    // and Latin values.
    QCOMPARE(PolisPerson::sexLetterOf(QStringLiteral("Ж")), QStringLiteral("Ж"));
    for (const char *other : { "М", "ж", "", "F" })
        QCOMPARE(PolisPerson::sexLetterOf(QString::fromUtf8(other)), QStringLiteral("М"));
    // Socium values outside the mapped set, such as "08", and an empty socium give an empty clinic
    // code.
    const QList<std::pair<const char *, const char *>> social = { { "01", "3" }, { "05", "2" }, { "06", "2" },
        { "09", "5" }, { "00", "4" }, { "10", "4" }, { "08", "" }, { "", "" } };
    for (const auto &[socium, code] : social)
        QCOMPARE(PolisPerson::clinicSocialCodeOf(QLatin1String(socium)), QLatin1String(code));
}

// An empty family means no person may be found. Typing the zeros gives the same key as the short
// number. A number typed without its series misses, because the series is part of the key.
void TestPolis::findsPersonByPolicy_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("family");
    QTest::newRow("series and short number") << "АБ"
                                             << "123"
                                             << "Жукова";
    QTest::newRow("zeros typed") << "АБ"
                                 << "0000123"
                                 << "Жукова";
    QTest::newRow("no series") << ""
                               << "12345"
                               << "Орлов";
    QTest::newRow("unified number") << ""
                                    << "6351234567890123"
                                    << "Ким";
    QTest::newRow("deleted one skipped") << "ЕН"
                                         << "77"
                                         << "Новый";
    QTest::newRow("unknown") << "АБ"
                             << "124"
                             << "";
    QTest::newRow("series missing") << ""
                                    << "123"
                                    << "";
}

// The file and its indexes are rebuilt for every data row, in a fresh directory.
void TestPolis::findsPersonByPolicy()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, family);
    QTemporaryDir dir;
    writePolis(dir.path(), samplePeople());
    const PolisFile polis(dir.path());
    const std::optional<PolisPerson> p = polis.find(PolicyKey(series, number));
    QCOMPARE(p.has_value(), !family.isEmpty());
    if (p)
        QCOMPARE(p->family, family);
}

// The card number goes into NUMBERA of one record. It can be read back at once through
// person(recno), and again after reopening the file. Other records keep an empty NUMBERA.
void TestPolis::writesCardNumberInPlace()
{
    QTemporaryDir dir;
    writePolis(dir.path(), samplePeople());
    {
        PolisFile polis(dir.path());
        const std::optional<PolisPerson> orlov = polis.find(PolicyKey(QString(), QStringLiteral("12345")));
        QVERIFY(orlov);
        // The year-only birthday reads as 31 December, and socium "09" maps to clinic code "5".
        QCOMPARE(orlov->birthDate(), QDate(1950, 12, 31));
        QCOMPARE(orlov->clinicSocialCode(), QStringLiteral("5"));
        QCOMPARE(orlov->city, QStringLiteral("Самара"));
        polis.setCardNumber(orlov->recno, QStringLiteral("К-15"));
        QCOMPARE(polis.person(orlov->recno).numberA, QStringLiteral("К-15"));
    }
    const PolisFile reopened(dir.path());
    const std::optional<PolisPerson> orlov = reopened.find(PolicyKey(QString(), QStringLiteral("12345")));
    QCOMPARE(orlov->numberA, QStringLiteral("К-15"));
    QCOMPARE(orlov->family, QStringLiteral("Орлов"));
    QCOMPARE(reopened.find(PolicyKey(QStringLiteral("АБ"), QStringLiteral("123")))->numberA, QString());
}

// The layout check accepts fields in any order, since a reversed list passes. It rejects a field
// narrower than the layout and a field that is missing. The file name is taken from the second
// entry of insurerFileNames().
void TestPolis::checksInsurerFileLayout()
{
    QTemporaryDir dir;
    QList<DbfField> shuffled = PolisLayout::fields();
    std::reverse(shuffled.begin(), shuffled.end());
    const QString path = dir.filePath(PolisLayout::insurerFileNames().at(1));
    DbfWriter(path, shuffled, CodePage::Cp866).commit();
    PolisLayout::check(DbfTable(path));

    QList<DbfField> narrow = PolisLayout::fields();
    // The second field is narrowed to 10 characters.
    narrow[1].length = 10;
    DbfWriter(path, narrow, CodePage::Cp866).commit();
    QVERIFY_THROWS_EXCEPTION(Error, PolisLayout::check(DbfTable(path)));
    QList<DbfField> missing = PolisLayout::fields();
    // Removing the fourth field drops FAMILY, which the error text must then name.
    missing.removeAt(3);
    DbfWriter(path, missing, CodePage::Cp866).commit();
    // try/catch is used here instead of the macro because the message text must be inspected.
    try {
        PolisLayout::check(DbfTable(path));
        QFAIL("a missing field must be an error");
    } catch (const Error &e) {
        QVERIFY(e.text().contains(QStringLiteral("FAMILY")));
        QVERIFY(e.text().contains(QStringLiteral("polis2779.dbf")));
    }
}

// With both index files removed, "find" must fail with exit 1 and name SnPol.ntx. "index" then
// rebuilds them and reports 4 keys: five records, one of them deleted.
void TestPolis::commandsIndexAndFind()
{
    QTemporaryDir tmp;
    const QString db = makeStartDir(tmp);
    writePolis(db, samplePeople());
    QFile::remove(db + QStringLiteral("/SnPol.ntx"));
    QFile::remove(db + QStringLiteral("/Fio.ntx"));

    CliResult r = runCli(tmp.path(),
        { QStringLiteral("polis"), QStringLiteral("find"), QStringLiteral("--number"),
            QStringLiteral("12345") });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("SnPol.ntx")), qPrintable(r.err));

    r = runCli(tmp.path(), { QStringLiteral("polis"), QStringLiteral("index") });
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("SnPol.ntx (SERIA+NUMBER): ключей 4")));
    QVERIFY(r.out.contains(QStringLiteral("Индексация закончена")));
    QCOMPARE(NtxIndex(db + QStringLiteral("/Fio.ntx")).expression(), QStringLiteral("FAMILY+NAME"));

    // The lowercase series "аб" still finds the person, because it is upper-cased on input.
    r = runCli(tmp.path(),
        { QStringLiteral("polis"), QStringLiteral("find"), QStringLiteral("--series"), QStringLiteral("аб"),
            QStringLiteral("--number"), QStringLiteral("123") });
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // There is one "NAME: value" line per field, with SERIA shown padded, and the decoded birth
    // date comes last.
    QCOMPARE(lines.size(), 32);
    QCOMPARE(lines.at(0), QStringLiteral("SERIA:     АБ"));
    QVERIFY(lines.contains(QStringLiteral("FAMILY: Жукова")));
    QVERIFY(lines.contains(QStringLiteral("DATEUP: 15.01.2020")));
    QVERIFY(lines.contains(QStringLiteral("TYPE_POLIS: 3")));
    QCOMPARE(lines.last(), QStringLiteral("Дата рождения: 05.03.1961"));

    r = runCli(tmp.path(),
        { QStringLiteral("polis"), QStringLiteral("find"), QStringLiteral("--number"),
            QStringLiteral("999") });
    // The not-found message goes to stdout, not stderr, even though the exit code is 1.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.trimmed(), QStringLiteral("Такого полиса нет в базе застрахованных нет"));
}

// Skipped unless perl can load both XBase modules.
void TestPolis::independentPopulationFile()
{
    QProcess probe;
    probe.start(QStringLiteral("perl"),
        { QStringLiteral("-MXBase"), QStringLiteral("-MXBase::Index"), QStringLiteral("-e1") });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("libdbd-xbase-perl is not installed (scripts/install-deps installs it)");

    QTemporaryDir tmp;
    const QString db = makeStartDir(tmp);
    const QString polisPath = db + QStringLiteral("/polis.dbf");

    // The writer lists (key in hex, record number) of every live record it wrote.
    QStringList expected = QString::fromLatin1(
        runChecked(QStringLiteral("perl"),
            { QStringLiteral("-e"), QString::fromUtf8(kXBaseWriter), polisPath, QStringLiteral("30000") }))
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With 30000 persons, the writer deletes 309 multiples of 97 and 44 multiples of 675. No
    // number up to 30000 is a multiple of both. It then rewrites those 44, giving 30000 − 353 + 44
    // = 29691 live records. An empty writer output fails here.
    QVERIFY(expected.size() > 29000);

    const CliResult indexed = runCli(tmp.path(), { QStringLiteral("polis"), QStringLiteral("index") });
    QCOMPARE(indexed.exitCode, 0);
    QVERIFY2(indexed.out.contains(QStringLiteral("ключей %1").arg(expected.size())), qPrintable(indexed.out));

    const QStringList read = QString::fromLatin1(
        runChecked(QStringLiteral("perl"),
            { QStringLiteral("-e"), QString::fromUtf8(kXBaseNtxReader), db + QStringLiteral("/SnPol.ntx") }))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(read.size() > 2);
    QCOMPARE(read.at(0), QStringLiteral("expression SERIA+NUMBER"));
    // 22 is the 6-character series plus the 16-character number.
    QCOMPARE(read.at(1), QStringLiteral("key length 22"));
    const QStringList entries = read.mid(2);
    // Keys in order (hex of equal width sorts as the bytes do), every live record once.
    for (qsizetype i = 1; i < entries.size(); ++i)
        QVERIFY2(entries[i - 1].section(QLatin1Char(' '), 0, 0) <= entries[i].section(QLatin1Char(' '), 0, 0),
            qPrintable(entries[i]));
    // Both lists are sorted before comparing, so each live record must appear exactly once with
    // its record number, whatever the order among equal keys.
    QStringList sortedRead = entries;
    sortedRead.sort();
    expected.sort();
    QCOMPARE(sortedRead, expected);

    // --series is passed only when one is given, so a number-only search leaves the series blank.
    auto find = [&](const QString &series, const QString &number) {
        QStringList args { QStringLiteral("polis"), QStringLiteral("find"), QStringLiteral("--number"),
            number };
        if (!series.isEmpty())
            args << QStringLiteral("--series") << series;
        return runCli(tmp.path(), args);
    };
    CliResult r = find(QStringLiteral("аб"), QStringLiteral("12345")); // person 12345: series АБ
    QCOMPARE(r.exitCode, 0);
    // 12345 % 4 is 1, so the series is АБ, and 12345 % 5 is 0, so the family is Иванов. The typed
    // "12345" pads to "0012345", as the writer's %07d does.
    QVERIFY2(r.out.contains(QStringLiteral("FAMILY: Иванов-12345\n")), qPrintable(r.out));
    r = find(QString(), QStringLiteral("12348")); // person 12348: no series
    // 12348 % 4 is 0, so there is no series, and 12348 % 5 is 3, so the family is Щукина.
    QVERIFY2(r.out.contains(QStringLiteral("FAMILY: Щукина-12348\n")), qPrintable(r.out));
    r = find(QString(), QStringLiteral("7000000000012347")); // person 12347: unified number
    // 12347 % 4 is 3, so the number is 7 followed by 15 digits, and 12347 % 5 is 2, so the family
    // is Сидоренко.
    QVERIFY2(r.out.contains(QStringLiteral("FAMILY: Сидоренко-12347\n")), qPrintable(r.out));
    r = find(QStringLiteral("ЕН"), QStringLiteral("1350")); // year only, and a deleted older copy
    // 1350 % 4 is 2, so the series is ЕН. 1350 is a multiple of 675, so the first copy is deleted
    // and a "-новый" copy follows. 1350 % 50 is 0, so the birthday is year-only: 1930 + 1350 % 80
    // = 2000, read as 31.12.2000.
    QVERIFY2(r.out.contains(QStringLiteral("FAMILY: Иванов-1350-новый\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Дата рождения: 31.12.2000\n")), qPrintable(r.out));
    // 9700 % 97 is 0, so the only record is deleted, and 9700 % 4 is 0, so there is no series.
    r = find(QString(), QStringLiteral("9700")); // person 9700 is deleted
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.trimmed(), QStringLiteral("Такого полиса нет в базе застрахованных нет"));
}

QTEST_GUILESS_MAIN(TestPolis)
#include "tst_polis.moc"
