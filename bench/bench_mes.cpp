// The MES load: 5,000 MES with 40,000 ICD-10 entries, 15,000 codes of
// nozolog.DBF and 60,000 services (code page 866) beside a bare decode of the
// same files plus one prepared INSERT of the rows the load added; the ICD-10
// load of 15,000 codes likewise; and the night reception marking over the
// demo month beside one UPDATE ... WHERE of the same lines.
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "common/DemoMonth.h"
#include "directories/MesDirectory.h"
#include "directories/ReferenceLoads.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

// Each MES gets EntriesPerMes ICD-10 rows, 5,000 × 8 = 40,000 in all.
constexpr int MesCount = 5000;
constexpr int EntriesPerMes = 8;
// Each of AmbLech.dbf and AmbDiag.dbf gets 5,000 × 6 = 30,000 rows.
constexpr int ServicesPerMes = 6; // of each kind: 60,000 in all

QString letterCode(int i)
{
    // The letter comes from (i / 100) % 26 and the digits from i % 100. For example, 0 gives "A00"
    // and 2599 gives "Z99", so 2,600 values cover A00 to Z99.
    return QChar(u'A' + (i / 100) % 26) + QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0'));
}

QString mesId(int i)
{
    // The index is written in hexadecimal, zero-padded to the 32 characters of G_ID. For example,
    // 255 gives 30 zeros followed by "ff".
    return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
}

void writeSources(const QString &dir)
{
    {
        DbfWriter w(QDir(dir).filePath("AmbMes.dbf"),
            { { "G_ID", 'C', 32 }, { "KOD_MES", 'C', 11 }, { "SROKI_OBR", 'N', 3 }, { "COUNT_OBR", 'N', 3 },
                { "ALL_C_OBR", 'N', 3 }, { "ORD_DATE", 'D', 8 }, { "END_DATE", 'D', 8 } },
            CodePage::Cp866);
        for (int i = 0; i < MesCount; ++i) {
            w.setText(0, mesId(i));
            // The codes run from 30100000000 up, 11 digits each, filling KOD_MES.
            w.setText(1, QStringLiteral("%1").arg(30100000000LL + i));
            w.setValue(2, 10);
            w.setValue(3, 3);
            w.setValue(4, 4);
            w.setValue(5, QDate(2025, 1, 1));
            w.appendRecord();
        }
        w.commit();
    }
    {
        // A code the prefix rule expands, then group codes.
        DbfWriter w(QDir(dir).filePath("AmbMKB.dbf"), { { "G_ID", 'C', 32 }, { "KOD_MKB", 'C', 12 } },
            CodePage::Cp866);
        for (int i = 0; i < MesCount; ++i) {
            for (int e = 0; e < EntriesPerMes; ++e) {
                w.setText(0, mesId(i));
                // The first entry of each MES is a three-character code; the other seven are "Z"
                // codes with subcodes .1 to .7. Because i % 100 repeats, 50 MES share each code.
                w.setText(1,
                    e == 0 ? QStringLiteral("A%1").arg(i % 100, 2, 10, QLatin1Char('0'))
                           : QStringLiteral("Z%1.%2").arg(i % 100, 2, 10, QLatin1Char('0')).arg(e));
                w.appendRecord();
            }
        }
        w.commit();
    }
    for (const char *name : { "AmbLech.dbf", "AmbDiag.dbf" }) {
        DbfWriter w(QDir(dir).filePath(QString::fromLatin1(name)),
            { { "G_ID", 'C', 32 }, { "KOD_USL", 'C', 8 }, { "ZVEZDA", 'N', 1 }, { "COUNT_", 'N', 3 } },
            CodePage::Cp866);
        for (int i = 0; i < MesCount; ++i) {
            for (int s = 0; s < ServicesPerMes; ++s) {
                w.setText(0, mesId(i));
                // The code is "B" plus seven digits of s × 1000 + i % 1000. For example, s = 2 and
                // i = 1234 give B0002234, which fits the 8-character field.
                w.setText(1, QStringLiteral("B%1").arg(s * 1000 + i % 1000, 7, 10, QLatin1Char('0')));
                // ZVEZDA alternates between 0 and 1, and COUNT_ runs from 1 to 6.
                w.setValue(2, s % 2);
                w.setValue(3, 1 + s);
                w.appendRecord();
            }
        }
        w.commit();
    }
    // 15,600 codes: every three-character code and five of its subcodes.
    for (const char *name : { "nozolog.DBF" }) {
        DbfWriter w(QDir(dir).filePath(QString::fromLatin1(name)),
            { { "CODE", 'C', 7 }, { "NAIM", 'C', 254 }, { "OMS", 'C', 1 }, { "OMS_VZ", 'C', 1 },
                { "OMS_D", 'C', 1 }, { "M", 'C', 1 }, { "F", 'C', 1 }, { "BUD", 'C', 1 }, { "D_0", 'C', 1 },
                { "B_VZ", 'C', 1 }, { "B_D", 'C', 1 } },
            CodePage::Cp866);
        for (int i = 0; i < 2600; ++i) {
            // For each code, k = -1 writes the bare three-character code and 0 to 4 write its
            // subcodes. This gives 2,600 × 6 = 15,600 rows.
            for (int k = -1; k < 5; ++k) {
                w.setText(0, letterCode(i) + (k < 0 ? QString() : QStringLiteral(".%1").arg(k)));
                w.setText(1, QStringLiteral("Болезнь %1, уточненная форма").arg(i));
                w.setText(2, QStringLiteral("+"));
                w.appendRecord();
            }
        }
        w.commit();
    }
}

