/*
 * Builds one SQL SELECT over the coupon table stat (P) joined to its lines usl_od (U) and to the
 * doctor table, together with its positional parameters. columnsOf, joinsOf, conditionsOf and
 * orderOf each build one clause from the mode, and registerSelection joins them. It then appends
 * the parameters in the order in which conditionsOf placed its placeholders. Columns the mode
 * turns off are still selected, as empty texts under the same alias, so every position stays fixed
 * for the reader.
 */
#include "billing/RegisterSelection.h"

#include "db/CodedValues.h"
#include "platform/TableSet.h"

namespace {

QString serviceCodeColumn(const RegisterSelectionMode &mode)
{
    // The same column is used in the select list and the ordering, so lines sort by the code they
    // carry.
    return mode.localServiceCode ? QStringLiteral("U.\"K_usl\"") : QStringLiteral("U.\"K_usl_mz\"");
}

QString columnsOf(const RegisterSelectionMode &mode)
{
    // The positions match RegisterSelectionColumn one by one. Inserting or moving a column here
    // shifts every later Sel index.
    QStringList columns = { QStringLiteral("P.\"Iden\""), QStringLiteral("P.\"Nub_k\""),
        QStringLiteral("P.\"D_os\""), QStringLiteral("P.\"D_za\""), QStringLiteral("P.\"D_P_Usl\""),
        QStringLiteral("P.\"D_zapol\""), QStringLiteral("P.\"VIB\""), QStringLiteral("P.\"W\""),
        QStringLiteral("P.\"Dr\""), QStringLiteral("P.\"Fam\""), QStringLiteral("P.\"Im\""),
        QStringLiteral("P.\"Ot\""), QStringLiteral("P.\"Sn_pol\""), QStringLiteral("P.\"Mkod\""),
        mode.oncologyMark ? QStringLiteral("P.\"SL\"") : QStringLiteral("'' AS \"SL\""),
        mode.attachmentClinic ? QStringLiteral("M.\"NAME_S\"") : QStringLiteral("'' AS \"NAME_S\""),
        serviceCodeColumn(mode), QStringLiteral("U.\"Kol\""), QStringLiteral("U.\"Diag\""),
        QStringLiteral("U.\"K_vr\""), QStringLiteral("U.\"D_okaz\""), QStringLiteral("U.\"Urov\""),
        QStringLiteral("U.\"pr_tr\""), QStringLiteral("U.\"Pr_stom\""), QStringLiteral("FU.\"Spez\"") };
    // These fill SelSnDok to SelKSum. When personal data is off, they become empty texts with the
    // same names.
    for (const char *field : { "Sn_dok", "Adres", "Terr", "K_SUM" }) {
        const QString name = QLatin1Char('"') + QLatin1String(field) + QLatin1Char('"');
        columns << (mode.personalData ? QStringLiteral("P.") + name : QStringLiteral("'' AS ") + name);
    }
    // Own columns start at SelFirstOwnColumn.
    return (columns + mode.ownColumns).join(QStringLiteral(", "));
}

QString joinsOf(const RegisterSelectionMode &mode)
{
    // The inner join drops coupons that have no lines.
    QString joins = QStringLiteral(" JOIN \"usl_od\" U ON P.\"Iden\" = U.\"Iden\"");
    if (!mode.anyFirstDoctor)
        joins += QStringLiteral(" JOIN \"ffiov\" F ON F.\"ShFiov\" = P.\"Sp1\"");
    // With LEFT JOIN, FU.Spez comes back null for an unknown doctor. The condition below still
    // requires a non-empty K_vr.
    joins += mode.linesOfUnknownDoctors ? QStringLiteral(" LEFT JOIN") : QStringLiteral(" JOIN");
    joins += QStringLiteral(" \"ffiov\" FU ON FU.\"ShFiov\" = U.\"K_vr\"");
    if (mode.attachmentClinic)
        joins += QStringLiteral(" JOIN \"mo_reestr\" M ON P.\"Mkod\" = M.\"KOD_MO\"");
    return joins;
}

// The conditions with their parameters: the period, the insurers, the
// territory (unless any is taken) and the payment kind, in this order.
QString conditionsOf(const RegisterSelectionMode &mode, qsizetype insurers)
{
    // The period includes both ends. The VIB alternative sits inside the parentheses, so a marked
    // coupon bypasses only the period and not the later conditions.
    QString where = QStringLiteral(" WHERE ((P.\"D_zapol\" >= ? AND P.\"D_zapol\" <= ?)");
    if (mode.billingAgainEnters) {
        where += mode.billingAgainNeedsMek ? QStringLiteral(" OR (P.\"VIB\" = TRUE AND P.\"St_Mek\" > 0)")
                                           : QStringLiteral(" OR P.\"VIB\" = TRUE");
    }
    where += QLatin1Char(')');
    QStringList companies;
    // There is one placeholder per insurer, joined with OR. With no insurers the company condition
    // is left out, and every insurer is taken.
    for (qsizetype i = 0; i < insurers; ++i)
        companies << QStringLiteral("P.\"Company\" = ?");
    if (!companies.isEmpty())
        where += QStringLiteral(" AND (") + companies.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!mode.anyTerritory) {
        where += mode.nonResidents ? QStringLiteral(" AND P.\"Terr\" <> ?")
                                   : QStringLiteral(" AND P.\"Terr\" = ?");
    }
    if (mode.identifiedOnly)
        where += QStringLiteral(" AND P.\"K_SUM\" <> ''");
    where += QStringLiteral(" AND P.\"Vid_o\" = ? AND P.\"W\" <> '' AND P.\"D_os\" <> ''"
                            " AND U.\"K_vr\" <> '' AND U.\"Diag\" <> ''");
    // Lines of kind "3" are a nurse's, or a war veteran's additional ones.
    if (mode.additionalLinesOut)
        where += QStringLiteral(" AND U.\"O_s\" <> '3'");
    if (mode.attachmentClinic)
        where += QStringLiteral(" AND P.\"Mkod\" <> ''");
    return where;
}

