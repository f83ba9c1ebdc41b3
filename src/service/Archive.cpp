#include "service/Archive.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/Period.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Several workstations share the database, and a batch holds its write lock:
// batches are sized to last about this long, and after each the lock stays
// free for a moment, so that a coupon saved meanwhile waits for one batch at
// most (waiting writers retry every few milliseconds, see TableSet). Much of
// a batch's time is fixed (the pages of the indexes it touches are rewritten
// whatever its size), so shorter batches would slow the move several times
// while a save waits well under a second either way.
constexpr qint64 BatchMilliseconds = 500;
constexpr int PauseMilliseconds = 10;
constexpr qsizetype FirstBatch = 2000;

// The size of the next batch from how long the last one took, changing by
// at most half or double at a time and never above the largest size asked.
qsizetype nextBatchSize(qsizetype size, qint64 elapsedMs, qsizetype largest)
{
    const double factor = qBound(0.5, double(BatchMilliseconds) / double(qMax<qint64>(elapsedMs, 1)), 2.0);
    return qBound<qsizetype>(1, qsizetype(double(size) * factor), largest);
}

// Fields of a table other than its link to the coupon, quoted and joined.
QString otherFields(const TableLayout &layout, const QString &link, const QString &prefix)
{
    QStringList cols;
    for (const FieldDef &f : layout.fields) {
        if (f.name.compare(link, Qt::CaseInsensitive) != 0)
            cols << prefix + quotedName(f.name);
    }
    return cols.join(QStringLiteral(", "));
}

class CouponMover
{
public:
    CouponMover(TableSet &db, ArchiveDirection direction)
        : m_db(db)
        , m_direction(direction)
    {
    }

    QList<qint64> select(const QDate &from, const QDate &to) const;
    void moveBatch(const QList<qint64> &keys);

private:
    QString source(const Catalogue::CouponTable &p) const
    {
        return QString::fromLatin1(m_direction == ArchiveDirection::Out ? p.work : p.archive);
    }
    QString target(const Catalogue::CouponTable &p) const
    {
        return QString::fromLatin1(m_direction == ArchiveDirection::Out ? p.archive : p.work);
    }
    qint64 nextKey(const QString &table) const;
    void requireEveryCouponCopied(int copied, qsizetype keys) const;

    TableSet &m_db;
    ArchiveDirection m_direction;
};

QList<qint64> CouponMover::select(const QDate &from, const QDate &to) const
{
    QString sql = QStringLiteral("SELECT \"Iden\" FROM %1 WHERE (\"D_zapol\" >= ? AND \"D_zapol\" <= ?)")
                      .arg(quotedName(source(Catalogue::couponTables().front())));
    if (m_direction == ArchiveDirection::Out)
        sql += QStringLiteral(" OR (coalesce(\"VIB\", 0) = 0 AND \"St_Mek\" > 0)");
    sql += QStringLiteral(" ORDER BY \"D_zapol\", \"Iden\"");
    QSqlQuery q = m_db.exec(sql, { Stored::date(from), Stored::date(to) });
    QList<qint64> keys;
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

// The next key the target coupon table would assign.
qint64 CouponMover::nextKey(const QString &table) const
{
    const qint64 used
        = m_db.scalar(QStringLiteral("SELECT max(\"Iden\") FROM %1").arg(quotedName(table))).toLongLong();
    return qMax(used, m_db.counterValue(table)) + 1;
}

void CouponMover::moveBatch(const QList<qint64> &keys)
{
    WriteTransaction tx(m_db);
    m_db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"move_keys\" (\"old\" INTEGER PRIMARY KEY, "
                             "\"new\" INTEGER NOT NULL)"));
    m_db.exec(QStringLiteral("DELETE FROM \"move_keys\""));
    qint64 next = nextKey(target(Catalogue::couponTables().front()));
    QSqlQuery mapKey
        = m_db.prepare(QStringLiteral("INSERT INTO \"move_keys\" (\"old\", \"new\") VALUES (?, ?)"));
    for (qint64 old : keys) {
        mapKey.addBindValue(old);
        mapKey.addBindValue(next++);
        TableSet::run(mapKey);
    }
    for (const Catalogue::CouponTable &p : Catalogue::couponTables()) {
        const TableLayout &layout = Catalogue::table(QString::fromLatin1(p.work));
        const QString link = quotedName(QString::fromLatin1(p.link));
        const QString fields = otherFields(layout, QString::fromLatin1(p.link), QString());
        // The batch's keys drive the join, so each batch reads only its own rows.
        const QSqlQuery copied
            = m_db.exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT m.\"new\", %4 FROM \"move_keys\" m "
                                       "CROSS JOIN %5 s WHERE s.%2 = m.\"old\" ORDER BY m.\"new\", s.rowid")
                            .arg(quotedName(target(p)), link, fields,
                                otherFields(layout, QString::fromLatin1(p.link), QStringLiteral("s.")),
                                quotedName(source(p))));
        if (&p == &Catalogue::couponTables().front())
            requireEveryCouponCopied(copied.numRowsAffected(), keys.size());
    }
    // Dependent rows go first, the coupon last, as a single move would.
    for (auto it = Catalogue::couponTables().rbegin(); it != Catalogue::couponTables().rend(); ++it) {
        const Catalogue::CouponTable &p = *it;
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT \"old\" FROM \"move_keys\")")
                      .arg(quotedName(source(p)), quotedName(QString::fromLatin1(p.link))));
    }
    tx.commit();
}

