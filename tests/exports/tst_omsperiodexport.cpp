// The OMS period export and the identification package: a small clinic with
// coupons on every side of the selection, each set read back, and runs that
// fail or are cancelled leaving the previous set and package whole.
#include "db/Catalogue.h"
#include "exports/OmsPeriodExport.h"
#include "exports/ui/VigrU.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/SqlDialect.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"
#include "widgets/Fields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>

namespace {

// The period starts on 10 January: its billing cutoff is 20 December 2018.
const Period january { QDate(2019, 1, 10), QDate(2019, 1, 31) };

// Builds an unsaved coupon for one fixed patient, so callers can override fields before calling
// save(). The policy is "1100000000000" followed by the card, the visit is two days before the
// fill date, and the one service line is one day before it. For example, card "1" filled
// 30.11.2018 gives policy 11000000000001, visit 28.11.2018 and last service 29.11.2018, which is
// exactly what the left-out listing expects.
CouponBuilder coupon(TableSet &db, const QString &card, const QDate &filled)
{
    CouponBuilder b(db);
    b.patient(QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"),
         QStringLiteral("М"), QDate(1970, 2, 3))
        .policy(QStringLiteral("1100000000000") + card)
        .card(card)
        .visit(filled.addDays(-2), QStringLiteral("J06.9"))
        .filled(filled)
        .set(QStringLiteral("Mkod"), QStringLiteral("110001"))
        .line(QStringLiteral("101"), QStringLiteral("B01.047.001"), filled.addDays(-1));
    return b;
}

// Runs the query on the set and collects the first column of every row as text, in query order. A
// query with no rows gives an empty list, so an empty table compares equal to QStringList().
QStringList column(const TableSet &set, const QString &sql)
{
    QStringList values;
    QSqlQuery q = set.exec(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// Reads the listing written into the start directory. The file is decoded from windows-1251 and
// split on CRLF, with empty pieces dropped. A missing file gives an empty list, so its absence
// reads as zero lines, not as an error.
QStringList listingLines(const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("выгрузка.prn")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode("windows-1251");
    return QString(decode(f.readAll())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Returns the SHA-256 of the file's bytes, or an empty array when the file cannot be opened.
// Comparing hashes before and after a run catches any byte change; two missing files also compare
// equal.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A clinic whose coupon keys start above the exported ones, so a key copied unchanged shows.
class ExportClinic : public TestClinic
{
public:
    // The insert followed by the delete leaves stat empty, yet the keys of the coupons saved later
    // are meant to start above 500. Exported keys of 1, 2, 3… therefore prove the export renumbers
    // rather than copies.
    ExportClinic()
    {
        fillDirectories();
        insert(QStringLiteral("stat"), { { "Iden", 500 }, { "Nub_k", "placeholder" } });
        db().exec(QStringLiteral("DELETE FROM \"stat\""));
    }

    // These folders sit under the start directory at the RBDIR value "reports". They are the same
    // relative paths that commandsPrintTheLabel_data checks, and that refusesTheDatabaseFolder
    // redirects by editing the ini.
    QString exportFolder() const { return QDir(startDir()).filePath(QStringLiteral("reports/Отчеты")); }
    QString identificationFolder() const
    {
        return QDir(startDir()).filePath(QStringLiteral("reports/Идентификация"));
    }
    QString packagePath() const
    {
        return QDir(identificationFolder()).filePath(QStringLiteral("pol110001.zip"));
    }

    // Both helpers default to the January period and to Feedback::none(), so a plain call runs to
    // the end. The failure tests pass their own feedback to stop a run midway. Only the export is
    // given the start directory; the identification package is placed through the config alone.
    PeriodExportOutcome exportPeriod(const Period &period = january, Feedback &feedback = Feedback::none())
    {
        return exportOmsPeriod(db(), config(), period, startDir(), feedback);
    }
    PeriodExportOutcome identify(const Period &period = january, Feedback &feedback = Feedback::none())
    {
        return makeIdentificationPackage(db(), config(), period, feedback);
    }
};

// Stops the job with an error of its own once it starts copying coupons.
class FailingFeedback : public Feedback
{
protected:
    // Called on each progress change. Throwing once the coupon-copy phase is reported makes the
    // error leave exportPeriod or identify from inside the run. failedRunLeavesThePreviousSets
    // then expects exactly the text "сбой записи".
    void changed() override
    {
        if (phase() == QStringLiteral("Выгрузка статталонов"))
            throw Error(QStringLiteral("сбой записи"));
    }
};

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix.
// QtTest runs the paired slot once per row.
class TestOmsPeriodExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportsTheBillingCircle_data();
    void exportsTheBillingCircle();
    void carriesDependentRowsUnderNewKeys();
    void copiesTheDirectoriesOfThePeriod();
    void listsEveryCouponLeftOut();
    void identificationTakesUnplacedPatients_data();
    void identificationTakesUnplacedPatients();
    void identificationPackageStandsApart();
    void failedRunLeavesThePreviousSets_data();
    void failedRunLeavesThePreviousSets();
    void refusesTheDatabaseFolder();
    void setsReadWithoutTheProgram();
    void commandsPrintTheLabel_data();
    void commandsPrintTheLabel();
    void windowNeedsBothDates();
};

// Every row sits just inside or just outside one selection rule, with all other fields left
// eligible. Local territory 1137 is exported only for insurers 2778, 2779 and 2989; territory 1101
// is exported with any insurer. Payment type 1 is exported and 2 is not. The last service counts
// from the cutoff of 20.12.2018 inclusive, so 20 December passes and 19 December fails. The fill
// date must fall within 10–31 January, both ends included.
void TestOmsPeriodExport::exportsTheBillingCircle_data()
{
    QTest::addColumn<QString>("territory");
    QTest::addColumn<QString>("insurer");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QDate>("filled");
    QTest::addColumn<QDate>("lastService");
    QTest::addColumn<bool>("exported");
    const QDate filled(2019, 1, 15), served(2019, 1, 14);
    QTest::newRow("local 2778") << "1137"
                                << "2778"
                                << "1" << filled << served << true;
    QTest::newRow("local 2779") << "1137"
                                << "2779"
                                << "1" << filled << served << true;
    QTest::newRow("local 2989") << "1137"
                                << "2989"
                                << "1" << filled << served << true;
    QTest::newRow("local 1775") << "1137"
                                << "1775"
                                << "1" << filled << served << false;
    QTest::newRow("local, no insurer") << "1137"
                                       << ""
                                       << "1" << filled << served << false;
    QTest::newRow("non-resident, any insurer") << "1101"
                                               << "9001"
                                               << "1" << filled << served << true;
    QTest::newRow("last service on the cutoff") << "1137"
                                                << "2778"
                                                << "1" << filled << QDate(2018, 12, 20) << true;
    QTest::newRow("last service before the cutoff") << "1137"
                                                    << "2778"
                                                    << "1" << filled << QDate(2018, 12, 19) << false;
    QTest::newRow("budget") << "1137"
                            << "2778"
                            << "2" << filled << served << false;
    QTest::newRow("filled before the period") << "1137"
                                              << "2778"
                                              << "1" << QDate(2019, 1, 9) << served << false;
    QTest::newRow("filled on the last day") << "1137"
                                            << "2778"
                                            << "1" << QDate(2019, 1, 31) << served << true;
}

// One coupon on card 77 carries the row's values; the rest comes from the coupon helper. The test
// checks the row count, the label, the copied coupon with its service line, and the listing
// length.
void TestOmsPeriodExport::exportsTheBillingCircle()
{
    QFETCH(QString, territory);
    QFETCH(QString, insurer);
    QFETCH(QString, payment);
    QFETCH(QDate, filled);
    QFETCH(QDate, lastService);
    QFETCH(bool, exported);
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("77"), filled)
        .set(QStringLiteral("Terr"), territory)
        .set(QStringLiteral("Company"), insurer)
        .set(QStringLiteral("Vid_o"), payment)
        .set(QStringLiteral("D_P_Usl"), lastService)
        .save();

    const PeriodExportOutcome outcome = clinic.exportPeriod();
    // The label embeds the row count and is compared character for character, spacing included.
    // The same text is expected from the command line and from the window.
    QCOMPARE(outcome.rows, exported ? 1 : 0);
    QCOMPARE(outcome.label,
        QStringLiteral("Выгрузка данных за период с 10.01.2019по 31.01.2019завершена. Выгружено %1 записей.")
            .arg(outcome.rows));
    // Nub_k carries the card number unchanged, while the key is renumbered.
    auto set = TableSet::open(clinic.exportFolder());
    QCOMPARE(column(*set, QStringLiteral("SELECT Nub_k FROM stat")),
        exported ? QStringList { "77" } : QStringList());
    // The helper's single service line lands in usl_od only when its coupon is exported.
    QCOMPARE(column(*set, QStringLiteral("SELECT count(*) FROM usl_od")).value(0), exported ? "1" : "0");
    // The listing always starts with the date line and the "Не выгружены" heading. A coupon left
    // out adds a third line for its card.
    QCOMPARE(listingLines(clinic.startDir()).size(), exported ? 2 : 3);
}

// Four coupons are exported: three on card 31 and one fully loaded coupon on card 32. The test
// checks that every dependent row follows its coupon to the coupon's new key, and that registry
// records are duplicated per coupon.
void TestOmsPeriodExport::carriesDependentRowsUnderNewKeys()
{
    ExportClinic clinic;
    const QDate filled(2019, 1, 20);
    // Three coupons of one patient and card: each brings its own copy of the registry record.
    for (int i = 0; i < 3; ++i)
        coupon(clinic.db(), QStringLiteral("31"), filled.addDays(i))
            .set(QStringLiteral("D_za"), filled.addDays(i))
            .save();
    // The full coupon adds two more service lines, a companion diagnosis, a referral, a
    // prescription and a parent. Its original key is kept in full so the onko_sl and consil rows
    // below can point at it.
    const qint64 full
        = coupon(clinic.db(), QStringLiteral("32"), filled)
              .set(QStringLiteral("S_zn"), "+")
              .lineField(QStringLiteral("Zyb"), "11")
              .lineField(QStringLiteral("YT"), 1.5)
              .line(QStringLiteral("101"), QStringLiteral("B04.047.002"), filled, 1, QStringLiteral("3"))
              .line(QStringLiteral("101"), QStringLiteral("B01.047.002"), filled, 1, QStringLiteral("2"),
                  QStringLiteral("K02.1"))
              .companion(QStringLiteral("K02.1"))
              .referral(1, filled, QStringLiteral("110102"))
              .prescription(QStringLiteral("АБ"), QStringLiteral("123"), filled)
              .parent(QStringLiteral("Петрова"), QStringLiteral("Анна"), QStringLiteral("Ивановна"),
                  QDate(1950, 1, 1))
              .save();
    // These two tables are keyed by IDENT, not Iden. They receive the coupon's original key, which
    // the export must rewrite to 2.
    clinic.insert(QStringLiteral("onko_sl"), { { "IDENT", full }, { "STAD", 2 } });
    clinic.insert(QStringLiteral("consil"), { { "IDENT", full }, { "PR_CONS", 1 }, { "DT_CONS", filled } });
    // This registry record matches the card-31 coupons' policy 110000000000031 and card 31. Card
    // 32 has no registry record at all.
    clinic.insert(QStringLiteral("registrat"),
        { { "SNPOL", "110000000000031" }, { "NubKar", "31" }, { "Pasp", "1234 567890" },
            { "Family", "Петров" } });
    // The same card under another policy is another patient's record.
    clinic.insert(
        QStringLiteral("registrat"), { { "SNPOL", "999" }, { "NubKar", "31" }, { "Family", "Чужой" } });

    // New keys run 1 to 4 in the order the expectation lists. The card-32 coupon gets key 2,
    // though it was saved last. The stat counter in the set ends at 4, the last key given.
    QCOMPARE(clinic.exportPeriod().rows, 4);
    auto set = TableSet::open(clinic.exportFolder());
    QCOMPARE(column(*set, QStringLiteral("SELECT Iden || ':' || Nub_k FROM stat ORDER BY Iden")),
        QStringList({ "1:31", "2:32", "3:31", "4:31" }));
    QCOMPARE(set->counterValue(QStringLiteral("stat")), 4);
    // S_zn is copied as "+", while Data_d_ra reads back as SQL NULL.
    QCOMPARE(
        column(*set,
            QStringLiteral("SELECT S_zn || '|' || coalesce(Data_d_ra, 'NULL') FROM stat WHERE Iden = 2")),
        QStringList { "+|NULL" });
    // The veteran's additional line stays behind; Zyb and YT stay empty.
    QCOMPARE(column(*set,
                 QStringLiteral("SELECT O_s || ':' || K_usl_mz || ':' || Zyb || ':' || coalesce(YT, '-') "
                                "FROM usl_od WHERE Iden = 2 ORDER BY ")
                     + set->rowIdentity()),
        QStringList({ "1:B01.047.001::-", "2:B01.047.002::-" }));
    // Each dependent table holds exactly one row, under the full coupon's new key 2.
    for (const QString &sql :
        { "SELECT Iden FROM soput", "SELECT Iden FROM recepr", "SELECT Iden FROM Family",
            "SELECT IDENT FROM napr", "SELECT IDENT FROM onko_sl", "SELECT IDENT FROM consil" })
        QCOMPARE(column(*set, sql), QStringList { "2" });
    // Three copies of the matching registry record are expected, one for each card-31 coupon. The
    // record under policy 999 is not copied, even though it has the same card.
    QCOMPARE(column(*set, QStringLiteral("SELECT SNPOL || ':' || Pasp FROM registrat")),
        QStringList(3, QStringLiteral("110000000000031:1234 567890")));
}

// The directories are filtered to the period. The test checks fys rows by end date, licence rows
// by Mz, and the ffiov ShFiov width.
void TestOmsPeriodExport::copiesTheDirectoriesOfThePeriod()
{
    ExportClinic clinic;
    // Codes name each end date relative to the period. A null end date (OPEN), ends on 10.01 and
    // on 31.01 are expected in the set. An end on 01.02 and one on 09.01 are not.
    for (const auto &[code, end] : std::initializer_list<std::pair<const char *, QDate>> {
             { "OPEN", QDate() }, { "ENDS.D1", january.from }, { "ENDS.D2", january.to },
             { "AFTER.D2", january.to.addDays(1) }, { "BEFORE.D1", january.from.addDays(-1) } })
        clinic.insert(QStringLiteral("fys"),
            { { "Kod_us_mz", code }, { "Kod_usl", "9" }, { "Da_n", QDate(2018, 1, 1) }, { "Da_k", end } });
    clinic.db().exec(QStringLiteral("DELETE FROM fys WHERE Kod_us_mz = 'B01.047.001'"));
    // Of these two licences, only the one with Mz 3 is expected, and it follows a licence with Mz
    // 1.
    for (const char *kind : { "2", "3" })
        clinic.insert(QStringLiteral("licen"),
            { { "OGRN", "1021100000001" }, { "ShSp", "064" }, { "Urov", "Г" }, { "Mz", kind } });
    clinic.insert(
        QStringLiteral("ffiov"), { { "ShFiov", "1234567" }, { "Fiovi", "Длинный" }, { "SS", "1" } });

    clinic.exportPeriod();
    auto set = TableSet::open(clinic.exportFolder());
    QCOMPARE(column(*set,
                 QStringLiteral("SELECT Kod_us_mz || ':' || coalesce(Da_k, '') FROM fys ORDER BY ")
                     + set->rowIdentity()),
        QStringList({ "OPEN:", "ENDS.D1:2019-01-10", "ENDS.D2:2019-01-31" }));
    QCOMPARE(column(*set, QStringLiteral("SELECT Mz FROM licen ORDER BY ") + set->rowIdentity()),
        QStringList({ "1", "3" }));
    // The seven-character ShFiov 1234567 reads back cut to 12345, keeping SS 1. It comes after
    // rows 101, 102 and 201, whose SS is empty.
    QCOMPARE(
        column(*set, QStringLiteral("SELECT ShFiov || ':' || SS FROM ffiov ORDER BY ") + set->rowIdentity()),
        QStringList({ "101:", "102:", "201:", "12345:1" }));
}

// Five coupons: card 4 is the only one exported, and the other four must each appear in the
// listing. Card 3 is filled after the period, card 2 has payment type 3, and card 1 is filled
// before the period with payment type 2. Card 5 has no dates.
void TestOmsPeriodExport::listsEveryCouponLeftOut()
{
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("3"), QDate(2019, 2, 1)).save(); // after the period
    coupon(clinic.db(), QStringLiteral("2"), QDate(2019, 1, 12)).set(QStringLiteral("Vid_o"), "3").save();
    coupon(clinic.db(), QStringLiteral("1"), QDate(2018, 11, 30)).set(QStringLiteral("Vid_o"), "2").save();
    coupon(clinic.db(), QStringLiteral("4"), QDate(2019, 1, 12)).save(); // exported
    CouponBuilder(clinic.db()).card(QStringLiteral("5")).save();         // no dates at all
    // Fixing today makes the header line read "Дата формирования 05.02.2019". Today is set back to
    // a null date at the end of the test.
    Clock::setToday(QDate(2019, 2, 5));

    clinic.exportPeriod();
    QFile raw(QDir(clinic.startDir()).filePath(QStringLiteral("выгрузка.prn")));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The raw bytes must end in CRLF and contain no bare LF. listingLines alone would hide both,
    // because it drops empty pieces.
    QVERIFY(bytes.endsWith("\r\n"));
    QVERIFY(!bytes.contains("\n\n") && bytes.count('\n') == bytes.count("\r\n"));
    // The expected order is by visit date, with undated card 5 first, rather than the saving order
    // 3, 2, 1, 4, 5. Card 5's line keeps its labels, with the values left blank.
    QCOMPARE(listingLines(clinic.startDir()),
        QStringList({ "Дата формирования 05.02.2019", "Не выгружены",
            "карта № 5      диагноз  дата обращения  дата посл.услуги ",
            "карта № 1 11000000000001 Петров Пётр Петрович 03.02.1970 диагноз J06.9 дата обращения "
            "28.11.2018 "
            "дата посл.услуги 29.11.2018",
            "карта № 2 11000000000002 Петров Пётр Петрович 03.02.1970 диагноз J06.9 дата обращения "
            "10.01.2019 "
            "дата посл.услуги 11.01.2019",
            "карта № 3 11000000000003 Петров Пётр Петрович 03.02.1970 диагноз J06.9 дата обращения "
            "30.01.2019 "
            "дата посл.услуги 31.01.2019" }));
    Clock::setToday(QDate());
}

// The expected value joins Company, Sn_dok, Mkod and K_SUM of the coupon placed in the
// identification set. An empty value means the coupon must not be placed. A blank Mkod (" ") and a
// blank K_SUM (" ") are treated like absent values.
void TestOmsPeriodExport::identificationTakesUnplacedPatients_data()
{
    QTest::addColumn<QString>("territory");
    QTest::addColumn<QString>("mkod");
    QTest::addColumn<QString>("answer"); // K_SUM
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected"); // Company|Sn_dok|Mkod|K_SUM of the packed coupon, or empty
    QTest::newRow("local, attached") << "1137"
                                     << "110001"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("local, no attachment") << "1137"
                                          << " "
                                          << "x"
                                          << "П 1"
                                          << "|П 1||";
    QTest::newRow("non-resident, answered") << "1101"
                                            << ""
                                            << "12.50"
                                            << ""
                                            << "";
    QTest::newRow("non-resident, document from the registry") << "1101"
                                                              << "110001"
                                                              << ""
                                                              << ""
                                                              << "2778|1234 567890||";
    QTest::newRow("non-resident, own document") << "1101"
                                                << ""
                                                << " "
                                                << "П 2"
                                                << "2778|П 2||";
}

// The registry record matches the coupon's policy 11000000000008 and card 8. In the "document from
// the registry" row, its Pasp fills Sn_dok. In the "no attachment" row, the K_SUM "x" and the Mkod
// read back empty in the set.
void TestOmsPeriodExport::identificationTakesUnplacedPatients()
{
    QFETCH(QString, territory);
    QFETCH(QString, mkod);
    QFETCH(QString, answer);
    QFETCH(QString, document);
    QFETCH(QString, expected);
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15))
        .set(QStringLiteral("Terr"), territory)
        .set(QStringLiteral("Mkod"), mkod)
        .set(QStringLiteral("K_SUM"), answer)
        .set(QStringLiteral("Sn_dok"), document)
        .parent(
            QStringLiteral("Петрова"), QStringLiteral("Анна"), QStringLiteral("Ивановна"), QDate(1950, 1, 1))
        .save();
    clinic.insert(QStringLiteral("registrat"),
        { { "SNPOL", "11000000000008" }, { "NubKar", "8" }, { "Pasp", "1234 567890" }, { "Family", "Петров" },
            { "Name", "Пётр" }, { "Father", "Петрович" }, { "Dr", QDate(1970, 2, 3) } });

