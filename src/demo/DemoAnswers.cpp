/*
 * Produces the demo territorial fund's two answers for a month from the clinic's stat coupons: an
 * identification answer and a MEK refusal file. Both read OMS coupons filled within the month
 * through couponsOf. They draw their random choices from DemoRandom streams of their own, keyed by
 * the month's seed. The identification answer is built as a stat table in a staging folder and
 * then zipped; it fills in local patients found in the month's population by name and birth date.
 * The MEK file refuses a few local coupons, pricing those without a cost at the tariff, and adds
 * one row of another clinic.
 */
#include "demo/DemoAnswers.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "demo/DemoModel.h"
#include "demo/DemoPopulation.h"
#include "demo/DemoRandom.h"
#include "demo/DemoRmisDbf.h"
#include "demo/DemoRmisFiles.h"
#include "demo/DemoRmisPackages.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Money.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Streams of DemoStream::Rmis by index (the packages take 1 and 2).
enum : std::uint64_t { identificationStream = 3, mekStream = 4 };

// The insurer code given to some non-residents.
const QString noValidInsurer = QStringLiteral("1024");
// Out of 100 non-resident coupons in the identification answer.
constexpr int noInsurerPercent = 20; // non-residents the fund finds no valid insurer for
// Out of 1000 local coupons considered for the MEK file.
constexpr int mekPerMille = 30;      // local coupons with a cost that the MEK refuses
// Cap on the refusals picked at random; the extra row of another clinic comes on top.
constexpr int mekRowsAtMost = 30;

QDate monthEnd(const QDate &monthStart)
{
    // Adds the month's length minus one, so the result is the month's last day and the query's
    // range stays inclusive.
    return monthStart.addDays(monthStart.daysInMonth() - 1);
}

// A coupon of the month with the fields the answers match it by.
struct Coupon
{
    qint64 iden = 0;
    // Filled from columns 1 to 11 of the query, in exactly this order.
    QString ogrn, card, fam, im, ot, sex, diagnosis, policy, territory, insurer, attachment;
    QDate birth, visit, filled, lastService;
    Money cost;
};

QList<Coupon> couponsOf(const TableSet &db, const QString &condition, const QVariantList &params)
{
    // The first three parameters bind the fill-date range and Vid_o; the rest bind the
    // placeholders of condition, in order. Rows come sorted by Iden.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT \"Iden\", \"Ogrn\", \"Nub_k\", \"Fam\", \"Im\", \"Ot\", \"W\", \"D_os\","
                       " \"Sn_pol\", \"Terr\", \"Company\", \"Mkod\", \"Dr\", \"D_za\","
                       " \"D_zapol\", \"D_P_Usl\", \"St\" FROM \"stat\""
                       " WHERE \"D_zapol\" >= ? AND \"D_zapol\" <= ? AND \"Vid_o\" = ? AND ")
            + condition + QStringLiteral(" ORDER BY \"Iden\""),
        params);
    QList<Coupon> out;
    while (q.next()) {
        Coupon c;
        // Maps query columns 1 to 11 onto the fields; it must follow the SELECT's column order, or
        // the values land in the wrong fields.
        QString *texts[] = { &c.ogrn, &c.card, &c.fam, &c.im, &c.ot, &c.sex, &c.diagnosis, &c.policy,
            &c.territory, &c.insurer, &c.attachment };
        c.iden = q.value(0).toLongLong();
        for (int i = 0; i < int(std::size(texts)); ++i)
            *texts[i] = Stored::toText(q.value(i + 1));
        c.birth = Stored::toDate(q.value(12));
        c.visit = Stored::toDate(q.value(13));
        c.filled = Stored::toDate(q.value(14));
        c.lastService = Stored::toDate(q.value(15));
        c.cost = Stored::toMoney(q.value(16));
        out << c;
    }
    return out;
}

QString personKey(const QString &fam, const QString &im, const QString &ot, const QDate &birth)
{
    // Name parts and the ISO birth date joined with '|'; the same key is built from coupons and
    // from persons, so they meet only on exact equality.
    return fam + u'|' + im + u'|' + ot + u'|' + birth.toString(Qt::ISODate);
}

