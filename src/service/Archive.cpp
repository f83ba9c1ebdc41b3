#include "service/Archive.h"

#include "service/BatchSize.h"

#include "db/Catalogue.h"
#include "db/CouponCopy.h"
#include "platform/Error.h"
#include "platform/Period.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Several workstations share the database, and a batch holds its write lock:
// batches are sized to last about LongWriterBatchMilliseconds, and after each
// the lock stays free for a moment, so that a coupon saved meanwhile waits for
// one batch at most (waiting writers retry every few milliseconds, see
// TableSet). Much of a batch's time is fixed (the pages of the indexes it
// touches are rewritten whatever its size), so shorter batches would slow the
// move several times while a save waits well under a second either way.
constexpr int PauseMilliseconds = 10;
// The coupon tables of one direction of the move, each copied whole under the new keys.
QList<CopiedTable> movedTables(ArchiveDirection direction)
{
    QList<CopiedTable> tables;
    for (const Catalogue::CouponTable &p : Catalogue::couponTables()) {
        const bool out = direction == ArchiveDirection::Out;
        CopiedTable t;
        t.source = QString::fromLatin1(out ? p.work : p.archive);
        t.target = Catalogue::table(QString::fromLatin1(out ? p.archive : p.work));
        t.link = QString::fromLatin1(p.link);
        t.keyField = t.link;
        tables << t;
    }
    return tables;
}

class CouponMover
{
public:
    CouponMover(TableSet &db, ArchiveDirection direction)
        : m_db(db)
        , m_direction(direction)
        , m_copy(db, db, movedTables(direction))
    {
    }

    // The coupons to move in the order they move (filling date, then key);
    // returns how many there are.
    qsizetype select(const QDate &from, const QDate &to);
    // Moves the coupons first .. first + count - 1 of that order in one transaction.
    void moveBatch(qsizetype first, qsizetype count);

private:
    QString source() const
    {
        const Catalogue::CouponTable &coupon = Catalogue::couponTables().front();
        return QString::fromLatin1(m_direction == ArchiveDirection::Out ? coupon.work : coupon.archive);
    }
    QString target() const
    {
        const Catalogue::CouponTable &coupon = Catalogue::couponTables().front();
        return QString::fromLatin1(m_direction == ArchiveDirection::Out ? coupon.archive : coupon.work);
    }
    void requireEveryCouponCopied(qsizetype copied, qsizetype keys) const;

    TableSet &m_db;
    ArchiveDirection m_direction;
    CouponCopy m_copy;
    QList<qint64> m_keys;
};

qsizetype CouponMover::select(const QDate &from, const QDate &to)
{
    QString sql = QStringLiteral("SELECT \"Iden\" FROM %1 WHERE (\"D_zapol\" >= ? AND \"D_zapol\" <= ?)")
                      .arg(quotedName(source()));
    if (m_direction == ArchiveDirection::Out)
        sql += QStringLiteral(" OR (coalesce(\"VIB\", FALSE) = FALSE AND \"St_Mek\" > 0)");
    QSqlQuery q = m_db.exec(
        sql + QStringLiteral(" ORDER BY \"D_zapol\", \"Iden\""), { Stored::date(from), Stored::date(to) });
    m_keys.clear();
    while (q.next())
        m_keys << q.value(0).toLongLong();
    return m_keys.size();
}

void CouponMover::moveBatch(qsizetype first, qsizetype count)
{
    WriteTransaction tx(m_db);
    requireEveryCouponCopied(m_copy.copy(m_keys.mid(first, count)), count);
    m_copy.deleteCopiedFromSource();
    tx.commit();
}

// Nothing is deleted unless every coupon of the batch reached the target: a
// damaged page would otherwise leave lines under keys with no coupon.
void CouponMover::requireEveryCouponCopied(qsizetype copied, qsizetype keys) const
{
    if (copied == keys)
        return;
    const QString table = target();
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
int moveUpToFailure(CouponMover &mover, qsizetype first, qsizetype count)
{
    try {
        mover.moveBatch(first, count);
        return int(count);
    } catch (const Error &) {
        if (count == 1)
            throw;
    }
    const qsizetype half = count / 2;
    return moveUpToFailure(mover, first, half) + moveUpToFailure(mover, first + half, count - half);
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
    const qsizetype total = mover.select(from, to);
    ArchiveRun run;
    qsizetype size = qMin<qsizetype>(batchSize, FirstBatchSize);
    for (qsizetype done = 0; done < total;) {
        feedback.setProgress(done, total);
        feedback.throwIfCancelled();
        const qsizetype taken = qMin(size, total - done);
        QElapsedTimer timer;
        timer.start();
        run.coupons += moveUpToFailure(mover, done, taken);
        size = nextBatchSize(taken, timer.elapsed(), batchSize);
        done += taken;
        if (done < total)
            QThread::msleep(PauseMilliseconds);
    }
    feedback.setProgress(100);
    run.label = archiveLabel(direction, from, to);
    return run;
}
