#include "checks/CheckSelection.h"
#include "platform/TextPool.h"

#include "platform/TableSet.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// Coupons whose lines are read in one statement.
constexpr qsizetype linesBatch = 2000;

// The place of each text among the distinct texts given, in text order.
template<typename Get> void rankTexts(QList<CheckLine> &lines, Get get, int CheckLine::*order)
{
    QHash<QString, int> ranks;
    for (const CheckLine &l : std::as_const(lines))
        ranks.insert(get(l), 0);
    QStringList texts = ranks.keys();
    std::sort(texts.begin(), texts.end());
    for (int i = 0; i < texts.size(); ++i)
        ranks[texts[i]] = i;
    for (CheckLine &l : lines)
        l.*order = ranks.value(get(l));
}

} // namespace

QDate readStoredDate(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    const QString t = stored.toString();
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return Stored::toDate(stored);
    const auto digits = [&t](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + (t[i].unicode() - '0');
        return v;
    };
    return QDate(digits(0, 4), digits(5, 2), digits(8, 2));
}

CheckSelection CheckSelection::load(
    const TableSet &db, const QDate &from, const QDate &to, const QStringList &paymentKinds)
{
    CheckSelection s;
    TextPool pool;
    QStringList marks;
    QVariantList params { Stored::date(from), Stored::date(to) };
    for (const QString &kind : paymentKinds) {
        marks << QStringLiteral("?");
        params << kind;
    }
    const QString where = QStringLiteral("s.\"D_zapol\" >= ? AND s.\"D_zapol\" <= ? AND s.\"Vid_o\" IN (%1)")
                              .arg(marks.join(QLatin1Char(',')));

    QSqlQuery c
        = db.exec(QStringLiteral("SELECT s.\"Iden\", s.\"Nub_k\", s.\"Fam\", s.\"Im\", s.\"Ot\", s.\"Dr\","
                                 " s.\"W\", s.\"Sn_pol\", s.\"D_za\", s.\"D_zapol\", s.\"D_P_Usl\","
                                 " s.\"D_os\", s.\"Vid_o\", s.\"Sp1\", s.\"Bl\", s.\"Db_ot\", s.\"Db_za\","
                                 " s.\"Terr\", s.\"Company\", s.\"Pol\", s.\"Vet\", s.\"K_Mes\""
                                 " FROM \"stat\" s WHERE %1 ORDER BY s.\"Iden\"")
                      .arg(where),
            params);
    QHash<qint64, qsizetype> byIden;
    while (c.next()) {
        CheckCoupon k;
        k.iden = c.value(0).toLongLong();
        k.card = pool.take(c.value(1));
        k.fam = pool.take(c.value(2));
        k.im = pool.take(c.value(3));
        k.ot = pool.take(c.value(4));
        k.birth = readStoredDate(c.value(5));
        k.sex = pool.take(c.value(6));
        k.policy = pool.take(c.value(7));
        k.visit = readStoredDate(c.value(8));
        k.filled = readStoredDate(c.value(9));
        k.lastService = readStoredDate(c.value(10));
        k.mainDiagnosis = pool.take(c.value(11));
        k.paymentKind = pool.take(c.value(12));
        k.firstDoctor = pool.take(c.value(13));
        k.sickLeave = pool.take(c.value(14));
        k.sickLeaveOpened = readStoredDate(c.value(15));
        k.sickLeaveClosed = readStoredDate(c.value(16));
        k.territory = pool.take(c.value(17));
        k.insurer = pool.take(c.value(18));
        k.operatorNumber = c.value(19).toInt();
        k.veteran = c.value(20).toInt();
        k.mes = pool.take(c.value(21));
        byIden.insert(k.iden, s.m_coupons.size());
        s.m_coupons << k;
    }

    // The lines are read coupon batch by coupon batch, each batch its own
    // short read, so that workstations saving coupons meanwhile are not held up.
    for (qsizetype first = 0; first < s.m_coupons.size(); first += linesBatch) {
        const qsizetype last = std::min(first + linesBatch, s.m_coupons.size()) - 1;
        QSqlQuery l
            = db.exec(QStringLiteral("SELECT \"Iden\", \"K_usl_mz\", \"K_usl\", \"K_vr\", \"K_ss\","
                                     " \"D_okaz\", \"Diag\", \"O_s\", \"Urov\", \"Nub_k\", \"D_za\","
                                     " \"Sn_pol\", %1 FROM \"usl_od\" WHERE \"Iden\" >= ? AND \"Iden\" <= ?")
                          .arg(db.rowIdentity()),
                { s.m_coupons[first].iden, s.m_coupons[last].iden });
        while (l.next()) {
            const auto coupon = byIden.constFind(l.value(0).toLongLong());
            if (coupon == byIden.constEnd())
                continue; // a coupon of another period or payment kind
            CheckLine line;
            line.coupon = *coupon;
            line.serviceCode = pool.take(l.value(1));
            line.localCode = pool.take(l.value(2));
            line.doctor = pool.take(l.value(3));
            line.nurse = pool.take(l.value(4));
            line.rendered = readStoredDate(l.value(5));
            line.diagnosis = pool.take(l.value(6));
            line.kind = pool.take(l.value(7));
            line.level = pool.take(l.value(8));
            line.copiedCard = pool.take(l.value(9));
            line.copiedVisit = readStoredDate(l.value(10));
            line.copiedPolicy = pool.take(l.value(11));
            line.row = l.value(12).toLongLong();
            s.m_lines << line;
        }
    }
    // In coupon order, the lines of a coupon in table order.
    std::sort(s.m_lines.begin(), s.m_lines.end(), [](const CheckLine &a, const CheckLine &b) {
        return std::tie(a.coupon, a.row) < std::tie(b.coupon, b.row);
    });
    s.rankOrders();
    return s;
}

void CheckSelection::rankOrders()
{
    rankTexts(
        m_lines, [](const CheckLine &l) { return l.serviceCode; }, &CheckLine::serviceOrder);
    rankTexts(
        m_lines, [](const CheckLine &l) { return l.doctor; }, &CheckLine::doctorOrder);
    rankTexts(
        m_lines, [](const CheckLine &l) { return l.nurse; }, &CheckLine::nurseOrder);

    const auto patient = [](const CheckCoupon &k) { return std::tie(k.fam, k.im, k.ot, k.birth); };
    QList<qsizetype> order(m_coupons.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return patient(m_coupons[a]) < patient(m_coupons[b]); });
    for (qsizetype i = 0, rank = 0; i < order.size(); ++i) {
        if (i > 0 && patient(m_coupons[order[i - 1]]) != patient(m_coupons[order[i]]))
            ++rank;
        m_coupons[order[i]].patientOrder = int(rank);
    }
    std::sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return m_coupons[a].card < m_coupons[b].card; });
    for (qsizetype i = 0, rank = 0; i < order.size(); ++i) {
        if (i > 0 && m_coupons[order[i - 1]].card != m_coupons[order[i]].card)
            ++rank;
        m_coupons[order[i]].cardOrder = int(rank);
    }
    for (CheckLine &l : m_lines) {
        l.patientOrder = m_coupons[l.coupon].patientOrder;
        l.cardOrder = m_coupons[l.coupon].cardOrder;
    }
}
