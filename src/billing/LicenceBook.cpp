/*
 * Loads the clinic's licences for one funding source into a hash keyed by specialty and level,
 * keeping table order within each key. ageGroup answers which age group a licence gives on a date,
 * and ageGroupCovers checks that group against an adult or a child patient.
 */
#include "billing/LicenceBook.h"

#include "platform/TableSet.h"

namespace {

QString keyOf(const QString &specialty, const QString &level)
{
    // The 0x1f separator keeps "ab"+"c" and "a"+"bc" apart, as long as neither part contains that
    // character.
    return specialty + QLatin1Char('\x1f') + level;
}

} // namespace

LicenceBook LicenceBook::load(const TableSet &db, const QString &ogrn, Funding funding)
{
    // %1 is filled with the table's row identity, so rows arrive in table order. ageGroup relies
    // on that order when it takes the last match.
    const QString sql = funding == Funding::Oms
        ? QStringLiteral("SELECT \"ShSp\", \"Urov\", \"Vozr\", \"D_na\", \"D_k\" FROM \"licen\""
                         " WHERE \"OGRN\" = ? AND (\"Mz\" = '1' OR \"Mz\" = '3') ORDER BY %1")
        : QStringLiteral("SELECT \"ShSp\", \"Urov_b\", \"Voz_b\", \"D_na\", \"D_k\" FROM \"licen\""
                         " WHERE \"OGRN\" = ? AND (\"Mz\" = '2' OR \"Mz\" = '3') ORDER BY %1");
    QSqlQuery q = db.exec(sql.arg(db.rowIdentity()), { Stored::text(ogrn) });
    LicenceBook book;
    while (q.next()) {
        book.add({ Stored::toText(q.value(0)), Stored::toText(q.value(1)), Stored::toText(q.value(2)),
            Stored::toDate(q.value(3)), Stored::toDate(q.value(4)) });
    }
    return book;
}

void LicenceBook::add(const Licence &licence)
{
    m_bySpecialtyLevel[keyOf(licence.specialty, licence.level)].append(licence);
}

std::optional<QString> LicenceBook::ageGroup(
    const QString &specialty, const QString &level, const QDate &date) const
{
    // An empty specialty or level, or an invalid date, gives no group without a lookup.
    if (specialty.isEmpty() || level.isEmpty() || !date.isValid())
        return std::nullopt;
    const auto it = m_bySpecialtyLevel.constFind(keyOf(specialty, level));
    if (it == m_bySpecialtyLevel.constEnd())
        return std::nullopt;
    std::optional<QString> found;
    // The loop does not break, so a later covering licence overwrites an earlier one. Licences
    // lacking either date are skipped.
    for (const Licence &l : it.value()) {
        if (l.from.isValid() && l.to.isValid() && l.from <= date && l.to >= date)
            found = l.ageGroup;
    }
    return found;
}

bool ageGroupCovers(const QString &ageGroup, bool adult)
{
    // "О" covers both adults and children; "В" covers only adults and "Д" only children; any other
    // text covers neither.
    if (ageGroup == QStringLiteral("О"))
        return true;
    return ageGroup == (adult ? QStringLiteral("В") : QStringLiteral("Д"));
}
