// Times coupon entry on a large clinic: saving a coupon of five service lines
// into a database of 60,000 coupons (the count given as the first argument),
// and identification by policy in a polis.dbf of 1,000,000 people (the second
// argument). Floors: a bare INSERT of the same rows in one write transaction;
// a bare SnPol.ntx seek of the same keys.
#include "common/BenchReport.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/PolisFile.h"
#include "entry/CouponEntry.h"
#include "db/PolicyKey.h"
#include "platform/CodePage.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/RowInserter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Each timed coupon carries this many service lines, both in fiveLines and in bareInsert, so the
// floor writes as many rows as each real save.
constexpr int kLinesPerCoupon = 5;
// Each of the three save timings runs this many coupons, and its total is divided by it to give
// milliseconds per coupon.
constexpr int kTimedCoupons = 200;
// This many policy keys are built. Both seek timings are divided by it to give milliseconds per
// lookup.
constexpr int kLookups = 2000;

// fillMonth spreads its coupons over the 28 days that end on this date. The drafts and the service
// lines use it as the visit and filling date.
const QDate visitDate(2024, 3, 11);

QString numberOf(quint32 i)
{
    // The number is zero-padded to 7 digits, then padded on the left with spaces to 16 characters.
    // For example, 42 becomes nine spaces followed by "0000042". A number longer than 7 digits
    // keeps all its digits.
    return QString::number(i).rightJustified(7, QLatin1Char('0')).rightJustified(16, QLatin1Char(' '));
}

void writePolis(const QString &dbDir, quint32 people)
{
    DbfWriter w(QDir(dbDir).filePath(QStringLiteral("polis.dbf")), PolisLayout::fields(), CodePage::Cp866);
    // The field indices are looked up once by name, so the loop over a million records sets each
    // field by index.
    const int seria = w.fieldIndex(u"SERIA"), number = w.fieldIndex(u"NUMBER"),
              family = w.fieldIndex(u"FAMILY"), name = w.fieldIndex(u"NAME"), sex = w.fieldIndex(u"SEX"),
              birthday = w.fieldIndex(u"BIRTHDAY"), city = w.fieldIndex(u"CITY"),
              company = w.fieldIndex(u"SHCOMPANY");
    for (quint32 i = 1; i <= people; ++i) {
        // When i is divisible by 3 the series is empty; any other i gets the padded "АБ". The
        // lookup keys in main follow the same n % 3 rule, so each key's series matches its record.
        w.setText(seria, i % 3 ? QStringLiteral("    АБ") : QString());
        w.setText(number, numberOf(i));
        // Surnames cycle through 97 variants, so many people share a family name.
        w.setText(family, QStringLiteral("Иванов%1").arg(i % 97));
        w.setText(name, QStringLiteral("Иван"));
        w.setText(sex, i % 2 ? QStringLiteral("Ж") : QStringLiteral("М"));
        // The day is 1 + i % 28 in two digits and the year is 1930 + i % 60. For example, i = 5
        // gives "06.03.1935".
        w.setText(
            birthday, QStringLiteral("%1.03.19%2").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(30 + i % 60));
        w.setText(city, QStringLiteral("Самара"));
        w.setText(company, QStringLiteral("2778"));
        w.appendRecord();
    }
    // The records are committed before buildIndexes, which builds its indexes over the polis.dbf
    // in dbDir.
    w.commit();
    PolisFile::buildIndexes(dbDir);
}

