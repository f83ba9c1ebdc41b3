// The checks of budget coupons ("статалоныбюд.prn") and of paid, voluntary
// and other ones ("статалоныдр.prn"): the tests of the walk over the service
// lines with a doctor, the MES tests on the budget licences, the sections
// after the walk, which payment kinds each setting reads, and the missing period.
#include "CheckFixture.h"
#include "checks/BudgetCheck.h"
#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/OmsCheck.h"
#include "platform/Error.h"

#include <QTest>

using namespace CheckFixture;

namespace {

// Every service line carries this diagnosis, the same as the main diagnosis that coupon() gives,
// so a line's diagnosis matches the coupon unless a case changes it.
const QString dx = QStringLiteral("J06.9");
// Prefix of the usual patient's walk findings: card 100, then the name, then the visit date
// 04.03.2019 that coupon() sets by default.
const QString head = QStringLiteral("100 Иванов Иван Иванович 04.03.2019");
// Suffix of the walk findings. Only the operator-of-the-earliest-line row expects a different
// ending, "автор ввода не известен".
const QString author = QStringLiteral(" автор ввода Оператор");
// Prefix of the section findings: the name and the fixture's birth date of 17.05.1980.
const QString patient = QStringLiteral("Иванов Иван Иванович 17.05.1980");

// The usual patient's budget coupon with a MES that fits its licences.
CouponBuilder budgetCoupon(TestClinic &clinic, const QString &card = QStringLiteral("100"),
    const QDate &visit = march(4), const QString &kind = QStringLiteral("2"))
{
    // Payment kind "2" is the default here, so runs of PaymentCheck::Budget read the coupon. The
    // fitting MES keeps the MES checks quiet, so a row's expectations hold only the finding it is
    // about.
    CouponBuilder b = coupon(clinic, card, visit, kind);
    b.set("K_Mes", fittingMes);
    return b;
}

using Build = std::function<void(TestClinic &)>;

// The caller owns the returned clinic, and the tests wrap it in unique_ptr. fillDirectories fixes
// today at 10.04.2019, which the first-line check in runListing depends on.
TestClinic *makeClinic()
{
    auto *clinic = new TestClinic;
    fillDirectories(*clinic);
    fillMesDirectories(*clinic);
    return clinic;
}

// Runs the check over all of March 2019 and writes the listing into the clinic's start directory.
// A wrong caption or a wrong first line becomes a single marker line, so the QCOMPARE that follows
// fails and shows the cause.
QStringList runListing(TestClinic &clinic, PaymentCheck check)
{
    PaymentCheckRequest request;
    request.check = check;
    request.from = march(1);
    request.to = march(31);
    request.listingDir = clinic.startDir();
    const PaymentCheckOutcome outcome = runPaymentCheck(clinic.db(), request);
    if (outcome.caption != QStringLiteral("Проверка закончена"))
        return { QStringLiteral("<caption %1>").arg(outcome.caption) };
    QStringList lines = listingLines(outcome.listingPath);
    if (lines.value(0) != QStringLiteral("Дата формирования 10.04.2019"))
        return { QStringLiteral("<first line %1>").arg(lines.value(0)) };
    // Drops the date line, so expected lists hold only findings.
    lines.removeFirst();
    return lines;
}

// The listing puts its sections after the walk in this order: doubles, then repeated visits, then
// sick leaves. Each header starts with six spaces.
const QString doublesHeader = QStringLiteral("      Дубли услуг");
const QString repeatHeader = QStringLiteral("      повторные посещения в один день к одному специалисту");
const QString sickHeader = QStringLiteral("      Больничные листы");

// The lines of the walk: those before the first section header.
QStringList walkLines(const QStringList &listing)
{
    // With no doubles header, indexOf gives -1 and mid(0, -1) returns the whole listing.
    return listing.mid(0, listing.indexOf(doublesHeader));
}

} // namespace

// Registering these types lets QTest take them as columns and QFETCH read them back.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(PaymentCheck)

class TestBudgetCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lineTests_data();
    void lineTests();
    void mesTests_data();
    void mesTests();
    void sections_data();
    void sections();
    void paymentKinds_data();
    void paymentKinds();
    void missingPeriod();
};

// Each row holds a Build that saves coupons into a fresh clinic, and the walk lines expected from
// PaymentCheck::Budget.
void TestBudgetCheck::lineTests_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QStringList>("walk");

    // Card "0101" starts with 0 but gives no finding, because its only line has no doctor.
    QTest::newRow("clean coupon, lines without a doctor not walked") << Build([](TestClinic &t) {
        budgetCoupon(t).line("101", "B01.047.001", march(4), 1, "1", dx).save();
        budgetCoupon(t, "0101").line("", "A11.12.009", march(4), 1, "1", dx).save();
    }) << QStringList();
    // The card finding comes once per line, so two lines give it twice. Card "1000" has a 0 only
    // after its first digit and is not listed.
    QTest::newRow("card beginning with 0, once per line")
        << Build([](TestClinic &t) {
               budgetCoupon(t, "0100")
                   .line("101", "B01.047.001", march(4), 1, "1", dx)
                   .line("101", "A11.12.009", march(4), 1, "1", dx)
                   .save();
               budgetCoupon(t, "1000").line("101", "B01.047.001", march(4), 1, "1", dx).save();
           })
        << QStringList { "0100 Иванов Иван Иванович 04.03.2019 № карты начинается с 0" + author,
               "0100 Иванов Иван Иванович 04.03.2019 № карты начинается с 0" + author };
    // A birth on the visit day gives no date finding. It makes the patient a child, though, so the
    // adult fittingMes fails the age check.
    QTest::newRow("birth after the visit") << Build([](TestClinic &t) {
        budgetCoupon(t).set("Dr", march(5)).line("101", "B01.047.001", march(4), 1, "1", dx).save();
        budgetCoupon(t, "101").set("Dr", march(4)).line("101", "B01.047.001", march(4), 1, "1", dx).save();
    })
                                           << QStringList { head + " Дата обращения раньше даты рождения"
                                                      + author,
                                                  // A newborn is a child: the adult MES does not fit.
                                                  "101 Иванов Иван Иванович 04.03.2019 " + fittingMes
                                                      + " не соответствует возрасту" + author };
    // A last-service date of 03.03 against a visit and line on 04.03 gives two findings. The
    // second names both dates.
    QTest::newRow("last service before the visit, and not the last line's date")
        << Build([](TestClinic &t) {
               budgetCoupon(t)
                   .set("D_P_Usl", march(3))
                   .line("101", "B01.047.001", march(4), 1, "1", dx)
                   .save();
           })
        << QStringList { head + " Дата обращения позже даты последней услуги" + author,
               "100 Иванов Иван Иванович 03.03.2019 04.03.2019 Дата оказания последней услуги не равна дате "
               "последней услуги"
                   + author };
    // Card 100 has a line on 06.03, after its filling on 04.03, and is listed once although it has
    // two lines. Card 101 is filled on 06.03 and is not listed.
    QTest::newRow("last service after filling, once per card") << Build([](TestClinic &t) {
        budgetCoupon(t)
            .line("101", "B01.047.001", march(4), 1, "1", dx)
            .line("101", "A11.12.009", march(6), 1, "1", dx)
            .save();
        budgetCoupon(t, "101").filled(march(6)).line("101", "B01.047.001", march(6), 1, "1", dx).save();
    }) << QStringList { head + " Дата заполнения раньше даты последней услуги" + author };
    // An empty main diagnosis yields both "not filled" and "check", while Z99.9 yields only
    // "check".
    QTest::newRow("sex and main diagnosis")
        << Build([](TestClinic &t) {
               budgetCoupon(t).set("W", " ").line("101", "B01.047.001", march(4), 1, "1", dx).save();
               budgetCoupon(t, "101")
                   .visit(march(4), "")
                   .line("101", "B01.047.001", march(4), 1, "1", dx)
                   .save();
               budgetCoupon(t, "102")
                   .visit(march(4), "Z99.9")
                   .line("101", "B01.047.001", march(4), 1, "1", dx)
                   .save();
           })
        << QStringList { head + " Не заполнен пол" + author,
               "101 Иванов Иван Иванович 04.03.2019 Не заполнен основной диагноз" + author,
               "101 Иванов Иван Иванович 04.03.2019 Проверьте основной диагноз" + author,
               "102 Иванов Иван Иванович 04.03.2019 Проверьте основной диагноз" + author };
    // All three lines carry Z99.9. The kind "2" line gives the concomitant finding and the kind
    // "1" line the main one; the kind "3" line gives nothing.
    QTest::newRow("diagnoses of the lines")
        << Build([](TestClinic &t) {
               budgetCoupon(t)
                   .line("101", "B01.047.001", march(4), 1, "2", "Z99.9")
                   .line("101", "A11.12.009", march(4), 1, "1", "Z99.9")
                   .line("101", "A11.12.009", march(4), 1, "3", "Z99.9")
                   .save();
           })
        << QStringList { head + " Проверьте сопутстующий диагноз в услугах" + author,
               head + " Проверьте основной диагноз в услугах" + author };
    // Doctor 202 belongs to group 2 of specialty 001 and gets the nurse finding. Doctor 999 is not
    // in the directory, and its mismatch shows an empty specialty. Each line also fails the
    // service's specialty 027.
    QTest::newRow("nurse and unknown doctor")
        << Build([](TestClinic &t) {
               budgetCoupon(t)
                   .line("202", "B01.047.001", march(4), 1, "1", dx)
                   .line("999", "B01.047.001", march(4), 1, "1", dx)
                   .save();
           })
        << QStringList { head + " введен код м/сестры " + author,
               head + " спец.услуги B01.047.001 027 Не соотв.спец.врача 202 001" + author,
               head + " не найден код врача в справочнике " + author,
               head + " спец.услуги B01.047.001 027 Не соотв.спец.врача 999 " + author };
    // An empty code and an unknown code both leave the service specialty blank, so each line also
    // gets a mismatch against doctor 101's 027.
    QTest::newRow("empty and unknown service codes")
        << Build([](TestClinic &t) {
               budgetCoupon(t)
                   .line("101", "", march(4), 1, "1", dx)
                   .line("101", "X99.001", march(4), 1, "1", dx)
                   .save();
           })
        << QStringList { head + " код услуги  не заполнен" + author,
               head + " спец.услуги   Не соотв.спец.врача 101 027" + author,
               head + " спец.услуги X99.001  Не соотв.спец.врача 101 027" + author };
    // Dental doctors are not spared here; an obstetric service of a man is listed, of a woman not.
    QTest::newRow("specialties") << Build([](TestClinic &t) {
        // Doctor 102's 064 mismatches the service's 027. Doctor 103 matches the obstetric
        // service's 001, yet the man gets a finding; the woman on card 101 gets none.
        budgetCoupon(t)
            .line("102", "B01.047.001", march(4), 1, "1", dx)
            .line("103", "B01.001.001", march(4), 1, "1", dx)
            .save();
        budgetCoupon(t, "101").set("W", "Ж").line("103", "B01.001.001", march(4), 1, "1", dx).save();
    })
                                 << QStringList { head
                                            + " спец.услуги B01.047.001 027 Не соотв.спец.врача 102 064"
                                            + author,
                                        head + " мужчине оказана услуга врача 001" + author };
    // The operator of the coupon of a card's earliest line signs the lines of all its coupons.
    QTest::newRow("operator of the card's earliest line")
        << Build([](TestClinic &t) {
               // Saved first but dated 05.03. Both findings show the same unknown author, and the
               // 04.03 line is listed first although its coupon is saved second.
               budgetCoupon(t, "0100", march(5))
                   .set("Pol", 1)
                   .line("101", "B01.047.001", march(5), 1, "1", dx)
                   .save();
               budgetCoupon(t, "0100").set("Pol", 7).line("101", "B01.047.001", march(4), 1, "1", dx).save();
           })
        << QStringList {
               "0100 Иванов Иван Иванович 04.03.2019 № карты начинается с 0 автор ввода не известен",
               "0100 Иванов Иван Иванович 05.03.2019 № карты начинается с 0 автор ввода не известен"
           };
}