// Every record of the files decoded, as the floor of a load reads them.
qint64 decodeFiles(const QString &dir, const QStringList &names)
{
    qint64 chars = 0;
    QString text;
    for (const QString &name : names) {
        const DbfTable table(QDir(dir).filePath(name));
        // Every field of every record is decoded into one reused string, and its length is added
        // to the count.
        table.forEach([&](const DbfRecord &r) {
            for (int f = 0; f < table.fields().size(); ++f) {
                r.text(f, text);
                chars += text.size();
            }
            return true;
        });
    }
    return chars;
}

// The rows of a table kept in memory, to be inserted again by one prepared statement.
struct KeptRows
{
    QString table;
    QStringList columns;
    QList<QVariantList> rows;

    // Reads the listed columns of every row of the table into memory, in the order the query
    // returns them.
    static KeptRows of(TableSet &db, const QString &table, const QStringList &columns)
    {
        KeptRows k { table, columns, {} };
        QStringList quoted;
        for (const QString &c : columns)
            quoted << quotedName(c);
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(u','), quotedName(table)));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < columns.size(); ++i)
                row << q.value(i);
            k.rows << row;
        }
        return k;
    }
    // One INSERT is prepared once and bound again for each row. Null is bound as null and a string
    // as text; any other value is bound as an integer through toLongLong. The statement opens no
    // transaction, so callers wrap it in WriteTransaction.
    void insert(TableSet &db) const
    {
        QStringList quoted;
        for (const QString &c : columns)
            quoted << quotedName(c);
        const std::unique_ptr<BoundStatement> s
            = db.boundStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quotedName(table), quoted.join(u','),
                                        QStringList(columns.size(), QStringLiteral("?")).join(u',')));
        for (const QVariantList &row : rows) {
            for (int i = 0; i < row.size(); ++i) {
                if (row[i].isNull())
                    s->bindNull(i);
                else if (row[i].typeId() == QMetaType::QString)
                    s->bindText(i, row[i].toString());
                else
                    s->bindInteger(i, row[i].toLongLong());
            }
            s->run();
        }
    }
};

void emptyTables(TableSet &db, const QStringList &tables)
{
    // All the listed tables are emptied inside one transaction.
    WriteTransaction t(db);
    for (const QString &table : tables)
        db.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(table)));
    t.commit();
}

