/*
 * Describes polis.dbf, reads and edits it through two NTX indexes, and decodes a few of its coded
 * fields. PolisLayout fixes the expected field types and widths and the index names. PolisFile
 * pairs the table with SnPol.ntx to find people by series and number, PolisNames pairs it with
 * Fio.ntx to find them by name, and buildIndexes rebuilds both indexes. Each opener requires its
 * files to exist, and requires an index to be built on the expected expression before it is used.
 */
#include "db/PolisFile.h"

#include "db/PolicyKey.h"
#include "platform/Config.h"
#include "platform/DbfCodec.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>

namespace PolisLayout {

QList<DbfField> fields()
{
    // Most fields are character fields, so the helper spares repeating their shape; the three
    // others are written out in full.
    auto c = [](const char *name, int width) {
        return DbfField { QString::fromLatin1(name), 'C', width, 0, 0 };
    };
    return { c("SERIA", 6), c("NUMBER", 16), c("NUMBERA", 10), c("FAMILY", 30), c("NAME", 15),
        c("FATHER", 20), c("SEX", 1), c("BIRTHDAY", 10), c("SOCIUM", 2), c("ILS", 14), c("POSTIND", 6),
        c("REPUBLIC", 20), c("REGION", 20), c("DISTRICT", 20), c("CITY", 30), c("STREET", 30), c("HOUSE", 4),
        c("COURP", 2), c("FLAT", 4), c("NUMCONTR", 7), c("PLACE", 3), c("SECTION", 2), c("COMPANY", 2),
        c("DISPANZER", 18), c("GOR", 1), DbfField { QStringLiteral("DATEUP"), 'D', 8, 0, 0 },
        c("SHCOMPANY", 4), c("GIVE", 1), DbfField { QStringLiteral("TYPE_POLIS"), 'N', 1, 0, 0 },
        c("MCOD", 6), DbfField { QStringLiteral("DATE_PRIK"), 'D', 8, 0, 0 } };
}

QString fileName()
{
    return QStringLiteral("polis.dbf");
}

QStringList insurerFileNames()
{
    return { QStringLiteral("polis2778.dbf"), QStringLiteral("polis2779.dbf"),
        QStringLiteral("polis2989.dbf") };
}

QString policyIndexName()
{
    return QStringLiteral("SnPol.ntx");
}

QString policyIndexExpression()
{
    return QStringLiteral("SERIA+NUMBER");
}

QString nameIndexName()
{
    return QStringLiteral("Fio.ntx");
}

QString nameIndexExpression()
{
    return QStringLiteral("FAMILY+NAME");
}

void check(const DbfTable &table)
{
    for (const DbfField &expected : fields()) {
        // requireField fails on a missing field; a field that is present must match both the type
        // letter and the width, and decimals are not compared.
        const int i = table.requireField(expected.name);
        const DbfField &f = table.fields().at(i);
        if (f.type != expected.type || f.length != expected.length)
            throw Error(
                QStringLiteral("В файле %1 поле %2 имеет тип %3(%4) вместо %5(%6)")
                    .arg(QDir::toNativeSeparators(table.path()), expected.name, QString(QLatin1Char(f.type)))
                    .arg(f.length)
                    .arg(QLatin1Char(expected.type))
                    .arg(expected.length));
    }
}

} // namespace PolisLayout

// ---------------------------------------------------------------- PolisPerson

QString PolisPerson::sexLetterOf(const QString &sex)
{
    return sex == QStringLiteral("Ж") ? QStringLiteral("Ж") : QStringLiteral("М");
}

QDate PolisPerson::birthDateOf(const QString &birthday)
{
    // A year-only date has a blank day, as in "  .  .1985": characters 6 to 9 give 1985, so the
    // date becomes 31 December 1985.
    if (birthday.size() >= 2 && birthday.left(2).trimmed().isEmpty()) {
        bool ok = false;
        const int year = birthday.mid(6, 4).trimmed().toInt(&ok);
        return ok ? QDate(year, 12, 31) : QDate();
    }
    // Otherwise all three dot-separated parts must read as numbers, so "05.03.1990" gives 5 March
    // 1990; a date that does not exist, such as 31.02, yields an invalid QDate.
    const QStringList parts = birthday.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    bool okDay = false, okMonth = false, okYear = false;
    const int day = parts[0].trimmed().toInt(&okDay);
    const int month = parts[1].trimmed().toInt(&okMonth);
    const int year = parts[2].trimmed().toInt(&okYear);
    return okDay && okMonth && okYear ? QDate(year, month, day) : QDate();
}

QString PolisPerson::clinicSocialCodeOf(const QString &socium)
{
    // The value is trimmed first, so padding around a two-digit code does not hide it; any code
    // not listed below, blank included, gives empty.
    const QString code = socium.trimmed();
    if (code == QStringLiteral("01"))
        return QStringLiteral("3");
    if (code == QStringLiteral("05") || code == QStringLiteral("06"))
        return QStringLiteral("2");
    if (code == QStringLiteral("09"))
        return QStringLiteral("5");
    if (code == QStringLiteral("00") || code == QStringLiteral("10"))
        return QStringLiteral("4");
    return {};
}

