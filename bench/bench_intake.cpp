// Times the answers taken into the coupons of a large demo month (60,000
// coupons, a polis.dbf of 1,000,000 people), each beside the least work of its
// data:
// - an identification answer of 20,000 rows beside one SQL pass that finds the
//   same coupons and writes the same values into them (the answer rows already
//   in a table of the connection, one UPDATE ... FROM joining them with stat on
//   card, visit date, diagnosis, names and birth date);
// - a MEK file of 5,000 rows beside the same kind of pass;
// - "Заполнить" over the month's coupons beside bare Fio.ntx seeks of their keys.
// Usage: bench_intake [persons in polis.dbf, 1,000,000 by default]
#include "common/BenchReport.h"
#include "common/LargeClinic.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/PolisFile.h"
#include "demo/DemoClinic.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/DbfCodec.h"
#include "platform/Ntx.h"
#include "platform/RowCursor.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"
#include "platform/Zip.h"
#include "service/AnswerIntake.h"
#include "service/PolicyFill.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString keyFields = QStringLiteral("Nub_k Fam Im Ot Dr D_za D_os Ogrn");

// The first coupons of stat: the values of keyFields, in key order.
QList<QVariantList> couponKeys(const TableSet &db, int count)
{
    QStringList quoted;
    for (const QString &f : keyFields.split(u' '))
        quoted << quotedName(f);
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM \"stat\" ORDER BY \"Iden\" LIMIT %2")
                              .arg(quoted.join(QStringLiteral(", ")))
                              .arg(count));
    QList<QVariantList> keys;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < 8; ++i)
            row << q.value(i);
        keys << row;
    }
    return keys;
}

// The keys in a table of the connection, for the floor's join.
void storeKeys(const TableSet &db, const QList<QVariantList> &keys)
{
    const TableLayout layout = Catalogue::layout(QStringLiteral("intake_keys"),
        QStringLiteral("Nub_k T10; Fam T40; Im T40; Ot T40; Dr D; D_za D; D_os T7; Ogrn T15"));
    db.createLocalTable(layout);
    WriteTransaction tx(db);
    RowInserter insert(db, layout);
    for (const QVariantList &k : keys)
        insert.insertValues({ k[0], k[1], k[2], k[3], Stored::toDate(k[4]), Stored::toDate(k[5]), k[6], k[7] });
    tx.commit();
}

// One statement finding the coupons of the stored keys through the Amk_Da
// index and writing into each the values given (set), in one transaction,
// rolled back.
double joinFloor(const TableSet &db, const QString &set)
{
    return timeMs(
        [&] {
            WriteTransaction tx(db);
            db.exec(QStringLiteral("UPDATE \"stat\" SET %1 FROM \"intake_keys\" k WHERE \"stat\".\"Nub_k\" = %2 AND "
                                   "\"stat\".\"D_za\" = k.\"D_za\" AND \"stat\".\"D_os\" = %3 AND \"stat\".\"Fam\" = "
                                   "k.\"Fam\" AND \"stat\".\"Im\" = k.\"Im\" AND \"stat\".\"Ot\" = k.\"Ot\" AND "
                                   "\"stat\".\"Dr\" = k.\"Dr\"")
                        .arg(set, TableSet::nocase(QStringLiteral("k.\"Nub_k\"")),
                            TableSet::nocase(QStringLiteral("k.\"D_os\""))));
        },
        3);
}

QString writeAnswer(const QString &folder, const QString &code, const QList<QVariantList> &keys)
{
    QTemporaryDir staging;
    {
        auto set = TableSet::create(staging.path());
        const TableLayout &stat = Catalogue::table(QStringLiteral("stat"));
        set->createTable(stat, false);
        WriteTransaction tx(*set);
        RowInserter insert(*set, stat,
            (keyFields + QStringLiteral(" Sn_pol Terr Company Mkod")).split(u' '));
        for (const QVariantList &k : keys)
            insert.insertValues(k + QVariantList { QStringLiteral("ЕН 1234567"), QStringLiteral("1102"),
                                        QStringLiteral("0601"), QStringLiteral("110002") });
        tx.commit();
    }
    const QString zip = QDir(folder).filePath(QStringLiteral("pol%1i.zip").arg(code));
    createZip(zip, { TableSet::filePath(staging.path()) });
    return zip;
}

