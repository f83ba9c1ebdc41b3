/*
 * Writes a reduced copy of the clinic database to a folder named by today's date on a chosen
 * drive. Each copied table is cut from its catalogue layout to a fixed field list. The reference
 * tables ffiov and registrat are copied in one transaction, then the current and the archived
 * coupon groups are copied in timed batches through CouponCopy, each coupon with its dependent
 * rows. The copy is built in a SetBuild directory and put in place only after every group is
 * copied.
 */
#include "service/DatabaseCopy.h"

#include "db/Catalogue.h"
#include "db/CouponCopy.h"
#include "exports/PeriodExport.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "service/BatchSize.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Coupons read by one pass of the key selection, and at most copied by one
// batch (which reads the clinic database while it lasts).
constexpr int KeysPerChunk = 5000;
// Upper bound on coupons per batch of the copy; batches start at FirstBatchSize.
constexpr qsizetype LargestBatch = 20000;

// Field lists give the copy's columns in this order, and every name must exist in the catalogue
// table or reduced throws on the first call of copyLayouts. The archive lists differ:
// arxstatCopied has no dost and puts Zab_G, D_zapol and D_P_Usl in another order, and arxuslCopied
// has no YT.
const char *const statCopied = "Iden Ogrn Nub_k Ss Sn_pol CKatl Ny Fam Im Ot W Dr C_p Sn_dok Adres Gs Soc "
                               "Inval Sn_inv D_za Sp1 Sp2 Vid_o "
                               "M_obsl Cel_p Rez_ob D_os Xar_z Zab_G D_uch Travma D_ra Data_d_ra Db_za Db_ot "
                               "Bl Pric_bl BL_ux_p Bl_ux_vz "
                               "Terr Company D_zapol D_P_Usl Disp_ra Dop K_Mes S_zn Pol Vet Mkod K_SUM dost";
const char *const arxstatCopied
    = "Iden Ogrn Nub_k Ss Sn_pol CKatl Ny Fam Im Ot W Dr C_p Sn_dok Adres Gs Soc Inval Sn_inv D_za Sp1 Sp2 "
      "Vid_o "
      "M_obsl Cel_p Rez_ob D_os Xar_z D_uch Travma D_ra Data_d_ra Db_za Db_ot Bl Pric_bl BL_ux_p Bl_ux_vz "
      "Terr Company D_P_Usl D_zapol Zab_G Disp_ra Dop K_Mes S_zn Pol Vet Mkod K_SUM";
const char *const registratCopied = "SNPOL NubKar Pasp Family Name Father Sex Dr Snils Postind Region "
                                    "District City Street House Gourp Flat G_S "
                                    "ShKomp ShTerr O_Sl C_DOC C_NASP C_GR C_STR C_DEL M_Work d_na d_ko";
const char *const soputCopied = "Iden Diag Ss Sn_pol Nub_k Xar_z Zab_G D_uch D_za K_Mes";
const char *const receprCopied = "Iden S_re N_re SS Sn_pol Nub_k D_za D_vi";
const char *const uslCopied
    = "Iden O_s K_vr K_usl_mz K_usl D_okaz K_ss Diag Kol Ss Sn_pol Nub_k D_za Urov pr_tr St St_okf IdRmis YT";
const char *const arxuslCopied
    = "Iden O_s K_vr K_usl_mz K_usl D_okaz K_ss Diag Kol Ss Sn_pol Nub_k D_za Urov pr_tr St St_okf IdRmis";

// A table of the clinic cut to the fields listed, in their order, without indexes.
TableLayout reduced(const QString &table, const char *fields)
{
    const TableLayout &full = Catalogue::table(table);
    TableLayout cut;
    cut.name = full.name;
    // Names are split on spaces with empty pieces dropped, and each FieldDef is copied from the
    // full layout in list order.
    for (const QString &name : QString::fromLatin1(fields).split(u' ', Qt::SkipEmptyParts)) {
        const FieldDef *f = full.field(name);
        if (!f)
            throw Error(QStringLiteral("Таблица %1: нет поля %2").arg(table, name));
        cut.fields << *f;
    }
    return cut;
}

