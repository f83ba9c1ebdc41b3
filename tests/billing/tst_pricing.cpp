// The pricing rules of OMS care: diagnosis and service admission, tariff,
// licence and price column, the emergency amount, visits and cases.
#include "billing/CaseTariffBook.h"
#include "billing/Cases.h"
#include "billing/LicenceBook.h"
#include "billing/Mkb.h"
#include "billing/Pricing.h"
#include "billing/RegisterTotals.h"
#include "billing/TariffBook.h"
#include "billing/VisitPricing.h"
#include "testkit/TestKit.h"

#include <QTest>

namespace {

// Parses a decimal rouble amount with Money::fromString, so expectations can be written as text.
// The expected strings in this file show four decimals, and tariffRow below yields 3.0100 from
// 30100 units, so one rouble is 10000 units and one kopeck is 100.
Money rub(const char *text)
{
    return Money::fromString(QString::fromUtf8(text));
}

// A tariff row with one price in each column: the column's position shows
// which column was taken (Rv 1.01, Rd 1.02, Rvi 1.03, Rdi 1.04, Sv 2.01, ...).
TariffRow tariffRow(const QString &code, const QString &specialty, const QString &pos, double vrvr = 0,
    double vrss = 0, const QString &mkr = QStringLiteral("П"))
{
    // Every tariff field that is not a price is fixed here: oms is always "+", and vrvr and vrss
    // become Quantity values. Callers choose only the code, specialty, pos, the two rates and mkr.
    TariffRow t;
    t.code = code;
    t.specialty = specialty;
    t.pos = pos;
    t.mkr = mkr;
    t.oms = QStringLiteral("+");
    t.vrvr = Quantity::fromDouble(vrvr);
    t.vrss = Quantity::fromDouble(vrss);
    // Slot g*4+i holds (g+1)*10000 + (i+1)*100 units. Within a group the slots run v, d, vi, di,
    // as columnPrice reads them. For example, group G (g=2) slot vi (i=2) holds 30300 units,
    // printed as 3.0300, which is what linePrice expects when Pr_stom picks the i column.
    for (int g = 0; g < columnGroupCount; ++g) {
        for (int i = 0; i < 4; ++i)
            t.prices[g * 4 + i] = Money::fromUnits((g + 1) * 10000 + (i + 1) * 100);
    }
    return t;
}

// Maps a column name such as "Gv" or "Ddi" back to the price tariffRow stored in that column,
// using the same formula.
Money columnPrice(const char *column)
{
    static const QString groups = QStringLiteral("RSGKHD");
    const QString c = QString::fromLatin1(column);
    // The first letter's position in "RSGKHD" is the group index. A letter outside that list gives
    // -1, so the group term drops to zero and only (i+1)*100 remains.
    const int g = groups.indexOf(c[0]);
    // A second character 'd' adds 1 and a trailing 'i' adds 2. So "Ddi" gives g=5, i=3, that is
    // 60400 units or 6.0400.
    const int i = (c[1] == QLatin1Char('d') ? 1 : 0) + (c.endsWith(QLatin1Char('i')) ? 2 : 0);
    return Money::fromUnits((g + 1) * 10000 + (i + 1) * 100);
}

// Adds one row to the "nozolog" table. Code is inserted after the marks are copied, so it
// overrides any "Code" key in marks. Marks left out are simply absent from the row.
void addDiagnosis(TestClinic &clinic, const QString &code, const QVariantMap &marks = {})
{
    QVariantMap row = marks;
    row.insert(QStringLiteral("Code"), code);
    clinic.insert(QStringLiteral("nozolog"), row);
}

// One line fed to a visit, as the line pricer would have priced it.
struct VisitLine
{
    // Sets PricedLine.visitTariff, and gives the line's tariff row a pos of "+".
    bool visitTariff = false;
    bool dental = false;
    bool xray = false;
    bool ofDoctor = false;
    // Copied to PricedLine.doctorDental. In visits_data, a dental line without it is priced like
    // an ordinary line.
    bool doctorDental = false;
    // nullopt stands for a line the line pricer left unpriced. An engaged Money() is a price of
    // zero, which the visit tests treat differently.
    std::optional<Money> price;
    // Becomes WorkRow.count before the line is added. The expected rows show finish may reset it
    // to 1 or restore it.
    int count = 1;
    // Copied to PricedLine.rate as a Quantity. For dental lines the expected labour units are rate
    // times count, or the rate alone for a dental visit tariff.
    double rate = 0;
    // Written into the tariff row's specialty.
    QString specialty = QStringLiteral("027");
};

// The row a line leaves: Kol, Stoim, Opl, YET.
struct RowOutcome
{
    int count = 0;
    Money cost;
    bool paid = false;
    double units = 0;
    // The defaulted comparison covers all four fields, so QCOMPARE on whole lists checks count,
    // cost, the paid flag and units together.
    bool operator==(const RowOutcome &) const = default;
};

} // namespace

// QFETCH and QTest::addColumn need these list types registered as metatypes.
Q_DECLARE_METATYPE(QList<VisitLine>)
Q_DECLARE_METATYPE(QList<RowOutcome>)

namespace QTest {
// Lets QCOMPARE print both lists when they differ. QtTest frees the returned buffer with delete[],
// which is why it is allocated by qstrdup.
template<> char *toString(const QList<RowOutcome> &rows)
{
    QStringList parts;
    for (const RowOutcome &r : rows)
        parts << QStringLiteral("(Kol %1, %2, %3, YET %4)")
                     .arg(r.count)
                     .arg(r.cost.toString(), r.paid ? QStringLiteral("+") : QStringLiteral("-"))
                     .arg(r.units);
    return qstrdup(parts.join(QLatin1Char(' ')).toUtf8().constData());
}
} // namespace QTest

// QtTest runs each *_data slot first to fill a table of named rows, then calls the matching slot
// once per row. Slots with no _data partner run once.
class TestPricing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void priceColumns_data();
    void priceColumns();
    void serviceAdmission_data();
    void serviceAdmission();
    void emergencyAmount_data();
    void emergencyAmount();
    void emergencyAmountIsExactForEveryTariff();
    void labourUnitsAddUpWithoutResidue();
    void diagnosisTest_data();
    void diagnosisTest();
    void licences();
    void tariffBook();
    void caseTariffs_data();
    void caseTariffs();
    void linePrice_data();
    void linePrice();
    void visits_data();
    void visits();
    void cases();
    void casesOfMoreThanFiftyVisits();
};