void writeMek(const QString &folder, const QList<QVariantList> &keys)
{
    DbfWriter w(QDir(folder).filePath(QStringLiteral("mek.dbf")),
        { { QStringLiteral("OGRN"), 'C', 15 }, { QStringLiteral("NUB_K"), 'C', 10 },
            { QStringLiteral("FAM"), 'C', 40 }, { QStringLiteral("IM"), 'C', 40 }, { QStringLiteral("OT"), 'C', 40 },
            { QStringLiteral("DR"), 'D', 8 }, { QStringLiteral("D_OS"), 'C', 7 }, { QStringLiteral("D_ZA"), 'D', 8 },
            { QStringLiteral("S_SUM"), 'N', 12, 2 } },
        CodePage::Cp866);
    for (const QVariantList &k : keys) {
        w.setText(0, k[7].toString());
        w.setText(1, k[0].toString());
        w.setText(2, k[1].toString());
        w.setText(3, k[2].toString());
        w.setText(4, k[3].toString());
        w.setValue(5, Stored::toDate(k[4]));
        w.setText(6, k[6].toString());
        w.setValue(7, Stored::toDate(k[5]));
        w.setValue(8, 125.5);
        w.appendRecord();
    }
    w.commit();
}

// Bare seeks of Fio.ntx for the FAMILY+NAME keys of every coupon.
double seekFloor(const TableSet &db, const QString &dbDir)
{
    const DbfTable table(QDir(dbDir).filePath(PolisLayout::fileName()), CodePage::Cp866);
    const NtxIndex index(QDir(dbDir).filePath(PolisLayout::nameIndexName()));
    const int family = table.fieldIndex(u"FAMILY"), name = table.fieldIndex(u"NAME");
    auto padded = [&](const QString &text, int field) {
        return table.codec().encode(text).left(table.fields().at(field).length).leftJustified(
            table.fields().at(field).length, ' ');
    };
    QList<QByteArray> keys;
    const auto row = db.cursor(QStringLiteral("SELECT \"Fam\", \"Im\" FROM \"stat\" ORDER BY \"Iden\""));
    while (row->next())
        keys << padded(QString::fromUtf8(row->text(0)), family) + padded(QString::fromUtf8(row->text(1)), name);
    qint64 found = 0;
    const double ms = timeMs(
        [&] {
            for (const QByteArray &k : keys)
                found += index.seekPrefix(table, k).size();
        },
        3);
    QTextStream(stdout) << keys.size() << " coupons, " << found / 3 << " namesakes in polis.dbf\n";
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    DemoOptions options;
    options.coupons = 60000;
    options.persons = argc > 1 ? QByteArray(argv[1]).toInt() : largeClinicPersons;
    options.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны");
    const QString start = root.filePath(QStringLiteral("clinic"));
    makeDemoClinic(start, options);
    QDir::setCurrent(start);
    const Config config = Config::read(start);
    auto db = ClinicDatabase::open(config);
    const QString mkod = db->scalar(QStringLiteral("SELECT \"Mkod\" FROM \"D_LPU\"")).toString().trimmed();
    const QString inputs = root.filePath(QStringLiteral("answers"));
    QDir().mkpath(inputs);
    printHeader();

    const QList<QVariantList> answerKeys = couponKeys(*db, 20000);
    const QString zip = writeAnswer(inputs, mkod, answerKeys);
    storeKeys(*db, answerKeys);
    const double answerFloor = joinFloor(*db,
        QStringLiteral("\"Terr\" = '1102', \"Company\" = '0601', \"Mkod\" = '110002', \"Sn_pol\" = 'ЕН 1234567', "
                       "\"K_SUM\" = '1102,0601/0'"));
    IntakeRun run;
    const double answer = timeMs([&] { run = acceptIdentification(*db, zip, start); });
    printRow(QStringLiteral("answer of %1 rows, %2 coupons changed").arg(run.rows).arg(run.coupons), answer,
        QStringLiteral("one UPDATE..FROM of the same rows"), answerFloor);

    const QList<QVariantList> mekKeys = answerKeys.mid(0, 5000);
    writeMek(inputs, mekKeys);
    storeKeys(*db, mekKeys);
    const double mekFloor = joinFloor(*db, QStringLiteral("\"St_Mek\" = 125.5"));
    const double mek = timeMs([&] { run = acceptMek(*db, inputs, start); });
    printRow(QStringLiteral("MEK of %1 rows, %2 coupons changed").arg(run.rows).arg(run.coupons), mek,
        QStringLiteral("one UPDATE..FROM of the same rows"), mekFloor);

    const double fillFloor = seekFloor(*db, config.dbDir());
    int changed = 0;
    const double fill = timeMs([&] { changed = fillFromPolicy(*db, config.dbDir()); });
    printRow(QStringLiteral("\"Заполнить\", %1 coupons changed").arg(changed), fill,
        QStringLiteral("Fio.ntx seeks of the same keys"), fillFloor);
    return 0;
}