QList<TableLayout> buildLayouts()
{
    return {
        reduced(QStringLiteral("ffiov"), "ShFiov Fiovi Grypp Spez Ny Nnd Nnp Nnf Nnk Nnv Nns Npr pr"),
        reduced(QStringLiteral("registrat"), registratCopied),
        reduced(QStringLiteral("stat"), statCopied),
        reduced(QStringLiteral("soput"), soputCopied),
        reduced(QStringLiteral("recepr"), receprCopied),
        reduced(QStringLiteral("usl_od"), uslCopied),
        reduced(QStringLiteral("arxstat"), arxstatCopied),
        reduced(QStringLiteral("arxsop"), soputCopied),
        reduced(QStringLiteral("arxrec"), receprCopied),
        reduced(QStringLiteral("arxusl"), arxuslCopied),
    };
}

const TableLayout &copyLayout(const QString &name)
{
    // Exact, case-sensitive match of the layout name; a table outside the ten layouts throws.
    for (const TableLayout &l : copyLayouts()) {
        if (l.name == name)
            return l;
    }
    throw Error(QStringLiteral("Таблица %1 не входит в копию").arg(name));
}

// link doubles as keyField; ffiov and registrat are taken without one and copied by copyRows.
CopiedTable copied(const QString &name, const QString &link = QString())
{
    CopiedTable t;
    t.source = name;
    t.target = copyLayout(name);
    t.link = link;
    t.keyField = link;
    return t;
}

// A coupon table with its dependent tables, each row under its coupon's new key.
QList<CopiedTable> couponGroup(const QString &coupon, const QStringList &dependent)
{
    QList<CopiedTable> tables { copied(coupon, QStringLiteral("Iden")) };
    for (const QString &d : dependent)
        tables << copied(d, QStringLiteral("Iden"));
    return tables;
}

// The keys of a coupon table, read in short passes.
QList<qint64> couponKeys(const TableSet &db, const QString &table)
{
    // Keyset paging: each pass asks for up to KeysPerChunk keys above the last key read, so no
    // statement holds the clinic long. Example: 12000 keys are read as 5000, 5000 and 2000, and
    // the short pass ends the loop; exactly 10000 keys take a third pass that reads none.
    QList<qint64> keys;
    for (;;) {
        QSqlQuery q
            = db.exec(QStringLiteral("SELECT \"Iden\" FROM %1 WHERE \"Iden\" > ? ORDER BY \"Iden\" LIMIT ?")
                          .arg(quotedName(table)),
                { keys.isEmpty() ? qint64(-1) : keys.last(), KeysPerChunk });
        int read = 0;
        while (q.next()) {
            keys << q.value(0).toLongLong();
            ++read;
        }
        if (read < KeysPerChunk)
            return keys;
    }
}

// Tables whose sizes make up the space estimate; tables absent from the clinic are left out.
const QStringList copiedTableNames
    = { QStringLiteral("stat"), QStringLiteral("ffiov"), QStringLiteral("recepr"), QStringLiteral("usl_od"),
          QStringLiteral("soput"), QStringLiteral("arxstat"), QStringLiteral("arxsop"),
          QStringLiteral("arxrec"), QStringLiteral("arxusl"), QStringLiteral("registrat") };

} // namespace

const QList<TableLayout> &copyLayouts()
{
    static const QList<TableLayout> all = buildLayouts();
    return all;
}

QStringList copyDrives()
{
#ifdef Q_OS_WIN
    // On Windows, a fixed list of six drive letters, ready or not; copyDatabase checks readiness.
    return { QStringLiteral("a:"), QStringLiteral("b:"), QStringLiteral("c:"), QStringLiteral("d:"),
        QStringLiteral("e:"), QStringLiteral("f:") };
#else
    // Elsewhere, the roots of valid, ready mounted volumes, each listed once and sorted.
    QStringList roots;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (v.isValid() && v.isReady() && !roots.contains(v.rootPath()))
            roots << v.rootPath();
    }
    roots.sort();
    return roots;
#endif
}

QString preselectedDrive(const QString &startDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(startDir);
    return QStringLiteral("c:");
#else
    return QStorageInfo(startDir).rootPath();
#endif
}

