/*
 * Builds the lookups a conversion run consults: clinic diagnoses, staff by RMIS code or SNILS,
 * result and visit-purpose codes, territories, tariffs and addresses. The constructor reads the
 * clinic tables and the small DBF references at once. Tariffs, settlements and streets are loaded
 * on first use and kept for later calls. A reference that maps one code to another counts its rows
 * per key, and a key given by more than one row is treated as unknown rather than resolved to one
 * of them.
 */
#include "rmis/ConversionLookups.h"

#include "billing/Pricing.h"
#include "platform/Dbf.h"
#include "platform/TableSet.h"
#include "rmis/RmisWorkFolder.h"

#include <QRegularExpression>

namespace {

QString snilsDigits(const QString &snils)
{
    QString digits;
    for (const QChar c : snils) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

quint64 resultKey(int rslt, int ishod)
{
    // Packs the two codes into one 64-bit key, with rslt in the high 32 bits and ishod in the low,
    // so (3, 5) becomes 0x0000000300000005.
    return (quint64(quint32(rslt)) << 32) | quint32(ishod);
}

// The settlement part of an address code: region, district, town and settlement.
QString settlementKey(
    const QString &region, const QString &district, const QString &town, const QString &place)
{
    return region + u'|' + district + u'|' + town + u'|' + place;
}

} // namespace

QDate reportingDay(int year, int month)
{
    int day = 31;
    if (month == 2)
        day = 28;
    else if (month == 4 || month == 6 || month == 9 || month == 11)
        day = 30;
    return QDate(year, month, day);
}

bool looksLikeSnils(const QString &code)
{
    // Accepts a SNILS in its written form, such as 123-456-789 01, or as eleven bare digits, once
    // the surrounding spaces are trimmed.
    static const QRegularExpression shape(QStringLiteral(R"(^(\d{3}-\d{3}-\d{3} \d{2}|\d{11})$)"));
    return shape.match(code.trimmed()).hasMatch();
}

ConversionLookups::ConversionLookups(const Config &config, const TableSet &clinic, bool nonResidents)
    : m_config(config)
    , m_clinic(clinic)
{
    QSqlQuery q = clinic.exec(QStringLiteral(R"(SELECT "Code" FROM "nozolog" WHERE "Oms" = '+')"));
    while (q.next())
        m_diagnoses.insert(Stored::toText(q.value(0)));

    // The first row of a code in the table's order (its key, ShFiov).
    q = clinic.exec(
        QStringLiteral(R"(SELECT "ShFiov", "Grypp", "K_RMIS", "SS" FROM "ffiov" ORDER BY "ShFiov")"));
    while (q.next()) {
        const RmisStaff staff { Stored::toText(q.value(0)), Stored::toText(q.value(1)) };
        const QString rmis = Stored::toText(q.value(2));
        // An empty RMIS code is never indexed.
        if (!rmis.isEmpty() && !m_staffByRmis.contains(rmis))
            m_staffByRmis.insert(rmis, staff);
        const QString snils = snilsDigits(Stored::toText(q.value(3)));
        // Only a SNILS that yields exactly eleven digits is indexed, and it is indexed by those
        // digits alone, so punctuation in the stored value does not matter.
        if (snils.size() == 11 && !m_staffBySnils.contains(snils))
            m_staffBySnils.insert(snils, staff);
    }

    const auto count = [](QHash<QString, Single> &into, const QString &key, const QString &value) {
        Single &s = into[key];
        // rows counts every row with this key while value keeps the first one's; the lookups
        // accept the value only when rows is 1.
        if (s.rows++ == 0)
            s.value = value;
    };
    {
        const DbfTable results = RmisWorkFolder::openReference(config, QStringLiteral("isx_rz"));
        const int rslt = results.requireField(u"NEW_RES_KO");
        const int ishod = results.requireField(u"NEW_IS_KOD");
        const int old = results.requireField(u"OLD_KOD");
        results.forEach([&](const DbfRecord &r) {
            const auto a = r.numeric(rslt), b = r.numeric(ishod);
            // A row whose result or outcome field is not numeric is skipped rather than counted.
            if (a && b) {
                Single &s = m_results[resultKey(int(*a), int(*b))];
                if (s.rows++ == 0)
                    s.value = r.text(old).trimmed();
            }
            return true;
        });
    }
    {
        const DbfTable purposes = RmisWorkFolder::openReference(config, QStringLiteral("cel_pos"));
        const int federal = purposes.requireField(u"KOD_XML");
        const int clinicCode = purposes.requireField(u"N_KOD");
        purposes.forEach([&](const DbfRecord &r) {
            count(m_purposes, r.text(federal), r.text(clinicCode).trimmed());
            return true;
        });
    }
    if (nonResidents) {
        const DbfTable territories = RmisWorkFolder::openReference(config, QStringLiteral("sp_terr"));
        const int okato = territories.requireField(u"TF_OKATO");
        const int old = territories.requireField(u"TF_OLD");
        territories.forEach([&](const DbfRecord &r) {
            count(m_territories, r.text(okato), r.text(old));
            return true;
        });
    }
}

std::optional<RmisStaff> ConversionLookups::staff(const QString &rmisCode) const
{
    // The RMIS code is tried first; only a miss that has the shape of a SNILS falls back to the
    // SNILS index, compared by digits.
    const auto byRmis = m_staffByRmis.constFind(rmisCode);
    if (byRmis != m_staffByRmis.constEnd())
        return *byRmis;
    if (looksLikeSnils(rmisCode)) {
        const auto bySnils = m_staffBySnils.constFind(snilsDigits(rmisCode));
        if (bySnils != m_staffBySnils.constEnd())
            return *bySnils;
    }
    return std::nullopt;
}

std::optional<QString> ConversionLookups::territory(const QString &okato) const
{
    const auto it = m_territories.constFind(okato);
    if (it == m_territories.constEnd() || it->rows != 1)
        return std::nullopt;
    return it->value;
}

QString ConversionLookups::visitPurpose(const QString &federal) const
{
    const auto it = m_purposes.constFind(federal);
    // A purpose code that is missing or ambiguous becomes "7".
    return it != m_purposes.constEnd() && it->rows == 1 ? it->value : QStringLiteral("7");
}

QString ConversionLookups::result(int rslt, int ishod) const
{
    const auto it = m_results.constFind(resultKey(rslt, ishod));
    // An unknown or ambiguous pair gives an empty code.
    return it != m_results.constEnd() && it->rows == 1 ? it->value : QString();
}

const TariffBook &ConversionLookups::tariffs(const QDate &firstDay, const QDate &reportingDay)
{
    // The tariff book is loaded once, with the dates of the first call, and later calls return it
    // even when given other dates; it keeps only rows marked "+" in pos or rows of a dental
    // specialty.
    if (!m_tariffs) {
        m_tariffs = TariffBook::load(m_clinic, firstDay, reportingDay, TariffBook::Key::FederalCode,
            [](const TariffRow &row) { return row.pos == u"+" || isDentalSpecialty(row.specialty); });
    }
    return *m_tariffs;
}

RmisAddress ConversionLookups::address(const QString &kladrg)
{
    const QString code = kladrg.trimmed();
    if (!m_settlements) {
        m_settlements.emplace();
        const DbfTable kladr = RmisWorkFolder::openReference(m_config, QStringLiteral("kladr"));
        const int region = kladr.requireField(u"C_REG"), district = kladr.requireField(u"C_RAYON"),
                  town = kladr.requireField(u"C_GOROD"), place = kladr.requireField(u"C_PUNKT"),
                  gs = kladr.requireField(u"G_S"), index = kladr.requireField(u"INDEXX"),
                  socr = kladr.requireField(u"SOCR"), name = kladr.requireField(u"NAME");
        kladr.forEach([&](const DbfRecord &r) {
            const QString key = settlementKey(r.text(region), r.text(district), r.text(town), r.text(place));
            if (!m_settlements->contains(key)) {
                // A G_S of 0, or one that is not numeric, gives the type "2", and any other value
                // gives "1"; the text joins INDEXX, SOCR and NAME as index,socr.name.
                const bool village = r.numeric(gs).value_or(0) == 0;
                m_settlements->insert(key,
                    { village ? QStringLiteral("2") : QStringLiteral("1"),
                        r.text(index) + u',' + r.text(socr) + u'.' + r.text(name) });
            }
            return true;
        });
    }
    // The first eleven characters split 2+3+3+3 into region, district, town and settlement; an
    // unknown settlement returns an empty address.
    const auto found = m_settlements->constFind(
        settlementKey(code.mid(0, 2), code.mid(2, 3), code.mid(5, 3), code.mid(8, 3)));
    if (found == m_settlements->constEnd())
        return {};
    RmisAddress address = *found;
    // Only a 17-character code carries a street: the whole code is looked up in the street
    // reference, and an unknown street appends an empty name after the comma.
    if (code.size() == 17) {
        if (!m_streets) {
            m_streets.emplace();
            const DbfTable streets = RmisWorkFolder::openReference(m_config, QStringLiteral("street"));
            const int street = streets.requireField(u"CODE"), name = streets.requireField(u"NAME_STREE");
            streets.forEach([&](const DbfRecord &r) {
                const QString key = r.text(street);
                if (!m_streets->contains(key))
                    m_streets->insert(key, r.text(name));
                return true;
            });
        }
        address.text += u',' + m_streets->value(code);
    }
    return address;
}