// A new clinic per row keeps one row's coupons out of the next. Only the walk part of the listing
// is compared.
void TestBudgetCheck::lineTests()
{
    QFETCH(Build, build);
    QFETCH(QStringList, walk);
    std::unique_ptr<TestClinic> clinic(makeClinic());
    build(*clinic);
    QCOMPARE(walkLines(runListing(*clinic, PaymentCheck::Budget)), walk);
}

// Each row gives the MES, the patient's birth, the date of both lines and filling, and the
// findings without prefix and author.
void TestBudgetCheck::mesTests_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QDate>("rendered");
    QTest::addColumn<QStringList>("findings");

    // The child, born on 01.01.2010, is nine on the visit.
    const QDate adult = birth, child(2010, 1, 1);
    // The arguments come in a different order from the columns. This lambda pushes them in column
    // order: mes, birth, rendered, findings.
    const auto row
        = [&](const char *name, const QString &mes, const QStringList &findings, const QDate &patientBirth,
              const QDate &rendered) { QTest::newRow(name) << mes << patientBirth << rendered << findings; };
    row("fitting", fittingMes, {}, adult, march(4));
    // Each finding appears twice because the coupon in mesTests has two lines with a doctor, and
    // the MES is checked per line.
    row("ten characters", "4000271000", { " неверный МЭС", " неверный МЭС" }, adult, march(4));
    row("specialty with OMS licence only", "40004010001",
        { " 40004010001 не соответствует лицензии", " 40004010001 не соответствует лицензии" }, adult,
        march(4));
    // Licence "031" ends on 04.03.2019, so lines on 05.03 fall outside it.
    row("licence ended the day before", "40003110001",
        { " 40003110001 не соответствует лицензии", " 40003110001 не соответствует лицензии" }, adult,
        march(5));
    // Rendering on the end date itself still fits, so the end date counts as part of the licence.
    row("licence ending that day", "40003110001", {}, adult, march(4));
    // Per line, the clinic-level finding comes before the licence-level one.
    row("above the clinic and the licence", "50002710001",
        { " 50002710001 выше уровня ЛПУ", " 50002710001 выше уровня лицензии", " 50002710001 выше уровня ЛПУ",
            " 50002710001 выше уровня лицензии" },
        adult, march(4));
    row("above the clinic only", "50002910001",
        { " 50002910001 выше уровня ЛПУ", " 50002910001 выше уровня ЛПУ" }, adult, march(4));
    row("below both levels", "30002710001", {}, adult, march(4));
    // Licence "033" exists both with level 5 and without a letter. The fixture says the letterless
    // one takes the level before, so no finding appears.
    row("licence without letter takes the level before", "40003310001", {}, adult, march(4));
    // Licence "034" has no letter at all, so the MES is above the licence level but not above the
    // clinic's.
    row("licence without any letter", "40003410001",
        { " 40003410001 выше уровня лицензии", " 40003410001 выше уровня лицензии" }, adult, march(4));
    row("child MES for an adult", "40002720001",
        { " 40002720001 не соответствует возрасту", " 40002720001 не соответствует возрасту" }, adult,
        march(4));
    row("child MES for a child", "40002720001", {}, child, march(4));
    row("adult MES for a child", fittingMes,
        { " " + fittingMes + " не соответствует возрасту", " " + fittingMes + " не соответствует возрасту" },
        child, march(4));
    // Without a MES the fitting ambulatory MES of the diagnosis are named, per line.
    row("missing MES", "",
        { " не заполнен МЭС 40002710001", " не заполнен МЭС 40002710002", " не заполнен МЭС 40002710001",
            " не заполнен МЭС 40002710002" },
        adult, march(4));
    // For a child only the child MES of J06.9 is named, once per line. For the adult in the row
    // above, both fitting MES are named for each line.
    row("missing MES of a child", "", { " не заполнен МЭС 40002720001", " не заполнен МЭС 40002720001" },
        child, march(4));
}