qint64 copySpaceKb(const TableSet &db)
{
    // Bytes of the listed tables, turned into kilobytes plus one; for example, 2048 bytes give 3
    // Kb and an empty database gives 1 Kb.
    qint64 bytes = 0;
    for (const QString &t : copiedTableNames) {
        if (db.tableExists(t))
            bytes += db.tableSize(t);
    }
    return bytes / 1024 + 1;
}

QString copySpaceText(const TableSet &db)
{
    return QStringLiteral("необходимо свободного места на диске не менее ") + QString::number(copySpaceKb(db))
        + QStringLiteral(" Kb");
}

QString copyFolder(const QString &drive, const QDate &day)
{
    // The folder is named by the day as dd.MM.yyyy under the drive, so two copies made on one day
    // share a folder.
    return joinPath(drive, day.toString(QStringLiteral("dd.MM.yyyy")));
}

CopyRun copyDatabase(const TableSet &db, const QString &drive, Feedback &feedback)
{
    // An empty drive, or one that is not a directory, throws before any folder is made.
    if (drive.trimmed().isEmpty())
        throw Error(QStringLiteral("Не выбран диск"));
    if (!QFileInfo(drive).isDir())
        throw Error(QStringLiteral("Диск %1 не готов").arg(QDir::toNativeSeparators(drive)));
    CopyRun run;
    run.folder = copyFolder(drive, Clock::today());
    if (!QDir().mkpath(run.folder))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(run.folder)));
    // putInPlace is reached only after all groups and the last cancel check, so a throw or a
    // cancel leaves the built copy unplaced.
    const SetBuild build(run.folder);
    {
        std::unique_ptr<TableSet> out = TableSet::create(build.dir());
        for (const TableLayout &layout : copyLayouts())
            out->createTable(layout, false);
        // The set is private to the run until it is put in place; the clinic
        // is read by short statements, each batch of the copy in a
        // transaction of its own.
        feedback.setPhase(QStringLiteral("Копирование справочников"));
        {
            WriteTransaction tx(*out);
            copyRows(db, *out, copied(QStringLiteral("ffiov")));
            copyRows(db, *out, copied(QStringLiteral("registrat")));
            tx.commit();
        }
        // Each coupon table with its three dependent tables, current coupons first, then archived
        // ones; each group reads its keys anew.
        const std::pair<QString, QStringList> groups[] = {
            { QStringLiteral("stat"),
                { QStringLiteral("soput"), QStringLiteral("recepr"), QStringLiteral("usl_od") } },
            { QStringLiteral("arxstat"),
                { QStringLiteral("arxsop"), QStringLiteral("arxrec"), QStringLiteral("arxusl") } },
        };
        for (const auto &[coupon, dependent] : groups) {
            feedback.setPhase(QStringLiteral("Копирование ") + coupon);
            // Keys are read before the group's copy begins, so coupons added to the clinic
            // afterwards are not copied.
            const QList<qint64> keys = couponKeys(db, coupon);
            CouponCopy copy(db, *out, couponGroup(coupon, dependent), CopyPath::Attached);
            qsizetype copiedCoupons = 0;
            // Each group restarts at FirstBatchSize, then follows nextBatchSize up to
            // LargestBatch.
            qsizetype size = FirstBatchSize;
            for (qsizetype done = 0; done < keys.size();) {
                feedback.setProgress(done, keys.size());
                feedback.throwIfCancelled();
                QElapsedTimer timer;
                timer.start();
                const QList<qint64> batch = keys.mid(done, size);
                WriteTransaction tx(*out);
                // The run reports the counts CouponCopy returns, summed over batches, not
                // keys.size().
                copiedCoupons += copy.copy(batch);
                tx.commit();
                done += batch.size();
                size = nextBatchSize(batch.size(), timer.elapsed(), LargestBatch);
            }
            (coupon == QLatin1String("stat") ? run.coupons : run.archived) = int(copiedCoupons);
        }
        // Catches a cancel that arrives after the last batch, before the copy is put in place.
        feedback.throwIfCancelled();
    }
    build.putInPlace();
    feedback.setProgress(100);
    run.caption = QStringLiteral("Все");
    return run;
}