QString orderOf(const RegisterSelectionMode &mode)
{
    // The array is indexed by SelectionOrder, so its order must follow the enum. ByCard adds no
    // leading key, and COALESCE sorts a null section together with an empty one.
    static const QString first[] = { QStringLiteral(" ORDER BY P.\"Mkod\", "),
        QStringLiteral(" ORDER BY P.\"Company\", "), QStringLiteral(" ORDER BY P.\"Terr\", "),
        QStringLiteral(" ORDER BY "), QStringLiteral(" ORDER BY COALESCE(P.\"Ny\", ''), ") };
    QString order = first[int(mode.order)];
    // Iden comes before any line key, so the lines of each coupon arrive together, and the walk
    // depends on that.
    order += QStringLiteral("P.\"Nub_k\", P.\"D_za\", P.\"D_os\", P.\"Iden\"");
    if (mode.specialtyBeforeDoctor)
        order += QStringLiteral(", FU.\"Spez\"");
    // Doctor and then date rendered follow, so the lines of one visit arrive together.
    return order + QStringLiteral(", U.\"K_vr\", U.\"D_okaz\", ") + serviceCodeColumn(mode);
}

} // namespace

RegisterSelection registerSelection(
    const RegisterSelectionMode &mode, const Period &period, const QList<InsurerCode> &insurers)
{
    RegisterSelection s;
    s.sql = QStringLiteral("SELECT ") + columnsOf(mode) + QStringLiteral(" FROM \"stat\" P") + joinsOf(mode)
        + conditionsOf(mode, insurers.size()) + orderOf(mode);
    // The order is: period start, period end, each insurer, the local territory if a territory is
    // asked, then the payment kind.
    s.params = { Stored::date(period.from), Stored::date(period.to) };
    for (const InsurerCode &insurer : insurers)
        s.params << Stored::text(insurer.text());
    if (!mode.anyTerritory)
        s.params << QString::fromLatin1(CodedValues::localTerritory);
    s.params << mode.paymentKind;
    return s;
}