// A month of a large clinic: coupons with four service lines each.
void fillMonth(TableSet &db, int coupons)
{
    // All reference rows, coupons and lines go in under one write transaction, committed at the
    // end.
    WriteTransaction tx(db);
    // The operator, insurer 2778 on territory 1137 and diagnosis J06.9 added here are the codes
    // the drafts in draftFor use.
    db.exec(QStringLiteral("INSERT INTO sp_polz (Polz) VALUES ('Оператор')"));
    db.exec(QStringLiteral("INSERT INTO Compan (Kod_ter, Kod_Kom, Name) VALUES ('1137', '2778', 'СК')"));
    db.exec(QStringLiteral("INSERT INTO nozolog (Code, Name) VALUES ('J06.9', 'ОРВИ')"));
    RowInserter stat(db, Catalogue::table(QStringLiteral("stat")));
    RowInserter lines(db, Catalogue::table(QStringLiteral("usl_od")));
    for (int i = 0; i < coupons; ++i) {
        // The visit day steps back 0 to 27 days from visitDate. For example, i = 30 gives
        // visitDate minus 2 days, 2024-03-09.
        const QDate day = visitDate.addDays(-(i % 28));
        // The Iden of the new stat row is returned and links each of its lines to the coupon.
        const qint64 iden = stat.insert({ { "Nub_k", QString::number(100000 + i) }, { "D_za", day },
            { "D_os", "J06.9" }, { "Fam", "Петров" }, { "Vid_o", "1" }, { "Terr", "1137" }, { "Pol", 1 } });
        // Each filled coupon gets 4 lines, with doctor codes 100 to 103.
        for (int l = 0; l < 4; ++l)
            lines.insert({ { "Iden", iden }, { "O_s", "1" }, { "K_vr", QString::number(100 + l) },
                { "K_usl_mz", "B01.047.001" }, { "D_okaz", day }, { "Diag", "J06.9" }, { "Kol", 1 } });
    }
    tx.commit();
}

CouponDraft draftFor(int card)
{
    CouponDraft d;
    d.userNumber = 1;
    // The caller increments card before each call, so each draft has its own card number; the "B"
    // prefix keeps these apart from the floor's "F" cards.
    d.cardNumber = QStringLiteral("B%1").arg(card);
    d.fam = QStringLiteral("сидоров");
    d.sex = QStringLiteral("М");
    d.territory = QStringLiteral("1137");
    d.insurer = QStringLiteral("2778");
    d.visitDate = visitDate;
    d.fillingDate = visitDate;
    d.purpose = QStringLiteral("9");
    d.mainDiagnosis = QStringLiteral("J06.9");
    return d;
}

CouponLines fiveLines()
{
    CouponLines lines;
    // The lines fall on visitDate through visitDate + 4 days, with doctor codes 101 to 105.
    for (int l = 0; l < kLinesPerCoupon; ++l)
        lines.main << EnteredService { visitDate.addDays(l), QStringLiteral("J06.9"),
            QString::number(101 + l), QString(), QString(), QStringLiteral("B01.047.001"), 1,
            QStringLiteral("4") };
    return lines;
}