// A budget coupon with two doctor lines on the rendered date. Its MES, birth and filling come from
// the row.
void TestBudgetCheck::mesTests()
{
    QFETCH(QString, mes);
    QFETCH(QDate, birth);
    QFETCH(QDate, rendered);
    QFETCH(QStringList, findings);
    std::unique_ptr<TestClinic> clinic(makeClinic());
    budgetCoupon(*clinic)
        .set("K_Mes", mes)
        .set("Dr", birth)
        .filled(rendered)
        .line("101", "B01.047.001", rendered, 1, "1", dx)
        .line("101", "A11.12.009", rendered, 1, "1", dx)
        .save();
    // The visit stays 04.03 even when lines are rendered on 05.03, so the prefix is fixed.
    const QString prefix = QStringLiteral("100 Иванов Иван Иванович 04.03.2019");
    QStringList expected;
    for (const QString &f : findings)
        expected << prefix + f + author;
    QCOMPARE(walkLines(runListing(*clinic, PaymentCheck::Budget)), expected);
}

// Each row gives a Build and the listing from the doubles header to the end.
void TestBudgetCheck::sections_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QStringList>("sections");

    // Every doctor's doubles count, a dental doctor's too.
    QTest::newRow("service doubles of every doctor")
        << Build([](TestClinic &t) {
               // The two same-day B01.047.001 lines of doctor 102 are one double even though the
               // second has its own K_ss. The A11.12.009 lines fall on different days and are not
               // doubles.
               budgetCoupon(t)
                   .line("102", "B01.047.001", march(4), 1, "1", dx)
                   .line("102", "B01.047.001", march(4), 1, "1", dx)
                   .lineField("K_ss", "201")
                   .line("101", "A11.12.009", march(4), 1, "1", dx)
                   .line("101", "A11.12.009", march(5), 1, "1", dx)
                   .save();
           })
        << QStringList { doublesHeader,
               patient
                   + " № карты 100 даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуга "
                     "B01.047.001 102 "
                     "04.03.2019",
               repeatHeader, sickHeader };
    // Each day's group is listed once, under its first card. The repeated-visit section holds only
    // the 04.03 group of three and nothing for the 05.03 pair.
    QTest::newRow("repeated visits: three coupons, not two")
        << Build([](TestClinic &t) {
               for (const QString card : { "100", "101", "102" })
                   budgetCoupon(t, card).line("101", "B01.047.002", march(4), 1, "1", dx).save();
               for (const QString card : { "103", "104" })
                   budgetCoupon(t, card, march(5)).line("101", "B01.047.002", march(5), 1, "1", dx).save();
           })
        << QStringList { doublesHeader,
               patient
                   + " № карты 100 даты обр 04.03.2019, 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9, "
                     "J06.9,  "
                     "услуга B01.047.002 101 04.03.2019",
               patient
                   + " № карты 103 даты обр 05.03.2019, 05.03.2019,  диагнозы J06.9, J06.9,  услуга "
                     "B01.047.002 "
                     "101 05.03.2019",
               repeatHeader,
               patient
                   + " № карты 100 даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуги "
                     "B01.047.002, "
                     "B01.047.002,  101  дата оказ.04.03.2019",
               sickHeader };
    // Lines before 2007 are listed between the repeat and sick headers, with or without a doctor,
    // ordered by card though card 100 is saved last. The line of 01.01.2007 is not listed.
    QTest::newRow("lines before 2007, by card, with or without a doctor")
        << Build([](TestClinic &t) {
               budgetCoupon(t, "200")
                   .line("", "A11.12.009", QDate(2006, 12, 31), 1, "1", dx)
                   .line("101", "B01.047.001", QDate(2007, 1, 1), 1, "1", dx)
                   .save();
               budgetCoupon(t, "100").line("101", "B01.047.001", QDate(2006, 6, 1), 1, "1", dx).save();
           })
        << QStringList { doublesHeader, repeatHeader,
               patient + " № карты 100 даты обр ' услуга B01.047.001  01.06.2006",
               patient + " № карты 200 даты обр ' услуга A11.12.009  31.12.2006", sickHeader };
    // Neither coupon has service lines. Only card 101, opened on 10.03 and closed on 05.03, is
    // listed.
    QTest::newRow("sick leaves")
        << Build([](TestClinic &t) {
               budgetCoupon(t, "101").set("Bl", "1").set("Db_ot", march(10)).set("Db_za", march(5)).save();
               budgetCoupon(t, "102").set("Bl", "1").set("Db_ot", march(1)).set("Db_za", march(5)).save();
           })
        << QStringList { doublesHeader, repeatHeader, sickHeader,
               patient + " № карты 101 дата обр 04.03.2019 дата открытия > даты закрытия" };
}

