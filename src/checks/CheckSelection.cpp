/*
 * Builds a check's selection in three steps. The stat coupons of the period and payment kinds are
 * read in Iden order. Their usl_od lines are then read batch by batch and tied to the coupons by
 * index. Finally every line and coupon gets integer ranks of its texts, so the checks can sort
 * lines by service code, doctor, nurse, patient or card by comparing integers instead of strings.
 * Every text read goes through one pool for the whole load.
 */
#include "checks/CheckSelection.h"
#include "platform/TextPool.h"

#include "platform/RowCursor.h"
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
    // Dense ranking: the distinct texts are gathered as hash keys, sorted in QString order and
    // numbered from 0, so equal texts share a rank. For service codes "B2", "A1", "B2" the lines
    // get 1, 0, 1. The zero values set here are placeholders, overwritten below.
    QHash<ShortText, int> ranks;
    for (const CheckLine &l : std::as_const(lines))
        ranks.insert(ShortText { get(l) }, 0);
    QStringList texts;
    texts.reserve(ranks.size());
    for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
        texts << it.key().text;
    std::sort(texts.begin(), texts.end());
    for (int i = 0; i < texts.size(); ++i)
        ranks[ShortText { texts[i] }] = i;
    for (CheckLine &l : lines)
        l.*order = ranks.value(ShortText { get(l) });
}

} // namespace