void TestPricing::priceColumns_data()
{
    // level is the numeric level and gs the clinic's group code. The last two columns are the
    // expected price column names, where an empty name means no column group.
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("gs");
    QTest::addColumn<bool>("child");
    QTest::addColumn<bool>("stom");
    QTest::addColumn<QString>("lineColumn");
    QTest::addColumn<QString>("caseColumn");
    QTest::newRow("Р, GS 1") << "3"
                             << "1" << false << false << "Rv"
                             << "Rv";
    // The one row where the line and the case disagree: with GS 2 at this level, the line moves to
    // group S and the case stays in R.
    QTest::newRow("Р, GS 2: S for a line, R for a case") << "3"
                                                         << "2" << false << false << "Sv"
                                                         << "Rv";
    QTest::newRow("Г, GS 1") << "4"
                             << "1" << true << false << "Gd"
                             << "Gd";
    QTest::newRow("Г, GS 3") << "4"
                             << "3" << false << false << "Hv"
                             << "Hv";
    QTest::newRow("Г, GS 2") << "4"
                             << "2" << false << true << "Gvi"
                             << "Gv";
    QTest::newRow("К, GS 3") << "5"
                             << "3" << true << true << "Ddi"
                             << "Dd";
    QTest::newRow("К, empty GS") << "5"
                                 << "" << false << false << "Kv"
                                 << "Kv";
    // Levels 6 and empty yield no group for either the line or the case.
    QTest::newRow("level 6") << "6"
                             << "1" << false << false << ""
                             << "";
    QTest::newRow("no level") << ""
                              << "1" << false << false << ""
                              << "";
}

void TestPricing::priceColumns()
{
    QFETCH(QString, level);
    QFETCH(QString, gs);
    QFETCH(bool, child);
    QFETCH(bool, stom);
    QFETCH(QString, lineColumn);
    QFETCH(QString, caseColumn);
    // The line group takes the level through levelLetter, while caseColumnGroup below takes the
    // raw level string.
    const std::optional<ColumnGroup> line = lineColumnGroup(levelLetter(level), gs);
    QCOMPARE(line ? priceColumnName(*line, child, stom) : QString(), lineColumn);
    const std::optional<ColumnGroup> kase = caseColumnGroup(level, gs);
    // priceColumnName gets no stom flag for a case, so case columns never carry the i suffix. In
    // the "К, GS 3" row the line gets Ddi and the case Dd.
    QCOMPARE(kase ? priceColumnName(*kase, child) : QString(), caseColumn);
}

void TestPricing::serviceAdmission_data()
{
    // Each restricted code gets one admitted row. The following rows change a single input
    // (contract, diagnosis or sex) to get a rejection.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("contract");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("ordinary service") << "B01.047.001"
                                      << "J06.9"
                                      << "М"
                                      << "" << true;
    QTest::newRow("B03.001.004 fits") << "B03.001.004"
                                      << "N97.0"
                                      << "Ж"
                                      << "12Э" << true;
    QTest::newRow("B03.001.004 without Э") << "B03.001.004"
                                           << "N97.0"
                                           << "Ж"
                                           << "12" << false;
    QTest::newRow("B03.001.004 other diagnosis") << "B03.001.004"
                                                 << "N96"
                                                 << "Ж"
                                                 << "Э" << false;
    QTest::newRow("B03.001.004 a man") << "B03.001.004"
                                       << "N97.0"
                                       << "М"
                                       << "Э" << false;
    QTest::newRow("B03.053.002 fits") << "B03.053.002"
                                      << "N46"
                                      << "М"
                                      << "Э" << true;
    QTest::newRow("B03.053.002 a woman") << "B03.053.002"
                                         << "N46"
                                         << "Ж"
                                         << "Э" << false;
    QTest::newRow("A04.30.001 a woman") << "A04.30.001"
                                        << "O00"
                                        << "Ж"
                                        << "Э" << true;
    QTest::newRow("A04.30.001 a man") << "A04.30.001"
                                      << "O00"
                                      << "М"
                                      << "Э" << false;
    QTest::newRow("A12.05.006.001 without Э") << "A12.05.006.001"
                                              << "O00"
                                              << "Ж"
                                              << "" << false;
}

void TestPricing::serviceAdmission()
{
    QFETCH(QString, code);
    QFETCH(QString, diagnosis);
    QFETCH(QString, sex);
    QFETCH(QString, contract);
    QFETCH(bool, admitted);
    // The sex codes are passed through unchanged, as in the other slots.
    QCOMPARE(serviceAdmitted(code, diagnosis, sex, contract), admitted);
}

void TestPricing::emergencyAmount_data()
{
    // The expected amount is the tariff times 1.1, cut to whole kopecks. For example, 333.35 * 1.1
    // = 366.685 becomes 366.68, 999.99 * 1.1 = 1099.989 becomes 1099.98, and 100.0099 * 1.1 =
    // 110.01089 becomes 110.01.
    QTest::addColumn<QString>("tarif");
    QTest::addColumn<QString>("amount");
    QTest::newRow("366.685 is cut, not rounded") << "333.35"
                                                 << "366.6800";
    QTest::newRow("2.30 * 1.1 is 2.53 exactly") << "2.30"
                                                << "2.5300";
    QTest::newRow("one kopeck") << "0.01"
                                << "0.0100";
    QTest::newRow("largest") << "999.99"
                             << "1099.9800";
    QTest::newRow("tenths of a kopeck in the tariff") << "100.0099"
                                                      << "110.0100";
}

void TestPricing::emergencyAmount()
{
    QFETCH(QString, tarif);
    QFETCH(QString, amount);
    // The global qualifier is needed because the slot emergencyAmount of TestPricing would
    // otherwise hide the free function of the same name.
    QCOMPARE(::emergencyAmount(Money::fromString(tarif)).toString(), amount);
}

void TestPricing::labourUnitsAddUpWithoutResidue()
{
    // Amount.add accumulates a quantity and a money value together. Only the quantity is checked
    // here, so every call passes Money().
    Amount tenths;
    for (int i = 0; i < 10; ++i)
        tenths.add(Quantity::fromDouble(0.1), Money());
    // Ten additions of 0.1 are expected to reach 1.0 through Quantity.
    QCOMPARE(tenths.quantity.toDouble(), 1.0);
    Amount units;
    for (double u : { 12.34, 56.78, 0.11, 135.69 })
        units.add(Quantity::fromDouble(u), Money());
    // 12.34 + 56.78 + 0.11 + 135.69 = 204.92.
    QCOMPARE(units.quantity.toDouble(), 204.92);
    // The expectations agree with dividing the units by 3 and rounding to hundredths: 204.92 / 3 =
    // 68.3066… gives 68.31, and 2.5 / 3 = 0.833… gives 0.83.
    QCOMPARE(unitsAsVisits(units.quantity).toDouble(), 68.31); // 68.3066…
    QCOMPARE(unitsAsVisits(Quantity::fromDouble(2.5)).toDouble(), 0.83);
    QCOMPARE(unitsAsVisits(Quantity::fromDouble(0.025)).toDouble(), 0.01); // half a hundredth rounds up
}

