/*
 * Rebuilds the Iden links of soput, recepr and usl_od rows to stat coupons by matching the rows'
 * card, date and policy (or diagnosis) fields. Rows are read whole into LinkedRow lists, with
 * their fields packed by keyOf into byte keys, so matching is done by hashing keys in memory. Each
 * row's newIden starts as its Iden, and only the matching loops change it. refuseCollisions checks
 * a table's planned keys, and writeKeys stores only the rows whose newIden differs. All reads and
 * checks come before the first write, and both repairs commit only after the cancel check.
 */
#include "service/LinkRepair.h"

#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace {

// The tables that the write transaction of each repair takes.
const QStringList lockedTables
    = { QStringLiteral("stat"), QStringLiteral("soput"), QStringLiteral("recepr"), QStringLiteral("usl_od") };

// The values of a row as a key: texts as stored (NULL apart), dates by day;
// each value ends with a zero byte.
QByteArray keyOf(const RowCursor &row, int first, const QList<bool> &dates)
{
    QByteArray key;
    key.reserve(48);
    for (int i = 0; i < dates.size(); ++i) {
        const int column = first + i;
        // A date is stored as a fixed eight-byte day because those bytes can themselves contain
        // zeros, so shownKey steps over them by width instead of searching for the terminator.
        if (dates.at(i)) { // eight bytes: the day, or -1
            const qint64 day = row.isNull(column) ? -1 : row.date(column).toJulianDay();
            key.append(reinterpret_cast<const char *>(&day), sizeof day);
        } else if (row.isNull(column)) {
            // A NULL text becomes the single byte 1, which keeps it apart from an empty text,
            // whose key is only the terminator.
            key += '\x01';
        } else {
            key += row.text(column);
        }
        key += '\0';
    }
    return key;
}

// A dependent row: where it is, its key, what it is matched by, and the rest
// of its primary key (to find collisions).
struct LinkedRow
{
    qint64 rowId = 0;
    qint64 iden = 0;
    qint64 newIden = 0;
    QByteArray match;
    QByteArray rest;
    QByteArray kind;      // usl_od: O_s
    QByteArray diagnosis; // usl_od: Diag
};

struct RowShape
{
    QString table;
    QStringList match; // fields, with whether each is a date
    QList<bool> matchDates;
    QStringList rest;
    QList<bool> restDates;
};

QString quotedList(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names)
        q << quotedName(n);
    return q.join(QStringLiteral(", "));
}

QList<LinkedRow> readRows(const TableSet &db, const RowShape &shape, bool withKindAndDiagnosis)
{
    QString sql = QStringLiteral("SELECT %1, \"Iden\", %2, %3")
                      .arg(db.rowIdentity(), quotedList(shape.match), quotedList(shape.rest));
    if (withKindAndDiagnosis)
        sql += QStringLiteral(", \"O_s\", \"Diag\"");
    // Ordering by row identity keeps each list in table order, which the stable sort of the first
    // repair and the starting row of the second rely on.
    sql += QStringLiteral(" FROM %1 ORDER BY %2").arg(quotedName(shape.table), db.rowIdentity());
    const std::unique_ptr<RowCursor> row = db.cursor(sql);
    QList<LinkedRow> rows;
    // The columns are row identity, Iden, the match fields, the rest fields, then O_s and Diag;
    // with three match and seven rest fields, the rest starts at column 5 and O_s is column 12.
    const int restAt = 2 + int(shape.match.size());
    const int kindAt = restAt + int(shape.rest.size());
    while (row->next()) {
        LinkedRow r;
        r.rowId = row->integer(0);
        // A NULL Iden is held as -1, so in the companion tables such a row never counts as already
        // linked and is relinked when its match finds a coupon.
        r.iden = row->isNull(1) ? -1 : row->integer(1);
        r.newIden = r.iden;
        r.match = keyOf(*row, 2, shape.matchDates);
        r.rest = keyOf(*row, restAt, shape.restDates);
        if (withKindAndDiagnosis) {
            r.kind = row->text(kindAt).toByteArray();
            r.diagnosis = row->text(kindAt + 1).toByteArray();
        }
        rows << r;
    }
    return rows;
}

// A key made by keyOf as the operator reads it.
QString shownKey(const QByteArray &key, const QList<bool> &dates)
{
    QStringList shown;
    qsizetype at = 0;
    for (bool isDate : dates) {
        if (isDate) {
            qint64 day = 0;
            // The day is copied out with memcpy because its eight bytes can sit at any offset in
            // the key.
            memcpy(&day, key.constData() + at, sizeof day);
            shown << (day < 0 ? QString() : QDate::fromJulianDay(day).toString(QStringLiteral("dd.MM.yyyy")));
            // Moves past the eight bytes of the day and the terminator after them.
            at += sizeof day + 1;
        } else {
            const qsizetype end = key.indexOf('\0', at);
            const QByteArray text = key.mid(at, end - at);
            shown << (text == "\x01" ? QString() : QString::fromUtf8(text));
            at = end + 1;
        }
    }
    return shown.join(QStringLiteral(", "));
}

