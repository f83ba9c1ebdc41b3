/*
 * Builds the queries behind the grids that follow a browser's selected coupon. Each function pairs
 * a catalogue table with captioned fields and a WHERE on the coupon's Iden, and CouponSource picks
 * the current or the archive table. Both service grids share one builder that fixes the service
 * kind in O_s and appends an optional extra condition. Only over the current tables do they carry
 * a tenth column holding that kind. The key functions read rows of these grids back by column
 * position, so the field lists and the column enums must stay in the same order.
 */
#include "review/CouponDetails.h"

#include "db/Catalogue.h"
#include "platform/TableSet.h"

namespace CouponDetails {

namespace {

// The positions of the service grids' columns.
enum ServiceColumn { Date, Doctor, Nurse, CurrentCode, OlderCode, Quantity, Diagnosis, Level, Cost, Kind };
// Positions in the referrals() field list: NAPR_V first and NAPR_DATE second, which referralKey()
// relies on.
enum ReferralColumn { ReferralKind, ReferralDate };

// Picks one of two catalogue table names by source; the caller passes both, e.g. usl_od for
// Current and arxusl for Archive.
const TableLayout &sourceTable(CouponSource source, const QString &current, const QString &archive)
{
    return Catalogue::table(source == CouponSource::Current ? current : archive);
}

// The service lines of one kind (O_s) of a coupon, by date of service;
// `condition` narrows them further.
GridQuery services(CouponSource source, const QString &condition, const QVariantList &params)
{
    // The order matches ServiceColumn, from D_okaz as Date (0) to St as Cost (8); reordering these
    // fields breaks serviceLineKey().
    QList<GridQuery::CaptionedField> fields = { { QStringLiteral("Дата оказания"), QStringLiteral("D_okaz") },
        { QStringLiteral("Врач"), QStringLiteral("K_vr") }, { QStringLiteral("М/с"), QStringLiteral("K_ss") },
        { QStringLiteral("Услуга 2015"), QStringLiteral("K_usl_mz") },
        { QStringLiteral("Услуга"), QStringLiteral("K_usl") },
        { QStringLiteral("Кол-во"), QStringLiteral("Kol") },
        { QStringLiteral("Диагноз"), QStringLiteral("Diag") },
        { QStringLiteral("Уровень"), QStringLiteral("Urov") },
        { QStringLiteral("Стоимость"), QStringLiteral("St") } };
    // Kind (9) is appended only for the current tables, so archive rows end at Cost.
    if (source == CouponSource::Current)
        fields << GridQuery::CaptionedField { QStringLiteral("Вид"), QStringLiteral("O_s") };
    // Placeholders bind in order: Iden, then O_s, then whatever the condition adds, so params must
    // list them in that order. An empty condition leaves just the two.
    return GridQuery(sourceTable(source, QStringLiteral("usl_od"), QStringLiteral("arxusl")), fields,
        QStringLiteral("WHERE Iden = ? AND O_s = ?%1").arg(condition), params)
        .inInsertionOrder({ QStringLiteral("D_okaz") });
}

} // namespace

GridQuery mainServices(CouponSource source, qint64 iden)
{
    // O_s is bound as the text "1", with no extra condition.
    return services(source, QString(), { iden, QStringLiteral("1") });
}

GridQuery companionServices(CouponSource source, qint64 iden, const QString &companion)
{
    // O_s is bound as "2", and the companion diagnosis fills the appended Diag placeholder as the
    // third parameter.
    return services(source, QStringLiteral(" AND Diag = ?"), { iden, QStringLiteral("2"), companion });
}

GridQuery companions(CouponSource source, qint64 iden)
{
    return GridQuery(sourceTable(source, QStringLiteral("soput"), QStringLiteral("arxsop")),
        { { QStringLiteral("Диагноз"), QStringLiteral("Diag") },
            { QStringLiteral("Характер заболевания"), QStringLiteral("Xar_z") },
            { QStringLiteral("Впервые"), QStringLiteral("Zab_G") },
            { QStringLiteral("Диспан.учет"), QStringLiteral("D_uch") },
            { QStringLiteral("МЭС"), QStringLiteral("K_Mes") } },
        QStringLiteral("WHERE Iden = ?"), { iden })
        .inInsertionOrder();
}

// Reads napr for either source, and matches the coupon through its IDENT column rather than Iden.
GridQuery referrals(qint64 iden)
{
    return GridQuery(Catalogue::table(QStringLiteral("napr")),
        { { QStringLiteral("Вид направления"), QStringLiteral("NAPR_V") },
            { QStringLiteral("Дата направления"), QStringLiteral("NAPR_DATE") },
            { QStringLiteral("ЛПУ"), QStringLiteral("NAPR_MO") },
            { QStringLiteral("Метод"), QStringLiteral("MET_ISSL") },
            { QStringLiteral("Услуга"), QStringLiteral("NAPR_USL") } },
        QStringLiteral("WHERE IDENT = ?"), { iden })
        .inInsertionOrder({ QStringLiteral("NAPR_DATE") });
}

GridQuery parents(qint64 iden)
{
    return GridQuery(Catalogue::table(QStringLiteral("family")),
        { { QStringLiteral("Фамилия"), QStringLiteral("Fam") },
            { QStringLiteral("Имя"), QStringLiteral("Im") },
            { QStringLiteral("Отчество"), QStringLiteral("Ot") },
            { QStringLiteral("Дата рождения"), QStringLiteral("Dr") },
            { QStringLiteral("Полис"), QStringLiteral("Sn_pol") },
            { QStringLiteral("Адрес"), QStringLiteral("adr") },
            { QStringLiteral("Документ"), QStringLiteral("sn_dok") } },
        QStringLiteral("WHERE Iden = ?"), { iden });
}

GridQuery prescriptions(qint64 iden)
{
    return GridQuery(Catalogue::table(QStringLiteral("arxrec")),
        { { QStringLiteral("Серия"), QStringLiteral("S_re") },
            { QStringLiteral("Номер"), QStringLiteral("N_re") },
            { QStringLiteral("Дата выписки"), QStringLiteral("D_vi") } },
        QStringLiteral("WHERE Iden = ?"), { iden })
        .inInsertionOrder();
}

// Reads by ServiceColumn position, so the row must come from one of the service grids.
// QList::value gives an invalid QVariant for a missing position, which is what Kind reads on an
// archive row.
ServiceLineKey serviceLineKey(const QVariantList &row)
{
    ServiceLineKey key;
    key.kind = Stored::toText(row.value(Kind));
    key.doctor = Stored::toText(row.value(Doctor));
    key.nurse = Stored::toText(row.value(Nurse));
    key.currentCode = Stored::toText(row.value(CurrentCode));
    key.olderCode = Stored::toText(row.value(OlderCode));
    key.diagnosis = Stored::toText(row.value(Diagnosis));
    key.date = Stored::toDate(row.value(Date));
    return key;
}

ReferralKey referralKey(const QVariantList &row)
{
    // Column 0 is read as the integer kind and column 1 as the stored date.
    return { row.value(ReferralKind).toInt(), Stored::toDate(row.value(ReferralDate)) };
}

} // namespace CouponDetails