    const PeriodExportOutcome outcome = clinic.identify();
    QCOMPARE(outcome.rows, expected.isEmpty() ? 0 : 1);
    auto set = TableSet::open(clinic.identificationFolder());
    // The identification set holds only the coupon table and the parents table, whatever else the
    // export set has.
    QCOMPARE(set->tableNames(), QStringList({ "Family", "stat" }));
    QCOMPARE(column(*set,
                 QStringLiteral("SELECT Company || '|' || Sn_dok || '|' || Mkod || '|' || K_SUM FROM stat")),
        expected.isEmpty() ? QStringList() : QStringList { expected });
    // The parent row follows the packed coupon under new key 1, not the coupon's key above 500.
    QCOMPARE(column(*set, QStringLiteral("SELECT Iden || ':' || Fam FROM Family")),
        expected.isEmpty() ? QStringList() : QStringList { "1:Петрова" });
}

// The identification folder must not exist before the first run. After identify it holds only the
// set file and pol110001.zip. A later export must leave both byte for byte unchanged and write its
// 12 tables into its own folder.
void TestOmsPeriodExport::identificationPackageStandsApart()
{
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15))
        .set(QStringLiteral("Mkod"), QString())
        .save();
    QVERIFY(!QDir(clinic.identificationFolder()).exists());
    QCOMPARE(clinic.identify().rows, 1);
    const QByteArray set = fileHash(TableSet::filePath(clinic.identificationFolder()));
    const QByteArray package = fileHash(clinic.packagePath());
    QVERIFY(!package.isEmpty());
    QCOMPARE(QDir(clinic.identificationFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList({ "pol110001.zip", "veldora.sqlite" }));

    QCOMPARE(clinic.exportPeriod().rows, 1);
    QCOMPARE(fileHash(TableSet::filePath(clinic.identificationFolder())), set);
    QCOMPARE(fileHash(clinic.packagePath()), package);
    QCOMPARE(TableSet::open(clinic.identificationFolder())->tableNames(), QStringList({ "Family", "stat" }));
    QCOMPARE(TableSet::open(clinic.exportFolder())->tableNames().size(), 12);
}