void benchMesAndIcd(const QString &root)
{
    const QString dbDir = makeBenchStart(root);
    writeSources(dbDir);
    auto db = TableSet::open(dbDir);
    const QStringList mesTables { "amb_mes", "usl_lec", "usl_diag" };

    MesLoad load;
    const double mes = timeMs(
        [&] {
            // The tables are emptied inside the timed lambda, so each run loads into empty tables
            // and both timings include the deletion.
            emptyTables(*db, mesTables);
            load = loadMes(*db, dbDir, root);
        },
        3);
    // The rows are captured after the real load, so the floor inserts exactly what the load
    // produced.
    const QList<KeptRows> added { KeptRows::of(*db, "amb_mes",
                                      { "Id", "Mkb", "Mes", "Sroki", "Kol_pos", "All_kol_p", "D_beg" }),
        KeptRows::of(*db, "usl_lec", { "Id", "Kod_us", "Count", "Zvezda" }),
        KeptRows::of(*db, "usl_diag", { "Id", "Kod_us", "Count", "Zvezda" }) };
    const double mesFloor = timeMs(
        [&] {
            emptyTables(*db, mesTables);
            // The floor decodes the same five files that the row label names.
            decodeFiles(dbDir, { "AmbMes.dbf", "AmbMKB.dbf", "AmbLech.dbf", "AmbDiag.dbf", "nozolog.DBF" });
            WriteTransaction t(*db);
            for (const KeptRows &k : added)
                k.insert(*db);
            t.commit();
        },
        3);
    printRow(QStringLiteral("MES load, 5k MES, 40k entries, 60k services (%1 MES rows)").arg(load.mes), mes,
        QStringLiteral("bare decode of the five files + one prepared INSERT of the rows added"), mesFloor);

    QFile::rename(QDir(dbDir).filePath("nozolog.DBF"), QDir(dbDir).filePath("nozolog.dbf"));
    int codes = 0;
    const double icd = timeMs([&] { codes = loadDiagnoses(*db, dbDir); }, 3);
    // The floor for the diagnoses reinserts the codes, names and OMS flags that loadDiagnoses left
    // in nozolog.
    const KeptRows diagnoses = KeptRows::of(*db, "nozolog", { "Code", "Name", "Oms" });
    const double icdFloor = timeMs(
        [&] {
            emptyTables(*db, { "nozolog" });
            decodeFiles(dbDir, { "nozolog.dbf" });
            WriteTransaction t(*db);
            diagnoses.insert(*db);
            t.commit();
        },
        3);
    printRow(QStringLiteral("ICD-10 load, %1 codes").arg(codes), icd,
        QStringLiteral("bare decode + one prepared INSERT, one transaction"), icdFloor);
}

void benchNightReception(const QString &start, int argc, char **argv)
{
    makeBenchDemo(start, argc, argv);
    auto db = TableSet::open(Config::read(start).dbDir());
    // The specialty with the most service lines becomes the clinic's.
    const QString spez
        = db->scalar("SELECT f.\"Spez\" FROM \"usl_od\" u INNER JOIN \"ffiov\" f ON f.\"ShFiov\" = "
                     "u.\"K_vr\" WHERE f.\"Spez\" LIKE '0%' GROUP BY f.\"Spez\" ORDER BY COUNT(*) DESC "
                     "LIMIT 1")
              .toString();
    // D_LPU.pr_tr stores the code as an integer, for example "027" as 27, while the floor binds
    // the text itself.
    db->exec("UPDATE \"D_LPU\" SET \"pr_tr\" = ?", { spez.toInt() });
    // Clearing pr_tr on every line before each run makes the marking and the floor start from the
    // same state.
    const auto reset = [&] { db->exec("UPDATE \"usl_od\" SET \"pr_tr\" = 0"); };
    int marked = 0;
    // Both minima start far above any real time, so after three runs each holds the fastest of the
    // three.
    double mark = 1e12, floor = 1e12;
    for (int i = 0; i < 3; ++i) {
        reset();
        mark = std::min(mark, timeMs([&] { marked = markNightReception(*db); }));
        reset();
        floor = std::min(floor, timeMs([&] {
            WriteTransaction t(*db);
            // The row-identity column is put in for %1. The statement marks every line of coupons
            // filled from 2014-08-01 whose doctor has the chosen specialty.
            db->exec(QStringLiteral(
                         "UPDATE \"usl_od\" SET \"pr_tr\" = 1 WHERE %1 IN (SELECT u.%1 FROM \"stat\" s "
                         "INNER JOIN \"usl_od\" u ON s.\"Iden\" = u.\"Iden\" INNER JOIN \"ffiov\" f ON "
                         "f.\"ShFiov\" = u.\"K_vr\" WHERE s.\"D_zapol\" >= '2014-08-01' AND f.\"Spez\" = ?)")
                         .arg(db->rowIdentity()),
                { spez });
            t.commit();
        }));
    }
    printRow(QStringLiteral("night reception marking, %1 lines of specialty %2").arg(marked).arg(spez), mark,
        QStringLiteral("one UPDATE ... WHERE of the same lines"), floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    printHeader();
    {
        QTemporaryDir root;
        // The MES directory is removed at the end of this block, before the demo month is built.
        benchMesAndIcd(root.path());
    }
    QTemporaryDir demo;
    // The program's arguments go on to makeBenchDemo.
    benchNightReception(demo.filePath(QStringLiteral("demo")), argc, argv);
    return 0;
}
