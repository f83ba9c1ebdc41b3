// Times the population file jobs on a made-up polis.dbf of 1,000,000 people
// (or the count given as the first argument): reading every field, building
// SnPol.ntx, and a lookup by policy. Each job is printed beside its floor.
#include "common/BenchReport.h"
#include "db/PolicyKey.h"
#include "db/PolisFile.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Ntx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A single stdout stream shared by main and readBytes.
QTextStream out(stdout);

QString numberOf(quint32 i)
{
    // The number is padded to seven digits with zeros, then to sixteen characters with leading
    // spaces. For example, i = 42 gives nine spaces followed by 0000042.
    return QString::number(i).rightJustified(7, QLatin1Char('0')).rightJustified(16, QLatin1Char(' '));
}

void generate(const QString &path, quint32 count)
{
    static const QStringList families = { "Иванов", "Петрова", "Сидоренко", "Щукина", "Ёлкин", "Кузнецов",
        "Смирнова", "Попов", "Васильева", "Новиков" };
    static const QStringList names = { "Анна", "Иван", "Мария", "Пётр", "Ольга", "Сергей", "Юлия" };
    static const QStringList streets = { "Ленина", "Садовая", "Мичурина", "Победы", "Гагарина" };
    // The fixed seed makes the random columns identical for every file generated with the same
    // count.
    QRandomGenerator random(2024);
    DbfWriter w(path, PolisLayout::fields(), CodePage::Cp866);
    auto f = [&](const char16_t *name) { return w.fieldIndex(name); };
    const int seria = f(u"SERIA"), number = f(u"NUMBER"), family = f(u"FAMILY"), name = f(u"NAME"),
              father = f(u"FATHER"), sex = f(u"SEX"), birthday = f(u"BIRTHDAY"), socium = f(u"SOCIUM"),
              ils = f(u"ILS"), city = f(u"CITY"), street = f(u"STREET"), house = f(u"HOUSE"),
              flat = f(u"FLAT"), gor = f(u"GOR"), dateup = f(u"DATEUP"), shcompany = f(u"SHCOMPANY"),
              type = f(u"TYPE_POLIS"), mcod = f(u"MCOD"), datePrik = f(u"DATE_PRIK"),
              district = f(u"DISTRICT");
    for (quint32 i = 1; i <= count; ++i) {
        // Two records in three carry a seria: i = 3 gets an empty one, while i = 4 gets АБ after
        // four spaces.
        w.setText(seria, i % 3 ? QStringLiteral("    АБ") : QString());
        w.setText(number, numberOf(i));
        // The i % 97 suffix spreads the ten surnames over 970 distinct values.
        w.setText(family, families[random.bounded(families.size())] + QString::number(i % 97));
        w.setText(name, names[random.bounded(names.size())]);
        w.setText(father, QStringLiteral("Петрович"));
        w.setText(sex, i % 2 ? QStringLiteral("Ж") : QStringLiteral("М"));
        // The birthday is written as text in dd.MM.yyyy form; for i = 1 it is 02.02.1931. The day
        // never goes past 28, so every month gives a real date.
        w.setText(birthday,
            QStringLiteral("%1.%2.%3")
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                .arg(1930 + i % 90));
        w.setText(socium, QStringLiteral("0%1").arg(i % 10));
        w.setText(ils, QStringLiteral("123-456-789 %1").arg(i % 100, 2, 10, QLatin1Char('0')));
        w.setText(district, QStringLiteral("Кировский"));
        w.setText(city, QStringLiteral("Самара"));
        w.setText(street, streets[random.bounded(streets.size())]);
        w.setText(house, QString::number(i % 200));
        w.setText(flat, QString::number(i % 150));
        w.setText(gor, QStringLiteral("1"));
        // DATEUP falls on day 1 to 28 of January 2020, depending on i % 28.
        w.setValue(dateup, QDate(2020, 1, 1 + int(i % 28)));
        w.setText(shcompany, QStringLiteral("2778"));
        w.setValue(type, 3);
        w.setText(mcod, QStringLiteral("630001"));
        w.setValue(datePrik, QDate(2021, 3, 1));
        w.appendRecord();
    }
    w.commit();
}