void TestPricing::emergencyAmountIsExactForEveryTariff()
{
    // Covers every tariff from 0.01 to 999.99 in steps of one kopeck. Each tariff is built as
    // kopecks*100 units.
    for (qint64 kopecks = 1; kopecks <= 99999; ++kopecks) {
        const Money amount = ::emergencyAmount(Money::fromUnits(kopecks * 100));
        // The reference value uses integer arithmetic: kopecks*11/10 truncates. For 33335 kopecks
        // this gives 366685/10 = 36668, i.e. 366.68. QFAIL stops at the first tariff that differs
        // and names it.
        if (amount.units() != kopecks * 11 / 10 * 100)
            QFAIL(qPrintable(QStringLiteral("%1 gives %2").arg(kopecks).arg(amount.toString())));
    }
}

void TestPricing::diagnosisTest_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<bool>("budget");
    QTest::addColumn<bool>("payable");
    // Ages are taken on the visit date 2019-03-15: adult is 38, child 8, and baby about three
    // months.
    const QDate adult(1980, 5, 1), child(2010, 5, 1), baby(2018, 12, 1);
    // visits on 2019-03-15
    QTest::newRow("absent code") << "X99.9"
                                 << "М" << adult << false << false;
    QTest::newRow("payable for all") << "J06.9"
                                     << "М" << adult << false << true;
    QTest::newRow("not payable by OMS") << "R69"
                                        << "Ж" << child << false << false;
    QTest::newRow("adults refused: an adult") << "K02.1"
                                              << "М" << adult << false << false;
    QTest::newRow("adults refused: a child") << "K02.1"
                                             << "М" << child << false << true;
    QTest::newRow("children refused: a child") << "Z00.1"
                                               << "Ж" << child << false << false;
    QTest::newRow("children refused: a baby") << "Z00.1"
                                              << "Ж" << baby << false << true;
    QTest::newRow("babies refused: a baby") << "P07.3"
                                            << "Ж" << baby << false << false;
    QTest::newRow("babies refused: a child") << "P07.3"
                                             << "Ж" << child << false << true;
    QTest::newRow("women's diagnosis: a man") << "N97.0"
                                              << "М" << adult << false << false;
    QTest::newRow("women's diagnosis: a woman") << "N97.0"
                                                << "Ж" << adult << false << true;
    QTest::newRow("men's diagnosis: a woman") << "N46"
                                              << "Ж" << adult << false << false;
    // Under Funding::Budget, R69 (Oms "-") becomes payable and J06.9 (B_vz "-") does not, so the
    // budget book reads other marks than the OMS book does.
    QTest::newRow("budget reads Bud") << "R69"
                                      << "Ж" << child << true << true;
    QTest::newRow("budget reads B_vz") << "J06.9"
                                       << "М" << adult << true << false;
    // N97.0 is refused for sex М under both fundings, so its M mark applies whatever the funding.
    QTest::newRow("budget tests sex too") << "N97.0"
                                          << "М" << adult << true << false;
    // Born 2001-03-16, the patient is 17 on 2019-03-15 and is accepted with K02.1. Born a day
    // earlier, the patient turns 18 on the visit date itself and is refused. So age counts full
    // years, reaching a birthday on that day.
    QTest::newRow("17 the day before the 18th birthday") << "K02.1"
                                                         << "Ж" << QDate(2001, 3, 16) << false << true;
    QTest::newRow("18 on the 18th birthday") << "K02.1"
                                             << "Ж" << QDate(2001, 3, 15) << false << false;
}

void TestPricing::diagnosisTest()
{
    QFETCH(QString, code);
    QFETCH(QString, sex);
    QFETCH(QDate, birth);
    QFETCH(bool, budget);
    QFETCH(bool, payable);
    TestClinic clinic;
    // Each code after J06.9 carries exactly one "-" mark, so each row of the data table exercises
    // a single rule.
    addDiagnosis(clinic, QStringLiteral("J06.9"), { { "Oms", "+" }, { "B_vz", "-" } });
    addDiagnosis(clinic, QStringLiteral("R69"), { { "Oms", "-" } });
    addDiagnosis(clinic, QStringLiteral("K02.1"), { { "Oms_vz", "-" } });
    addDiagnosis(clinic, QStringLiteral("Z00.1"), { { "Oms_d", "-" } });
    addDiagnosis(clinic, QStringLiteral("P07.3"), { { "D_0", "-" } });
    addDiagnosis(clinic, QStringLiteral("N97.0"), { { "M", "-" } });
    addDiagnosis(clinic, QStringLiteral("N46"), { { "F", "-" } });
    // One book is loaded per data row, with the funding that row selects.
    const DiagnosisBook book = DiagnosisBook::load(clinic.db(), budget ? Funding::Budget : Funding::Oms);
    // Arguments are the code, the sex, the birth date and the visit date used for the age.
    QCOMPARE(book.MKB(code, sex, birth, QDate(2019, 3, 15)), payable);
}