// Nothing is deleted unless every coupon of the batch reached the target: a
// damaged page would otherwise leave lines under keys with no coupon.
void CouponMover::requireEveryCouponCopied(int copied, qsizetype keys) const
{
    if (copied == keys)
        return;
    const QString table = target(Catalogue::couponTables().front());
    throw Error(QStringLiteral("В таблицу %1 записано статталонов %2 из %3; перенос остановлен, данные не "
                               "изменены. Проверьте базу данных %4.")
                    .arg(table)
                    .arg(copied)
                    .arg(keys)
                    .arg(QDir::toNativeSeparators(m_db.path())));
}

// Moves a batch; when it fails, moves its halves in turn, so that every coupon
// before the one that cannot move is moved in a few transactions and that one
// stops the run with the storage's message. Returns the coupons moved.
int moveUpToFailure(CouponMover &mover, const QList<qint64> &keys)
{
    try {
        mover.moveBatch(keys);
        return int(keys.size());
    } catch (const Error &) {
        if (keys.size() == 1)
            throw;
    }
    const qsizetype half = keys.size() / 2;
    return moveUpToFailure(mover, keys.first(half)) + moveUpToFailure(mover, keys.sliced(half));
}

} // namespace

QString archiveLabel(ArchiveDirection direction, const QDate &from, const QDate &to)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("Данных за период с ") + from.toString(format) + QStringLiteral("по ")
        + to.toString(format)
        + (direction == ArchiveDirection::Out ? QStringLiteral("в архив убраны")
                                              : QStringLiteral("добавлены из архива"));
}

ArchiveRun moveCoupons(TableSet &db, ArchiveDirection direction, const QDate &from, const QDate &to,
    Feedback &feedback, int batchSize)
{
    Period { from, to }.requireComplete();
    CouponMover mover(db, direction);
    const QList<qint64> keys = mover.select(from, to);
    ArchiveRun run;
    qsizetype size = qMin<qsizetype>(batchSize, FirstBatch);
    for (qsizetype start = 0; start < keys.size();) {
        feedback.setProgress(start, keys.size());
        feedback.throwIfCancelled();
        const qsizetype taken = qMin(size, keys.size() - start);
        QElapsedTimer timer;
        timer.start();
        run.coupons += moveUpToFailure(mover, keys.mid(start, taken));
        size = nextBatchSize(taken, timer.elapsed(), batchSize);
        start += taken;
        if (start < keys.size())
            QThread::msleep(PauseMilliseconds);
    }
    feedback.setProgress(100);
    run.label = archiveLabel(direction, from, to);
    return run;
}
