// The single-channel tariff: the coupons' figures of a period (visits priced
// once by local codes, dental work by its labour units, the supplement, MES
// costs), runs of one period replacing each other, the exact tariff, the
// OK_TAR.DBF files, the listing workbook, the window and the commands.
#include "JobDriver.h"
#include "ModalAnswerer.h"
#include "TestKit.h"
#include "WorkbookRows.h"
#include "billing/SingleChannelTariff.h"
#include "billing/ui/FTarOdKU.h"
#include "platform/Clock.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "reports/Workbook.h"
#include "widgets/Fields.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

namespace {

// OGRN of the test clinic; the licence, the supplement row and every OK_TAR.DBF record carry it.
const QString ogrn = QStringLiteral("1021100000001");

QDate march(int day)
{
    return QDate(2019, 3, day);
}

// The whole of March, the default period of collect.
const Period marchPeriod { march(1), march(31) };

// Returns the listing's lines decoded from windows-1251 and split on CRLF, with blank lines
// dropped; a file that cannot be opened gives an empty list.
QStringList listingLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode("windows-1251");
    return QString(decode(file.readAll())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// NAME:TAR of each record, in file order.
QStringList tariffRecords(const QString &path)
{
    QStringList records;
    const DbfTable table(path);
    table.forEach([&](const DbfRecord &r) {
        // TAR is read through displayText, so it keeps two decimals, as in П:10.00.
        records << r.text(table.fieldIndex(u"NAME")) + u':' + r.displayText(table.fieldIndex(u"TAR"));
        return true;
    });
    return records;
}

// Sets only the visit count and the labour units, the inputs the tariff division uses; cost and
// supplement keep their defaults.
SingleChannelSums sums(qint64 visits, double units)
{
    SingleChannelSums s;
    s.visits = visits;
    s.labourUnits = Quantity::fromDouble(units);
    return s;
}

} // namespace

// Every test gets a fresh clinic with the directories of fillClinic and one month of coupons
// filled within March, plus a fixed today and the start dir as the working directory.
class TestSingleChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void couponFigures_data();
    void couponFigures();
    void unidentifiedListedOnce();
    void runsOfOnePeriodReplaceEachOther();
    void mesContract();
    void tariff_data();
    void tariff();
    void tariffFiles();
    void tariffFileFailureKeepsFiles();
    void workbook();
    void window();
    void cli();

private:
    void fillClinic();
    void addMonth(const QDate &filled);
    // Collects one period with no progress feedback; each call writes that period's rasch_odn
    // rows.
    SingleChannelCollectRun collect(const Period &period = marchPeriod);
    QString figuresOf(const QString &card);

    // Rebuilt in every init, so the rows one test collects never reach another.
    std::unique_ptr<TestClinic> m_clinic;
    QString m_oldCurrent;
};