void TestOmsPeriodExport::failedRunLeavesThePreviousSets_data()
{
    // identification picks which job is interrupted. cancel picks between stopping by cancellation
    // and stopping by a thrown error.
    QTest::addColumn<bool>("identification");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("export, failing batch") << false << false;
    QTest::newRow("export, cancelled") << false << true;
    QTest::newRow("identification, failing batch") << true << false;
    QTest::newRow("identification, cancelled") << true << true;
}

// Identify and export run once first, so both folders already hold a finished set and the package
// exists. Their files and hashes are recorded before a second coupon is saved, so a run that
// finished would have to change them.
void TestOmsPeriodExport::failedRunLeavesThePreviousSets()
{
    QFETCH(bool, identification);
    QFETCH(bool, cancel);
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15))
        .set(QStringLiteral("Mkod"), QString())
        .save();
    clinic.identify();
    clinic.exportPeriod();
    const QString folder = identification ? clinic.identificationFolder() : clinic.exportFolder();
    const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QByteArray set = fileHash(TableSet::filePath(folder));
    const QByteArray package = fileHash(clinic.packagePath());
    coupon(clinic.db(), QStringLiteral("9"), QDate(2019, 1, 16))
        .set(QStringLiteral("Mkod"), QString())
        .save();

    FailingFeedback failing;
    // The predicate turns true once the coupon-copy phase has been recorded. The test expects this
    // to end the run with Feedback::cancelledText().
    RecordingFeedback cancelling(
        [](const RecordingFeedback &f) { return f.phases.contains(QStringLiteral("Выгрузка статталонов")); });
    // The cast gives the two branches of the conditional a common Feedback& type, since the two
    // feedback classes differ.
    Feedback &feedback = cancel ? static_cast<Feedback &>(cancelling) : failing;
    try {
        identification ? clinic.identify(january, feedback) : clinic.exportPeriod(january, feedback);
        QFAIL("the run went on");
    } catch (const Error &e) {
        QCOMPARE(e.text(), cancel ? Feedback::cancelledText() : QStringLiteral("сбой записи"));
    }
    // The package hash is checked in the export cases too, so an interrupted export must not touch
    // the identification package. The file listing catches any leftover temporary files.
    QCOMPARE(fileHash(TableSet::filePath(folder)), set);
    QCOMPARE(fileHash(clinic.packagePath()), package);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
}