void TestPricing::licences()
{
    TestClinic clinic;
    // Every licence row starts on 2019-01-01. The budget age column Voz_b copies Vozr, while the
    // budget level Urov_b is set only where a row passes it.
    const auto licence = [&](const QString &ogrn, const QString &sp, const QString &level, const QString &age,
                             const QString &mz, const QDate &to, const QString &budgetLevel = QString()) {
        clinic.insert(QStringLiteral("licen"),
            { { "OGRN", ogrn }, { "ShSp", sp }, { "Urov", level }, { "Vozr", age }, { "Mz", mz },
                { "D_na", QDate(2019, 1, 1) }, { "D_k", to }, { "Urov_b", budgetLevel }, { "Voz_b", age } });
    };
    const QString ogrn = QStringLiteral("1021100000001");
    const QDate end(2019, 12, 31);
    licence(ogrn, "027", "Г", "В", "1", end);
    // Two 027/Г rows match. The test expects the age group of the later row in table order.
    licence(ogrn, "027", "Г", "Д", "3", end);      // later in table order: it wins
    licence(ogrn, "029", "Г", "О", "2", end, "Г"); // budget only
    // An empty end date makes the row match no date.
    licence(ogrn, "030", "Г", "О", "1", QDate());  // no end date: matches nothing
    licence(ogrn, "031", "Р", "О", "1", QDate(2019, 3, 10));
    licence(QStringLiteral("9999999999999"), "032", "Г", "О", "1", end);
    // Loading filters by OGRN, so the 032 row of another OGRN is expected to be absent.
    const LicenceBook oms = LicenceBook::load(clinic.db(), ogrn);
    const QDate d(2019, 3, 15);
    QCOMPARE(oms.ageGroup("027", "Г", d), std::optional<QString>(QStringLiteral("Д")));
    QCOMPARE(oms.ageGroup("027", "Р", d), std::nullopt);
    // The 029 row, with Mz 2, is expected to be missing from the OMS book but found by the budget
    // book further down.
    QCOMPARE(oms.ageGroup("029", "Г", d), std::nullopt);
    QCOMPARE(oms.ageGroup("030", "Г", d), std::nullopt);
    // The 031 row ends on 2019-03-10. It is found on that day and not on the 15th, so the end date
    // is inclusive.
    QCOMPARE(oms.ageGroup("031", "Р", QDate(2019, 3, 10)), std::optional<QString>(QStringLiteral("О")));
    QCOMPARE(oms.ageGroup("031", "Р", d), std::nullopt);
    QCOMPARE(oms.ageGroup("032", "Г", d), std::nullopt);
    // An empty level or a null date finds no licence, even for a specialty that has one.
    QCOMPARE(oms.ageGroup("027", "", d), std::nullopt);
    QCOMPARE(oms.ageGroup("027", "Г", QDate()), std::nullopt);
    const LicenceBook budget = LicenceBook::load(clinic.db(), ogrn, Funding::Budget);
    QCOMPARE(budget.ageGroup("029", "Г", d), std::optional<QString>(QStringLiteral("О")));
    QCOMPARE(budget.ageGroup("027", "Г", d), std::nullopt); // its Urov_b is empty

    // "О" covers both values of the second argument, "В" covers only true, "Д" only false, and an
    // empty group neither.
    QVERIFY(ageGroupCovers("О", true) && ageGroupCovers("О", false));
    QVERIFY(ageGroupCovers("В", true) && !ageGroupCovers("В", false));
    QVERIFY(!ageGroupCovers("Д", true) && ageGroupCovers("Д", false));
    QVERIFY(!ageGroupCovers("", true) && !ageGroupCovers("", false));
}

void TestPricing::tariffBook()
{
    TestClinic clinic;
    const auto tariff = [&](const QString &code, const QString &local, const QDate &from, const QDate &to,
                            const QString &sp, const QString &pos, const QString &oms, double vrvr,
                            double gv) {
        // Mkr is stored padded with spaces. The test expects the loaded row's mkr to read "П1"
        // with the padding gone.
        clinic.insert(QStringLiteral("fys"),
            { { "Kod_us_mz", code }, { "Kod_usl", local }, { "Da_n", from }, { "Da_k", to }, { "Kod_sp", sp },
                { "Pos", pos }, { "OMS", oms }, { "Vrvr", vrvr }, { "Mkr", "П1   " }, { "Gv", gv } });
    };
    const QDate open;
    // Three B01.047.001 rows are valid in March 2019 in part or in whole. The expected price of 90
    // belongs to row 1002, the earliest start among the rows spanning the whole period. Row 1003
    // ends on 2019-03-20, before the period end.
    tariff("B01.047.001", "1001", QDate(2018, 1, 1), open, "027", "+", "+", 0, 100);
    tariff("B01.047.001", "1002", QDate(2017, 1, 1), QDate(2019, 12, 31), "027", "+", "+", 0, 90); // earliest
    tariff(
        "B01.047.001", "1003", QDate(2016, 1, 1), QDate(2019, 3, 20), "027", "+", "+", 0, 80); // ends early
    tariff("B01.047.002", "1004", QDate(2019, 3, 2), open, "027", "+", "+", 0, 70);            // starts late
    tariff("A16.07.002", "2001", QDate(2018, 1, 1), open, "064", "", "+", 0, 60);              // dental
    tariff("A06.09.005", "3001", QDate(2018, 1, 1), open, "039", "", "+", 1.5, 50);            // units
    tariff("A06.09.006", "3002", QDate(2018, 1, 1), open, "039", "", "+", 0, 40);              // neither
    tariff("B01.047.003", "1005", QDate(2018, 1, 1), open, "027", "+", "-", 0, 30);            // not OMS
    // The period is March 2019. A row starting on 2019-03-02, after the period start, is expected
    // to be left out.
    const TariffBook book = TariffBook::load(clinic.db(), QDate(2019, 3, 1), QDate(2019, 3, 31));
    // The key carries trailing spaces and is still found, so lookups ignore that padding.
    const TariffRow *visit = book.find(QStringLiteral("B01.047.001  "));
    QVERIFY(visit);
    // The Gv value loaded from the table is read back through the G group with both flags false.
    QCOMPARE(visit->price(ColumnGroup::G, false, false), rub("90"));
    QCOMPARE(visit->mkr, QStringLiteral("П1"));
    QVERIFY(!book.find(QStringLiteral("B01.047.002")));
    // The row with empty Pos and specialty 064 is kept. So is the row with Vrvr 1.5. A06.09.006,
    // with empty Pos and Vrvr 0, is left out.
    QVERIFY(book.find(QStringLiteral("A16.07.002")));
    QVERIFY(book.find(QStringLiteral("A06.09.005")));
    QVERIFY(!book.find(QStringLiteral("A06.09.006")));
    QVERIFY(!book.find(QStringLiteral("B01.047.003")));
    // Lookup is case-sensitive.
    QVERIFY(!book.find(QStringLiteral("b01.047.001")));

    // Key::LocalCode indexes rows by Kod_usl, so the service code no longer finds anything. The
    // selected local code is 1002, the same row chosen above.
    const TariffBook byLocal
        = TariffBook::load(clinic.db(), QDate(2019, 3, 1), QDate(2019, 3, 31), TariffBook::Key::LocalCode);
    QVERIFY(byLocal.find(QStringLiteral("1002")));
    QVERIFY(!byLocal.find(QStringLiteral("B01.047.001")));
}