// Local codes: Б047001 and Б047002 visits of therapy, С064002 dental work
// (2.5 units for an adult, 3 for a child), А027009 therapy work with labour
// units and no visit tariff: not a row of this tariff.
void TestSingleChannel::fillClinic()
{
    m_clinic->fillDirectories();
    // Each call adds one fys row in which Vrvr and Vrss are the adult and child labour units and
    // Gv and Gd the adult and child prices, as the expected figures show: A1's 350.5 is Gv of
    // Б047001, and B2's 340 is twice Gd of С064002. Pos "+" marks the visit rows.
    const auto tariff = [this](const QString &code, const QString &sp, const QString &pos, double vrvr,
                            double vrss, double gv, double gd) {
        m_clinic->insert(QStringLiteral("fys"),
            { { "Kod_us_mz", QStringLiteral("X") + code }, { "Kod_usl", code }, { "Da_n", QDate(2019, 1, 1) },
                { "Kod_sp", sp }, { "OMS", "+" }, { "Pos", pos }, { "Mkr", "П" }, { "Vrvr", vrvr },
                { "Vrss", vrss }, { "Gv", gv }, { "Gd", gd } });
    };
    tariff(QStringLiteral("Б047001"), QStringLiteral("027"), QStringLiteral("+"), 0, 0, 350.5, 400.25);
    tariff(QStringLiteral("Б047002"), QStringLiteral("027"), QStringLiteral("+"), 0, 0, 500, 550);
    tariff(QStringLiteral("С064002"), QStringLiteral("064"), QString(), 2.5, 3, 150, 170);
    tariff(QStringLiteral("А027009"), QStringLiteral("027"), QString(), 1, 1, 90, 90);
    m_clinic->insert(QStringLiteral("licen"),
        { { "OGRN", ogrn }, { "ShSp", "064" }, { "Urov", "Г" }, { "Vozr", "О" },
            { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "1" } });
    // The supplement of therapy: this clinic's row valid in March, another clinic's and an older one.
    m_clinic->insert(QStringLiteral("f_tar"),
        { { "Sh_spez", "027" }, { "OGRN", ogrn }, { "Da_n", QDate(2018, 1, 1) },
            { "Da_k", QDate(2018, 12, 31) }, { "St_v", 99.0 }, { "St_d", 99.0 } });
    // Only this row applies to March, and St_v 10 is added per adult visit, so A1 gets 20 and E5
    // gets 10; the earlier row has ended and the last one belongs to another OGRN.
    m_clinic->insert(QStringLiteral("f_tar"),
        { { "Sh_spez", "027" }, { "OGRN", ogrn }, { "Da_n", QDate(2019, 1, 1) }, { "St_v", 10.0 },
            { "St_d", 20.0 } });
    m_clinic->insert(QStringLiteral("f_tar"),
        { { "Sh_spez", "027" }, { "OGRN", "999" }, { "Da_n", QDate(2019, 1, 1) }, { "St_v", 77.0 } });
}

// Coupons filled on the day given (and visited in March).
void TestSingleChannel::addMonth(const QDate &filled)
{
    TableSet &db = m_clinic->db();
    // Coupons filled outside March get the month as a card suffix, such as A1-2 for February, so
    // both months' coupons stay distinct in one database.
    const QString suffix
        = filled.month() == 3 ? QString() : QStringLiteral("-") + QString::number(filled.month());
    const auto card = [&](const char *c) { return QString::fromUtf8(c) + suffix; };
    // Two visits; the second has two visit lines of the doctor and is paid once, by the later one.
    CouponBuilder(db)
        .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 10))
        .card(card("A1"))
        .visit(march(4), "J06.9")
        .filled(filled)
        .set("Mkod", "110001")
        .set("K_Mes", "M1")
        .line("101", "B", march(4))
        .lineField("K_usl", "Б047001")
        .line("101", "B", march(11))
        .lineField("K_usl", "Б047001")
        .line("101", "B", march(11))
        .lineField("K_usl", "Б047002")
        .save();
    // A child's dental work: 2 services paid by themselves with their units.
    CouponBuilder(db)
        .patient("Сидоров", "Петр", "Петрович", "М", QDate(2012, 6, 1))
        .card(card("B2"))
        .visit(march(6), "K02.1")
        .filled(filled)
        .set("Mkod", "110002")
        .line("102", "C", march(6), 2)
        .lineField("K_usl", "С064002")
        .save();
    // Local without an attachment code: left out.
    CouponBuilder(db)
        .patient("Безкодов", "Иван", "Иванович", "М", QDate(1980, 5, 10))
        .card(card("C3"))
        .visit(march(5), "J06.9")
        .filled(filled)
        .line("101", "B", march(5))
        .lineField("K_usl", "Б047001")
        .save();
    // A non-resident identified.
    CouponBuilder(db)
        .patient("Приезжий", "Олег", "Олегович", "М", QDate(1970, 1, 1))
        .card(card("E5"))
        .visit(march(7), "J06.9")
        .filled(filled)
        .set("Terr", "8700")
        .set("K_SUM", "12,5")
        .line("101", "B", march(7))
        .lineField("K_usl", "Б047001")
        .save();
    // Work with labour units of a non-dental row only.
    CouponBuilder(db)
        .patient("Прочий", "Иван", "Иванович", "М", QDate(1980, 5, 10))
        .card(card("F6"))
        .visit(march(8), "J06.9")
        .filled(filled)
        .set("Mkod", "110001")
        .line("101", "A", march(8))
        .lineField("K_usl", "А027009")
        .save();
}