// Floor of reading: the file's bytes from the page cache, 1 MB at a time.
double readBytes(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    // Unbuffered reads go straight into the 1 MB buffer, without QFile's own buffering in between.
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    // The loop stops when read returns 0 at the end of the file or -1 on an error. total adds each
    // chunk's size plus its first byte.
    for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0;)
        total += n + buffer[0];
    const double ms = t.nsecsElapsed() / 1e6;
    // total is given a use that writes nothing, so the timed reads have an observable result.
    if (total == 0)
        out << "";
    return ms;
}

double readAllFields(const QString &path, qint64 *checksum)
{
    QElapsedTimer t;
    t.start();
    const DbfTable table(path, CodePage::Cp866);
    const QList<DbfField> fields = table.fields();
    QString text;
    qint64 sum = 0;
    // Each field is folded into the sum according to its type: a date adds its day, a numeric adds
    // its value (0 when it has none), and anything else adds its text length.
    table.forEach([&](const DbfRecord &r) {
        for (int i = 0; i < fields.size(); ++i) {
            switch (fields[i].type) {
            case 'D':
                sum += r.date(i).day();
                break;
            case 'N':
                sum += qint64(r.numeric(i).value_or(0));
                break;
            default:
                // The same QString is passed to every text call instead of a new one per field.
                r.text(i, text);
                sum += text.size();
            }
        }
        return true;
    });
    *checksum = sum;
    return t.nsecsElapsed() / 1e6;
}

// The walk of the population base's searches: the policy key and the name fields only.
double readKeyAndNames(const QString &path, qint64 *checksum)
{
    // Only the five fields that the population searches use are decoded. This row is printed
    // against the same page-cache floor as the full read.
    QElapsedTimer t;
    t.start();
    const DbfTable table(path, CodePage::Cp866);
    QList<int> wanted;
    for (const char16_t *name : { u"SERIA", u"NUMBER", u"FAMILY", u"NAME", u"FATHER" })
        wanted << table.requireField(name);
    QString text;
    qint64 sum = 0;
    table.forEach([&](const DbfRecord &r) {
        for (int field : wanted) {
            r.text(field, text);
            sum += text.size();
        }
        return true;
    });
    *checksum = sum;
    return t.nsecsElapsed() / 1e6;
}

// Keys sit back to back in one buffer, each 22 bytes long, so key i starts at i * 22. recnos holds
// the record number for each key in the same order.
struct Keys
{
    std::vector<char> bytes;
    std::vector<quint32> recnos;
    const char *at(size_t i) const { return bytes.data() + i * 22; }
};

Keys policyKeys(const QString &path)
{
    const DbfTable table(path, CodePage::Cp866);
    const NtxKeyExpression expression(table, PolisLayout::policyIndexExpression());
    Keys keys;
    keys.bytes.reserve(size_t(table.recordCount()) * 22);
    table.forEach([&](const DbfRecord &r) {
        // The key comes from the same expression the index is built with. at() assumes that every
        // key is exactly 22 bytes.
        const QByteArray key = expression.keyOf(r);
        keys.bytes.insert(keys.bytes.end(), key.begin(), key.end());
        keys.recnos.push_back(r.recno());
        return true;
    });
    return keys;
}