// Compares everything from the doubles header on, so the walk lines of these coupons do not matter
// here.
void TestBudgetCheck::sections()
{
    QFETCH(Build, build);
    QFETCH(QStringList, sections);
    std::unique_ptr<TestClinic> clinic(makeClinic());
    build(*clinic);
    const QStringList listing = runListing(*clinic, PaymentCheck::Budget);
    QCOMPARE(listing.mid(listing.indexOf(doublesHeader)), sections);
}

// The budget check reads only kind "2"; the other check reads "3", "4" and "5". OMS coupons ("1")
// appear in neither.
void TestBudgetCheck::paymentKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inBudget");
    QTest::addColumn<bool>("inOther");
    QTest::newRow("OMS") << "1" << false << false;
    QTest::newRow("budget") << "2" << true << false;
    QTest::newRow("paid") << "3" << false << true;
    QTest::newRow("voluntary insurance") << "4" << false << true;
    QTest::newRow("other") << "5" << false << true;
}

void TestBudgetCheck::paymentKinds()
{
    QFETCH(QString, kind);
    QFETCH(bool, inBudget);
    QFETCH(bool, inOther);
    std::unique_ptr<TestClinic> clinic(makeClinic());
    // Card "0100" gives exactly one finding, so seeing it in a walk shows that the check read the
    // coupon.
    budgetCoupon(*clinic, "0100", march(4), kind).line("101", "B01.047.001", march(4), 1, "1", dx).save();
    // Filled in April: outside the period whatever its kind.
    budgetCoupon(*clinic, "0200", march(4), kind)
        .filled(QDate(2019, 4, 1))
        .line("101", "B01.047.001", march(4), 1, "1", dx)
        .save();
    // Card "0200" never appears, because its April filling date is outside the March period.
    const QStringList listed { "0100 Иванов Иван Иванович 04.03.2019 № карты начинается с 0" + author };
    QCOMPARE(walkLines(runListing(*clinic, PaymentCheck::Budget)), inBudget ? listed : QStringList());
    QCOMPARE(walkLines(runListing(*clinic, PaymentCheck::Other)), inOther ? listed : QStringList());
    // Each run writes its own listing file even when it holds no findings.
    QVERIFY(QFile::exists(QDir(clinic->startDir()).filePath("статалоныбюд.prn")));
    QVERIFY(QFile::exists(QDir(clinic->startDir()).filePath("статалоныдр.prn")));
}

// With no end date the request is refused with an Error, and no listing file is written.
void TestBudgetCheck::missingPeriod()
{
    std::unique_ptr<TestClinic> clinic(makeClinic());
    PaymentCheckRequest request;
    request.check = PaymentCheck::Other;
    request.from = march(1);
    request.listingDir = clinic->startDir();
    try {
        runPaymentCheck(clinic->db(), request);
        // Reached only if runPaymentCheck returns without throwing.
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.text(), missingConditionsMessage());
    }
    QVERIFY(!QFile::exists(QDir(clinic->startDir()).filePath("статалоныдр.prn")));
}

// The moc include is needed because TestBudgetCheck is a Q_OBJECT declared in this .cpp.
QTEST_GUILESS_MAIN(TestBudgetCheck)
#include "tst_budgetcheck.moc"