void TestPricing::caseTariffs_data()
{
    // adult picks the v column (…01) over the d column (…02). An empty or zero-valued result
    // prints as 0.0000.
    QTest::addColumn<QString>("specialty");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("gs");
    QTest::addColumn<bool>("adult");
    QTest::addColumn<QString>("cost");
    // Level 3 with GS 2 is expected to use group R for a case (1.01), while a line in this setup
    // would use S.
    QTest::newRow("Р adult, GS 2 takes R") << "027"
                                           << "3"
                                           << "2" << true << "1.0100";
    QTest::newRow("Р child") << "027"
                             << "3"
                             << "1" << false << "1.0200";
    // With GS 3, level 4 moves to group H (index 4, giving 5.01), and level 5 moves to D (index 5,
    // giving 6.02 for a child).
    QTest::newRow("Г, GS 3") << "027"
                             << "4"
                             << "3" << true << "5.0100";
    QTest::newRow("Г") << "027"
                       << "4"
                       << "1" << false << "3.0200";
    QTest::newRow("К, GS 3") << "027"
                             << "5"
                             << "3" << false << "6.0200";
    QTest::newRow("К") << "027"
                       << "5"
                       << "" << true << "4.0100";
    QTest::newRow("level outside 3 to 5") << "027"
                                          << "2"
                                          << "1" << true << "0.0000";
    QTest::newRow("no row for the specialty") << "001"
                                              << "4"
                                              << "1" << true << "0.0000";
    // The 064 row ends on 2019-03-20, before the period end of 03-31, so its specialty gets no
    // case tariff.
    QTest::newRow("row ended before the period end") << "064"
                                                     << "4"
                                                     << "1" << true << "0.0000";
}

void TestPricing::caseTariffs()
{
    QFETCH(QString, specialty);
    QFETCH(QString, level);
    QFETCH(QString, gs);
    QFETCH(bool, adult);
    QFETCH(QString, cost);
    TestClinic clinic;
    // Rv 1.01, Rd 1.02, Sv 2.01, ..., Dd 6.02; a second row of 027 comes later and loses
    const auto caseRow = [&](const QString &sp, const QDate &to, double base) {
        QVariantMap row { { "Kod_sp", sp }, { "Da_n", QDate(2019, 1, 1) }, { "Da_k", to } };
        static const char groups[] = "RSGKHD";
        for (int g = 0; g < 6; ++g) {
            row.insert(QString(QLatin1Char(groups[g])) + "v", base + g + 1.01);
            row.insert(QString(QLatin1Char(groups[g])) + "d", base + g + 1.02);
        }
        clinic.insert(QStringLiteral("sp_obr"), row);
    };
    // An empty end date here still leaves the row usable, unlike the licence rows above.
    caseRow("027", QDate(), 0);
    caseRow("027", QDate(), 100);
    caseRow("064", QDate(2019, 3, 20), 0);
    const CaseTariffBook book = CaseTariffBook::load(clinic.db(), QDate(2019, 3, 1), QDate(2019, 3, 31));
    QCOMPARE(book.caseCost(specialty, level, gs, adult).toString(), cost);
}

void TestPricing::linePrice_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("doctorSpecialty");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<int>("roundTheClock");
    QTest::addColumn<int>("stom");
    QTest::addColumn<int>("clinicRoundTheClock");
    QTest::addColumn<int>("rent");
    // When taken is false, price returns no line at all. When it is true, price distinguishes an
    // unpriced line (empty) from a line priced at zero (0.0000).
    QTest::addColumn<bool>("taken");    // taken into the register
    QTest::addColumn<QString>("price"); // empty: unpriced
    const QDate adult(1980, 1, 1), child(2012, 1, 1);
    const QString visit = QStringLiteral("B01.047.001");
    QTest::newRow("adult visit at Г") << visit << "027"
                                      << "4" << adult << "J06.9" << 0 << 0 << 0 << 0 << true << "3.0100";
    QTest::newRow("child visit at Г") << visit << "027"
                                      << "4" << child << "J06.9" << 0 << 0 << 0 << 0 << true << "3.0200";
    QTest::newRow("Pr_stom takes the i column")
        << visit << "027"
        << "4" << adult << "J06.9" << 0 << 1 << 0 << 0 << true << "3.0300";
    // The level-3 licence of 027 covers only "В". For a child the line is kept and priced at 0,
    // not left unpriced.
    QTest::newRow("licence for adults, a child")
        << visit << "027"
        << "3" << child << "J06.9" << 0 << 0 << 0 << 0 << true << "0.0000";
    QTest::newRow("no licence at К") << visit << "027"
                                     << "5" << adult << "J06.9" << 0 << 0 << 0 << 0 << true << "";
    QTest::newRow("no level") << visit << "027"
                              << "" << adult << "J06.9" << 0 << 0 << 0 << 0 << true << "";
    QTest::newRow("line diagnosis not payable") << visit << "027"
                                                << "4" << adult << "R69" << 0 << 0 << 0 << 0 << true << "";
    // The doctor's specialty 029 has no licence, yet a visit tariff of 027 is priced through its
    // own specialty's licence.
    QTest::newRow("visit tariff licensed by its own specialty")
        << visit << "029"
        << "4" << adult << "J06.9" << 0 << 0 << 0 << 0 << true << "3.0100";
    // A line without a visit tariff is licensed through the doctor's specialty, and 029 has no
    // licence.
    QTest::newRow("other line licensed by the doctor's specialty")
        << "A02.01.001"
        << "029"
        << "4" << adult << "J06.9" << 0 << 0 << 0 << 0 << true << "";
    // Specialty 064 has no licence. This visit tariff has rates 2 and 3 and is priced through the
    // doctor's 027 licence.
    QTest::newRow("visit tariff with units licensed by the doctor")
        << "B01.065.001"
        << "027"
        << "4" << adult << "K02.1" << 0 << 0 << 0 << 0 << true << "3.0100";
    // The emergency amount 366.68 replaces the column price only when all of these hold: the line
    // is round-the-clock, the clinic is round-the-clock, and the tariff is a visit tariff with mkr
    // П1. Each of the next three rows removes one of these and gets the ordinary 3.0100.
    QTest::newRow("emergency visit") << "B01.047.005"
                                     << "027"
                                     << "4" << adult << "J06.9" << 1 << 0 << 1 << 0 << true << "366.6800";
    QTest::newRow("emergency class on a day line")
        << "B01.047.005"
        << "027"
        << "4" << adult << "J06.9" << 0 << 0 << 1 << 0 << true << "3.0100";
    QTest::newRow("emergency line, no round-the-clock reception")
        << "B01.047.005"
        << "027"
        << "4" << adult << "J06.9" << 1 << 0 << 0 << 0 << true << "3.0100";
    QTest::newRow("emergency class outside a visit tariff")
        << "A02.01.005"
        << "027"
        << "4" << adult << "J06.9" << 1 << 0 << 1 << 0 << true << "3.0100";
    // An X-ray line (specialty 039, no Pos, vrvr 1) is dropped unless the clinic pays radiology
    // per line. Pr_stom also keeps it, and prices it from the i column.
    QTest::newRow("X-ray not paid per line: dropped")
        << "A06.09.005"
        << "039"
        << "4" << adult << "J06.9" << 0 << 0 << 0 << 0 << false << "";
    QTest::newRow("X-ray paid per line") << "A06.09.005"
                                         << "039"
                                         << "4" << adult << "J06.9" << 0 << 0 << 0 << 1 << true << "3.0100";
    QTest::newRow("X-ray line with Pr_stom")
        << "A06.09.005"
        << "039"
        << "4" << adult << "J06.9" << 0 << 1 << 0 << 0 << true << "3.0300";
    QTest::newRow("no tariff row") << "B99.999.999"
                                   << "027"
                                   << "4" << adult << "J06.9" << 0 << 0 << 0 << 0 << false << "";
    // The patient in linePrice is always sex М. serviceAdmission expects A04.30.001 to be refused
    // for М, so the line is not taken.
    QTest::newRow("service not admitted") << "A04.30.001"
                                          << "027"
                                          << "4" << adult << "J06.9" << 0 << 0 << 0 << 0 << false << "";
}

