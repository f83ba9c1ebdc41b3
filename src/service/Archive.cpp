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
// batches are sized to last about LongWriterBatchMilliseconds, and after each
// the lock stays free for a moment, so that a coupon saved meanwhile waits for
// one batch at most (waiting writers retry every few milliseconds, see
// TableSet). Much of a batch's time is fixed (the pages of the indexes it
// touches are rewritten whatever its size), so shorter batches would slow the
// move several times while a save waits well under a second either way.
constexpr int PauseMilliseconds = 10;
constexpr qsizetype FirstBatch = 2000;

// The size of the next batch from how long the last one took, changing by
// at most half or double at a time and never above the largest size asked.
qsizetype nextBatchSize(qsizetype size, qint64 elapsedMs, qsizetype largest)
{
    const double factor
        = qBound(0.5, double(LongWriterBatchMilliseconds) / double(qMax<qint64>(elapsedMs, 1)), 2.0);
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

    // Numbers the coupons to move in the order they move (filling date, then
    // key), from 1; returns how many there are.
    qsizetype select(const QDate &from, const QDate &to);
    // Moves the coupons numbered first .. first + count - 1 in one transaction.
    void moveBatch(qsizetype first, qsizetype count);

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

qsizetype CouponMover::select(const QDate &from, const QDate &to)
{
    m_db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"move_order\" (\"seq\" INTEGER PRIMARY KEY, "
                             "\"old\" INTEGER NOT NULL)"));
    m_db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"move_keys\" (\"old\" INTEGER PRIMARY KEY, "
                             "\"new\" INTEGER NOT NULL)"));
    m_db.exec(QStringLiteral("DELETE FROM \"move_order\""));
    QString sql = QStringLiteral("INSERT INTO \"move_order\" (\"seq\", \"old\") SELECT row_number() OVER "
                                 "(ORDER BY \"D_zapol\", \"Iden\"), \"Iden\" FROM %1 WHERE (\"D_zapol\" >= ? "
                                 "AND \"D_zapol\" <= ?)")
                      .arg(quotedName(source(Catalogue::couponTables().front())));
    if (m_direction == ArchiveDirection::Out)
        sql += QStringLiteral(" OR (coalesce(\"VIB\", FALSE) = FALSE AND \"St_Mek\" > 0)");
    return m_db.exec(sql, { Stored::date(from), Stored::date(to) }).numRowsAffected();
}

// The next key the target coupon table would assign.
qint64 CouponMover::nextKey(const QString &table) const
{
    const qint64 used
        = m_db.scalar(QStringLiteral("SELECT max(\"Iden\") FROM %1").arg(quotedName(table))).toLongLong();
    return qMax(used, m_db.counterValue(table)) + 1;
}

void CouponMover::moveBatch(qsizetype first, qsizetype count)
{
    WriteTransaction tx(m_db);
    m_db.exec(QStringLiteral("DELETE FROM \"move_keys\""));
    // The batch's coupons take the target's next keys in their order.
    const qint64 next = nextKey(target(Catalogue::couponTables().front()));
    m_db.exec(QStringLiteral("INSERT INTO \"move_keys\" (\"old\", \"new\") SELECT \"old\", \"seq\" + ? FROM "
                             "\"move_order\" WHERE \"seq\" >= ? AND \"seq\" < ?"),
        { next - first, first, first + count });
    for (const Catalogue::CouponTable &p : Catalogue::couponTables()) {
        const TableLayout &layout = Catalogue::table(QString::fromLatin1(p.work));
        const QString link = quotedName(QString::fromLatin1(p.link));
        const QString fields = otherFields(layout, QString::fromLatin1(p.link), QString());
        // The batch's keys drive the join, so each batch reads only its own rows.
        const QSqlQuery copied
            = m_db.exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT m.\"new\", %4 FROM \"move_keys\" m "
                                       "CROSS JOIN %5 s WHERE s.%2 = m.\"old\" ORDER BY m.\"new\", s.%6")
                            .arg(quotedName(target(p)), link, fields,
                                otherFields(layout, QString::fromLatin1(p.link), QStringLiteral("s.")),
                                quotedName(source(p)), m_db.rowIdentity()));
        if (&p == &Catalogue::couponTables().front())
            requireEveryCouponCopied(copied.numRowsAffected(), count);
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
    qsizetype size = qMin<qsizetype>(batchSize, FirstBatch);
    for (qsizetype done = 0; done < total;) {
        feedback.setProgress(done, total);
        feedback.throwIfCancelled();
        const qsizetype taken = qMin(size, total - done);
        QElapsedTimer timer;
        timer.start();
        run.coupons += moveUpToFailure(mover, done + 1, taken);
        size = nextBatchSize(taken, timer.elapsed(), batchSize);
        done += taken;
        if (done < total)
            QThread::msleep(PauseMilliseconds);
    }
    feedback.setProgress(100);
    run.label = archiveLabel(direction, from, to);
    return run;
}