void TestSingleChannel::init()
{
    // Fixed today; the listing's header line carries it.
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    fillClinic();
    // The coupons are filled within March, so a March collect picks up all of them.
    addMonth(march(20));
    m_oldCurrent = QDir::currentPath();
    QDir::setCurrent(m_clinic->startDir());
}

void TestSingleChannel::cleanup()
{
    // The working directory is restored before the clinic is destroyed, so the clinic's folder is
    // no longer current when it goes.
    QDir::setCurrent(m_oldCurrent);
    m_clinic.reset();
    Clock::setToday(QDate());
}

SingleChannelCollectRun TestSingleChannel::collect(const Period &period)
{
    return collectSingleChannel(
        m_clinic->db(), m_clinic->dbDir(), m_clinic->startDir(), period, Feedback::none());
}

// "Kol_p Sum_st Kol_yet Sum_mod" of the card's row; empty when it has none.
QString TestSingleChannel::figuresOf(const QString &card)
{
    // Finds the card's row by joining rasch_odn to stat on Iden_st; money goes through
    // Stored::toMoney and prints with four decimals, as in "2 1234.5600 0 20.0000" of mesContract.
    const std::optional<QSqlRecord> row = m_clinic->db().firstRow(
        QStringLiteral("SELECT r.\"Kol_p\", r.\"Sum_st\", r.\"Kol_yet\", r.\"Sum_mod\" FROM \"rasch_odn\" r"
                       " JOIN \"stat\" s ON s.\"Iden\" = r.\"Iden_st\" WHERE s.\"Nub_k\" = ?"),
        { card });
    // A coupon left out has no row and gives the empty string.
    if (!row)
        return {};
    return QStringList { QString::number(row->value(0).toLongLong()), Stored::toMoney(row->value(1)).toString(),
        QString::number(row->value(2).toDouble()), Stored::toMoney(row->value(3)).toString() }
        .join(u' ');
}

void TestSingleChannel::couponFigures_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<qint64>("visits");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<double>("units");
    QTest::addColumn<QString>("supplement");
    // A1 costs 350.5 for its first visit plus 500 for its second, where the Б047002 line is the
    // one paid; two adult visits at St_v 10 make the supplement 20.
    QTest::newRow("two visits, one paid by the later line") << "A1" << qint64(2) << "850.5" << 0.0 << "20";
    // Two С064002 services for a child give 2 × 3 = 6 units and 2 × 170 = 340, with no visits and
    // no supplement, since dentistry has no supplement row.
    QTest::newRow("dental work of a child") << "B2" << qint64(0) << "340" << 6.0 << "0";
    // E5 has no attachment code, but as an identified non-resident it is counted like one adult
    // visit: 350.5 and a supplement of 10.
    QTest::newRow("non-resident identified") << "E5" << qint64(1) << "350.5" << 0.0 << "10";
    // F6 has only А027009, which is not a visit row and brings neither visits nor units.
    QTest::newRow("no visit tariff") << "F6" << qint64(0) << "0" << 0.0 << "0";
}