// The symlink and the ini edit make RBDIR plus "Отчеты" resolve into the database directory. The
// export must refuse with an error naming that path, keep the one coupon in stat, and leave no
// "veldora-build" entry in the database directory.
void TestOmsPeriodExport::refusesTheDatabaseFolder()
{
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15)).save();
    // RBDIR + "Отчеты" leads to the database directory.
    const QDir start(clinic.startDir());
    QVERIFY(start.mkpath(QStringLiteral("r")));
    QVERIFY(QFile::link(clinic.dbDir(), start.filePath(QStringLiteral("r/Отчеты"))));
    QFile ini(clinic.config().iniPath());
    QVERIFY(ini.open(QIODevice::ReadWrite));
    // The ini is read, emptied with resize(0) and written back whole with RBDIR replaced. Only
    // that one setting changes.
    const QByteArray text = ini.readAll().replace("RBDIR=reports", "RBDIR=r");
    ini.resize(0);
    ini.write(text);
    ini.close();
    try {
        exportOmsPeriod(clinic.db(), clinic.config(), january, clinic.startDir());
        QFAIL("the export wrote into the database directory");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(start.filePath(QStringLiteral("r/Отчеты")))),
            qPrintable(e.text()));
    }
    QCOMPARE(clinic.value(QStringLiteral("SELECT count(*) FROM stat")).toInt(), 1);
    QVERIFY(!QDir(clinic.dbDir()).exists(QStringLiteral("veldora-build")));
}