// The same rows written with nothing but prepared INSERTs in one write transaction.
void bareInsert(TableSet &db, RowInserter &stat, RowInserter &lines, int card)
{
    // Each coupon gets its own transaction, as each real save does, so the floor pays one commit
    // per coupon.
    WriteTransaction tx(db);
    const qint64 iden = stat.insert({ { "Nub_k", QStringLiteral("F%1").arg(card) }, { "D_za", visitDate },
        { "D_os", "J06.9" }, { "Fam", "Сидоров" }, { "Pol", 1 } });
    for (int l = 0; l < kLinesPerCoupon; ++l)
        lines.insert({ { "Iden", iden }, { "O_s", "1" }, { "K_vr", QString::number(101 + l) },
            { "K_usl_mz", "B01.047.001" }, { "D_okaz", visitDate.addDays(l) }, { "Diag", "J06.9" },
            { "Kol", 1 } });
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the coupon count, 60,000 if absent. A non-numeric argument yields 0.
    const int coupons = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60000;
    const quint32 people = argc > 2 ? QString::fromLocal8Bit(argv[2]).toUInt() : 1000000;
    // The temporary directory and everything under it are removed when main returns.
    QTemporaryDir start;
    QDir(start.path()).mkpath(QStringLiteral("db"));
    QFile ini(QDir(start.path()).filePath(QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    // IBDBase=db points the configuration at the "db" folder made above. Config::read takes dbDir
    // from this ini, and dbDir holds both the database and polis.dbf.
    ini.write("[Options]\r\nIBDBase=db\r\nTEMP=temp\r\n");
    ini.close();
    const Config config = Config::read(start.path());

    QTextStream out(stdout);
    out << "Coupons in the database: " << coupons << ", people in polis.dbf: " << people << "\n";
    out.flush();
    {
        // The unique_ptr is destroyed at the end of this block, before CouponEntry opens the
        // database again.
        std::unique_ptr<TableSet> db = ClinicDatabase::create(config.dbDir());
        fillMonth(*db, coupons);
    }
    writePolis(config.dbDir(), people);

    CouponEntry entry(config);
    // The writer and both inserters work on CouponEntry's own connection, so all three timings
    // write to one database.
    TableSet &db = entry.database();
    CouponWriter writer(db);
    const CouponLines lines = fiveLines();
    RowInserter stat(db, Catalogue::table(QStringLiteral("stat")));
    RowInserter usl(db, Catalogue::table(QStringLiteral("usl_od")));

    // One counter runs through all three loops: the floor uses F1 to F200, the writer B201 to B400
    // and the entry B401 to B600.
    int card = 0;
    const double floorSave = timeMs([&] {
        for (int i = 0; i < kTimedCoupons; ++i)
            bareInsert(db, stat, usl, ++card);
    }) / kTimedCoupons;
    const double writerSave = timeMs([&] {
        for (int i = 0; i < kTimedCoupons; ++i) {
            // Any result other than Saved aborts the run, so a failing save cannot be timed as a
            // fast one.
            if (writer.save(draftFor(++card), lines).outcome != SaveResult::Saved)
                qFatal("coupon not saved");
        }
    }) / kTimedCoupons;
    const double entrySave = timeMs([&] {
        for (int i = 0; i < kTimedCoupons; ++i) {
            // On this path the service lines are added one by one, the draft is replaced, and only
            // then is the coupon saved.
            for (const EnteredService &l : lines.main)
                entry.addService(l);
            entry.draft() = draftFor(++card);
            if (entry.save().outcome != SaveResult::Saved)
                qFatal("coupon not saved");
        }
    }) / kTimedCoupons;

    QList<PolicyKey> keys;
    for (int i = 0; i < kLookups; ++i) {
        // The 64-bit product spreads the keys over 1 to people. For example, i = 1 gives 7919 ×
        // 104729 = 829,348,951, which is 348,951 modulo 1,000,000, so n = 348,952. That n is 1
        // modulo 3, so its key carries the series "АБ".
        const quint32 n = 1 + quint32((quint64(i) * 7919 * 104729) % people);
        keys << PolicyKey(n % 3 ? QStringLiteral("АБ") : QString(), QString::number(n));
    }
    const PolisFile polis(config.dbDir());
    const NtxIndex index(QDir(config.dbDir()).filePath(PolisLayout::policyIndexName()));
    QList<QByteArray> keyBytes;
    for (const PolicyKey &k : keys)
        keyBytes << encodeText(k.series(), CodePage::Cp866) + encodeText(k.number(), CodePage::Cp866);
    const double floorSeek = timeMs(
                                 [&] {
                                     for (const QByteArray &bytes : keyBytes) {
                                         // A key the index misses aborts the run, so every timed
                                         // seek is a hit.
                                         if (!index.seek(polis.table(), bytes))
                                             qFatal("policy not found by the index");
                                     }
                                 },
                                 3)
        / kLookups;
    const double identification
        = timeMs(
              [&] {
                  for (const PolicyKey &k : keys) {
                      // A lookup must be answered from the population file
                      // (Identification::Population), or the run aborts.
                      if (entry.leavePolicyNumber(k.typedSeries(), k.typedNumber()).source
                          != Identification::Population)
                          qFatal("policy not identified");
                  }
              },
              3)
        / kLookups;

    printHeader();
    printRow(QStringLiteral("save a coupon of 5 lines (CouponWriter)"), writerSave,
        QStringLiteral("bare INSERT of the rows"), floorSave);
    printRow(QStringLiteral("save from the working tables (CouponEntry)"), entrySave,
        QStringLiteral("bare INSERT of the rows"), floorSave);
    // Each row sets a timing beside its floor: both saves against the bare INSERT, identification
    // against the bare seek.
    printRow(QStringLiteral("identification by policy"), identification,
        QStringLiteral("bare SnPol.ntx seek"), floorSeek);
    return 0;
}