void TestSingleChannel::couponFigures()
{
    QFETCH(QString, card);
    QFETCH(qint64, visits);
    QFETCH(QString, cost);
    QFETCH(double, units);
    QFETCH(QString, supplement);
    // Four coupons give rows (A1, B2, E5 and F6); C3 is left out for its missing attachment code.
    QCOMPARE(collect().coupons, 4);
    const std::optional<QSqlRecord> row = m_clinic->db().firstRow(
        QStringLiteral(
            "SELECT r.\"Kol_p\", r.\"Sum_st\", r.\"Kol_yet\", r.\"Sum_mod\", r.\"Otp_n\", r.\"Otp_k\","
            " r.\"Sum_od\", r.\"Sum_pp\" FROM \"rasch_odn\" r JOIN \"stat\" s ON s.\"Iden\" = r.\"Iden_st\""
            " WHERE s.\"Nub_k\" = ?"),
        { card });
    QVERIFY(row);
    QCOMPARE(row->value(0).toLongLong(), visits);
    QCOMPARE(Stored::toMoney(row->value(1)), Money::fromString(cost));
    QCOMPARE(row->value(2).toDouble(), units);
    QCOMPARE(Stored::toMoney(row->value(3)), Money::fromString(supplement));
    // Each row carries the period's bounds, and Sum_od and Sum_pp stay zero after collecting.
    QCOMPARE(Stored::toDate(row->value(4)), march(1));
    QCOMPARE(Stored::toDate(row->value(5)), march(31));
    QVERIFY(Stored::toMoney(row->value(6)).isZero() && Stored::toMoney(row->value(7)).isZero());
}

// A non-resident not identified is listed once, however many lines, and left out.
void TestSingleChannel::unidentifiedListedOnce()
{
    CouponBuilder(m_clinic->db())
        .patient("Неизвестный", "Петр", "Ильич", "М", QDate(1970, 1, 1))
        .card("D4")
        .visit(march(7), "J06.9")
        .filled(march(20))
        .set("Terr", "8700")
        .line("101", "B", march(7))
        .lineField("K_usl", "Б047001")
        .line("101", "B", march(8))
        .lineField("K_usl", "Б047001")
        .save();
    const SingleChannelCollectRun run = collect();
    // D4 has two lines but is counted and listed once.
    QCOMPARE(run.unidentified, 1);
    // The listing lies at the start dir, and its first line carries the fixed today.
    QCOMPARE(run.listingPath, QDir(m_clinic->startDir()).filePath(QStringLiteral("ошибки_однок.prn")));
    QCOMPARE(listingLines(run.listingPath),
        QStringList({ "Дата формирования 02.04.2019",
            "не был на идентификации Неизвестный Петр Ильич дата обращения 07.03.2019 № карты D4" }));
    // D4 gets no rasch_odn row.
    QVERIFY(figuresOf(QStringLiteral("D4")).isEmpty());
}

// Two runs of March and one of February: each period's sums counted once,
// and the February rows stay through the second March run.
void TestSingleChannel::runsOfOnePeriodReplaceEachOther()
{
    // February's coupons are filled in February but visited in March, under cards with the -2
    // suffix.
    addMonth(QDate(2019, 2, 25));
    const Period february { QDate(2019, 2, 1), QDate(2019, 2, 28) };
    collect();
    collect(february);
    collect();
    // For March: visits 2 + 1 = 3, units 6, cost 850.5 + 340 + 350.5 + 0 = 1541 and supplement 20
    // + 10 = 30. Had the second March run added rows instead of replacing them, these would
    // double.
    const SingleChannelSums m = singleChannelSums(m_clinic->db(), marchPeriod);
    QCOMPARE(m.visits, qint64(3));
    QCOMPARE(m.labourUnits, Quantity(6));
    QCOMPARE(m.cost, Money::fromString(QStringLiteral("1541")));
    QCOMPARE(m.supplement, Money::fromString(QStringLiteral("30")));
    const SingleChannelSums f = singleChannelSums(m_clinic->db(), february);
    // February collects the same coupons through the -2 cards, so its sums match March.
    QCOMPARE(f.visits, qint64(3));
    QCOMPARE(f.cost, Money::fromString(QStringLiteral("1541")));
    // Four rows per period: the second March run replaced the first, and February's rows survived
    // it.
    QCOMPARE(m_clinic->value(QStringLiteral("SELECT COUNT(*) FROM \"rasch_odn\"")).toInt(), 8);
}