// Two rows that would share a primary key once relinked stop the repair,
// named with their table and key, before anything is written. Only rows under
// a key that some row moves to can meet.
void refuseCollisions(const RowShape &shape, const QList<LinkedRow> &rows)
{
    // Example: if only one row moves from 7 to 12, only the rows planned under 12 are checked,
    // both the moved row and those already there, each compared by its rest key with 12 appended.
    QSet<qint64> targets;
    for (const LinkedRow &r : rows) {
        if (r.newIden != r.iden)
            targets.insert(r.newIden);
    }
    if (targets.isEmpty())
        return;
    QSet<QByteArray> keys;
    for (const LinkedRow &r : rows) {
        if (!targets.contains(r.newIden))
            continue;
        QByteArray key = r.rest;
        key.append(reinterpret_cast<const char *>(&r.newIden), sizeof r.newIden);
        // The throw comes before writeKeys runs, so none of this repair's keys are written.
        if (keys.contains(key))
            throw Error(
                QStringLiteral("Таблица %1: после восстановления две строки с ключом Iden = %2, %3 = %4; "
                               "база данных не изменена")
                    .arg(shape.table)
                    .arg(r.newIden)
                    .arg(shape.rest.join(QStringLiteral(", ")), shownKey(r.rest, shape.restDates)));
        keys.insert(key);
    }
}

// Writes the new keys of the rows that changed; returns how many.
int writeKeys(const TableSet &db, const QString &table, const QList<LinkedRow> &rows)
{
    // Each row is found by its row identity rather than its old Iden, because many rows share one
    // Iden.
    const std::unique_ptr<BoundStatement> update = db.boundStatement(
        QStringLiteral("UPDATE %1 SET \"Iden\" = ? WHERE %2 = ?").arg(quotedName(table), db.rowIdentity()));
    int changed = 0;
    for (const LinkedRow &r : rows) {
        // Unchanged rows are skipped, so the returned count covers only the rows actually
        // rewritten.
        if (r.newIden == r.iden)
            continue;
        update->bindInteger(0, r.newIden);
        update->bindInteger(1, r.rowId);
        update->run();
        ++changed;
    }
    return changed;
}

struct Coupon
{
    qint64 iden = 0;
    QByteArray match;     // card, date, policy
    QByteArray diagnosis; // D_os
};

const QList<bool> cardDatePolicy = { false, true, false };

QList<Coupon> readCoupons(const TableSet &db)
{
    const std::unique_ptr<RowCursor> row = db.cursor(QStringLiteral(
        "SELECT \"Iden\", \"Nub_k\", \"D_za\", \"Sn_pol\", \"D_os\" FROM \"stat\" ORDER BY \"Iden\""));
    QList<Coupon> coupons;
    while (row->next())
        coupons << Coupon { row->integer(0), keyOf(*row, 1, cardDatePolicy), row->text(4).toByteArray() };
    return coupons;
}

RowShape companionShape(const QString &table, const QStringList &rest)
{
    return { table, { QStringLiteral("Nub_k"), QStringLiteral("D_za"), QStringLiteral("Sn_pol") },
        cardDatePolicy, rest, QList<bool>(rest.size(), false) };
}

const QStringList lineKeyRest = { QStringLiteral("O_s"), QStringLiteral("K_vr"), QStringLiteral("K_usl_mz"),
    QStringLiteral("K_usl"), QStringLiteral("D_okaz"), QStringLiteral("K_ss"), QStringLiteral("Diag") };
const QList<bool> lineKeyDates = { false, false, false, false, true, false, false };

} // namespace