void TestPricing::linePrice()
{
    QFETCH(QString, code);
    QFETCH(QString, doctorSpecialty);
    QFETCH(QString, level);
    QFETCH(QDate, birth);
    QFETCH(QString, diagnosis);
    QFETCH(int, roundTheClock);
    QFETCH(int, stom);
    QFETCH(int, clinicRoundTheClock);
    QFETCH(int, rent);
    QFETCH(bool, taken);
    QFETCH(QString, price);

    TestClinic db;
    addDiagnosis(db, QStringLiteral("J06.9"));
    addDiagnosis(db, QStringLiteral("K02.1"));
    addDiagnosis(db, QStringLiteral("R69"), { { "Oms", "-" } });
    // Loaded with the default funding. Only R69 carries a refusing mark.
    const DiagnosisBook diagnoses = DiagnosisBook::load(db.db());
    TariffBook tariffs;
    tariffs.add(tariffRow(QStringLiteral("B01.047.001"), QStringLiteral("027"), QStringLiteral("+")));
    // The fourth argument sets vrvr, which decides whether a line without Pos is kept (see the
    // tariffBook test).
    tariffs.add(tariffRow(QStringLiteral("A02.01.001"), QStringLiteral("027"), QString(), 1));
    tariffs.add(tariffRow(QStringLiteral("B01.065.001"), QStringLiteral("064"), QStringLiteral("+"), 2, 3));
    tariffs.add(tariffRow(QStringLiteral("B01.047.005"), QStringLiteral("027"), QStringLiteral("+"), 0, 0,
        QStringLiteral("П1")));
    tariffs.add(tariffRow(
        QStringLiteral("A02.01.005"), QStringLiteral("027"), QString(), 1, 1, QStringLiteral("П1")));
    tariffs.add(tariffRow(QStringLiteral("A06.09.005"), QStringLiteral("039"), QString(), 1));
    tariffs.add(tariffRow(QStringLiteral("A04.30.001"), QStringLiteral("027"), QString(), 1));
    LicenceBook licences;
    const QDate from(2019, 1, 1), to(2019, 12, 31);
    licences.add({ QStringLiteral("027"), QStringLiteral("Г"), QStringLiteral("О"), from, to });
    licences.add({ QStringLiteral("027"), QStringLiteral("Р"), QStringLiteral("В"), from, to });
    licences.add({ QStringLiteral("039"), QStringLiteral("Г"), QStringLiteral("О"), from, to });
    ClinicData clinic;
    // GS is fixed at 1, so level 4 prices from group G: Gv is 3.0100 for an adult and Gd 3.0200
    // for a child.
    clinic.gs = QStringLiteral("1");
    clinic.roundTheClock = clinicRoundTheClock;
    clinic.radiologyPerLine = rent;
    // The emergency amount is computed once and handed to the pricer. It is the 366.68 expected
    // for emergency visits.
    const LinePricer pricer(clinic, tariffs, licences, diagnoses, ::emergencyAmount(rub("333.35")));

    ServiceLine line;
    line.serviceCode = code;
    line.count = 1;
    line.diagnosis = diagnosis;
    line.doctorSpecialty = doctorSpecialty;
    line.level = level;
    line.roundTheClock = roundTheClock;
    line.stom = stom;
    // The patient's main diagnosis is always J06.9. The "line diagnosis not payable" row shows
    // that the line's own diagnosis R69 still leaves the line unpriced.
    PatientVisit patient { QStringLiteral("М"), birth, QDate(2019, 3, 15), QDate(2019, 3, 16),
        QStringLiteral("J06.9") };
    const std::optional<PricedLine> priced = pricer.price(line, patient);
    QCOMPARE(priced.has_value(), taken);
    // The price is compared only when a line came back. An unpriced line compares as an empty
    // string.
    if (priced)
        QCOMPARE(priced->price ? priced->price->toString() : QString(), price);
}

