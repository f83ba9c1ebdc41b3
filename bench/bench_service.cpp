// The database service jobs of a large clinic beside the least work of their data:
// - the merge of a set of 20,000 coupons and 80,000 lines beside one INSERT ... SELECT of the same rows;
// - the copy of a month with a year of archive beside one INSERT ... SELECT of the same rows;
// - "Восстановить" over the 80,000 coupons then in stat (60,000 of the month and the 20,000 merged) beside
//   one pass over stat, soput, recepr and usl_od.
// Usage: bench_service [archive months, 12 by default]
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/CouponCopy.h"
#include "platform/Config.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "service/CouponMerge.h"
#include "service/DatabaseCopy.h"
#include "service/LinkRepair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString fieldList(const TableLayout &layout, bool withKey)
{
    QStringList names;
    for (const FieldDef &f : layout.fields) {
        if (withKey || f.type != FieldType::AutoIncrement)
            names << quotedName(f.name);
    }
    return names.join(QStringLiteral(", "));
}

// A start directory whose veldora.ini names the reports directory too.
QString makeStart(const QString &root)
{
    const QString db = makeBenchStart(root);
    QFile ini(QDir(root).filePath(QStringLiteral("veldora.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Options]\nIBDBase=db\nRBDIR=reports\n");
    return db;
}

// The floor of the merge: the set's coupon tables, already beside the clinic's,
// copied by one INSERT ... SELECT each (the lines under keys moved past the
// clinic's), rolled back.
double mergeFloor(TableSet &clinic, const TableSet &set)
{
    const QStringList tables = { QStringLiteral("stat"), QStringLiteral("usl_od"), QStringLiteral("soput"),
        QStringLiteral("napr") };
    for (const QString &t : tables) {
        CopiedTable rows;
        rows.source = t;
        rows.target = Catalogue::table(t).renamed(QStringLiteral("m_") + t);
        rows.target.indexes.clear();
        clinic.createTable(rows.target, false);
        WriteTransaction tx(clinic);
        copyRows(set, clinic, rows);
        tx.commit();
    }
    const qint64 offset = clinic.scalar(QStringLiteral("SELECT max(\"Iden\") FROM \"stat\"")).toLongLong();
    const double ms = timeMs([&] {
        WriteTransaction tx(clinic);
        const TableLayout &stat = Catalogue::table(QStringLiteral("stat"));
        clinic.exec(QStringLiteral("INSERT INTO \"stat\" (%1) SELECT %1 FROM \"m_stat\"")
                        .arg(fieldList(stat, false)));
        for (const QString &t : tables.mid(1)) {
            const TableLayout &l = Catalogue::table(t);
            const QString link = l.fields.first().name;
            QStringList select;
            for (const FieldDef &f : l.fields)
                select << (f.name == link ? quotedName(f.name) + QStringLiteral(" + %1").arg(offset)
                                          : quotedName(f.name));
            clinic.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                            .arg(quotedName(t), fieldList(l, true), select.join(QStringLiteral(", ")),
                                quotedName(QStringLiteral("m_") + t)));
        }
        // rolled back
    });
    for (const QString &t : tables)
        clinic.dropTable(QStringLiteral("m_") + t);
    return ms;
}

// The floor of the copy: the ten tables' rows in the copy's layouts written by
// one INSERT ... SELECT each into tables of those layouts, rolled back.
double copyFloor(TableSet &clinic)
{
    for (const TableLayout &l : copyLayouts())
        clinic.createTable(l.renamed(QStringLiteral("c_") + l.name), false);
    const double ms = timeMs([&] {
        WriteTransaction tx(clinic);
        for (const TableLayout &l : copyLayouts())
            clinic.exec(
                QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                    .arg(quotedName(QStringLiteral("c_") + l.name), fieldList(l, true), quotedName(l.name)));
    });
    for (const TableLayout &l : copyLayouts())
        clinic.dropTable(QStringLiteral("c_") + l.name);
    return ms;
}

// The floor of the repair: one pass over the columns it reads.
double relinkFloor(const TableSet &clinic)
{
    const QString id = clinic.rowIdentity();
    const QStringList passes = {
        QStringLiteral("SELECT \"Iden\", \"Nub_k\", \"D_za\", \"Sn_pol\", \"D_os\" FROM \"stat\""),
        QStringLiteral("SELECT %1, \"Iden\", \"Nub_k\", \"D_za\", \"Sn_pol\", \"Diag\" FROM \"soput\"")
            .arg(id),
        QStringLiteral(
            "SELECT %1, \"Iden\", \"Nub_k\", \"D_za\", \"Sn_pol\", \"S_re\", \"N_re\" FROM \"recepr\"")
            .arg(id),
        QStringLiteral(
            "SELECT %1, \"Iden\", \"Nub_k\", \"D_za\", \"Sn_pol\", \"O_s\", \"K_vr\", \"K_usl_mz\", "
            "\"K_usl\", \"D_okaz\", \"K_ss\", \"Diag\" FROM \"usl_od\"")
            .arg(id),
    };
    return timeMs([&] {
        qint64 seen = 0;
        for (const QString &sql : passes) {
            const std::unique_ptr<RowCursor> row = clinic.cursor(sql);
            while (row->next())
                seen += row->integer(1) + row->text(2).size();
        }
        if (seen < 0)
            qFatal("unreachable");
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int archiveMonths = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 12;
    QTemporaryDir start;
    const QString dir = makeStart(start.path());
    const Config config = Config::read(start.path());
    auto clinic = TableSet::open(dir);
    fillCouponMonth(*clinic, 60000, 4);
    printHeader();

    // The merge of another workstation's set of 20,000 coupons and 80,000 lines.
    {
        QDir().mkpath(mergeFolder(config));
        ClinicDatabase::create(mergeFolder(config));
        auto set = TableSet::open(mergeFolder(config));
        fillCouponMonth(*set, 20000, 4);
        const double floor = mergeFloor(*clinic, *set);
        set.reset();
        const double merge = timeMs([&] { mergeCoupons(*clinic, config); });
        printRow(
            QStringLiteral("merge, 20k coupons, 80k lines"), merge, QStringLiteral("INSERT..SELECT"), floor);
    }

    // "Восстановить" over the 80,000 coupons now in stat, a tenth of them with their lines under lost keys.
    {
        // the merged coupons are other patients than the month's
        for (const QString &t : { QStringLiteral("stat"), QStringLiteral("usl_od"), QStringLiteral("soput") })
            clinic->exec(QStringLiteral("UPDATE %1 SET \"Nub_k\" = 'M' || \"Nub_k\" WHERE \"Iden\" > 60000")
                             .arg(quotedName(t)));
        clinic->exec(
            QStringLiteral("UPDATE \"usl_od\" SET \"Sn_pol\" = trim(\"Sn_pol\"), \"D_za\" = \"D_okaz\""));
        clinic->exec(
            QStringLiteral("UPDATE \"soput\" SET \"Sn_pol\" = '1234567890123456', \"D_za\" = (SELECT "
                           "s.\"D_za\" FROM \"stat\" s WHERE s.\"Iden\" = \"soput\".\"Iden\")"));
        clinic->exec(
            QStringLiteral("UPDATE \"usl_od\" SET \"Iden\" = \"Iden\" + 1000000 WHERE \"Iden\" % 10 = 0"));
        clinic->exec(
            QStringLiteral("UPDATE \"soput\" SET \"Iden\" = \"Iden\" + 1000000 WHERE \"Iden\" % 10 = 0"));
        const double floor = relinkFloor(*clinic);
        RepairRun run;
        const double relink = timeMs([&] { run = relinkCoupons(*clinic); });
        printRow(QStringLiteral("relink (") + run.caption + QStringLiteral(")"), relink,
            QStringLiteral("one pass over 4 tables"), floor);
    }

    // The copy of the month with a year of archive.
    {
        WriteTransaction tx(*clinic);
        const TableLayout &stat = Catalogue::table(QStringLiteral("arxstat"));
        const QString statFields = fieldList(stat, false);
        const QString lineFields = fieldList(Catalogue::table(QStringLiteral("arxusl")), false);
        for (int m = 0; m < archiveMonths; ++m) {
            const qint64 offset
                = clinic->scalar(QStringLiteral("SELECT COALESCE(max(\"Iden\"), 0) FROM \"arxstat\""))
                      .toLongLong();
            clinic->exec(QStringLiteral(
                "INSERT INTO \"arxstat\" (\"Iden\", %1) SELECT \"Iden\" + %2, %1 FROM \"stat\"")
                             .arg(statFields)
                             .arg(offset));
            QString lineSelect = lineFields;
            lineSelect.replace(QStringLiteral("\"Iden\""), QStringLiteral("\"Iden\" + %1").arg(offset));
            clinic->exec(QStringLiteral("INSERT INTO \"arxusl\" (%1) SELECT %2 FROM \"usl_od\"")
                             .arg(lineFields, lineSelect));
        }
        tx.commit();
        const double floor = copyFloor(*clinic);
        QTemporaryDir drive;
        const double copy = timeMs([&] { copyDatabase(*clinic, drive.path()); });
        printRow(QStringLiteral("copy, 80k coupons, %1 months of archive").arg(archiveMonths), copy,
            QStringLiteral("INSERT..SELECT"), floor);
    }
    return 0;
}