// The persons of the population the coupons name, found by name and birth date in one pass.
QHash<QString, DemoPerson> personsOf(const QList<Coupon> &coupons, const DemoPopulation &population)
{
    // Duplicate coupons of one patient give one key.
    QSet<QString> wanted;
    for (const Coupon &c : coupons)
        wanted.insert(personKey(c.fam, c.im, c.ot, c.birth));
    QHash<QString, DemoPerson> found;
    // The scan stops once every wanted key was found. When persons share a key, the first one
    // keeps it; a key with no person stays absent from the result.
    for (int i = 0; i < population.count() && found.size() < wanted.size(); ++i) {
        const DemoPerson p = population.person(quint32(i));
        const QString key = personKey(p.family, p.name, p.father, p.birthDate);
        if (wanted.contains(key) && !found.contains(key))
            found.insert(key, p);
    }
    return found;
}

// What the coupon's service lines cost at the clinic's town tariff, for a coupon not priced yet.
Money tariffCost(const TableSet &db, const DemoClinicModel &model, qint64 iden)
{
    // Prices are keyed by the MZ service code; a code missing from the model is priced 0.
    QHash<QString, double> prices;
    for (const DemoService &s : model.services)
        prices.insert(s.codeMz, s.price);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT \"K_usl_mz\", \"Kol\" FROM \"usl_od\" WHERE \"Iden\" = ?"), { iden });
    // Each line adds price times quantity, and a quantity below 1 counts as 1.
    double roubles = 0;
    while (q.next())
        roubles += prices.value(Stored::toText(q.value(0))) * std::max(1, q.value(1).toInt());
    // Rounded to kopecks: two lines of 150.25 give 300.50.
    return Money::fromDouble(std::round(roubles * 100) / 100);
}

QVariantMap answerRow(const Coupon &c)
{
    // Copies the coupon's fields and clears Mkod and K_SUM; the caller then fills in what the fund
    // answers.
    return { { "Ogrn", c.ogrn }, { "Nub_k", c.card }, { "Fam", c.fam }, { "Im", c.im }, { "Ot", c.ot },
        { "W", c.sex }, { "Dr", c.birth }, { "D_za", c.visit }, { "D_os", c.diagnosis },
        { "Vid_o", QLatin1String(CodedValues::paymentOms) }, { "D_zapol", c.filled },
        { "D_P_Usl", c.lastService }, { "Sn_pol", c.policy }, { "Terr", c.territory },
        { "Company", c.insurer }, { "Mkod", QString() }, { "K_SUM", QString() } };
}

} // namespace

DemoFundAnswer writeDemoIdentificationAnswer(
    const QString &folder, const TableSet &db, const DemoRmisMonth &month)
{
    const QString local = QLatin1String(CodedValues::localTerritory);
    // The identification package's coupons: local ones without Mkod, and non-resident ones without
    // K_SUM. The local territory code is bound twice, once per branch.
    const QList<Coupon> coupons = couponsOf(db,
        QStringLiteral("((\"Terr\" = ? AND \"Mkod\" = '') OR (\"Terr\" <> ? AND \"K_SUM\" = ''))"),
        { Stored::date(month.monthStart), Stored::date(monthEnd(month.monthStart)),
            QLatin1String(CodedValues::paymentOms), local, local });
    // Only local coupons are looked up in the population; non-residents are answered from their
    // own fields.
    QList<Coupon> locals;
    for (const Coupon &c : coupons) {
        if (c.territory == local)
            locals << c;
    }
    const QHash<QString, DemoPerson> persons = personsOf(locals, month.population);

    // The staging folder lies inside folder and is deleted when this function returns.
    QTemporaryDir staging(joinPath(folder, QStringLiteral(".staging-XXXXXX")));
    {
        // This scope closes the answer's TableSet before its file is zipped.
        const std::unique_ptr<TableSet> answer = TableSet::create(staging.path());
        const TableLayout &stat = Catalogue::table(QStringLiteral("stat"));
        answer->createTable(stat, false);
        RowInserter rows(*answer, stat);
        DemoRandom random(month.seed, std::uint64_t(DemoStream::Rmis), identificationStream);
        WriteTransaction tx(*answer);
        for (const Coupon &c : coupons) {
            QVariantMap row = answerRow(c);
            // A local patient found gets the population's policy series and number, insurer and
            // attachment. One not found gets an empty insurer, and keeps the coupon's policy and
            // an empty Mkod.
            if (c.territory == local) {
                const auto p = persons.constFind(personKey(c.fam, c.im, c.ot, c.birth));
                if (p != persons.constEnd()) {
                    row.insert("Sn_pol", (p->typedSeries + u' ' + p->typedNumber).trimmed());
                    row.insert("Company", p->shCompany);
                    row.insert("Mkod", p->mcod);
                } else {
                    row.insert("Company", QString());
                }
            } else if (random.chance(noInsurerPercent)) {
                // Some 20 in 100 non-residents get this code; the others keep their coupon's
                // insurer.
                row.insert("Company", noValidInsurer);
            }
            rows.insert(row);
        }
        tx.commit();
    }
    DemoFundAnswer out;
    // Named after the clinic's Mkod in the model.
    out.path = joinPath(folder, QStringLiteral("pol%1i.zip").arg(month.model.mkod));
    // Counts every coupon answered, whether or not anything in its row changed.
    out.rows = int(coupons.size());
    // Only the stat table's file from the staging folder goes into the zip.
    DemoRmisFiles::zip(out.path, { TableSet::filePath(staging.path()) }, Clock::today());
    return out;
}