// Under a MES contract the coupon's MES cost valid on its visit date replaces its cost.
void TestSingleChannel::mesContract()
{
    // NDog set to А turns on the MES contract.
    m_clinic->db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"NDog\" = 'А'"));
    // F_MES.DBF in cp866, holding the MES code, its cost and the validity bounds.
    DbfWriter w(QDir(m_clinic->dbDir()).filePath(QStringLiteral("F_MES.DBF")),
        { { QStringLiteral("KOD_MES"), 'C', 11, 0, 0 }, { QStringLiteral("STOIM"), 'N', 12, 2, 0 },
            { QStringLiteral("D_NA"), 'D', 8, 0, 0 }, { QStringLiteral("D_KO"), 'D', 8, 0, 0 } },
        CodePage::Cp866);
    const auto mes = [&w](const QDate &from, const QDate &to, const QString &cost) {
        w.setText(0, QStringLiteral("M1"));
        w.setValue(1, cost);
        w.setValue(2, from);
        w.setValue(3, to);
        w.appendRecord();
    };
    // This row ends before March, so A1's visit takes the next one, which is open-ended from the
    // start of March.
    mes(QDate(2018, 1, 1), QDate(2019, 2, 28), QStringLiteral("100.00"));
    mes(march(1), QDate(), QStringLiteral("1234.56"));
    w.commit();
    collect();
    // Only the cost becomes the MES cost; visits and supplement stay as collected.
    QCOMPARE(figuresOf(QStringLiteral("A1")), QStringLiteral("2 1234.5600 0 20.0000"));
    QCOMPARE(figuresOf(QStringLiteral("B2")), QStringLiteral("0 340.0000 6 0.0000")); // no MES: its own cost
}

void TestSingleChannel::tariff_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("visits");
    QTest::addColumn<double>("units");
    QTest::addColumn<QString>("unit"); // empty: nothing to divide over
    QTest::addColumn<QString>("visit");
    QTest::addColumn<QStringList>("records"); // of a published copy
    // The unit tariff is the amount divided by visits × 2 + units, and a visit costs twice the
    // unit: 1000 / (100 × 2 + 50) = 4.00, so a visit is 8.00.
    QTest::newRow("visits and units") << "1000" << qint64(100) << 50.0 << "4.00"
                                      << "8.00" << QStringList { "У:4.00", "П:8.00" };
    // The result is cut down, not rounded: 1000 / 300 = 3.333… gives 3.33 and a visit 2 × 3.33 =
    // 6.66; with no visits only the У record is written.
    QTest::newRow("units only, cut down") << "1000" << qint64(0) << 300.0 << "3.33"
                                          << "6.66" << QStringList { "У:3.33" };
    // 999.99 / (3 × 2 + 6.3) = 999.99 / 12.3 is exactly 81.30, which a division in doubles can
    // land just below and cut down to 81.29.
    QTest::newRow("exact where doubles lose a kopeck") << "999,99" << qint64(3) << 6.3 << "81.30"
                                                       << "162.60" << QStringList { "У:81.30", "П:162.60" };
    // 1000 / 6 = 166.666… gives 166.66 and a visit 333.32; with no units only the П record is
    // written.
    QTest::newRow("visits only") << "1000" << qint64(3) << 0.0 << "166.66"
                                 << "333.32" << QStringList { "П:333.32" };
    // No visits and no units: unitTariff gives nothing, and the caller shows the no-visits message
    // instead.
    QTest::newRow("neither") << "1000" << qint64(0) << 0.0 << ""
                             << "" << QStringList();
}

void TestSingleChannel::tariff()
{
    QFETCH(QString, amount);
    QFETCH(qint64, visits);
    QFETCH(double, units);
    QFETCH(QString, unit);
    QFETCH(QString, visit);
    QFETCH(QStringList, records);
    const SingleChannelSums s = sums(visits, units);
    // The row's amount must parse, including the comma form 999,99.
    const std::optional<Money> t = unitTariff(*amountOf(amount), s);
    QCOMPARE(t.has_value(), !unit.isEmpty());
    if (!t) {
        QCOMPARE(noVisitsMessage(), QStringLiteral("Нет посещений и УЕТ за период"));
        return;
    }
    const QStringList lines = singleChannelMessage(s, *t).split(QStringLiteral("\r\n"));
    // Five lines: visits, units, sum, then the visit tariff and the unit tariff.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(3), QStringLiteral("Рассчитанный тариф посещения ") + visit);
    QCOMPARE(lines.at(4), QStringLiteral("Рассчитанный тариф УЕТы ") + unit);
    QCOMPARE(
        saveTariffQuestion(*t), QStringLiteral("Сохранить тариф ") + unit + QStringLiteral(" в справочнике"));
    // Five paths come back with the master first; each of the four copies after it holds just this
    // save's records, У before П.
    const QStringList paths
        = saveSingleChannelTariff(m_clinic->dbDir(), m_clinic->startDir(), ogrn, marchPeriod, s, *t);
    QCOMPARE(paths.size(), 5);
    for (const QString &path : paths.mid(1))
        QCOMPARE(tariffRecords(path), records);
}