void TestPricing::visits_data()
{
    QTest::addColumn<QList<VisitLine>>("lines");
    QTest::addColumn<QList<RowOutcome>>("rows");
    // Each data row lists the lines of one visit in order and the WorkRow state expected after
    // finish.
    const Money p100 = rub("100"), p150 = rub("150"), p40 = rub("40");
    VisitLine visit;
    visit.visitTariff = true;
    visit.ofDoctor = true;
    VisitLine other; // a line of another specialty than the doctor's, no visit tariff
    other.count = 3;
    VisitLine dental;
    dental.dental = true;
    dental.doctorDental = true;
    dental.count = 2;
    dental.rate = 1.5;
    dental.specialty = QStringLiteral("064");
    VisitLine xray;
    xray.xray = true;
    xray.ofDoctor = true;
    xray.count = 2;
    xray.specialty = QStringLiteral("039");

    VisitLine v1 = visit, v2 = visit;
    v1.price = p100;
    v2.price = p150;
    v1.count = 2;
    // v1 has count 2. Its row is restored to that count and loses payment once the later visit
    // tariff takes the visit, and the later row carries count 1 and its own price of 150.
    QTest::newRow("two visit tariffs: paid once at the later price, on the later row")
        << QList<VisitLine> { v1, v2 } << QList<RowOutcome> { { 2, {}, false, 0 }, { 1, p150, true, 0 } };

    VisitLine o = other;
    o.price = p40;
    // Count 3 becomes 1 on the row that carries the visit. It stays 3 on rows that do not.
    QTest::newRow("an ordinary line prices the visit, Kol 1 on its row")
        << QList<VisitLine> { o } << QList<RowOutcome> { { 1, p40, true, 0 } };
    QTest::newRow("a visit tariff after it takes the price and the row")
        << QList<VisitLine> { o, v1 } << QList<RowOutcome> { { 3, {}, false, 0 }, { 1, p100, true, 0 } };
    QTest::newRow("the first ordinary line keeps the visit")
        << QList<VisitLine> { o, o } << QList<RowOutcome> { { 1, p40, true, 0 }, { 3, {}, false, 0 } };

    VisitLine foreign = visit; // a visit tariff of another specialty
    foreign.ofDoctor = false;
    foreign.price = p150;
    // A visit tariff of another specialty takes the row, at count 1, but keeps the earlier line's
    // price of 40, not its own 150. Alone it leaves the visit unpaid.
    QTest::newRow("another specialty's visit tariff carries a priced visit")
        << QList<VisitLine> { o, foreign } << QList<RowOutcome> { { 3, {}, false, 0 }, { 1, p40, true, 0 } };
    QTest::newRow("another specialty's visit tariff alone prices nothing")
        << QList<VisitLine> { foreign } << QList<RowOutcome> { { 1, {}, false, 0 } };

    VisitLine d = dental;
    d.price = p40;
    // A dental line of a dental doctor is paid as count times price, 2 × 40 = 80, with units of
    // count times rate, 2 × 1.5 = 3.0.
    QTest::newRow("dental line of a dental doctor paid by itself")
        << QList<VisitLine> { d } << QList<RowOutcome> { { 2, rub("80"), true, 3.0 } };
    QTest::newRow("a visit takes the units of the last dental line") << QList<VisitLine> { d,
        v1 } << QList<RowOutcome> { { 2, rub("80"), true, 3.0 }, { 1, p100, true, 3.0 } };
    VisitLine dentalVisit = visit;
    dentalVisit.dental = true;
    dentalVisit.doctorDental = true;
    dentalVisit.ofDoctor = false;
    dentalVisit.rate = 1.25;
    dentalVisit.price = p150;
    // A dental visit tariff sets the units to its rate, 1.25, not to rate times count and not to
    // the 3.0 of the line before it.
    QTest::newRow("a dental visit tariff sets the visit's units to its rate") << QList<VisitLine> { d,
        dentalVisit } << QList<RowOutcome> { { 2, rub("80"), true, 3.0 }, { 1, p150, true, 1.25 } };
    VisitLine dentalOfOther = dental;
    dentalOfOther.doctorDental = false;
    dentalOfOther.price = p40;
    // Without doctorDental the dental line is handled like an ordinary line: count 1, price 40, no
    // units.
    QTest::newRow("dental tariff of another doctor prices the visit instead")
        << QList<VisitLine> { dentalOfOther } << QList<RowOutcome> { { 1, p40, true, 0 } };

    VisitLine x = xray;
    x.price = p40;
    // Each X-ray line of the doctor is paid on its own row (2 × 40), whether it comes before or
    // after the line that carries the visit.
    QTest::newRow("X-ray line paid by itself, also after the visit is priced")
        << QList<VisitLine> { x, o, x }
        << QList<RowOutcome> { { 2, rub("80"), true, 0 }, { 1, p40, true, 0 }, { 2, rub("80"), true, 0 } };
    VisitLine xrayOfOther = x;
    xrayOfOther.ofDoctor = false;
    QTest::newRow("X-ray line of another doctor stays unpriced")
        << QList<VisitLine> { xrayOfOther } << QList<RowOutcome> { { 2, {}, false, 0 } };

    VisitLine unpriced = visit;
    // A visit tariff without a price leaves v1 carrying the visit. v1's row still ends at count 1,
    // and the unpriced row stays unpaid.
    QTest::newRow("an unpriced visit tariff (no licence) changes nothing") << QList<VisitLine> { v1,
        unpriced } << QList<RowOutcome> { { 1, p100, true, 0 }, { 1, {}, false, 0 } };
    VisitLine zero = visit;
    zero.price = Money();
    // An engaged price of zero still marks the row paid, at zero cost.
    QTest::newRow("a price of 0 still carries the visit")
        << QList<VisitLine> { zero } << QList<RowOutcome> { { 1, {}, true, 0 } };
}

void TestPricing::visits()
{
    QFETCH(QList<VisitLine>, lines);
    QFETCH(QList<RowOutcome>, rows);
    QList<TariffRow> tariffs;
    // p.tariff points into this list, so reserving the full size up front keeps later appends from
    // reallocating and leaving earlier pointers dangling.
    tariffs.reserve(lines.size());
    QList<WorkRow> work;
    VisitPricing visit;
    for (const VisitLine &l : lines) {
        tariffs << tariffRow(QStringLiteral("X"), l.specialty, l.visitTariff ? "+" : "");
        PricedLine p;
        p.tariff = &tariffs.last();
        p.rate = Quantity::fromDouble(l.rate);
        p.visitTariff = l.visitTariff;
        p.dental = l.dental;
        p.xray = l.xray;
        p.ofDoctor = l.ofDoctor;
        p.doctorDental = l.doctorDental;
        p.price = l.price;
        WorkRow row;
        row.count = l.count;
        // The row is appended before addLine, which receives its index. addLine gets the whole
        // table, and the expected results show it can change earlier rows.
        work << row;
        visit.addLine(work, work.size() - 1, p);
    }
    // finish runs once, after the last line.
    visit.finish(work);
    QList<RowOutcome> got;
    for (const WorkRow &r : work)
        got << RowOutcome { r.count, r.cost, r.paid, r.labourUnits.toDouble() };
    QCOMPARE(got, rows);
}

namespace {

// A work table of visits: coupon, doctor's specialty, date rendered (day of
// March 2019), class, level; paid visit tariffs unless changed.
struct CaseFixture
{
    // formCases reads and writes the coupons and rows of this table. Rows refer to coupons by
    // index.
    WorkTable table;

