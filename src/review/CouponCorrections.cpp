/*
 * Performs the coupon browser's writes to a saved coupon in stat and to its dependent tables. Most
 * public operations open a WriteTransaction, confirm the coupon exists (otherwise missingCoupon),
 * run their statements and commit. deleteCouponRows instead runs inside the caller's transaction,
 * and requireCompanion only reads. A field edit runs fieldValue (the entry rule, then typedValue),
 * and setField then writes the result, emptying K_SUM and Mkod when an identifying field really
 * changes. Adding and deleting service lines keeps stat.D_P_Usl in step with the dates in usl_od.
 */
#include "review/CouponCorrections.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "entry/CouponFieldRules.h"
#include "entry/EntryDirectory.h"
#include "entry/FieldRules.h"
#include "entry/ScratchTables.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"

namespace {

const TableLayout &couponLayout()
{
    return Catalogue::table(QStringLiteral("stat"));
}

Error missingCoupon(qint64 iden)
{
    return Error(QStringLiteral("Статталон %1 не найден в базе статталонов").arg(iden));
}

// The scalar is invalid exactly when no stat row has that Iden.
void requireCoupon(const TableSet &db, qint64 iden)
{
    if (!db.scalar(QStringLiteral("SELECT 1 FROM stat WHERE Iden = ?"), { iden }).isValid())
        throw missingCoupon(iden);
}

// Throws for a name stat does not have, so callers can hold a reference.
const FieldDef &couponField(const QString &field)
{
    const FieldDef *def = couponLayout().field(field);
    if (!def)
        throw Error(QStringLiteral("Поля %1 нет в таблице stat").arg(field));
    return *def;
}

// The context the entry rules check against is the coupon's Db_ot date plus today. A missing
// coupon fails here, so fieldValue refuses it too.
CouponFieldContext couponContext(const TableSet &db, qint64 iden)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT Db_ot FROM stat WHERE Iden = ?"), { iden });
    if (!q.next())
        throw missingCoupon(iden);
    return { Stored::toDate(q.value(0)), Clock::today() };
}

// The stored value of a field from the text its rule accepted.
QVariant typedValue(const FieldDef &field, const QString &typed)
{
    // Parsing uses the trimmed text, but a Text field stores the typed text as given, through
    // Stored::text with the field's width.
    const QString t = typed.trimmed();
    auto refuse
        = [&] { return Error(QStringLiteral("Неверное значение поля %1: %2").arg(field.name, typed)); };
    bool ok = true;
    switch (field.type) {
    case FieldType::Text:
        return Stored::text(typed, field.width);
    case FieldType::Date: // its rule took a date or nothing
        return Stored::date(FieldRules::parseDate(t));
    // Accepts a comma as the decimal separator, so "12,50" is read as 12.50. An empty text gives
    // the field's empty stored value.
    case FieldType::Money: {
        if (t.isEmpty())
            return Stored::value(field, QVariant());
        const Money m = Money::fromString(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        if (!ok)
            throw refuse();
        return Stored::money(m);
    }
    case FieldType::Float: {
        const double d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!t.isEmpty() && !ok)
            throw refuse();
        return t.isEmpty() ? Stored::value(field, QVariant()) : QVariant(d);
    }
    // Matching ignores case. An empty text, "0" or "нет" gives false, never NULL, and "1" or "да"
    // gives true. Anything else is refused.
    case FieldType::Logical: {
        const QString l = t.toLower();
        if (l.isEmpty() || l == QStringLiteral("0") || l == QStringLiteral("нет"))
            return Stored::logical(false);
        if (l == QStringLiteral("1") || l == QStringLiteral("да"))
            return Stored::logical(true);
        throw refuse();
    }
    // An empty text clears the field. Text such as "12a" is refused.
    case FieldType::Integer:
    case FieldType::SmallInt: {
        const qlonglong n = t.toLongLong(&ok);
        if (!t.isEmpty() && !ok)
            throw refuse();
        return t.isEmpty() ? Stored::value(field, QVariant()) : QVariant(n);
    }
    case FieldType::AutoIncrement:
        break;
    }
    // Reached for AutoIncrement, whose values are never typed.
    throw Error(QStringLiteral("Поле %1 статталона не изменяется").arg(field.name));
}

// The latest service date among the coupon's lines; invalid when none has one.
QDate latestServiceDate(const TableSet &db, qint64 iden)
{
    // max() gives NULL when the coupon has no lines, and that becomes an invalid date.
    return Stored::toDate(
        db.scalar(QStringLiteral("SELECT max(D_okaz) FROM usl_od WHERE Iden = ?"), { iden }));
}

} // namespace

bool CouponState::identified() const
{
    // For the local territory only Mkod counts, and for any other territory only K_SUM. Text made
    // only of spaces counts as empty.
    if (territory == QLatin1String(CodedValues::localTerritory))
        return !mkod.trimmed().isEmpty();
    return !kSum.trimmed().isEmpty();
}