// Reads both sets with Python's sqlite3 instead of this program. Tables, column names, declared
// types and row counts must match the catalogue layouts, no index may exist, and the package may
// contain only the set file. The test is skipped when python3 cannot be found.
void TestOmsPeriodExport::setsReadWithoutTheProgram()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15))
        .set(QStringLiteral("Mkod"), QString())
        .save();
    coupon(clinic.db(), QStringLiteral("9"), QDate(2019, 1, 16)).save();
    clinic.exportPeriod();
    clinic.identify();

    // The expected tables as "name|column type,column type,...|rows" lines.
    auto expected = [](const TableSet &set, const QList<TableLayout> &layouts) {
        QStringList lines;
        for (const TableLayout &layout : layouts) {
            QStringList columns;
            for (const FieldDef &f : layout.fields)
                columns << f.name + QLatin1Char(' ')
                        + set.dialect().columnType(f).section(QLatin1Char(' '), 0, 0);
            lines << layout.name + QLatin1Char('|') + columns.join(QLatin1Char(',')) + QLatin1Char('|')
                    + set.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(layout.name)))
                          .toString();
        }
        lines.sort();
        return lines;
    };
    // The script prints the same line format for every table except sqlite_ ones. When a second
    // argument is given, it also prints the zip's name list as the last line.
    const QString script = QStringLiteral(
        "import sqlite3, sys, zipfile\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "assert db.execute(\"SELECT count(*) FROM sqlite_master WHERE type = 'index'\").fetchone()[0] == 0\n"
        "for (t,) in db.execute(\"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
        "'sqlite_%' ORDER BY name\"):\n"
        "    cols = ','.join(c[1] + ' ' + c[2].split(' ')[0] for c in db.execute('PRAGMA table_info(\"%s\")' "
        "% t))\n"
        "    print('%s|%s|%d' % (t, cols, db.execute('SELECT count(*) FROM \"%s\"' % t).fetchone()[0]))\n"
        "if len(sys.argv) > 2:\n"
        "    print(zipfile.ZipFile(sys.argv[2]).namelist())\n");
    // Waits up to 30 seconds for the script. Anything on stderr, such as a failed index assertion,
    // is logged as a warning, while the comparison uses stdout lines only.
    auto read = [&](const QStringList &args) {
        QProcess p;
        p.start(python, QStringList { QStringLiteral("-c"), script } + args);
        p.waitForFinished(30000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (!err.isEmpty())
            qWarning("%s", qPrintable(err));
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return lines;
    };
    {
        auto set = TableSet::open(clinic.exportFolder());
        QStringList lines = read({ set->path() });
        lines.sort();
        QCOMPARE(lines, expected(*set, Catalogue::omsPeriodExportTables()));
    }
    auto set = TableSet::open(clinic.identificationFolder());
    QStringList lines = read({ set->path(), clinic.packagePath() });
    // The name list is taken off before sorting, because it is printed last and is not a table
    // line.
    QCOMPARE(lines.takeLast(), QStringLiteral("['veldora.sqlite']"));
    lines.sort();
    QList<TableLayout> packed;
    // The identification set is compared with only the stat and Family layouts, in their full
    // catalogue form.
    for (const TableLayout &l : Catalogue::omsPeriodExportTables()) {
        if (l.name == QLatin1String("stat") || l.name == QLatin1String("Family"))
            packed << l;
    }
    QCOMPARE(lines, expected(*set, packed));
}

void TestOmsPeriodExport::commandsPrintTheLabel_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("folder");
    QTest::newRow("period") << "period"
                            << "reports/Отчеты";
    QTest::newRow("identification") << "identification"
                                    << "reports/Идентификация";
}