DemoFundAnswer writeDemoMekResult(const QString &folder, const TableSet &db, const DemoRmisMonth &month)
{
    const QList<Coupon> coupons = couponsOf(db, QStringLiteral("\"Terr\" = ?"),
        { Stored::date(month.monthStart), Stored::date(monthEnd(month.monthStart)),
            QLatin1String(CodedValues::paymentOms), QLatin1String(CodedValues::localTerritory) });
    DemoRandom random(month.seed, std::uint64_t(DemoStream::Rmis), mekStream);
    QList<Coupon> refused;
    for (const Coupon &c : coupons) {
        // Once 30 coupons are picked, the short-circuit skips the draw, so no more random numbers
        // are taken from the stream.
        if (refused.size() < mekRowsAtMost && random.chancePerMille(mekPerMille))
            refused << c;
    }
    // A month with coupons always gets at least one refusal: the first coupon by Iden.
    if (refused.isEmpty() && !coupons.isEmpty())
        refused << coupons.first();

    struct Reason
    {
        int code;
        const char *text;
    };
    // One of these three codes and texts is drawn for each row.
    static const Reason reasons[] = { { 51, "Не подтверждена принадлежность к застрахованным" },
        { 53, "Ошибки в персональных данных застрахованного" }, { 54, "Услуга не предусмотрена тарифом" } };
    using F = DemoDbfFile;
    // DBF columns in code page 866; the values passed to mek.add must follow this column order.
    DemoDbfFile mek(joinPath(folder, QStringLiteral("mek.dbf")),
        { F::character("OGRN", 15), F::character("NUB_K", 10), F::character("FAM", 40),
            F::character("IM", 40), F::character("OT", 40), F::date("DR"), F::character("D_OS", 7),
            F::date("D_ZA"), F::date("DA_RE"), F::numeric("S_SUM", 12, 2), F::numeric("S_TIP", 2),
            F::numeric("S_OSN", 3), F::character("S_COM", 250), F::numeric("ID_AKT", 10),
            F::numeric("S_PEN", 12, 2), F::numeric("S_IST", 2), F::character("MCOD", 6) },
        CodePage::Cp866);
    // A coupon without a cost is priced at the tariff. Some 70 in 100 rows refuse the whole cost,
    // the rest half of it rounded to kopecks, so 300.50 becomes 150.25.
    auto add = [&](const Coupon &c, const QString &ogrn, int act) {
        const Reason &reason = reasons[random.below(int(std::size(reasons)))];
        const Money cost = c.cost.isZero() ? tariffCost(db, month.model, c.iden) : c.cost;
        const Money amount
            = random.chance(70) ? cost : Money::fromDouble(std::round(cost.toDouble() * 50) / 100);
        // Refused once (S_TIP 1) with a zero penalty. DA_RE is the day the file is made, and MCOD
        // is the coupon's attachment.
        mek.add({ ogrn, c.card, c.fam, c.im, c.ot, c.birth, c.diagnosis, c.visit, Clock::today(),
            amount.toDouble(), 1, reason.code, QString::fromUtf8(reason.text), act, 0.0, 1, c.attachment });
    };
    // Act numbers start at 1000 times the month number and are incremented before use; month 3
    // gives 3001, 3002 and so on.
    int act = 1000 * month.monthStart.month();
    for (const Coupon &c : refused)
        add(c, c.ogrn, ++act);
    // The same patient at another clinic: a row the clinic's intake must leave alone.
    if (!refused.isEmpty())
        add(refused.first(), month.model.organisations.value(1).ogrn, ++act);
    // The extra row just written repeats the first refused coupon under the OGRN of the model's
    // second organisation (index 1).
    mek.commit();
    // The row count includes the other clinic's row whenever any coupon was refused.
    return { joinPath(folder, QStringLiteral("mek.dbf")), int(refused.size()) + (refused.isEmpty() ? 0 : 1) };
}