bool CouponState::paid() const
{
    return payment == QLatin1String(CodedValues::paymentPaid);
}

namespace CouponCorrections {

QString identifiedLabel()
{
    return QStringLiteral("идентифицирован");
}

QString deleteConfirmation()
{
    return QStringLiteral("Удалить запись?");
}

CouponState state(const TableSet &db, qint64 iden)
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT Terr, Mkod, K_SUM, Vid_o, St_Mek FROM stat WHERE Iden = ?"), { iden });
    if (!q.next())
        throw missingCoupon(iden);
    return { Stored::toText(q.value(0)), Stored::toText(q.value(1)), Stored::toText(q.value(2)),
        Stored::toText(q.value(3)), q.value(4).toDouble() };
}

bool voidsIdentification(const QString &field)
{
    static const QStringList identifying
        = { QStringLiteral("Company"), QStringLiteral("Dr"), QStringLiteral("D_os"), QStringLiteral("D_za"),
              QStringLiteral("Fam"), QStringLiteral("Im"), QStringLiteral("Ot"), QStringLiteral("Sn_dok"),
              QStringLiteral("Sn_pol"), QStringLiteral("Terr"), QStringLiteral("W") };
    // The comparison ignores case, so "fam" voids the identification as "Fam" does.
    return identifying.contains(field, Qt::CaseInsensitive);
}

QVariant fieldValue(
    const TableSet &db, qint64 iden, const QString &field, const QString &typed, const QString &fieldName)
{
    const FieldDef &def = couponField(field);
    // The directory is opened on the database's own folder. The value typedValue receives is the
    // one the rule accepted (check.value), not the raw text.
    const FieldCheck check = CouponFieldRules::check(EntryDirectory(db, db.dir()), def, typed,
        couponContext(db, iden), fieldName.isEmpty() ? def.name : fieldName);
    if (!check.accepted())
        throw Error(check.message);
    return typedValue(def, check.value);
}

void setField(TableSet &db, qint64 iden, const QString &field, const QString &typed, const QString &fieldName)
{
    // Validated before the transaction opens, so a refused value writes nothing.
    const QVariant value = fieldValue(db, iden, field, typed, fieldName);
    const QString column = quotedName(couponField(field).name);

    WriteTransaction tx(db);
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM stat WHERE Iden = ?").arg(column), { iden });
    if (!q.next())
        throw missingCoupon(iden);
    // A change means NULL-ness differs or the stored text differs. Retyping "Иванов" over "Иванов"
    // is no change, and K_SUM and Mkod are kept.
    const bool changed
        = q.value(0).isNull() != value.isNull() || Stored::toText(q.value(0)) != value.toString();
    // Releases the SELECT before the UPDATE runs on the same connection.
    q.finish();
    if (changed && voidsIdentification(field))
        db.exec(QStringLiteral("UPDATE stat SET %1 = ?, K_SUM = '', Mkod = '' WHERE Iden = ?").arg(column),
            { value, iden });
    else
        db.exec(QStringLiteral("UPDATE stat SET %1 = ? WHERE Iden = ?").arg(column), { value, iden });
    tx.commit();
}

void deleteCoupon(TableSet &db, qint64 iden)
{
    WriteTransaction tx(db);
    // Checked inside the transaction, so the row cannot vanish between the check and the deletes.
    requireCoupon(db, iden);
    deleteCouponRows(db, std::span(&iden, 1));
    tx.commit();
}

void deleteCouponRows(const TableSet &db, std::span<const qint64> idens)
{
    // Makes one placeholder per coupon: three idens give "?,?,?".
    const QString keys = QStringLiteral("?,").repeated(idens.size()).chopped(1);
    QVariantList params;
    for (qint64 iden : idens)
        params << iden;
    const auto tables = Catalogue::couponTables();
    // Dependent rows first, the coupon last.
    for (auto t = tables.rbegin(); t != tables.rend(); ++t)
        db.execCached(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" IN (%3)")
                          .arg(QLatin1String(t->work), QLatin1String(t->link), keys),
            params);
}

bool setResubmission(TableSet &db, qint64 iden, bool resubmit)
{
    WriteTransaction tx(db);
    requireCoupon(db, iden);
    // Resubmitting touches only coupons with St_Mek > 0. Withdrawing has no such condition.
    const QString condition = resubmit ? QStringLiteral(" AND St_Mek > 0") : QString();
    // The VIB condition leaves out rows already at the wanted value. The result is therefore false
    // when nothing changes, or when a resubmitted coupon has no MEK refusal.
    QSqlQuery q = db.exec(
        QStringLiteral("UPDATE stat SET VIB = ? WHERE Iden = ? AND (VIB IS NULL OR VIB <> ?)") + condition,
        { Stored::logical(resubmit), iden, Stored::logical(resubmit) });
    const bool changed = q.numRowsAffected() > 0;
    tx.commit();
    return changed;
}

