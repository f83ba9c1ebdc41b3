/*
 * Presents polis.dbf as rows for the population window. The constructor opens the table, maps each
 * column to a field index (-1 for a looked-up column), loads clinic names from mo_reestr.dbf and
 * takes its row order from the policy index. setOrder opens the chosen index the first time it is
 * needed and copies every record number from it into m_rows. row() then reads one record on demand
 * and turns its fields into display text, replacing the SOCIUM code with its text and filling the
 * clinic name from MCOD. Both searches switch the order first, look up a key, and map the record
 * found back to a row.
 */
#include "directories/PopulationView.h"

#include "db/PolicyKey.h"
#include "db/PolisFile.h"
#include "platform/Config.h"
#include "platform/DbfCodec.h"
#include "platform/FundFile.h"
#include "platform/Letters.h"

#include <algorithm>

namespace {

// The columns: heading and field of polis.dbf ("" for the clinic's name).
const std::pair<const char *, const char *> columns[]
    = { { "Серия", "SERIA" }, { "№ полиса", "NUMBER" }, { "№ карты", "NUMBERA" }, { "Фамилия", "FAMILY" },
          { "Имя", "NAME" }, { "Отчество", "FATHER" }, { "Пол", "SEX" }, { "Дата рожд.", "BIRTHDAY" },
          { "Соц. статус", "SOCIUM" }, { "СНИЛС", "ILS" }, { "Район", "DISTRICT" }, { "Город", "CITY" },
          { "Улица", "STREET" }, { "Дом", "HOUSE" }, { "Корпус", "COURP" }, { "Квартира", "FLAT" },
          { "Город/село", "GOR" }, { "Код компании", "SHCOMPANY" }, { "ЛПУ прикр.", "" }, { "MCOD", "MCOD" },
          { "дата прик.", "DATE_PRIK" }, { "Тип полиса", "TYPE_POLIS" }, { "Дата выдачи полиса", "DATEUP" } };

// These positions must match the columns array: 8 is SOCIUM, 18 is the clinic name that has no
// field, and 19 is MCOD. Reordering the columns means changing them.
constexpr int kSociumColumn = 8;
constexpr int kClinicColumn = 18;
constexpr int kMcodColumn = 19;

QHash<QString, QString> clinicNames(const QString &dbDir)
{
    QHash<QString, QString> names;
    // A missing mo_reestr.dbf is not an error. The map stays empty and the clinic column stays
    // blank.
    const QString path = findFileAnyCase(dbDir, QStringLiteral("mo_reestr.dbf"));
    if (path.isEmpty())
        return names;
    const DbfTable registry(path);
    const int code = registry.requireField(u"KOD_MO");
    const int name = registry.requireField(u"NAME_S");
    registry.forEach([&](const DbfRecord &r) {
        // Codes are trimmed to form the keys, and row() trims MCOD the same way before its lookup.
        // For a repeated KOD_MO the later record's name replaces the earlier one.
        names.insert(r.text(code).trimmed(), r.text(name));
        return true;
    });
    return names;
}

} // namespace

PopulationView::PopulationView(const QString &dbDir)
    : m_dbDir(dbDir)
    , m_table(joinPath(dbDir, PolisLayout::fileName()), CodePage::Cp866)
    , m_clinicNames(clinicNames(dbDir))
{
    for (const auto &[heading, field] : columns)
        m_fields.push_back(*field ? m_table.requireField(QString::fromLatin1(field)) : -1);
    setOrder(Order::Policy);
}

const QStringList &PopulationView::headings()
{
    // The list is built once, on the first call, from the same columns array that m_fields is
    // built from, so headings and values stay in step.
    static const QStringList list = [] {
        QStringList l;
        for (const auto &[heading, field] : columns)
            l << QString::fromUtf8(heading);
        return l;
    }();
    return list;
}