RepairRun relinkCoupons(TableSet &db, Feedback &feedback)
{
    WriteTransaction tx(db, lockedTables);
    feedback.setPhase(QStringLiteral("Восстановление"));
    const QList<Coupon> coupons = readCoupons(db);
    QHash<qint64, QByteArray> matchOf;
    // Coupons arrive in Iden order and each insert overwrites the previous one, so each key ends
    // up with its highest-Iden coupon.
    QHash<QByteArray, qint64> last; // the last coupon of a card, date and policy
    for (const Coupon &c : coupons) {
        matchOf.insert(c.iden, c.match);
        last.insert(c.match, c.iden);
    }

    // Companion diagnoses and prescriptions.
    const RowShape companions[] = { companionShape(QStringLiteral("soput"), { QStringLiteral("Diag") }),
        companionShape(QStringLiteral("recepr"), { QStringLiteral("S_re"), QStringLiteral("N_re") }) };
    QList<QList<LinkedRow>> companionRows;
    for (const RowShape &shape : companions) {
        QList<LinkedRow> rows = readRows(db, shape, false);
        for (LinkedRow &r : rows) {
            const auto linked = matchOf.constFind(r.iden);
            if (linked != matchOf.cend() && *linked == r.match)
                continue; // linked to a coupon of its own card, date and policy
            // A row whose card, date and policy match no coupon keeps its Iden.
            const auto to = last.constFind(r.match);
            if (to != last.cend())
                r.newIden = *to;
        }
        refuseCollisions(shape, rows);
        companionRows << rows;
    }
    feedback.setProgress(30);

    // Service lines: by the main line of each coupon.
    const RowShape lineShape { QStringLiteral("usl_od"),
        { QStringLiteral("Nub_k"), QStringLiteral("D_za"), QStringLiteral("Sn_pol") }, cardDatePolicy,
        lineKeyRest, lineKeyDates };
    QList<LinkedRow> lines = readRows(db, lineShape, true);
    QHash<QByteArray, QList<qsizetype>> groups; // lines of a card, date and policy, by kind and diagnosis
    for (qsizetype i = 0; i < lines.size(); ++i)
        groups[lines.at(i).match] << i;
    for (QList<qsizetype> &g : groups) {
        // The stable sort orders each group by O_s and Diag but keeps table order among equal
        // pairs, so the find_if below picks the earliest main line in table order.
        std::stable_sort(g.begin(), g.end(), [&](qsizetype a, qsizetype b) {
            const LinkedRow &x = lines.at(a), &y = lines.at(b);
            return std::tie(x.kind, x.diagnosis) < std::tie(y.kind, y.diagnosis);
        });
    }
    RepairRun run;
    for (const Coupon &c : coupons) {
        ++run.walked;
        const auto g = groups.constFind(c.match);
        if (g == groups.cend())
            continue;
        const auto main = std::find_if(g->cbegin(), g->cend(),
            [&](qsizetype i) { return lines.at(i).kind == "1" && lines.at(i).diagnosis == c.diagnosis; });
        if (main == g->cend())
            continue;
        // This is the main line's current planned key, which an earlier coupon with the same card,
        // date and policy may already have changed. Example: coupons 10 and 12 share D_os and the
        // main line is under 5. Coupon 10 moves every line under 5 to 10. Coupon 12 then finds the
        // same line under 10 and moves all of those lines to 12.
        const qint64 noted = lines.at(*main).newIden;
        for (qsizetype i : *g) {
            if (lines.at(i).newIden == noted)
                lines[i].newIden = c.iden;
        }
        // The count is of coupons, not of lines moved.
        ++run.repaired;
    }
    // This check runs once, after all coupons, against the final planned keys.
    refuseCollisions(lineShape, lines);
    feedback.setProgress(60);

    // Companion and line rows are written only after both collision checks have passed.
    for (qsizetype t = 0; t < companionRows.size(); ++t)
        writeKeys(db, companions[t].table, companionRows.at(t));
    writeKeys(db, lineShape.table, lines);
    // The cancel check comes after the writes but before commit, so a cancel leaves them
    // uncommitted.
    feedback.throwIfCancelled();
    tx.commit();
    feedback.setProgress(100);
    run.caption = QString::number(run.repaired) + QStringLiteral(" из ") + QString::number(run.walked);
    return run;
}

RepairRun relinkLinesByDiagnosis(TableSet &db, qint64 firstKey, Feedback &feedback)
{
    WriteTransaction tx(db, lockedTables);
    feedback.setPhase(QStringLiteral("Восстановление 2"));
    RepairRun run;
    // This is the smallest row identity among lines under firstKey; lines earlier in table order
    // keep their keys.
    const QVariant start
        = db.scalar(QStringLiteral("SELECT min(%1) FROM \"usl_od\" WHERE \"Iden\" = ?").arg(db.rowIdentity()),
            { firstKey });
    // When no line has firstKey, nothing is read or written, and walked and repaired both stay 0.
    if (!start.isNull()) {
        // The first coupon of each card, date and main diagnosis.
        QHash<QByteArray, qint64> coupons;
        const std::unique_ptr<RowCursor> row = db.cursor(
            QStringLiteral("SELECT \"Iden\", \"Nub_k\", \"D_za\", \"D_os\" FROM \"stat\" ORDER BY \"Iden\""));
        while (row->next()) {
            ++run.walked;
            // The coupon key is Nub_k, D_za and D_os, laid out the same way as the lines' Nub_k,
            // D_za and Diag, so the two keys compare byte for byte.
            const QByteArray key = keyOf(*row, 1, { false, true, false });
            // Only the first coupon of each key in Iden order is kept.
            if (!coupons.contains(key))
                coupons.insert(key, row->integer(0));
        }
        const RowShape shape { QStringLiteral("usl_od"),
            { QStringLiteral("Nub_k"), QStringLiteral("D_za"), QStringLiteral("Diag") },
            { false, true, false }, lineKeyRest, lineKeyDates };
        QList<LinkedRow> lines = readRows(db, shape, false);
        const qint64 from = start.toLongLong();
        for (LinkedRow &l : lines) {
            if (l.rowId < from)
                continue;
            const auto c = coupons.constFind(l.match);
            if (c != coupons.cend())
                l.newIden = *c;
        }
        refuseCollisions(shape, lines);
        // The count of lines whose Iden changed is what the caption shows.
        run.repaired = writeKeys(db, shape.table, lines);
    }
    feedback.throwIfCancelled();
    tx.commit();
    feedback.setProgress(100);
    run.caption = QString::number(run.repaired);
    return run;
}
