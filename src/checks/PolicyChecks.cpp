// "Соответствие серии полиса страховой компании" and "Поиск в архиве дублей статталонов".
#include "checks/CheckText.h"
#include "checks/OmsCheck.h"
#include "db/InsurerCode.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

namespace {

using CheckText::date;

// The series of a policy text: what stands before its first blank.
QString policySeries(const QString &policy)
{
    // Trimming first stops a leading blank from giving an empty series. For example, " АБ 123456 "
    // gives "АБ". A policy with no blank, such as "123456", gives an empty series, and
    // seriesMismatch never flags an empty series.
    const QString p = policy.trimmed();
    const qsizetype blank = p.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : p.left(blank).trimmed();
}

// Whether the series belongs to another insurer or territory than the coupon's.
bool seriesMismatch(const QString &series, const InsurerCode &insurer, const QString &territory)
{
    // A "КГ" series must come with insurer2779 and a "УА" series with insurer2778. "АА" and "АБ"
    // must carry the local territory. Any other series, including an empty one, passes.
    if (series == QStringLiteral("КГ"))
        return insurer != InsurerCode(CodedValues::insurer2779);
    if (series == QStringLiteral("УА"))
        return insurer != InsurerCode(CodedValues::insurer2778);
    if (series == QStringLiteral("АА") || series == QStringLiteral("АБ"))
        return territory != QLatin1String(CodedValues::localTerritory);
    return false;
}

// This is true when the coupon's insurer is either of the two coded insurers but its territory is
// not the local one. It does not depend on the series.
bool localInsurerElsewhere(const InsurerCode &insurer, const QString &territory)
{
    return (insurer == InsurerCode(CodedValues::insurer2778)
               || insurer == InsurerCode(CodedValues::insurer2779))
        && territory != QLatin1String(CodedValues::localTerritory);
}

} // namespace

void writePolicySeriesListing(const QString &path, const TableSet &db, const QDate &from, const QDate &to)
{
    Listing listing(path);
    // The query takes the OMS coupons filled within from..to, both ends included. They are ordered
    // by card and then Iden, so the lines of one card sit together.
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Fam\", \"Im\", \"Ot\", \"Nub_k\", \"D_za\", \"Sn_pol\","
                                         " \"Company\", \"Terr\" FROM \"stat\""
                                         " WHERE \"D_zapol\" >= ? AND \"D_zapol\" <= ? AND \"Vid_o\" = ?"
                                         " ORDER BY \"Nub_k\", \"Iden\""),
        { Stored::date(from), Stored::date(to), QLatin1String(CodedValues::paymentOms) });
    while (q.next()) {
        const QString policy = Stored::toText(q.value(5));
        const QString company = Stored::toText(q.value(6));
        const InsurerCode insurer(company);
        const QString territory = Stored::toText(q.value(7));
        const QString line = Stored::toText(q.value(0)) + QLatin1Char(' ') + Stored::toText(q.value(1))
            + QLatin1Char(' ') + Stored::toText(q.value(2)) + QStringLiteral("  № карты в статталоне ")
            + Stored::toText(q.value(3)) + QStringLiteral(" дата обр ") + date(Stored::toDate(q.value(4)))
            + QStringLiteral(" полис ") + policy + QStringLiteral(" код компании ") + company;
        // The two tests are independent, so one coupon can give two lines. For example, a policy
        // "АА …" with insurer2778 and a non-local territory fails both tests; the second line then
        // adds the territory code.
        if (seriesMismatch(policySeries(policy), insurer, territory))
            listing.writeLine(line);
        if (localInsurerElsewhere(insurer, territory))
            listing.writeLine(line + QStringLiteral(" код территории ") + territory);
    }
    listing.finish();
}

void writeArchiveDoublesListing(const QString &path, const TableSet &db)
{
    Listing listing(path);
    // An archived coupon matches a current one when the card, the visit date and the diagnosis are
    // equal. The current side's card and diagnosis go through TableSet::nocase. Each matching pair
    // is its own line, so a current coupon found twice in the archive lists twice.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT a.\"Nub_k\", a.\"D_za\", a.\"D_os\", a.\"D_zapol\", a.\"Fam\", a.\"Im\", a.\"Ot\","
        " a.\"Dr\", a.\"Vid_o\", a.\"Company\""
        " FROM \"stat\" s JOIN \"arxstat\" a ON a.\"Nub_k\" = %1 AND a.\"D_za\" = s.\"D_za\""
        " AND a.\"D_os\" = %2 ORDER BY s.\"Iden\", a.\"Iden\"")
                              .arg(TableSet::nocase(QStringLiteral("s.\"Nub_k\"")),
                                  TableSet::nocase(QStringLiteral("s.\"D_os\""))));
    while (q.next()) {
        listing.writeLine(QStringLiteral("в архиве карта ") + Stored::toText(q.value(0))
            + QStringLiteral(" дата обращения ") + date(Stored::toDate(q.value(1)))
            + QStringLiteral(" диагноз ") + Stored::toText(q.value(2)) + QStringLiteral(" дата заполнения ")
            + date(Stored::toDate(q.value(3))) + QLatin1Char(' ') + Stored::toText(q.value(4))
            + QLatin1Char(' ') + Stored::toText(q.value(5)) + QLatin1Char(' ') + Stored::toText(q.value(6))
            + QLatin1Char(' ') + date(Stored::toDate(q.value(7))) + QStringLiteral(" вид оплаты ")
            + Stored::toText(q.value(8)) + QStringLiteral(" компания ") + Stored::toText(q.value(9)));
    }
    listing.finish();
}