// The master keeps its other records and has the period's record replaced;
// the files read back by an independent reader.
void TestSingleChannel::tariffFiles()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, { QStringLiteral("-c"), QStringLiteral("import dbfread") });
    // The files are checked by an outside DBF reader; without the dbfread module the test is
    // skipped.
    if (!probe.waitForFinished() || probe.exitCode() != 0)
        QSKIP("python3-dbfread is not installed");
    // The period typed from the 2nd: D_N is the day typed.
    const Period period { march(2), march(31) };
    // February is saved first, so the master has another period's record to keep.
    saveSingleChannelTariff(m_clinic->dbDir(), m_clinic->startDir(), ogrn,
        { QDate(2019, 2, 1), QDate(2019, 2, 28) }, sums(1, 0), Money::fromString(QStringLiteral("5")));
    saveSingleChannelTariff(m_clinic->dbDir(), m_clinic->startDir(), ogrn, period, sums(1, 1),
        Money::fromString(QStringLiteral("1")));
    // Tariff 4 with visits and units gives У 4 and П 8, which replace the period's У 1 and П 2
    // from the save before.
    const QStringList paths = saveSingleChannelTariff(m_clinic->dbDir(), m_clinic->startDir(), ogrn, period,
        sums(100, 50), Money::fromString(QStringLiteral("4")));
    // The master lies in the database dir, and the last copy in Отчеты/Иногородние under the start
    // dir.
    QCOMPARE(paths.first(), QDir(m_clinic->dbDir()).filePath(QStringLiteral("OK_TAR.DBF")));
    QCOMPARE(
        paths.last(), QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/Иногородние/OK_TAR.DBF")));

    // For each file named on the command line, the script prints its encoding, its fields as name,
    // type, length and decimals, and each record's values joined by spaces, all as one JSON array.
    const QString script = QStringLiteral(
        "import sys, json, dbfread\n"
        "out = []\n"
        "for p in sys.argv[1:]:\n"
        "  t = dbfread.DBF(p)\n"
        "  out.append({'encoding': t.encoding,\n"
        "    'fields': ['%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields],\n"
        "    'records': [' '.join(str(v) for v in r.values()) for r in t]})\n"
        "print(json.dumps(out, ensure_ascii=False))\n");
    QProcess p;
    p.start(python, QStringList { QStringLiteral("-c"), script, paths.first(), paths.at(1) });
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray files = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QCOMPARE(files.size(), 2);
    for (const QJsonValue &file : files) {
        // Both files are cp866 with the same five fields.
        QCOMPARE(file[QStringLiteral("encoding")].toString(), QStringLiteral("cp866"));
        QCOMPARE(file[QStringLiteral("fields")].toArray().toVariantList(),
            QVariantList({ "OGRN C 15 0", "NAME C 1 0", "D_N D 8 0", "D_K D 8 0", "TAR N 15 2" }));
    }
    // The master keeps February's П 10, twice the tariff 5, and holds March's records with D_N the
    // day typed.
    QCOMPARE(files[0][QStringLiteral("records")].toArray().toVariantList(),
        QVariantList({ "1021100000001 П 2019-02-01 2019-02-28 10.0",
            "1021100000001 У 2019-03-02 2019-03-31 4.0", "1021100000001 П 2019-03-02 2019-03-31 8.0" }));
    // The copy holds only the latest save's records.
    QCOMPARE(files[1][QStringLiteral("records")].toArray().toVariantList(),
        QVariantList(
            { "1021100000001 У 2019-03-02 2019-03-31 4.0", "1021100000001 П 2019-03-02 2019-03-31 8.0" }));
}

