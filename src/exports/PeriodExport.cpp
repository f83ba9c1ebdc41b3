/*
 * Runs an ExportPlan. It refuses the database folder, makes the export folder, and walks stat in
 * chunks to collect the coupon keys, listing the rest when asked. It then builds a new table set
 * in a scratch subfolder inside one write transaction, copying the directories and then the
 * coupons in batches through CouponCopy. Finally it optionally zips the file and renames it over
 * the folder's set. SetBuild owns the scratch folder and removes it in its destructor, so an
 * exception leaves the previous set untouched. The remaining functions are small builders that
 * exports use to fill a plan's CopiedTable entries.
 */
#include "exports/PeriodExport.h"

#include "db/Catalogue.h"

#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Listing.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

// Coupons read by one pass of the selection, and copied by one batch.
constexpr int CouponsPerChunk = 5000;
// Progress and cancellation are checked once per batch, so a cancel takes effect after at most one
// batch of 1000 coupons.
constexpr int CouponsPerBatch = 1000;

bool sameFolder(const QString &a, const QString &b)
{
    // canonicalFilePath only works for existing paths. When either folder is missing, the
    // comparison falls back to the cleaned absolute paths.
    const QFileInfo first(a), second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

// A stat made anew in the database directory would take the clinic's own place.
void refuseDatabaseFolder(const Config &config, const QString &folder)
{
    // The paths are compared after resolution, so a path that differs only by symlinks or "./"
    // segments is still refused.
    if (sameFolder(folder, config.dbDir()))
        throw Error(
            QStringLiteral("Папка выгрузки %1 - это каталог базы данных; задайте в veldora.ini другой "
                           "каталог RBDIR")
                .arg(QDir::toNativeSeparators(folder)));
}

// Returns whether the folder had to be made.
bool makeFolder(const QString &folder)
{
    // mkpath also makes any missing parent folders; an existing folder is reported as not made.
    if (QFileInfo(folder).isDir())
        return false;
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));
    return true;
}

QString listedDate(const RowCursor &row, int column)
{
    return row.date(column).toString(u"dd.MM.yyyy");
}

QString listedText(const RowCursor &row, int column)
{
    return QString::fromUtf8(row.text(column));
}

// The listing's line of a coupon read with the columns of the walk below.
QString listingLine(const RowCursor &row)
{
    // Columns 3 to 11 are Nub_k, Sn_pol, Fam, Im, Ot, Dr, D_os, D_za and D_P_Usl, in the order
    // selectCoupons selects them; column 2 is the selection flag and is not printed.
    return QStringLiteral("карта № ") + listedText(row, 3) + u' ' + listedText(row, 4) + u' '
        + listedText(row, 5) + u' ' + listedText(row, 6) + u' ' + listedText(row, 7) + u' '
        + listedDate(row, 8) + QStringLiteral(" диагноз ") + listedText(row, 9)
        + QStringLiteral(" дата обращения ") + listedDate(row, 10) + QStringLiteral(" дата посл.услуги ")
        + listedDate(row, 11);
}

// The coupons of stat in the order of filling (those without a filling date
// first, by key), read in chunks so that no read holds the database long.
// The columns start with the key and the filling date; the values of their
// placeholders come before those of the condition.
void walkCoupons(const TableSet &clinic, const QString &columns, const QVariantList &columnValues,
    const QString &condition, const QVariantList &conditionValues,
    const std::function<void(const RowCursor &)> &visit)
{
    // lastKey and lastDate persist across chunks and mark where the next chunk starts (keyset
    // paging). The starting date 1.1.0001 with key 0 lets the first dated chunk take every dated
    // coupon.
    qint64 lastKey = 0;
    QDate lastDate(1, 1, 1);
    // Reads the chunk after the last coupon read; false once the last chunk is read.
    const auto chunk = [&](const QString &after, const QString &order, const QVariantList &afterValues) {
        // The values are bound in the same order their placeholders appear in the SQL text: the
        // columns, then the after-condition, then the caller's condition, and finally the LIMIT.
        const std::unique_ptr<RowCursor> rows = clinic.cursor(
            QStringLiteral("SELECT %1 FROM \"stat\" WHERE %2%3 ORDER BY %4 LIMIT ?")
                .arg(columns, after,
                    condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition), order),
            columnValues + afterValues + conditionValues + QVariantList { CouponsPerChunk });
        int read = 0;
        while (rows->next()) {
            visit(*rows);
            // The key and date are read from columns 0 and 1, which is why every column list must
            // start with Iden and D_zapol.
            lastKey = rows->integer(0);
            if (!rows->isNull(1))
                lastDate = rows->date(1);
            ++read;
        }
        // A chunk shorter than the limit ends the phase. A last chunk that is exactly full costs
        // one more read, which comes back empty.
        return read == CouponsPerChunk;
    };
    // First phase: coupons without a filling date, by key. The loop body is empty because chunk
    // does all the work.
    while (chunk(
        QStringLiteral("\"D_zapol\" IS NULL AND \"Iden\" > ?"), QStringLiteral("\"Iden\""), { lastKey })) { }
    // The key restarts because the second phase orders by (date, key). If the last coupon read was
    // filed on day D with key 70, the next chunk takes day D's keys above 70 and then any key of a
    // later day.
    lastKey = 0;
    while (chunk(QStringLiteral("\"D_zapol\" >= ? AND (\"D_zapol\" > ? OR \"Iden\" > ?)"),
        QStringLiteral("\"D_zapol\", \"Iden\""),
        { Stored::date(lastDate), Stored::date(lastDate), lastKey })) { }
}