CheckSelection CheckSelection::load(
    const TableSet &db, const QDate &from, const QDate &to, const QStringList &paymentKinds)
{
    CheckSelection s;
    Utf8TextPool pool;
    QStringList marks;
    // The two dates come first, then one placeholder and one value per payment kind, so the IN
    // list and the parameters match in count and order.
    QVariantList params { Stored::date(from), Stored::date(to) };
    for (const QString &kind : paymentKinds) {
        marks << QStringLiteral("?");
        params << kind;
    }
    const QString where = QStringLiteral("s.\"D_zapol\" >= ? AND s.\"D_zapol\" <= ? AND s.\"Vid_o\" IN (%1)")
                              .arg(marks.join(QLatin1Char(',')));

    const std::unique_ptr<RowCursor> c
        = db.cursor(QStringLiteral("SELECT s.\"Iden\", s.\"Nub_k\", s.\"Fam\", s.\"Im\", s.\"Ot\", s.\"Dr\","
                                   " s.\"W\", s.\"Sn_pol\", s.\"D_za\", s.\"D_zapol\", s.\"D_P_Usl\","
                                   " s.\"D_os\", s.\"Vid_o\", s.\"Sp1\", s.\"Bl\", s.\"Db_ot\", s.\"Db_za\","
                                   " s.\"Terr\", s.\"Company\", s.\"Pol\", s.\"Vet\", s.\"K_Mes\""
                                   " FROM \"stat\" s WHERE %1 ORDER BY s.\"Iden\"")
                        .arg(where),
            params);
    // Maps each coupon's Iden to its index in m_coupons, which is the index the lines store.
    QHash<qint64, qsizetype> byIden;
    while (c->next()) {
        CheckCoupon k;
        k.iden = c->integer(0);
        k.card = pool(c->text(1));
        k.fam = pool(c->text(2));
        k.im = pool(c->text(3));
        k.ot = pool(c->text(4));
        k.birth = c->date(5);
        k.sex = pool(c->text(6));
        k.policy = pool(c->text(7));
        k.visit = c->date(8);
        k.filled = c->date(9);
        k.lastService = c->date(10);
        k.mainDiagnosis = pool(c->text(11));
        k.paymentKind = pool(c->text(12));
        k.firstDoctor = pool(c->text(13));
        k.sickLeave = pool(c->text(14));
        k.sickLeaveOpened = c->date(15);
        k.sickLeaveClosed = c->date(16);
        k.territory = pool(c->text(17));
        k.insurer = pool(c->text(18));
        k.operatorNumber = int(c->integer(19));
        k.veteran = int(c->integer(20));
        k.mes = pool(c->text(21));
        // The size is read before the append, so it is the index the coupon is about to take.
        byIden.insert(k.iden, s.m_coupons.size());
        s.m_coupons.append(std::move(k));
    }

    // The lines are read coupon batch by coupon batch, each batch its own
    // short read, so that workstations saving coupons meanwhile are not held up.
    for (qsizetype first = 0; first < s.m_coupons.size(); first += linesBatch) {
        // Coupons are in Iden order, so the Iden range from a batch's first coupon to its last
        // covers the whole batch. With 4500 coupons the batches are 0-1999, 2000-3999 and
        // 4000-4499.
        const qsizetype last = std::min(first + linesBatch, s.m_coupons.size()) - 1;
        const std::unique_ptr<RowCursor> l
            = db.cursor(QStringLiteral("SELECT \"Iden\", \"K_usl_mz\", \"K_usl\", \"K_vr\", \"K_ss\","
                                       " \"D_okaz\", \"Diag\", \"O_s\", \"Urov\", \"Nub_k\", \"D_za\","
                                       " \"Sn_pol\", %1 FROM \"usl_od\" WHERE \"Iden\" >= ? AND \"Iden\" <= ?")
                            .arg(db.rowIdentity()),
                { s.m_coupons[first].iden, s.m_coupons[last].iden });
        while (l->next()) {
            const auto coupon = byIden.constFind(l->integer(0));
            if (coupon == byIden.constEnd())
                continue; // a coupon of another period or payment kind
            CheckLine line;
            line.coupon = *coupon;
            line.serviceCode = pool(l->text(1));
            line.localCode = pool(l->text(2));
            line.doctor = pool(l->text(3));
            line.nurse = pool(l->text(4));
            line.rendered = l->date(5);
            line.diagnosis = pool(l->text(6));
            line.kind = pool(l->text(7));
            line.level = pool(l->text(8));
            line.copiedCard = pool(l->text(9));
            line.copiedVisit = l->date(10);
            line.copiedPolicy = pool(l->text(11));
            // The row identity stands for table order in the sort below.
            line.row = l->integer(12);
            s.m_lines.append(std::move(line));
        }
    }
    // In coupon order, the lines of a coupon in table order.
    std::sort(s.m_lines.begin(), s.m_lines.end(), [](const CheckLine &a, const CheckLine &b) {
        // The line query has no ORDER BY, so this sort produces the order the selection promises:
        // by coupon index, then by row within a coupon.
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

    // Patients are told apart by Fam, Im, Ot and birth date together. An index list is sorted
    // instead of the coupons, so the coupon indexes held by the lines stay valid.
    const auto patient = [](const CheckCoupon &k) { return std::tie(k.fam, k.im, k.ot, k.birth); };
    QList<qsizetype> order(m_coupons.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return patient(m_coupons[a]) < patient(m_coupons[b]); });
    // The rank grows only where the key differs from the one before it, so sorted keys A, A, B get
    // 0, 0, 1.
    for (qsizetype i = 0, rank = 0; i < order.size(); ++i) {
        if (i > 0 && patient(m_coupons[order[i - 1]]) != patient(m_coupons[order[i]]))
            ++rank;
        m_coupons[order[i]].patientOrder = int(rank);
    }
    // The same index list is re-sorted by card. std::sort is not stable, but coupons with equal
    // cards get equal ranks whatever their order.
    std::sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return m_coupons[a].card < m_coupons[b].card; });
    for (qsizetype i = 0, rank = 0; i < order.size(); ++i) {
        if (i > 0 && m_coupons[order[i - 1]].card != m_coupons[order[i]].card)
            ++rank;
        m_coupons[order[i]].cardOrder = int(rank);
    }
    // The coupon's ranks are copied into every line, so line comparisons need not go through the
    // coupon.
    for (CheckLine &l : m_lines) {
        l.patientOrder = m_coupons[l.coupon].patientOrder;
        l.cardOrder = m_coupons[l.coupon].cardOrder;
    }
}