// A copy that cannot be written: the message, and every file as it was.
void TestSingleChannel::tariffFileFailureKeepsFiles()
{
    // Tariff 5 with one visit writes П:10.00 to the master and to the copies.
    saveSingleChannelTariff(m_clinic->dbDir(), m_clinic->startDir(), ogrn, marchPeriod, sums(1, 0),
        Money::fromString(QStringLiteral("5")));
    const QString master = QDir(m_clinic->dbDir()).filePath(QStringLiteral("OK_TAR.DBF"));
    const QString first = QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/2778/OK_TAR.DBF"));
    const QStringList before = tariffRecords(master);
    // A file in place of the 2989 folder makes that copy impossible to create.
    QVERIFY(QDir(QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/2989"))).removeRecursively());
    QFile blocker(QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/2989")));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be

    try {
        saveSingleChannelTariff(m_clinic->dbDir(), m_clinic->startDir(), ogrn, marchPeriod, sums(100, 50),
            Money::fromString(QStringLiteral("4")));
        // Reached only if the save did not throw.
        QFAIL("saved over a file in the way");
    } catch (const Error &e) {
        QCOMPARE(e.text(), QStringLiteral("Ошибка создания таблицы OK_TAR.DBF"));
    }
    // After the failed save the master is as before, and the 2778 copy still holds the first
    // save's record rather than the new tariff.
    QCOMPARE(tariffRecords(master), before);
    QCOMPARE(tariffRecords(first), QStringList { "П:10.00" });
}

// Every row of every period, from row 6, by territory, insurer and card.
void TestSingleChannel::workbook()
{
    // The workbook is filled from templates copied into the clinic.
    m_clinic->copyTemplates();
    collect();
    // A second, overlapping period; both periods keep their rows, so each card appears twice.
    collect({ march(10), march(31) });
    const QString path = writeSingleChannelWorkbook(m_clinic->db(), m_clinic->startDir(), Feedback::none());
    QCOMPARE(path, QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/реестру.xlsx")));
    Workbook book = Workbook::openExisting(path);
    // Row 6 is A1 from the first period: card, an empty column, name, birth date, diagnosis, visit
    // date, cost 850.5, visits 2, units 0 and insurer 2778.
    QCOMPARE(rowTexts(book, 6, 10),
        QStringList({ "A1", "", "Иванов Иван Иванович", "10.05.1980", "J06.9", "04.03.2019", "850.5", "2",
            "0", "2778" }));
    QCOMPARE(book.cellText(7, 1), QStringLiteral("A1"));
    // B2 follows in rows 8 and 9, and column 9 holds its 6 units.
    QCOMPARE(rowTexts(book, 8, 1, 1), QStringList { "B2" });
    QCOMPARE(book.cellText(9, 9), QStringLiteral("6"));
    // E5, of another territory, sorts after the local rows, and nothing follows its second row.
    QCOMPARE(rowTexts(book, 12, 1, 1), QStringList { "E5" }); // the other territory last
    QCOMPARE(book.cellText(13, 1), QStringLiteral("E5"));
    QVERIFY(book.cellText(14, 1).isEmpty());
}

void TestSingleChannel::window()
{
    // The window takes the start dir from Config.
    Config::recordStartDir(m_clinic->startDir());
    TFFTarOdK w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(
        w.windowTitle(), QStringLiteral("Формирование данных для  тарифа по одноканальному финанасированию"));
    // With only the end date set, either button refuses and moves focus to the from field.
    for (QPushButton *button : { w.collectButton(), w.computeButton() }) {
        w.toField()->setDate(march(31));
        w.amountField()->setFocus();
        button->click();
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
        QCOMPARE(QApplication::focusWidget(), w.fromField());
    }

    // "12a" keeps the focus in the amount; "1000" lets it go.
    w.amountField()->setFocus();
    for (const QChar ch : QStringLiteral("12a"))
        QTest::sendKeyEvent(QTest::Click, w.amountField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(w.amountField(), Qt::Key_Tab);
    // The amount's check hands focus back after the Tab, possibly later, so QTRY waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), w.amountField());
    w.amountField()->setText(QStringLiteral("1000"));
    QTest::keyClick(w.amountField(), Qt::Key_Tab);
    // Gives any deferred refocus time to happen before checking that none did.
    QTest::qWait(20);
    QVERIFY(QApplication::focusWidget() != w.amountField());

    w.fromField()->setDate(march(1));
    w.collectButton()->click();
    QVERIFY(waitForJob(&w));
    // Four records, as in couponFigures.
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Сформировано записей 4"));

    // Ok answers both boxes, the figures and then the save question, so the tariff gets saved.
    ModalAnswerer answerer(QMessageBox::Ok);
    w.computeButton()->click();
    QVERIFY(waitForJob(&w));
    // N 3, Y 6: 1000 / 12 = 83.33
    QCOMPARE(answerer.texts,
        QStringList({ "Количество посещений(местные+иногород.) 3\r\nКоличество УЕТ(местные+иногород.) 6\r\n"
                      "Сумма 1541.00\r\nРассчитанный тариф посещения 166.66\r\nРассчитанный тариф УЕТы 83.33",
            "Сохранить тариф 83.33 в справочнике" }));
    QCOMPARE(tariffRecords(QDir(m_clinic->dbDir()).filePath(QStringLiteral("OK_TAR.DBF"))),
        QStringList({ "У:83.33", "П:166.66" }));
}

void TestSingleChannel::cli()
{
    const QStringList period { "--from", "01.03.2019", "--to", "31.03.2019" };
    // Runs the command line at the start dir for the whole of March.
    const CliRun collected = runCli(m_clinic->startDir(),
        QStringList { "--today", "02.04.2019", "report", "single-channel", "collect" } + period);
    QCOMPARE(collected.exitCode, 0);
    QCOMPARE(collected.out.split(u'\n').first(), QStringLiteral("Сформировано записей 4"));

    const CliRun refused = runCli(m_clinic->startDir(),
        QStringList { "report", "single-channel", "compute", "--amount", "12a" } + period);
    // An amount that does not parse fails the command, names the text on stderr and leaves no
    // OK_TAR.DBF.
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("12a")), qPrintable(refused.err));
    QVERIFY(!QFile::exists(QDir(m_clinic->dbDir()).filePath(QStringLiteral("OK_TAR.DBF"))));

    const CliRun computed = runCli(m_clinic->startDir(),
        QStringList { "report", "single-channel", "compute", "--amount", "1000", "--save" } + period);
    QCOMPARE(computed.exitCode, 0);
    const QStringList out = computed.out.trimmed().split(u'\n');
    QCOMPARE(out.mid(0, 6),
        QStringList({ "Количество посещений(местные+иногород.) 3", "Количество УЕТ(местные+иногород.) 6",
            "Сумма 1541.00", "Рассчитанный тариф посещения 166.66", "Рассчитанный тариф УЕТы 83.33",
            "Сохранить тариф 83.33 в справочнике" }));
    // The six message lines are followed by the five saved paths, the last being the Иногородние
    // copy.
    QCOMPARE(out.size(), 11);
    QVERIFY(out.last().endsWith(QStringLiteral("Отчеты/Иногородние/OK_TAR.DBF")));

    const CliRun none = runCli(m_clinic->startDir(),
        QStringList { "report", "single-channel", "compute", "--amount", "1000", "--from", "01.01.2019",
            "--to", "31.01.2019", "--save" });
    QCOMPARE(none.exitCode, 0);
    // A period with no visits and no units prints only the message and still exits with 0, even
    // with --save.
    QCOMPARE(none.out.trimmed(), QStringLiteral("Нет посещений и УЕТ за период"));
}

QTEST_MAIN(TestSingleChannel)
#include "tst_singlechannel.moc"
