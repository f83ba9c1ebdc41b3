/*
 * Merges coupons from the exchange folder into the clinic database and records each merged source
 * key in merge_log under a digest of the source files. mergeCoupons hashes the set's file, checks
 * its tables with requireSound and drops the keys already logged for that digest. It then copies
 * the rest in timed batches, one transaction each: CouponCopy writes the coupon rows,
 * RegistryMerge updates or adds the patients' registry rows and MergeLogWriter logs the key pairs.
 * mergeHealthCentre reads two dBASE files into memory and writes everything in one transaction.
 * Both remove their source only after the writes commit.
 */
#include "service/CouponMerge.h"

#include "db/Catalogue.h"
#include "db/CouponCopy.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"
#include "service/BatchSize.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>

namespace {

// Name of the clinic table that pairs each merged source key with its new local key, per source
// digest; ensureMergeLog creates it on first use.
const QString mergeLog = QStringLiteral("merge_log");
// After each batch the write lock stays free a moment for the other workstations' saves.
constexpr int PauseMilliseconds = 5;

// A table of the exchange set: its link to the coupon and the key that is
// unique on the source.
struct SourceTable
{
    QString name;
    // Column that carries the coupon key into this table; empty only for registrat, which the
    // uniqueness check in requireSound and mergedTables both skip.
    QString link;
    // Columns whose combination must not repeat on the source; columns missing from the source
    // table are left out of the check.
    QStringList key;
};

// In the order the rows of a coupon are written; registrat last (merged by its key).
const QList<SourceTable> &sourceTables()
{
    static const QList<SourceTable> all = {
        { QStringLiteral("stat"), QStringLiteral("Iden"), { QStringLiteral("Iden") } },
        { QStringLiteral("soput"), QStringLiteral("Iden"),
            { QStringLiteral("Iden"), QStringLiteral("Diag") } },
        { QStringLiteral("onko_sl"), QStringLiteral("IDENT"),
            { QStringLiteral("IDENT"), QStringLiteral("DIAG_TIP"), QStringLiteral("PROT"),
                QStringLiteral("DS1_T"), QStringLiteral("STAD") } },
        { QStringLiteral("consil"), QStringLiteral("IDENT"),
            { QStringLiteral("IDENT"), QStringLiteral("PR_CONS") } },
        { QStringLiteral("napr"), QStringLiteral("IDENT"),
            { QStringLiteral("IDENT"), QStringLiteral("NAPR_V"), QStringLiteral("NAPR_DATE") } },
        { QStringLiteral("recepr"), QStringLiteral("Iden"),
            { QStringLiteral("Iden"), QStringLiteral("S_re"), QStringLiteral("N_re") } },
        { QStringLiteral("usl_od"), QStringLiteral("Iden"),
            { QStringLiteral("Iden"), QStringLiteral("O_s"), QStringLiteral("K_vr"),
                QStringLiteral("K_usl_mz"), QStringLiteral("K_usl"), QStringLiteral("D_okaz"),
                QStringLiteral("K_ss"), QStringLiteral("Diag") } },
        { QStringLiteral("family"), QStringLiteral("Iden"), { QStringLiteral("Iden") } },
        { QStringLiteral("registrat"), QString(), { QStringLiteral("SNPOL"), QStringLiteral("NubKar") } },
    };
    return all;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The column of a table as the set keeps it, found without regard to case; empty when absent.
QString columnOf(const QStringList &columns, const QString &name)
{
    const auto it = std::find_if(columns.cbegin(), columns.cend(),
        [&](const QString &c) { return c.compare(name, Qt::CaseInsensitive) == 0; });
    return it == columns.cend() ? QString() : *it;
}

void ensureMergeLog(TableSet &clinic)
{
    // Creates the table from its catalogue layout in a transaction of its own, only when absent,
    // so it exists before mergedKeys reads it.
    if (clinic.tableExists(mergeLog))
        return;
    WriteTransaction tx(clinic);
    clinic.createTable(Catalogue::table(mergeLog));
    tx.commit();
}

// Source keys already merged from a set with exactly this digest; a set differing by any byte gets
// another digest and so an empty result, and all its coupons count as new.
QSet<qint64> mergedKeys(const TableSet &clinic, const QString &digest)
{
    QSet<qint64> keys;
    QSqlQuery q = clinic.exec(
        QStringLiteral("SELECT \"Src_key\" FROM \"merge_log\" WHERE \"Digest\" = ?"), { digest });
    while (q.next())
        keys.insert(q.value(0).toLongLong());
    return keys;
}

// Records the source keys of a batch with the new keys they got.
class MergeLogWriter
{
public:
    // The digest and the merge date are bound once and each add rebinds only the two keys, so
    // every row from one writer carries the date it was constructed on.
    MergeLogWriter(const TableSet &clinic, const QString &digest)
        : m_insert(clinic.boundStatement(QStringLiteral("INSERT INTO \"merge_log\" (\"Digest\", \"Src_key\", "
                                                        "\"New_key\", \"D_merge\") VALUES (?, ?, ?, ?)")))
    {
        m_insert->bindText(0, digest);
        m_insert->bindDate(3, Clock::today());
    }
    void add(qint64 source, qint64 merged)
    {
        m_insert->bindInteger(1, source);
        m_insert->bindInteger(2, merged);
        m_insert->run();
    }

private:
    std::unique_ptr<BoundStatement> m_insert;
};

// Before anything is written: the nine tables present, each key unique on the source.
void requireSound(const TableSet &source)
{
    for (const SourceTable &t : sourceTables()) {
        if (!source.tableExists(t.name))
            throw Error(QStringLiteral("В наборе %1 нет таблицы %2; статталоны не добавлены")
                            .arg(native(source.path()), t.name));
    }
    for (const SourceTable &t : sourceTables()) {
        if (t.link.isEmpty())
            continue; // registrat: several rows of one patient are expected
        const QStringList columns = source.columnNames(t.name);
        QStringList key;
        for (const QString &k : t.key) {
            const QString c = columnOf(columns, k);
            if (!c.isEmpty())
                key << quotedName(c);
        }
        const QString list = key.join(QStringLiteral(", "));
        // Groups by the whole key and stops at the first group seen twice; for example, two soput
        // rows with Iden 17 and the same Diag give one row, whose values go into the message.
        QSqlQuery q = source.exec(QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 HAVING count(*) > 1 LIMIT 1")
                                      .arg(list, quotedName(t.name)));
        if (!q.next())
            continue;
        QStringList values;
        for (int i = 0; i < key.size(); ++i)
            values << q.value(i).toString().trimmed();
        throw Error(
            QStringLiteral("В наборе %1 в таблице %2 две строки с ключом %3 (%4); статталоны не добавлены")
                .arg(native(source.path()), t.name, values.join(QStringLiteral(", ")),
                    t.key.join(QStringLiteral(", "))));
    }
}

// The eight coupon-linked tables for CouponCopy, each with its catalogue layout as target and its
// link column as both link and key field; registrat is left to RegistryMerge.
QList<CopiedTable> mergedTables()
{
    QList<CopiedTable> tables;
    for (const SourceTable &t : sourceTables()) {
        if (t.link.isEmpty())
            continue;
        CopiedTable c;
        c.source = t.name;
        c.target = Catalogue::table(t.name);
        c.link = t.link;
        c.keyField = t.link;
        tables << c;
    }
    return tables;
}

// The registry rows of the patients of a batch's coupons (source keys first ..
// last): the local row of the same (SNPOL, NubKar) overwritten by the source
// row's fields, or the row added. Of several source rows of one patient the
// row of the latest coupon stands. The source row's Iden names a coupon of the
// other set and is not carried.
class RegistryMerge
{
public:
    // Keeps the catalogue's registrat fields that the source has, except Iden, in catalogue order;
    // m_fields, the SELECT list, the SET list of the UPDATE and the inserted values all follow
    // that order.
    RegistryMerge(const TableSet &source, const TableSet &clinic)
        : m_source(source)
        , m_clinic(clinic)
        , m_layout(Catalogue::table(QStringLiteral("registrat")))
    {
        const QStringList present = source.columnNames(QStringLiteral("registrat"));
        QStringList selected;
        for (const FieldDef &f : m_layout.fields) {
            const QString c = columnOf(present, f.name);
            if (c.isEmpty() || f.name.compare(QLatin1String("Iden"), Qt::CaseInsensitive) == 0)
                continue;
            m_fields << f;
            selected << QStringLiteral("r.") + quotedName(c);
        }
        const QString iden = columnOf(present, QStringLiteral("Iden"));
        const QString stat = quotedName(QStringLiteral("stat"));
        const QStringList statColumns = source.columnNames(QStringLiteral("stat"));
        const QString rowId = source.rowIdentity();
        const QString snpol = quotedName(columnOf(present, QStringLiteral("SNPOL")));
        const QString nubkar = quotedName(columnOf(present, QStringLiteral("NubKar")));
        // Sorting by patient, then Iden, then row id puts each patient's rows together, with the
        // row of the highest coupon key last, which is the row merge keeps.
        const QString order = QStringLiteral("r.%1, r.%2, ").arg(snpol, nubkar)
            + (iden.isEmpty() ? QString() : QStringLiteral("r.%1, ").arg(quotedName(iden)))
            + QStringLiteral("r.") + rowId;
        // Registry rows whose (SNPOL, NubKar) match a source stat coupon with Iden between the two
        // bound keys, both ends included.
        const QString ofBatch
            = QStringLiteral("SELECT r2.%1 FROM %2 c JOIN \"registrat\" r2 ON r2.%3 = c.%4 AND r2.%5 = c.%6 "
                             "WHERE c.%7 >= ? AND c.%7 <= ?")
                  .arg(rowId, stat, snpol, quotedName(columnOf(statColumns, QStringLiteral("Sn_pol"))),
                      nubkar, quotedName(columnOf(statColumns, QStringLiteral("Nub_k"))),
                      quotedName(columnOf(statColumns, QStringLiteral("Iden"))));
        m_select = QStringLiteral("SELECT %1 FROM \"registrat\" r WHERE r.%2 IN (%3) ORDER BY %4")
                       .arg(selected.join(QStringLiteral(", ")), rowId, ofBatch, order);
        QStringList assignments;
        for (const FieldDef &f : m_fields)
            assignments << quotedName(f.name) + QStringLiteral(" = ?");
        // Matches the clinic row by patient; the last two parameters are the row's own SNPOL and
        // NubKar values.
        m_update = QStringLiteral("UPDATE \"registrat\" SET %1 WHERE \"SNPOL\" = ? AND \"NubKar\" = ?")
                       .arg(assignments.join(QStringLiteral(", ")));
    }

    // Reads the patients of the coupons keyed firstKey..lastKey, keeps one row per patient and
    // writes them. Example: patient A's rows with Iden 5 and then 9, followed by patient B's row
    // with Iden 7, give two writes: A's values from coupon 9 and B's from coupon 7.
    void merge(qint64 firstKey, qint64 lastKey)
    {
        QSqlQuery rows = m_source.exec(m_select, { firstKey, lastKey });
        QList<QVariantList> latest; // per patient, the last row read
        QString lastPatient;
        while (rows.next()) {
            QVariantList values;
            for (int i = 0; i < m_fields.size(); ++i)
                values << Stored::value(m_fields.at(i), rows.value(i));
            // The zero character separates the two parts, so policy "12" with card "3" and policy
            // "1" with card "23" stay different patients.
            const QString patient = values.at(snpol()).toString() + QChar(0) + values.at(nubkar()).toString();
            if (patient == lastPatient && !latest.isEmpty())
                latest.last() = values;
            else
                latest << values;
            lastPatient = patient;
        }
        for (const QVariantList &values : latest)
            write(values);
    }

private:
    // Throws when the source registrat lacks the field, so both merge and write need SNPOL and
    // NubKar among m_fields.
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw Error(QStringLiteral("В таблице registrat набора нет поля %1").arg(name));
    }
    int snpol() const { return indexOf(QStringLiteral("SNPOL")); }
    int nubkar() const { return indexOf(QStringLiteral("NubKar")); }

    void write(const QVariantList &values)
    {
        // The update runs first; the row is inserted, with the same field list, only when no
        // clinic row has this patient.
        QSqlQuery update = m_clinic.execCached(
            m_update, values + QVariantList { values.at(snpol()), values.at(nubkar()) });
        if (update.numRowsAffected() > 0)
            return;
        QStringList names;
        for (const FieldDef &f : m_fields)
            names << f.name;
        RowInserter(m_clinic, m_layout, names).insertValues(values);
    }

    const TableSet &m_source;
    const TableSet &m_clinic;
    const TableLayout &m_layout;
    QList<FieldDef> m_fields;
    QString m_select;
    QString m_update;
};

// Thrown inside the batch's transaction, before its commit and before registry and log rows are
// written for it.
void requireEveryCoupon(qsizetype copied, qsizetype keys, const TableSet &clinic)
{
    if (copied != keys)
        throw Error(QStringLiteral("В таблицу stat записано статталонов %1 из %2; добавление остановлено. "
                                   "Проверьте базу данных %3.")
                        .arg(copied)
                        .arg(keys)
                        .arg(native(clinic.path())));
}

// The nine tables dropped from the set; its file removed when nothing else is left.
void emptySet(std::unique_ptr<TableSet> &source, const QString &folder)
{
    // Tables of the set other than the nine, compared without regard to case; when any exist, only
    // the nine are dropped and the file is kept.
    QStringList others = source->tableNames();
    others.removeIf([](const QString &name) {
        return std::any_of(sourceTables().cbegin(), sourceTables().cend(),
            [&](const SourceTable &t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
    });
    if (!others.isEmpty()) {
        WriteTransaction tx(*source);
        for (const SourceTable &t : sourceTables())
            source->dropTable(t.name);
        tx.commit();
        return;
    }
    source.reset();
    const QString file = TableSet::filePath(folder);
    if (!QFile::remove(file))
        throw Error(QStringLiteral("Статталоны добавлены, но не удалось удалить набор %1").arg(native(file)));
}

// A file of the folder by its name, without regard to case; the name as given when absent.
QString fileIn(const QString &folder, const QString &name)
{
    // An exact-case match is tried first; otherwise the first name equal without regard to case is
    // used. When nothing matches, the given name is returned for the caller's existence check.
    const QStringList found = QDir(folder).entryList({ name }, QDir::Files | QDir::CaseSensitive);
    if (!found.isEmpty())
        return joinPath(folder, found.first());
    for (const QString &f : QDir(folder).entryList(QDir::Files)) {
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return joinPath(folder, f);
    }
    return joinPath(folder, name);
}

// Converts one dBASE field by its type letter: dates, numbers and logicals become null when the
// record has no valid value, and every other type is read as text.
QVariant dbfValue(const DbfRecord &r, int field, char type)
{
    switch (type) {
    case 'D': {
        const QDate d = r.date(field);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case 'N':
    case 'F': {
        const std::optional<double> n = r.numeric(field);
        return n ? QVariant(*n) : QVariant();
    }
    case 'L': {
        const std::optional<bool> b = r.logical(field);
        return b ? QVariant(*b) : QVariant();
    }
    default:
        return r.text(field);
    }
}

// The local field a dBASE field of the health centre goes into; empty: none.
QString localField(const TableLayout &layout, const QString &dbfName)
{
    // IDEN is not stored because the coupon takes a new local key; two fields are renamed, and
    // each of the rest goes to the catalogue field of the same name when there is one.
    if (dbfName.compare(QLatin1String("IDEN"), Qt::CaseInsensitive) == 0)
        return {};
    if (dbfName.compare(QLatin1String("XAR_Z_G"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Zab_G");
    if (dbfName.compare(QLatin1String("D_STAT"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("D_zapol");
    const FieldDef *f = layout.field(dbfName);
    return f ? f->name : QString();
}

struct DbfRow
{
    // The row's IDEN as read; 0 when the field holds no number.
    qint64 iden = 0;
    QVariantMap values;
};

// The rows of a dBASE table with their fields under the local names.
QList<DbfRow> readRows(const DbfTable &table, const TableLayout &layout)
{
    const int iden = table.requireField(u"IDEN");
    QList<std::pair<int, QString>> mapped;
    for (int i = 0; i < table.fields().size(); ++i) {
        const QString name = localField(layout, table.fields().at(i).name);
        if (!name.isEmpty())
            mapped.append({ i, name });
    }
    QList<DbfRow> rows;
    table.forEach([&](const DbfRecord &r) {
        DbfRow row;
        row.iden = qint64(r.numeric(iden).value_or(0));
        for (const auto &[i, name] : mapped)
            row.values.insert(name, dbfValue(r, i, table.fields().at(i).type));
        rows << row;
        return true;
    });
    return rows;
}

} // namespace

QString mergeFolder(const Config &config)
{
    return joinPath(config.reportsDir(), QStringLiteral("Добавление"));
}

QString mergeDoneText()
{
    return QStringLiteral("Добавление прошло успешно");
}

// Hashes the files' contents one after another into one SHA-256, so the same files in another
// order give another digest; an unreadable file throws before any digest is returned.
QString filesDigest(const QStringList &paths)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(
                QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), f.errorString()));
        if (!hash.addData(&f))
            throw Error(
                QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), f.errorString()));
    }
    return QString::fromLatin1(hash.result().toHex());
}

MergeRun mergeCoupons(TableSet &clinic, const Config &config, Feedback &feedback, int batchSize)
{
    const QString folder = mergeFolder(config);
    if (!TableSet::existsIn(folder))
        throw Error(QStringLiteral("Нет набора для добавления: %1").arg(native(TableSet::filePath(folder))));
    feedback.setPhase(QStringLiteral("Проверка набора"));
    // The set is known by its bytes as they are before anything opens it.
    const QString digest = filesDigest({ TableSet::filePath(folder) });
    std::unique_ptr<TableSet> source = TableSet::open(folder);
    requireSound(*source);
    ensureMergeLog(clinic);

    // Coupons logged under this digest by an earlier run are counted as skipped and not copied
    // again.
    const QSet<qint64> merged = mergedKeys(clinic, digest);
    QList<qint64> keys;
    MergeRun run;
    {
        // Keys come in ascending order, so each batch is a run of increasing keys whose first and
        // last bound it for RegistryMerge.
        QSqlQuery q = source->exec(QStringLiteral("SELECT \"Iden\" FROM \"stat\" ORDER BY \"Iden\""));
        while (q.next()) {
            const qint64 key = q.value(0).toLongLong();
            if (merged.contains(key))
                ++run.skipped;
            else
                keys << key;
        }
    }

    feedback.setPhase(QStringLiteral("Добавление статталонов"));
    {
        // Built once for the whole run and reused by every batch; the log writer binds the digest
        // and today's date once.
        CouponCopy copy(*source, clinic, mergedTables(), CopyPath::Attached);
        RegistryMerge registry(*source, clinic);
        MergeLogWriter log(clinic, digest);
        // The first batch is FirstBatchSize coupons, or batchSize when that is smaller; later
        // sizes follow nextBatchSize and never exceed batchSize.
        qsizetype size = qMin<qsizetype>(batchSize, FirstBatchSize);
        for (qsizetype done = 0; done < keys.size();) {
            feedback.setProgress(done, keys.size());
            feedback.throwIfCancelled();
            const QList<qint64> batch = keys.mid(done, size);
            QElapsedTimer timer;
            timer.start();
            WriteTransaction tx(clinic, { QStringLiteral("stat") });
            // CouponCopy must report one stat row per batch key, or the batch stops before its
            // commit.
            requireEveryCoupon(copy.copy(batch), batch.size(), clinic);
            registry.merge(batch.first(), batch.last());
            // The i-th coupon of the batch is logged with firstNewKey() + i, so the new keys are
            // taken as consecutive in batch order. Example: batch 40, 41, 57 with first new key
            // 1200 logs 40 to 1200, 41 to 1201 and 57 to 1202.
            const qint64 first = copy.firstNewKey();
            for (qsizetype i = 0; i < batch.size(); ++i)
                log.add(batch.at(i), first + i);
            tx.commit();
            run.coupons += int(batch.size());
            done += batch.size();
            // For example, a batch of 2000 that took twice the target time gives 1000 next, and
            // one that took under half gives 4000, capped at batchSize.
            size = nextBatchSize(batch.size(), timer.elapsed(), batchSize);
            // The pause leaves the write lock to other workstations between batches, not after the
            // last one.
            if (done < keys.size())
                QThread::msleep(PauseMilliseconds);
        }
    }
    // Reached only when every batch has committed; a cancel or an error leaves the set untouched
    // for a later run.
    emptySet(source, folder);
    feedback.setProgress(100);
    run.label = mergeDoneText();
    return run;
}

MergeRun mergeHealthCentre(TableSet &clinic, const Config &config, Feedback &feedback)
{
    const QString folder = mergeFolder(config);
    const QString statPath = fileIn(folder, QStringLiteral("stat.dbf"));
    const QString linesPath = fileIn(folder, QStringLiteral("usl_od.dbf"));
    for (const QString &path : { statPath, linesPath }) {
        if (!QFile::exists(path))
            throw Error(QStringLiteral("Нет файла %1").arg(native(path)));
    }
    feedback.setPhase(QStringLiteral("Проверка файлов"));
    const QString digest = filesDigest({ statPath, linesPath });
    const TableLayout &statLayout = Catalogue::table(QStringLiteral("stat"));
    const TableLayout &linesLayout = Catalogue::table(QStringLiteral("usl_od"));
    QList<DbfRow> coupons;
    QMultiHash<qint64, QVariantMap> lines;
    {
        const DbfTable stat(statPath);
        const DbfTable usl(linesPath);
        coupons = readRows(stat, statLayout);
        // Sorting by IDEN puts repeats side by side, so one pass over neighbours finds any; for
        // example, IDENs 4, 9, 4 sort to 4, 4, 9 and the second 4 throws.
        std::stable_sort(
            coupons.begin(), coupons.end(), [](const DbfRow &a, const DbfRow &b) { return a.iden < b.iden; });
        for (qsizetype i = 1; i < coupons.size(); ++i) {
            if (coupons.at(i).iden == coupons.at(i - 1).iden)
                throw Error(
                    QStringLiteral("В файле %1 статталон IDEN %2 записан дважды; статталоны не добавлены")
                        .arg(native(statPath))
                        .arg(coupons.at(i).iden));
        }
        const QList<DbfRow> rows = readRows(usl, linesLayout);
        // QMultiHash hands out the latest first: insert in reverse to keep file order.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            lines.insert(it->iden, it->values);
    }
    ensureMergeLog(clinic);
    const QSet<qint64> merged = mergedKeys(clinic, digest);

    feedback.setPhase(QStringLiteral("Добавление из центров здоровья"));
    MergeRun run;
    {
        // One transaction for the whole file pair: no coupon from it is committed until all are
        // inserted.
        WriteTransaction tx(clinic, { QStringLiteral("stat") });
        RowInserter statInsert(clinic, statLayout);
        RowInserter lineInsert(clinic, linesLayout);
        MergeLogWriter log(clinic, digest);
        for (qsizetype i = 0; i < coupons.size(); ++i) {
            const DbfRow &c = coupons.at(i);
            feedback.setProgress(i, coupons.size());
            if (merged.contains(c.iden)) {
                ++run.skipped;
                continue;
            }
            // insert returns the new local key, which the lines and the log take in place of IDEN.
            const qint64 key = statInsert.insert(c.values);
            // Lines of this IDEN come in file order because of the reverse insertion above; lines
            // whose IDEN has no stat row are never asked for, so they are not written.
            for (QVariantMap line : lines.values(c.iden)) {
                line.insert(QStringLiteral("Iden"), key);
                line.insert(QStringLiteral("pr_tr"), 0);
                lineInsert.insert(line);
            }
            log.add(c.iden, key);
            ++run.coupons;
        }
        // The only cancel check of this run: a cancel during the loop takes effect here, before
        // the commit.
        feedback.throwIfCancelled();
        tx.commit();
    }
    // Deleted only after the commit; a failed deletion throws with the coupons already added and
    // logged.
    for (const QString &path : { statPath, linesPath }) {
        if (!QFile::remove(path))
            throw Error(
                QStringLiteral("Статталоны добавлены, но не удалось удалить файл %1").arg(native(path)));
    }
    feedback.setProgress(100);
    run.label = mergeDoneText();
    return run;
}