// ---------------------------------------------------------------- PolisFile

namespace {

QString requireFile(const QString &dbDir, const QString &name)
{
    const QString path = joinPath(dbDir, name);
    // The existence check comes first so that the error names the missing path.
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Не найден файл %1").arg(QDir::toNativeSeparators(path)));
    return path;
}

NtxIndex openIndex(const QString &dbDir, const QString &name, const QString &expression)
{
    NtxIndex index(requireFile(dbDir, name));
    // The comparison ignores case, so an index whose stored expression reads "seria+number" is
    // accepted.
    if (index.expression().compare(expression, Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("Индекс %1 построен по %2, а не по %3")
                        .arg(QDir::toNativeSeparators(index.path()), index.expression(), expression));
    return index;
}

NtxIndex openPolicyIndex(const QString &dbDir)
{
    return openIndex(dbDir, PolisLayout::policyIndexName(), PolisLayout::policyIndexExpression());
}

// The text in the file's code page, cut or blank-padded to the field's width.
QByteArray fieldBytes(const DbfTable &table, int field, const QString &text)
{
    // The cut comes after encoding, so the width counts bytes of the code page rather than
    // characters; shorter values are padded with blanks, matching how the file stores them.
    QByteArray bytes = table.codec().encode(text);
    const int width = table.fields().at(field).length;
    bytes.truncate(width);
    return bytes.leftJustified(width, ' ');
}

} // namespace

PolisFile::PolisFile(const QString &dbDir)
    : m_table(requireFile(dbDir, PolisLayout::fileName()), CodePage::Cp866)
    , m_policyIndex(openPolicyIndex(dbDir))
{
}

std::optional<PolisPerson> PolisFile::find(const PolicyKey &key) const
{
    // The search key is the two fields joined exactly as SnPol.ntx is built on SERIA+NUMBER: 6
    // bytes of series, then 16 of number.
    const QByteArray bytes = fieldBytes(m_table, m_table.requireField(u"SERIA"), key.series())
        + fieldBytes(m_table, m_table.requireField(u"NUMBER"), key.number());
    // No match gives nullopt; a match is read whole by person.
    const std::optional<quint32> recno = m_policyIndex.seek(m_table, bytes);
    if (!recno)
        return std::nullopt;
    return person(*recno);
}

PolisPerson PolisFile::person(quint32 recno) const
{
    const DbfRecord r = m_table.record(recno);
    auto text = [&](const char16_t *name) { return r.text(m_table.requireField(name)); };
    PolisPerson p;
    p.recno = recno;
    p.seria = text(u"SERIA");
    p.number = text(u"NUMBER");
    p.numberA = text(u"NUMBERA");
    p.family = text(u"FAMILY");
    p.name = text(u"NAME");
    p.father = text(u"FATHER");
    p.sex = text(u"SEX");
    p.birthday = text(u"BIRTHDAY");
    p.socium = text(u"SOCIUM");
    p.ils = text(u"ILS");
    p.district = text(u"DISTRICT");
    p.city = text(u"CITY");
    p.street = text(u"STREET");
    p.house = text(u"HOUSE");
    p.courp = text(u"COURP");
    p.flat = text(u"FLAT");
    p.gor = text(u"GOR");
    p.shCompany = text(u"SHCOMPANY");
    return p;
}

void PolisFile::setCardNumber(quint32 recno, const QString &cardNumber)
{
    // Only NUMBERA changes, and neither index covers it (SERIA+NUMBER, FAMILY+NAME), so both stay
    // valid without rebuilding.
    m_table.setValue(recno, m_table.requireField(u"NUMBERA"), cardNumber);
}

PolisFile::IndexCounts PolisFile::buildIndexes(const QString &dbDir)
{
    // The table is opened directly rather than through PolisFile, whose constructor needs
    // SnPol.ntx to exist already.
    const DbfTable table(requireFile(dbDir, PolisLayout::fileName()), CodePage::Cp866);
    IndexCounts counts;
    counts.policyKeys = NtxIndex::build(
        joinPath(dbDir, PolisLayout::policyIndexName()), table, PolisLayout::policyIndexExpression());
    counts.nameKeys = NtxIndex::build(
        joinPath(dbDir, PolisLayout::nameIndexName()), table, PolisLayout::nameIndexExpression());
    return counts;
}

// ---------------------------------------------------------------- PolisNames

PolisNames::PolisNames(const QString &dbDir)
    : m_table(requireFile(dbDir, PolisLayout::fileName()), CodePage::Cp866)
    , m_index(openIndex(dbDir, PolisLayout::nameIndexName(), PolisLayout::nameIndexExpression()))
    , m_family(m_table.requireField(u"FAMILY"))
    , m_name(m_table.requireField(u"NAME"))
{
}

QList<quint32> PolisNames::namesakes(const QString &family, const QString &name) const
{
    // Both parts are padded to their full widths, so "Ivan" matches only a NAME of exactly Ivan,
    // never the start of a longer name.
    return m_index.seekPrefix(
        m_table, fieldBytes(m_table, m_family, family) + fieldBytes(m_table, m_name, name));
}