// The keys of the coupons the plan exports, in the order of filling; the
// others are listed when the plan asks for a listing.
QList<qint64> selectCoupons(const TableSet &clinic, const ExportPlan &plan)
{
    QList<qint64> keys;
    // Without a listing, the selection goes straight into the WHERE clause, so only exported
    // coupons are read.
    if (plan.listingPath.isEmpty()) {
        walkCoupons(clinic, QStringLiteral("\"Iden\", \"D_zapol\""), {}, plan.selection, plan.selectionValues,
            [&](const RowCursor &row) { keys << row.integer(0); });
        return keys;
    }
    Listing listing(plan.listingPath);
    listing.writeLine(u"Не выгружены");
    // With a listing, every coupon of stat is walked. The selection becomes a CASE flag column
    // instead, so its values are passed as column values, ahead of the paging values.
    walkCoupons(clinic,
        QStringLiteral("\"Iden\", \"D_zapol\", CASE WHEN (%1) THEN 1 ELSE 0 END, \"Nub_k\", \"Sn_pol\", "
                       "\"Fam\", \"Im\", \"Ot\", \"Dr\", \"D_os\", \"D_za\", \"D_P_Usl\"")
            .arg(plan.selection),
        plan.selectionValues, QString(), {}, [&](const RowCursor &row) {
            if (row.integer(2) == 1)
                keys << row.integer(0);
            else
                listing.writeLine(listingLine(row));
        });
    listing.finish();
    return keys;
}

} // namespace

SetBuild::SetBuild(const QString &folder)
    : m_folder(folder)
    , m_dir(joinPath(folder, QStringLiteral("veldora-build")))
{
    QDir(m_dir).removeRecursively(); // left by a run that was killed
    // If this throws, the destructor does not run, since the object was never fully constructed.
    if (!QDir().mkpath(m_dir))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(m_dir)));
}

SetBuild::~SetBuild()
{
    // After a successful putInPlace the set file has already moved out, so only what remains of
    // the build is removed.
    QDir(m_dir).removeRecursively();
}

QString SetBuild::file() const
{
    return TableSet::filePath(m_dir);
}

void SetBuild::putInPlace() const
{
    const QString target = TableSet::filePath(m_folder);
    std::error_code ec;
    // std::filesystem::rename replaces an existing target file. The error_code overload reports
    // failure through ec instead of throwing. encodeName gives the name in the platform's
    // file-name encoding.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(file()).toStdString()),
        std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec)
        throw Error(QStringLiteral("Не удалось заменить файл %1: %2")
                        .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(ec.message().c_str())));
}

const TableLayout &exportLayout(const QList<TableLayout> &layouts, const QString &name)
{
    for (const TableLayout &l : layouts) {
        // The first layout whose name matches, regardless of case, wins.
        if (l.name.compare(name, Qt::CaseInsensitive) == 0)
            return l;
    }
    throw Error(QStringLiteral("Нет таблицы %1 в составе выгрузки").arg(name));
}

CopiedTable exportedTable(const QList<TableLayout> &layouts, const QString &name)
{
    // Source and target share the name; only the target carries a layout, whose fields decide what
    // is copied.
    CopiedTable t;
    t.source = name;
    t.target = exportLayout(layouts, name);
    return t;
}