void addServiceLine(
    TableSet &db, qint64 iden, const QString &kind, const QString &diagnosis, const EnteredService &service)
{
    WriteTransaction tx(db);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT Ss, Sn_pol, Nub_k, D_za, D_P_Usl FROM stat WHERE Iden = ?"), { iden });
    if (!q.next())
        throw missingCoupon(iden);
    // The line copies Ss, Sn_pol, Nub_k and D_za from the coupon. Flags are stored as 1 or 0, and
    // npl starts at 0.
    const QVariantMap line = { { "Iden", iden }, { "D_okaz", Stored::date(service.date) },
        { "K_vr", service.doctor }, { "K_ss", service.nurse }, { "K_usl", service.olderCode },
        { "K_usl_mz", service.currentCode }, { "Kol", service.quantity }, { "Ss", q.value(0) },
        { "Sn_pol", q.value(1) }, { "Nub_k", q.value(2) }, { "D_za", q.value(3) }, { "O_s", kind },
        { "Diag", diagnosis }, { "Urov", service.level }, { "pr_tr", service.roundTheClock ? 1 : 0 },
        { "Pr_stom", service.dental ? 1 : 0 }, { "npl", 0 } };
    const QDate last = Stored::toDate(q.value(4));
    // Releases the SELECT before the insert.
    q.finish();
    RowInserter(db, Catalogue::table(QStringLiteral("usl_od"))).insert(line);
    // Only a later date moves D_P_Usl. With the last service on 10.03, a line dated 05.03 leaves
    // it alone, and an invalid service date never changes it.
    if (service.date.isValid() && (!last.isValid() || service.date > last))
        db.exec(QStringLiteral("UPDATE stat SET D_P_Usl = ? WHERE Iden = ?"),
            { Stored::date(service.date), iden });
    tx.commit();
}

void deleteServiceLine(TableSet &db, qint64 iden, const ServiceLineKey &key)
{
    WriteTransaction tx(db);
    requireCoupon(db, iden);
    // Every key field must match. IS NOT DISTINCT FROM lets a missing date match a stored NULL.
    QSqlQuery q
        = db.exec(QStringLiteral("DELETE FROM usl_od WHERE Iden = ? AND O_s = ? AND K_vr = ? AND "
                                 "K_usl_mz = ? AND K_usl = ? AND D_okaz IS NOT DISTINCT FROM ? AND K_ss = ? AND Diag = ?"),
            { iden, Stored::text(key.kind), Stored::text(key.doctor), Stored::text(key.currentCode),
                Stored::text(key.olderCode), Stored::date(key.date), Stored::text(key.nurse),
                Stored::text(key.diagnosis) });
    if (q.numRowsAffected() == 0)
        throw Error(QStringLiteral("Услуга не найдена среди услуг статталона %1").arg(iden));
    // When no line remains, this is what Stored::date gives for an invalid date.
    const QVariant latest = Stored::date(latestServiceDate(db, iden));
    // IS DISTINCT FROM skips the write when D_P_Usl already holds that date.
    db.exec(QStringLiteral("UPDATE stat SET D_P_Usl = ? WHERE Iden = ? AND D_P_Usl IS DISTINCT FROM ?"),
        { latest, iden, latest });
    tx.commit();
}

void requireCompanion(const TableSet &db, qint64 iden, const QString &diagnosis)
{
    // Read-only and outside any transaction. The diagnosis goes through Stored::text so it
    // compares in the stored form.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM soput WHERE Iden = ? AND Diag = ?"),
               { iden, Stored::text(diagnosis) })
             .isValid())
        throw Error(
            QStringLiteral("Сопутствующий диагноз %1 не найден у статталона %2").arg(diagnosis).arg(iden));
}

void deleteCompanion(TableSet &db, qint64 iden, const QString &diagnosis)
{
    WriteTransaction tx(db);
    requireCoupon(db, iden);
    const QVariant diag = Stored::text(diagnosis);
    // Deletes the kind "2" lines under that diagnosis first, then the diagnosis itself. Nothing is
    // refused when neither exists.
    db.exec(QStringLiteral("DELETE FROM usl_od WHERE Iden = ? AND Diag = ? AND O_s = '2'"), { iden, diag });
    db.exec(QStringLiteral("DELETE FROM soput WHERE Iden = ? AND Diag = ?"), { iden, diag });
    tx.commit();
}

void deleteReferral(TableSet &db, qint64 iden, int kind, const QDate &date)
{
    WriteTransaction tx(db);
    requireCoupon(db, iden);
    // Referrals link through IDENT. A missing date matches a NULL one, and no error is raised when
    // nothing matches.
    db.exec(QStringLiteral("DELETE FROM napr WHERE IDENT = ? AND NAPR_V = ? AND NAPR_DATE IS NOT DISTINCT FROM ?"),
        { iden, kind, Stored::date(date) });
    tx.commit();
}

} // namespace CouponCorrections