// Runs the command-line export once with only --from and then with both dates. The first run must
// fail with the missing-conditions message and create no folder. The second must exit 0, print the
// label with 1 record and leave a set in the folder.
void TestOmsPeriodExport::commandsPrintTheLabel()
{
    QFETCH(QString, command);
    QFETCH(QString, folder);
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15))
        .set(QStringLiteral("Mkod"), QString())
        .save();
    const CliRun refused = runCli(clinic.startDir(), { "export", command, "--from", "10.01.2019" });
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("Заданы не все условия выбора")), qPrintable(refused.err));
    QVERIFY(!QDir(QDir(clinic.startDir()).filePath(folder)).exists());

    const CliRun run
        = runCli(clinic.startDir(), { "export", command, "--from", "10.01.2019", "--to", "31.01.2019" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(),
        QStringLiteral("Выгрузка данных за период с 10.01.2019по 31.01.2019завершена. Выгружено 1 записей."));
    QVERIFY(TableSet::existsIn(QDir(clinic.startDir()).filePath(folder)));
}

// The window is run from the start directory, which is recorded in the config and made current.
// The previous current directory is restored at the end. Both job buttons are checked against a
// missing end date before a full export and identification run.
void TestOmsPeriodExport::windowNeedsBothDates()
{
    ExportClinic clinic;
    coupon(clinic.db(), QStringLiteral("8"), QDate(2019, 1, 15)).save();
    Config::recordStartDir(clinic.startDir());
    const QString current = QDir::currentPath();
    QDir::setCurrent(clinic.startDir());
    TFVigr w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Выгрузка данных за отчетный период по ОМС"));
    QVERIFY(!w.xmlButton()->isVisible());
    QVERIFY(!w.messageLabel()->isVisible());

    // Enter moves from the first date to the second.
    w.fromField()->setFocus();
    w.fromField()->setDate(january.from);
    QTest::keyClick(w.fromField(), Qt::Key_Return);
    QVERIFY(w.toField()->hasFocus());
    // With only the first date set, each button shows the missing-conditions message and sends
    // focus back to the first date. No export folder may appear.
    for (QPushButton *button : { w.exportButton(), w.identificationButton() }) {
        button->setFocus();
        button->click();
        QVERIFY(w.messageLabel()->isVisible());
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
        QVERIFY(w.fromField()->hasFocus());
    }
    QVERIFY(!QDir(clinic.exportFolder()).exists());

    w.toField()->setDate(january.to);
    w.exportButton()->click();
    QVERIFY(waitForJob(&w));
    QVERIFY(!w.messageLabel()->isVisible());
    QCOMPARE(w.resultLabel()->text(),
        QStringLiteral("Выгрузка данных за период с 10.01.2019по 31.01.2019завершена. Выгружено 1 записей."));
    QVERIFY(QFile::exists(QDir(clinic.startDir()).filePath(QStringLiteral("выгрузка.prn"))));
    // Identification runs on the same coupon, which keeps the helper's Mkod 110001. It reports 0
    // records where the export reported 1.
    w.identificationButton()->click();
    QVERIFY(waitForJob(&w));
    QCOMPARE(w.resultLabel()->text(),
        QStringLiteral("Выгрузка данных за период с 10.01.2019по 31.01.2019завершена. Выгружено 0 записей."));
    QDir::setCurrent(current);
}

// Generates main(), which creates the application object and runs every private slot of the test
// class in declaration order.
QTEST_MAIN(TestOmsPeriodExport)
#include "tst_omsperiodexport.moc"
