/*
 * Reads two fund DBF files of the database directory, each located by requireFileAnyCase and
 * decoded as code page 866, and scans their records in file order, stopping at the first match.
 * The fields are looked up by name before the scan, so a missing column fails before any record is
 * read.
 */
#include "billing/FundFiles.h"

#include "platform/Dbf.h"
#include "platform/FundFile.h"

#include <cmath>

Money readEmergencyTariff(const QString &dbDir, const QDate &from, const QDate &to)
{
    const DbfTable table(requireFileAnyCase(dbDir, QStringLiteral("neotl.dbf")), CodePage::Cp866);
    const int dNa = table.requireField(u"D_NA");
    const int dEnd = table.requireField(u"D_END");
    const int tarif = table.requireField(u"TARIF");
    Money found;
    table.forEach([&](const DbfRecord &r) {
        const QDate start = r.date(dNa);
        const QDate end = r.date(dEnd);
        // The row must have started by the period's first day and either have no end or end on or
        // after its last day. For example, D_NA 01.01 with an empty D_END matches a March period,
        // and a row with an unreadable D_NA never matches.
        if (start.isValid() && start <= from && (!end.isValid() || end >= to)) {
            found = exactMoney(r, tarif);
            // Returning false stops forEach, so the first matching row wins. When no row matches,
            // found stays the default Money.
            return false;
        }
        return true;
    });
    return found;
}

PerHeadNorm readPerHeadNorm(
    const QString &dbDir, const QString &ogrn, const QDate &monthStart, const InsurerCode &insurer)
{
    const DbfTable table(requireFileAnyCase(dbDir, QStringLiteral("norm_pd.dbf")), CodePage::Cp866);
    const int ogrnField = table.requireField(u"OGRN");
    const int dN = table.requireField(u"D_N");
    // Insurer 2778 reads CHIS_2778, and every other insurer reads CHIS_2779.
    const int population
        = table.requireField(insurer == InsurerCode(CodedValues::insurer2778) ? u"CHIS_2778" : u"CHIS_2779");
    const int tar = table.requireField(u"TAR");
    PerHeadNorm norm;
    table.forEach([&](const DbfRecord &r) {
        // Both OGRNs are trimmed before comparing. D_N must equal monthStart exactly, so any other
        // day of the same month never matches.
        if (r.text(ogrnField).trimmed() != ogrn.trimmed() || r.date(dN) != monthStart)
            return true;
        // An empty numeric cell counts as 0, and a fractional count is rounded half away from
        // zero, so 1234.5 becomes 1235.
        norm.population = std::llround(r.numeric(population).value_or(0));
        norm.rate = exactMoney(r, tar);
        return false;
    });
    return norm;
}