ExportRun runExport(const TableSet &clinic, const Config &config, const ExportPlan &plan, Feedback &feedback)
{
    // Checked before makeFolder, so nothing is ever created in the database directory.
    refuseDatabaseFolder(config, plan.folder);
    ExportRun run;
    run.folderCreated = makeFolder(plan.folder);
    // The build's folder is removed when this function returns or unwinds, after putInPlace on
    // success.
    const SetBuild build(plan.folder);
    {
        feedback.setPhase(QStringLiteral("Отбор статталонов"));
        const QList<qint64> keys = selectCoupons(clinic, plan);
        std::unique_ptr<TableSet> out = TableSet::create(build.dir());
        for (const TableLayout &layout : plan.layouts)
            out->createTable(layout, false);
        // The set is private to the run until it is put in place: one transaction.
        WriteTransaction tx(*out);
        for (const CopiedTable &directory : plan.directories)
            copyRows(clinic, *out, directory);
        feedback.setPhase(QStringLiteral("Выгрузка статталонов"));
        CouponCopy copy(clinic, *out, plan.couponTables);
        // For 2500 keys, batches start at 0, 1000 and 2000; mid clips the last batch to 500.
        for (qsizetype done = 0; done < keys.size(); done += CouponsPerBatch) {
            feedback.setProgress(done, keys.size());
            feedback.throwIfCancelled();
            copy.copy(keys.mid(done, CouponsPerBatch));
        }
        // A cancel during the last batch is caught before finish and commit, so the uncommitted
        // set goes away with the build.
        feedback.throwIfCancelled();
        copy.finish();
        tx.commit();
        // The count comes from the new set after commit, not from the number of keys selected.
        run.rows = out->scalar(QStringLiteral("SELECT count(*) FROM \"stat\"")).toInt();
    }
    if (!plan.packagePath.isEmpty())
        createZip(plan.packagePath, { build.file() });
    build.putInPlace();
    feedback.setProgress(100);
    return run;
}

QList<CopiedTable> exportedCoupons(const QList<TableLayout> &layouts)
{
    QList<CopiedTable> tables;
    // The order follows the catalogue's coupon tables, not the layouts; any table the set lacks is
    // skipped.
    for (const Catalogue::CouponTable &p : Catalogue::couponTables()) {
        const QString name = QString::fromLatin1(p.work);
        const auto has = [&](const TableLayout &l) { return l.name.compare(name, Qt::CaseInsensitive) == 0; };
        if (std::none_of(layouts.cbegin(), layouts.cend(), has))
            continue;
        CopiedTable t = exportedTable(layouts, name);
        t.link = QString::fromLatin1(p.link);
        t.keyField = t.link;
        tables << t;
    }
    return tables;
}

CopiedTable &tableOf(QList<CopiedTable> &tables, const QString &name)
{
    for (CopiedTable &t : tables) {
        // Matches the target's name, not the source's.
        if (t.target.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    throw Error(QStringLiteral("Нет таблицы %1 в составе выгрузки").arg(name));
}

CopiedTable tariffsOfPeriod(const QList<TableLayout> &layouts, const QDate &from, const QDate &to)
{
    CopiedTable fys = exportedTable(layouts, QStringLiteral("fys"));
    // For a period covering a single month, tariffs with no end date or an end date inside that
    // month are copied; one that ended the month before is left out.
    fys.filter = QStringLiteral("s.\"Da_k\" IS NULL OR (s.\"Da_k\" >= ? AND s.\"Da_k\" <= ?)");
    fys.values = { Stored::date(from), Stored::date(to) };
    return fys;
}

QString periodExportDoneText(const QDate &from, const QDate &to)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("Выгрузка данных за период с ") + from.toString(format) + QStringLiteral("по ")
        + to.toString(format) + QStringLiteral("завершена");
}

CopiedTable couponRegistry(const QList<TableLayout> &layouts)
{
    CopiedTable registry = exportedTable(layouts, QStringLiteral("registrat"));
    // s is registrat and c is the coupon. A registry row is copied when both its policy and its
    // card number match a copied coupon.
    registry.through = QStringLiteral("s.\"SNPOL\" = c.\"Sn_pol\" AND s.\"NubKar\" = c.\"Nub_k\"");
    return registry;
}

void leaveAdditionalLines(CopiedTable &lines)
{
    // Keeps the lines whose O_s differs from "3". Under SQL comparison rules, a line with a NULL
    // O_s does not pass this filter either.
    lines.filter = QStringLiteral("s.\"O_s\" <> ?");
    lines.values = { QStringLiteral("3") };
}