QString PopulationView::socialStatusText(const QString &code)
{
    static const QStringList texts = { "Безработный", "Работающий", "Предприниматель", "Частный нотариус",
        "Фермер", "Учащийся", "Студент", "Аспирант", "Ребенок", "Пенсионер", "Неработающий", "Адвокат" };
    bool ok = false;
    const int n = code.toInt(&ok);
    // Only codes of exactly two characters that read as 0 to 11 are accepted. For example "09"
    // gives index 9, "Пенсионер", while "9" is too short and "12" is past the twelve texts, so
    // both give an empty string.
    return ok && code.size() == 2 && n >= 0 && n < texts.size() ? texts[n] : QString();
}

void PopulationView::setOrder(Order order)
{
    // Each index is opened the first time its order is chosen and then kept open for later
    // switches.
    std::optional<NtxIndex> &slot = order == Order::Policy ? m_policyIndex : m_nameIndex;
    if (!slot)
        slot.emplace(joinPath(
            m_dbDir, order == Order::Policy ? PolisLayout::policyIndexName() : PolisLayout::nameIndexName()));
    // The index is read again unless the same order is already loaded with rows. An empty m_rows
    // is therefore reread even for the current order.
    if (order == m_order && !m_rows.empty())
        return;
    std::vector<quint32> rows;
    rows.reserve(m_table.recordCount());
    // The rows follow the index's key order. The table's record count is only used as a size hint
    // for reserve.
    slot->forEach([&](QByteArrayView, quint32 recno) {
        rows.push_back(recno);
        return true;
    });
    m_rows = std::move(rows);
    m_order = order;
}

QStringList PopulationView::row(int row) const
{
    const DbfRecord r = m_table.record(recnoAt(row));
    QStringList values;
    values.reserve(int(m_fields.size()));
    for (size_t c = 0; c < m_fields.size(); ++c)
        values << (m_fields[c] < 0 ? QString() : r.displayText(m_fields[c]));
    // The clinic name is found from the MCOD value already read into this row, trimmed as the
    // map's keys were.
    values[kSociumColumn] = socialStatusText(values[kSociumColumn]);
    values[kClinicColumn] = m_clinicNames.value(values[kMcodColumn].trimmed());
    return values;
}

std::optional<int> PopulationView::rowOf(quint32 recno) const
{
    // This is a linear scan over all rows, so every search costs time in proportion to the size of
    // the population.
    const auto at = std::find(m_rows.begin(), m_rows.end(), recno);
    return at == m_rows.end() ? std::nullopt : std::optional<int>(int(at - m_rows.begin()));
}

std::optional<int> PopulationView::findName(const QString &family, const QString &name)
{
    setOrder(Order::Name);
    // The key is encoded with the table's codec so that it compares byte for byte with the keys
    // stored in the index.
    const QByteArray key = m_table.codec().encode(PopulationSearch::nameKey(family, name));
    // lowerBound starts at the first key not below the search key. Entries whose records are
    // deleted are stepped over, and the row of the first live record is returned.
    for (NtxCursor at = m_nameIndex->lowerBound(key); !at.atEnd(); at.next()) {
        if (!m_table.record(at.recno()).isDeleted())
            return rowOf(at.recno());
    }
    return std::nullopt;
}

std::optional<int> PopulationView::findPolicy(const QString &series, const QString &number)
{
    setOrder(Order::Policy);
    const PolicyKey key(series, number);
    // The series and number are concatenated in PolicyKey's padded form, and the result is encoded
    // the same way as the index keys.
    const std::optional<quint32> recno
        = m_policyIndex->seek(m_table, m_table.codec().encode(key.series() + key.number()));
    return recno ? rowOf(*recno) : std::nullopt;
}

namespace PopulationSearch {

QString family(const QString &typed)
{
    return Letters::capitaliseFirst27(typed);
}

QString series(const QString &typed)
{
    return Letters::upperRussian27(typed);
}

QString nameKey(const QString &family, const QString &name)
{
    constexpr int kFamilyWidth = 30;
    const QString f = family.trimmed();
    const QString n = name.trimmed();
    // For example, family "Иванов" and name "Петр" give "Иванов", then 24 blanks, then "Петр". A
    // family name longer than 30 characters is cut to 30. Without a first name the key is the bare
    // family name, so lowerBound lands on the first entry of that family.
    return n.isEmpty() ? f : f.leftJustified(kFamilyWidth, QLatin1Char(' '), true) + n;
}

} // namespace PopulationSearch
