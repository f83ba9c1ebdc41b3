/*
 * Reads the tariff, staff, diagnosis, operator and clinic-level directories into memory once in
 * load, and every lookup after that is answered from these maps without another query. Tariff rows
 * are grouped by trimmed service code and kept in the query's order by Kod_usl and Da_n. tariff()
 * takes the first row of a group, while tariffOn() chooses a row by date.
 */
#include "checks/CheckDirectory.h"

#include "entry/EntryDirectory.h"
#include "platform/TableSet.h"

bool CheckTariff::validOn(const QDate &date) const
{
    // A row with no start date, or an invalid day asked, is valid on no day. An invalid end date
    // leaves the row open, so a row from 01.01.2020 with no Da_k is valid on 05.03.2024.
    return from.isValid() && date.isValid() && from <= date && (!to.isValid() || to >= date);
}

CheckDirectory CheckDirectory::load(const TableSet &db)
{
    CheckDirectory d;
    QSqlQuery t
        = db.exec(QStringLiteral("SELECT \"Kod_us_mz\", \"Kod_sp\", \"Pos\", \"OMS\", \"Da_n\", \"Da_k\""
                                 " FROM \"fys\" ORDER BY \"Kod_us_mz\", \"Kod_usl\", \"Da_n\""));
    while (t.next()) {
        // The key is trimmed, as the asked code is in tariff() and tariffOn(), so codes with
        // trailing spaces still match.
        d.m_tariffs[Stored::toText(t.value(0)).trimmed()]
            << CheckTariff { Stored::toText(t.value(1)), Stored::toText(t.value(2)),
                   Stored::toText(t.value(3)), Stored::toDate(t.value(4)), Stored::toDate(t.value(5)) };
    }
    QSqlQuery f = db.exec(QStringLiteral("SELECT \"ShFiov\", \"Spez\", \"Grypp\" FROM \"ffiov\" ORDER BY %1")
                              .arg(db.rowIdentity()));
    while (f.next()) {
        const QString code = Stored::toText(f.value(0));
        // Only the first ffiov row of a code in row order is kept; later rows with the same code
        // are ignored.
        if (!d.m_staff.contains(code))
            d.m_staff.insert(code, CheckStaff { Stored::toText(f.value(1)), Stored::toText(f.value(2)) });
    }
    QSqlQuery n = db.exec(QStringLiteral("SELECT \"Code\" FROM \"nozolog\""));
    while (n.next())
        d.m_diagnoses.insert(Stored::toText(n.value(0)));
    QSqlQuery p = db.exec(QStringLiteral("SELECT \"N_pol\", \"Polz\" FROM \"sp_polz\""));
    while (p.next())
        d.m_operators.insert(p.value(0).toInt(), Stored::toText(p.value(1)));
    const int level = EntryDirectory(db, db.dir()).clinicLevel();
    // Level 0 becomes empty text rather than "0".
    d.m_clinicLevel = level == 0 ? QString() : QString::number(level);
    return d;
}

const CheckTariff *CheckDirectory::tariff(const QString &serviceCode) const
{
    const auto it = m_tariffs.constFind(serviceCode.trimmed());
    // The pointer points into this directory's own list, so it is usable only while the directory
    // exists.
    return it == m_tariffs.constEnd() ? nullptr : &it->first();
}

const CheckTariff *CheckDirectory::tariffOn(const QString &serviceCode, const QDate &date) const
{
    const auto it = m_tariffs.constFind(serviceCode.trimmed());
    if (it == m_tariffs.constEnd())
        return nullptr;
    const CheckTariff *found = nullptr;
    for (const CheckTariff &row : *it) {
        // The strict < keeps the earlier row in list order when two valid rows start on the same
        // day.
        if (row.validOn(date) && (!found || row.from < found->from))
            found = &row;
    }
    return found;
}

const CheckStaff *CheckDirectory::staff(const QString &code) const
{
    const auto it = m_staff.constFind(code);
    return it == m_staff.constEnd() ? nullptr : &*it;
}

QString CheckDirectory::operatorName(int number) const
{
    return m_operators.value(number, QStringLiteral("не известен"));
}