    qsizetype coupon(const QString &diagnosis = QStringLiteral("J06.9"), int age = 40)
    {
        WorkCoupon c;
        // The id is offset by 100, so coupon ids never equal the coupon indexes that rows store.
        c.id = table.coupons.size() + 100;
        c.mainDiagnosis = diagnosis;
        c.age = age;
        table.coupons << c;
        return table.coupons.size() - 1;
    }
    WorkRow &visit(qsizetype couponIndex, const QString &specialty, int day,
        const QString &tariffClass = QStringLiteral("П"), const QString &level = QStringLiteral("4"))
    {
        WorkRow r;
        r.coupon = couponIndex;
        r.doctorSpecialty = specialty;
        r.dateRendered = QDate(2019, 3, day);
        r.tariffClass = tariffClass;
        r.level = level;
        r.visitPos = true;
        r.paid = true;
        r.count = 1;
        table.rows << r;
        return table.rows.last();
    }
    // Case numbers are read in table order. 0 means the row belongs to no case.
    QList<int> numbers() const
    {
        QList<int> n;
        for (const WorkRow &r : table.rows)
            n << r.caseNumber;
        return n;
    }
    // Case costs are read in table order. Only one row of each case is expected to carry a
    // non-zero cost.
    QStringList costs() const
    {
        QStringList c;
        for (const WorkRow &r : table.rows)
            c << r.caseCost.toString();
        return c;
    }
};

CaseTariffBook caseBook()
{
    CaseTariffBook book;
    // Prices are indexed by group*2 plus 0 or 1. The second slot (600) is the one the age-10
    // coupon gets, and the first (500) is the age-40 one. Specialty 001 has only the first slot of
    // G.
    CaseTariffBook::Row a { QStringLiteral("027"), {} };
    a.prices[int(ColumnGroup::G) * 2] = rub("500");
    a.prices[int(ColumnGroup::G) * 2 + 1] = rub("600");
    a.prices[int(ColumnGroup::R) * 2] = rub("300");
    book.add(a);
    CaseTariffBook::Row b { QStringLiteral("001"), {} };
    b.prices[int(ColumnGroup::G) * 2] = rub("700");
    book.add(b);
    return book;
}

} // namespace

void TestPricing::cases()
{
    {
        // two visits to A (the later one first in the table) and one to B
        CaseFixture f;
        const qsizetype c = f.coupon();
        f.visit(c, "027", 12);
        f.visit(c, "029", 5);
        f.visit(c, "027", 3);
        // With GS "1", level 4 prices cases from group G.
        formCases(f.table, caseBook(), "1");
        // The lone 029 visit forms no case. The two 027 visits form case 1, and its cost goes on
        // the row dated day 3, the earlier date, though that row is last in the table.
        QCOMPARE(f.numbers(), (QList<int> { 1, 0, 1 }));
        QCOMPARE(f.costs(), (QStringList { "0.0000", "0.0000", "500.0000" }));
    }
    {
        // visits that do not count towards a case
        CaseFixture f;
        const qsizetype c = f.coupon();
        // Only this day-1 visit still counts for the first coupon. The others are excluded by
        // class ПН, round-the-clock, unpaid or not visitPos, so the coupon is left with a single
        // visit and no case. The Z00.0 coupon's two visits form no case either.
        f.visit(c, "027", 1);
        f.visit(c, "027", 2, "ПН");
        f.visit(c, "027", 3).roundTheClock = 1;
        f.visit(c, "027", 4).paid = false;
        f.visit(c, "027", 5).visitPos = false;
        const qsizetype z = f.coupon(QStringLiteral("Z00.0"));
        f.visit(z, "027", 1);
        f.visit(z, "027", 2);
        formCases(f.table, caseBook(), "1");
        QCOMPARE(f.numbers(), (QList<int> { 0, 0, 0, 0, 0, 0, 0 }));
    }
    {
        // cases numbered within each coupon; a child's case; the classes that count
        CaseFixture f;
        const qsizetype first = f.coupon();
        f.visit(first, "027", 1, "П1");
        f.visit(first, "027", 2, "П2");
        f.visit(first, "001", 3, "ДА");
        f.visit(first, "001", 4, "ПУ");
        const qsizetype second = f.coupon(QStringLiteral("J06.9"), 10);
        f.visit(second, "027", 1);
        f.visit(second, "027", 2);
        formCases(f.table, caseBook(), "1");
        // Numbering restarts in each coupon. In the first coupon the 001 visits are case 1
        // although they come later in date and table order. Classes П1, П2, ДА and ПУ all count.
        // The age-10 coupon's case costs the second slot, 600.
        QCOMPARE(f.numbers(), (QList<int> { 2, 2, 1, 1, 1, 1 }));
        QCOMPARE(
            f.costs(), (QStringList { "500.0000", "0.0000", "700.0000", "0.0000", "600.0000", "0.0000" }));
    }
    {
        // a first row with a level outside 3 to 5 costs 0, not the case before it
        CaseFixture f;
        const qsizetype c = f.coupon();
        f.visit(c, "001", 1);
        f.visit(c, "001", 2);
        // The level-6 row still counts towards case 2 and is its earliest row, so the case costs
        // 0. The cost does not move to the day-4 row.
        f.visit(c, "027", 3, "П", "6");
        f.visit(c, "027", 4, "П", "4");
        formCases(f.table, caseBook(), "1");
        QCOMPARE(f.numbers(), (QList<int> { 1, 1, 2, 2 }));
        QCOMPARE(f.costs(), (QStringList { "700.0000", "0.0000", "0.0000", "0.0000" }));
    }
}

void TestPricing::casesOfMoreThanFiftyVisits()
{
    CaseFixture f;
    const qsizetype c = f.coupon();
    // The days cycle through 1 to 28, so day 1 occurs three times, at i = 0, 28 and 56.
    for (int i = 0; i < 60; ++i)
        f.visit(c, "027", 1 + i % 28);
    formCases(f.table, caseBook(), "1");
    int priced = 0;
    for (const WorkRow &r : f.table.rows) {
        // All 60 visits are expected to stay in one case.
        QCOMPARE(r.caseNumber, 1);
        if (!r.caseCost.isZero())
            ++priced;
    }
    QCOMPARE(priced, 1);
    // Of the rows dated day 1, the first in table order is the one expected to carry the cost.
    QCOMPARE(f.table.rows.first().caseCost, rub("500")); // day 1 comes first
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPricing)
#include "tst_pricing.moc"