// Floor of the index build: sorting the same keys in memory.
double sortKeys(const Keys &keys, std::vector<quint32> *order)
{
    // order holds positions in keys, not record numbers. It is filled before the timer starts, so
    // only the sort itself is timed.
    order->resize(keys.recnos.size());
    for (size_t i = 0; i < order->size(); ++i)
        (*order)[i] = quint32(i);
    QElapsedTimer t;
    t.start();
    std::sort(order->begin(), order->end(), [&](quint32 a, quint32 b) {
        const int c = std::memcmp(keys.at(a), keys.at(b), 22);
        // Equal keys fall back to their position, which keeps records that share a policy in file
        // order.
        return c != 0 ? c < 0 : a < b;
    });
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint32 count = argc > 1 ? quint32(QByteArray(argv[1]).toUInt()) : 1000000u;
    // A folder given as the second argument keeps the file for the next run.
    QTemporaryDir tmp;
    // Without a second argument, the file lives in a temporary folder that is removed when the
    // program exits.
    const QString dirPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    const QString path = joinPath(dirPath, PolisLayout::fileName());

    QElapsedTimer t;
    t.start();
    // An existing file is reused whenever its record count equals count; it is regenerated only if
    // it is missing or its count differs.
    if (!QFile::exists(path) || DbfTable(path).recordCount() != count) {
        generate(path, count);
        out << "generated " << count << " people, " << QFile(path).size() / (1 << 20) << " MB, in "
            << t.elapsed() << " ms\n";
        out.flush();
    }

    printHeader();
    // This untimed read loads the file into the page cache, so the timed floor below measures
    // cache reads rather than disk reads.
    readBytes(path); // warm the page cache
    qint64 checksum = 0;
    const double readFloor = timeMs([&] { readBytes(path); }, 3);
    const double read = timeMs([&] { readAllFields(path, &checksum); }, 3);
    printRow(QStringLiteral("read polis.dbf, every field decoded"), read,
        QStringLiteral("file bytes from page cache"), readFloor);
    const double names = timeMs([&] { readKeyAndNames(path, &checksum); }, 3);
    printRow(QStringLiteral("read polis.dbf, policy and names decoded"), names,
        QStringLiteral("file bytes from page cache"), readFloor);

    const Keys keys = policyKeys(path);
    std::vector<quint32> sorted;
    // The sort floor is a single untimed-loop run, not taken through timeMs like the other floors.
    const double sortFloor = sortKeys(keys, &sorted);
    quint32 indexed = 0;
    const double build = timeMs([&] {
        indexed = NtxIndex::build(joinPath(dirPath, PolisLayout::policyIndexName()),
            DbfTable(path, CodePage::Cp866), PolisLayout::policyIndexExpression());
    });
    printRow(QStringLiteral("build SnPol.ntx (%1 keys)").arg(indexed), build,
        QStringLiteral("sort of the same keys in memory"), sortFloor);

    const int lookups = 20000;
    QRandomGenerator random(7);
    std::vector<quint32> wanted(lookups);
    for (quint32 &w : wanted)
        w = 1 + random.bounded(count);
    const PolisFile polis(dirPath);
    quint32 found = 0;
    const double lookup = timeMs([&] {
        for (quint32 i : wanted) {
            // The seria follows the same i % 3 rule as generate. The number is passed as plain
            // digits, for example "5", and PolisFile::find is left to match it against the stored
            // padded form.
            const PolicyKey key(i % 3 ? QStringLiteral("АБ") : QString(), QString::number(i));
            found += polis.find(key).has_value();
        }
    });
    // Floor of a lookup: a binary search of the sorted keys held in memory.
    quint32 hits = 0;
    const double lookupFloor = timeMs([&] {
        for (quint32 i : wanted) {
            // The probe is built as raw bytes: a six-byte seria part (the escaped bytes after four
            // spaces, or six spaces when i % 3 is 0) followed by the 16-character numberOf(i), 22
            // bytes in all.
            const QByteArray key
                = (i % 3 ? QByteArray("    \x80\x81") : QByteArray(6, ' ')) + numberOf(i).toLatin1();
            const auto it
                = std::lower_bound(sorted.begin(), sorted.end(), key, [&](quint32 a, const QByteArray &k) {
                      return std::memcmp(keys.at(a), k.constData(), 22) < 0;
                  });
            // A hit counts only when the first key not below the probe equals the probe exactly.
            hits += it != sorted.end() && std::memcmp(keys.at(*it), key.constData(), 22) == 0;
        }
    });
    printRow(QStringLiteral("%1 lookups by policy, %2 found").arg(lookups).arg(found), lookup,
        QStringLiteral("binary search of keys in memory"), lookupFloor);
    out << "one lookup: " << QString::number(lookup * 1000 / lookups, 'f', 1) << " us; checksum " << checksum
        << ", floor hits " << hits << "\n";
    // The exit status is 1 unless every one of the lookups found a record.
    return found == quint32(lookups) ? 0 : 1;
}
