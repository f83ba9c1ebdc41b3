// The four listing checks beside the coupon check: policy series, archive
// doubles, non-residents against the registry, war veterans; and the rules
// they read documents, policies and names by.
#include "CheckFixture.h"
#include "checks/CheckText.h"
#include "checks/OmsCheck.h"
#include "entry/FieldRules.h"
#include "platform/Error.h"

#include <QTest>

using namespace CheckFixture;

namespace {

// Runs the OMS listing checks through runOmsCheck and tests the field rules they share. listed
// builds the request, runs one check over a period and returns the listing lines after the date
// line. When the first line is not the expected date line, it returns all lines behind a "<no date
// line>" marker so that QCOMPARE shows the difference. nonResident and registryRow make a matching
// coupon and registry row for card 300. Each NonResidentCase changes one or both of them before
// they are stored. The other slots test the ENP test, the document masks and the name rules, run
// each check on hand-built data, and expect an Error when docs.dbf is missing or the listing
// cannot be written.
QStringList listed(
    TestClinic &clinic, OmsCheck check, const QDate &from = march(1), const QDate &to = march(31))
{
    OmsCheckRequest request;
    request.check = check;
    request.from = from;
    request.to = to;
    request.listingDir = clinic.startDir();
    const OmsCheckOutcome outcome = runOmsCheck(clinic.db(), clinic.config(), request);
    QStringList lines = listingLines(outcome.listingPath);
    if (lines.value(0) != QStringLiteral("Дата формирования 10.04.2019"))
        return QStringList { QStringLiteral("<no date line>") } + lines;
    return lines.mid(1);
}

// A non-resident coupon of card 300 with a visit line, and its registry row.
CouponBuilder nonResident(TestClinic &clinic, const QString &card = QStringLiteral("300"))
{
    // Returned unsaved, so a case can change it before save(). Policy, card, names and birth date
    // match registryRow. Terr 1122 lets the coupon be checked, since nonResidentsOrderAndCount
    // expects one with Terr 1137 to be left out.
    CouponBuilder b(clinic.db());
    b.patient("Петров", "Петр", "Петрович", "М", QDate(1970, 1, 1))
        .policy("1250345712345671")
        .card(card)
        .visit(march(4), "J06.9")
        .set("Terr", "1122")
        .set("Company", "5501")
        .line("101", "B01.047.001", march(4));
    return b;
}

// Agrees field by field with nonResident's coupon, so an unchanged pair gives no finding. Going by
// the passport cases below, the Pasp text reads as series "12 34" and number "567890".
QVariantMap registryRow(const QString &card = QStringLiteral("300"))
{
    return { { "SNPOL", "1250345712345671" }, { "NubKar", card }, { "Family", "Петров" }, { "Name", "Петр" },
        { "Father", "Петрович" }, { "Dr", QDate(1970, 1, 1) }, { "C_GR", "643" }, { "C_DOC", 14 },
        { "Pasp", "12 34 567890" }, { "O_Sl", "0" } };
}

// The start of findings on card 300's coupon, matching nonResident's data, with two blanks before
// the card number.
const QString registryPrefix = QStringLiteral(
    "в файле регистратуры по карте  300 дата обращения 04.03.2019 диагноз J06.9 дата заполнения "
    "04.03.2019");

// change edits the unsaved coupon and the registry row; lines is the whole listing expected.
struct NonResidentCase
{
    std::function<void(CouponBuilder &, QVariantMap &)> change;
    QStringList lines;
};

// Rebuilt on each call. nonResidents_data takes the keys and nonResidents looks each case up again
// by name.
QMap<QString, NonResidentCase> nonResidentCases()
{
    const QString p = registryPrefix;
    QMap<QString, NonResidentCase> c;
    // The pair is left as it is, so no lines are expected.
    c["registry agrees"] = { [](CouponBuilder &, QVariantMap &) {}, {} };
    // Moving the registry row to card 301 leaves card 300 without a row. The single finding then
    // gives the coupon's patient, payment kind and company.
    c["no registry row"] = { [](CouponBuilder &, QVariantMap &r) { r["NubKar"] = "301"; },
        { "в файле регистратуры нет данных по карте 300 дата обращения 04.03.2019 диагноз J06.9 дата "
          "заполнения "
          "04.03.2019 Петров Петр Петрович 01.01.1970 вид оплаты 1 компания 5501" } };
    // A diagnosis without a subheading and a blank Sp1 each give a finding of their own. Both
    // start with a blank and carry no registry prefix.
    c["diagnosis and specialist"] = { [](CouponBuilder &b, QVariantMap &) {
                                         b.visit(march(4), "J06").set("Sp1", " ");
                                     },
        { " по карте  300 дата обращения 04.03.2019 диагноз J06 дата заполнения 04.03.2019 установить "
          "диагноз с "
          "подрубрикой ",
            " по карте  300 дата обращения 04.03.2019 диагноз J06 дата заполнения 04.03.2019 не заполнен "
            "специалист " } };
    // One line per differing field, in the order surname, name, patronymic, birth date, policy.
    // Пётр against Петр counts as a difference, and an empty patronymic is reported too.
    c["other patient data"] = { [](CouponBuilder &, QVariantMap &r) {
                                   r["Family"] = "Петрова";
                                   r["Name"] = "Пётр";
                                   r["Father"] = "";
                                   r["Dr"] = QDate(1970, 1, 2);
                                   r["SNPOL"] = "ЕЕ 1";
                               },
        { p + " фамилия Петрова Петров", p + " имя Пётр Петр", p + " отчество  Петрович",
            p + " дата рождения 02.01.1970 01.01.1970", p + " полис -ЕЕ 1- -1250345712345671-" } };
    // A blank citizenship code gives both the missing-code and the strange-code finding; 840 below
    // gives only the second.
    c["no citizenship"] = { [](CouponBuilder &, QVariantMap &r) { r["C_GR"] = " "; },
        { p + " не заполнен код гражданства", p + " странный код гражданства" } };
    c["foreign citizenship"]
        = { [](CouponBuilder &, QVariantMap &r) { r["C_GR"] = "840"; }, { p + " странный код гражданства" } };
    // Blanks around the text and a doubled blank inside are accepted, and so is a four-digit
    // series below.
    c["passport series with a blank"]
        = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = " 12 34  567890 "; }, {} };
    c["passport series of four digits"]
        = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = "1234 567890"; }, {} };
    // Series and number findings start "По карте 300" and carry no registry prefix.
    c["passport series with a dash"] = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = "12-34 567890"; },
        { "По карте 300 неверная серия паспорта" } };
    c["passport series of letters"] = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = "АБВГ 567890"; },
        { "По карте 300 неверная серия паспорта" } };
    // A number of five digits, one with a letter and a missing number all give the wrong-number
    // finding.
    c["passport number of five digits"]
        = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = "12 34 56789"; },
              { "По карте 300 неверный № паспорта" } };
    c["passport number with a letter"]
        = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = "12 34 56789А"; },
              { "По карте 300 неверный № паспорта" } };
    c["passport without number"] = { [](CouponBuilder &, QVariantMap &r) { r["Pasp"] = "12 34"; },
        { "По карте 300 неверный № паспорта" } };
    // Born a year after the case below, so under 14 on the visit day, and the passport is
    // reported.
    c["child with a passport"] = { [](CouponBuilder &b, QVariantMap &r) {
                                      b.patient("Петров", "Петр", "Петрович", "М", QDate(2006, 3, 5));
                                      r["Dr"] = QDate(2006, 3, 5);
                                  },
        { p + " у ребенка не может быть паспорта" } };
    // Born on the visit's day and month 14 years earlier, so 14 on that very day, and a passport
    // is allowed.
    c["child of 14 with a passport"] = { [](CouponBuilder &b, QVariantMap &r) {
                                            b.patient("Петров", "Петр", "Петрович", "М", QDate(2005, 3, 4));
                                            r["Dr"] = QDate(2005, 3, 4);
                                        },
        {} };
    // An O_Sl of 2 for the same child as above removes the passport finding.
    c["child with a passport and a representative"]
        = { [](CouponBuilder &b, QVariantMap &r) {
               b.patient("Петров", "Петр", "Петрович", "М", QDate(2006, 3, 5));
               r["Dr"] = QDate(2006, 3, 5);
               r["O_Sl"] = "2";
           },
              {} };
    // No document, an empty passport and a policy in series-and-number form give both the
    // no-document finding and the strange document code.
    c["no document, no ENP"] = { [](CouponBuilder &b, QVariantMap &r) {
                                    b.policy("ЕЕ 123456");
                                    r["SNPOL"] = "ЕЕ 123456";
                                    r["C_DOC"] = 0;
                                    r["Pasp"] = "";
                                },
        { "По карте 300 незаполнен документ и полис не ЕНП", p + " странный код документа" } };
    // The same with nonResident's ENP policy gives nothing.
    c["no document, ENP"] = { [](CouponBuilder &, QVariantMap &r) {
                                 r["C_DOC"] = 0;
                                 r["Pasp"] = "";
                             },
        {} };
    // A birth certificate: Roman numerals, a dash, capital Russian letters.
    c["birth certificate, policy failing the ENP test"] = { [](CouponBuilder &b, QVariantMap &r) {
                                                               b.policy("1250345712345672");
                                                               r["SNPOL"] = "1250345712345672";
                                                               r["C_DOC"] = 3;
                                                               r["Pasp"] = "IV-МЮ 123456";
                                                           },
        { p + " странный код документа" } };
    // Small letters fail the certificate mask, and together with a policy failing the ENP test
    // this is reported as no document.
    c["wrong birth certificate, policy failing the ENP test"] = { [](CouponBuilder &b, QVariantMap &r) {
                                                                     b.policy("1250345712345672");
                                                                     r["SNPOL"] = "1250345712345672";
                                                                     r["C_DOC"] = 3;
                                                                     r["Pasp"] = "IV-мю 123456";
                                                                 },
        { "По карте 300 незаполнен документ", p + " странный код документа" } };
    // The same bad certificate with a series policy: the no-document finding drops out and only
    // the code finding remains.
    c["wrong birth certificate, short policy"] = { [](CouponBuilder &b, QVariantMap &r) {
                                                      b.policy("ЕЕ 123456");
                                                      r["SNPOL"] = "ЕЕ 123456";
                                                      r["C_DOC"] = 3;
                                                      r["Pasp"] = "IV-мю 123456";
                                                  },
        { p + " странный код документа" } };
    // Differs from the failing-ENP certificate case only in document type and text, and here the
    // no-document finding appears as well.
    c["document type without a series mask"] = { [](CouponBuilder &b, QVariantMap &r) {
                                                    b.policy("1250345712345672");
                                                    r["SNPOL"] = "1250345712345672";
                                                    r["C_DOC"] = 21;
                                                    r["Pasp"] = "X 123456";
                                                },
        { "По карте 300 незаполнен документ", p + " странный код документа" } };
    // Type 9 with the valid ENP policy passes without any finding.
    c["foreign passport with ENP"] = { [](CouponBuilder &, QVariantMap &r) {
                                          r["C_DOC"] = 9;
                                          r["Pasp"] = "AB 1234567";
                                      },
        {} };
    return c;
}

// A row for the Nerpen table, under that table's field names.
QVariantMap nerpen(const QString &fam, const QString &im, const QString &ot, const QDate &birth)
{
    return { { "FAm", fam }, { "Im", im }, { "Ot", ot }, { "Dr", birth } };
}

} // namespace

class TestOmsChecks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enpTest_data();
    void enpTest();
    void documentMasks_data();
    void documentMasks();
    void veteranNames();
    void policySeries();
    void archiveDoubles();
    void nonResidents_data();
    void nonResidents();
    void nonResidentsOrderAndCount();
    void nonResidentsNeedDocs();
    void veterans();
    void listingThatCannotBeWritten();
};

// Each failing row differs from a passing one in a single respect: check digit, region, digit 8,
// length or a letter. Blanks around a valid policy still pass.
void TestOmsChecks::enpTest_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("passes");
    QTest::newRow("region 50, digit 8 is 7") << "1250345712345671" << true;
    QTest::newRow("region 67, digit 8 is 8") << "7767988812345670" << true;
    QTest::newRow("region 47, leading zeros") << "0047123800000007" << true;
    QTest::newRow("region 98") << "9998999700000001" << true;
    QTest::newRow("region 58") << "1258345712345673" << true;
    QTest::newRow("region 78") << "1278345712345679" << true;
    QTest::newRow("region 87") << "1287345712345678" << true;
    QTest::newRow("blanks around") << " 1250345712345671 " << true;
    QTest::newRow("wrong check digit") << "1250345712345672" << false;
    QTest::newRow("region 46") << "1246345712345678" << false;
    QTest::newRow("region 66") << "1266345712345673" << false;
    QTest::newRow("region 86") << "1286345712345679" << false;
    QTest::newRow("region 99") << "1299345712345674" << false;
    QTest::newRow("digit 8 is 6") << "1250345612345672" << false;
    QTest::newRow("15 digits") << "125034571234567" << false;
    QTest::newRow("17 digits") << "12503457123456710" << false;
    QTest::newRow("a letter") << "125034571234567А" << false;
    QTest::newRow("series and number") << "АБ 1234567890123" << false;
    QTest::newRow("empty") << "" << false;
}

void TestOmsChecks::enpTest()
{
    QFETCH(QString, policy);
    // QTEST compares the result with the passes column of the current row.
    QTEST(passesEnpTest(policy), "passes");
}

// Each row is judged twice, once with the default reading of the series mask and once with the
// Check reading. The number mask is always six nines.
void TestOmsChecks::documentMasks_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("seriesMask");
    QTest::addColumn<bool>("atEntry");
    QTest::addColumn<bool>("inChecks");
    // A plain passport passes either way, and a dashed one passes neither way.
    QTest::newRow("passport") << "12 34"
                              << "567890"
                              << "99 99" << true << true;
    QTest::newRow("passport with a dash") << "12-34"
                                          << "567890"
                                          << "99 99" << false << false;
    // Certificate series pass only in checks, with Roman or Russian numerals. They fail with small
    // letters, without the dash, with a non-numeral or with a five-digit number.
    QTest::newRow("birth certificate") << "IV-МЮ"
                                       << "123456"
                                       << "R-ББ" << false << true;
    QTest::newRow("birth certificate, Russian numerals") << "ХЛ-АБ"
                                                         << "123456"
                                                         << "R-ББ" << false << true;
    QTest::newRow("birth certificate, small letters") << "IV-мю"
                                                      << "123456"
                                                      << "R-ББ" << false << false;
    QTest::newRow("birth certificate without dash") << "IVМЮ"
                                                    << "123456"
                                                    << "R-ББ" << false << false;
    QTest::newRow("birth certificate, not a numeral") << "IQ-МЮ"
                                                      << "123456"
                                                      << "R-ББ" << false << false;
    QTest::newRow("birth certificate, short number") << "IV-МЮ"
                                                     << "12345"
                                                     << "R-ББ" << false << false;
    // An empty mask accepts an empty series with the default reading, but not with the Check
    // reading.
    QTest::newRow("empty mask, empty series") << ""
                                              << "123456"
                                              << "" << true << false;
}

void TestOmsChecks::documentMasks()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, seriesMask);
    using FieldRules::SeriesMaskReading;
    QTEST(FieldRules::documentMatchesMasks(series, number, seriesMask, "999999"), "atEntry");
    QTEST(FieldRules::documentMatchesMasks(series, number, seriesMask, "999999", SeriesMaskReading::Check),
        "inChecks");
}

void TestOmsChecks::veteranNames()
{
    using FieldRules::LetterAfterBlank;
    // Blanks are trimmed and the first letter and the one after a dash become capitals; the other
    // letters become small. With LetterAfterBlank::Lower a word after a blank starts small, as the
    // next line shows.
    QCOMPARE(FieldRules::surnameAtSave("  римская-корсакова ", LetterAfterBlank::Lower),
        QStringLiteral("Римская-Корсакова"));
    QCOMPARE(FieldRules::surnameAtSave("ДЕ ЛА КРУЗ", LetterAfterBlank::Lower), QStringLiteral("Де ла круз"));
    // In a first name the letter after a dash stays small, unlike in the surname above.
    QCOMPARE(
        FieldRules::firstNameAtSave("анна-МАРИЯ ", LetterAfterBlank::Lower), QStringLiteral("Анна-мария"));
    QCOMPARE(
        FieldRules::firstNameAtSave("анна мария", LetterAfterBlank::Lower), QStringLiteral("Анна мария"));
}

// The data holds mirror cases: КГ 123 is expected under company 2778 but not 2779, and УА 5 under
// 2779 but not 2778.
void TestOmsChecks::policySeries()
{
    TestClinic clinic;
    fillDirectories(clinic);
    // Creates and saves one coupon of the 4th with one line; the kind defaults to 1.
    const auto add = [&](const QString &card, const QString &policy, const QString &insurer,
                         const QString &territory, const QString &kind = "1") {
        coupon(clinic, card, march(4), kind)
            .policy(policy)
            .set("Company", insurer)
            .set("Terr", territory)
            .line("101", "B01.047.001", march(4))
            .save();
    };
    // Card 408 is expected twice: once for its series with company 2778, and once more with
    // territory 1122.
    add("408", "КГ 1", "2778", "1122");
    add("400", "КГ 123", "2778", "1137");
    add("401", "КГ 123", "2779", "1137");
    add("402", "УА 5", "2779", "1137");
    // The leading blank stays in the policy as listed.
    add("403", " АА 1", "5501", "1122");
    add("404", "АБ 1", "2778", "1137");
    // An ENP policy with company 2778 is expected only as a territory finding.
    add("405", "1250345712345671", "2778", "1122");
    add("406", "УА 5", "2778", "1137");
    // Cards 407 and 409 repeat КГ 1 with company 2778 under territory 1137, one in kind 2 and one
    // in small letters; neither may be listed.
    add("407", "КГ 1", "2778", "1137", "2");
    add("409", "кг 1", "2778", "1137");
    // Filled after the period, so it stays out.
    coupon(clinic, "410").policy("КГ 1").set("Company", "2778").filled(QDate(2019, 4, 1)).save();
    const QString head = QStringLiteral("Иванов Иван Иванович  № карты в статталоне ");
    // Lines are expected in card order, not in the order the coupons were added.
    QCOMPARE(listed(clinic, OmsCheck::PolicySeries),
        QStringList({ head + "400 дата обр 04.03.2019 полис КГ 123 код компании 2778",
            head + "402 дата обр 04.03.2019 полис УА 5 код компании 2779",
            head + "403 дата обр 04.03.2019 полис  АА 1 код компании 5501",
            head + "405 дата обр 04.03.2019 полис 1250345712345671 код компании 2778 код территории 1122",
            head + "408 дата обр 04.03.2019 полис КГ 1 код компании 2778",
            head + "408 дата обр 04.03.2019 полис КГ 1 код компании 2778 код территории 1122" }));
}

// Run with invalid dates, and the archive row of card 600 from the year before is still expected.
void TestOmsChecks::archiveDoubles()
{
    TestClinic clinic;
    fillDirectories(clinic);
    coupon(clinic, "500").line("101", "B01.047.001", march(4)).save();
    coupon(clinic, "600", QDate(2018, 6, 1)).line("101", "B01.047.001", QDate(2018, 6, 1)).save();
    coupon(clinic, "700").save();
    const auto archived
        = [&](const QString &card, const QDate &visit, const QString &diagnosis, const QString &fam) {
              clinic.insert("arxstat",
                  { { "Nub_k", card }, { "D_za", visit }, { "D_os", diagnosis },
                      { "D_zapol", visit.addDays(1) }, { "Fam", fam }, { "Im", "Иван" }, { "Ot", "Иванович" },
                      { "Dr", birth }, { "Vid_o", "2" }, { "Company", "2779" } });
          };
    archived("600", QDate(2018, 6, 1), "J06.9", "Сидоров");
    // A diagnosis in small letters still matches card 500's coupon of the 4th.
    archived("500", march(4), "j06.9", "Иванов");
    // Same card a day later: no match.
    archived("500", march(5), "J06.9", "Иванов");
    archived("501", march(4), "J06.9", "Иванов");
    // A different surname still matches, so the name is not part of the key.
    archived("500", march(4), "J06.9", "Петров");
    // J06 on card 700 is not listed.
    archived("700", march(4), "J06", "Иванов");
    QCOMPARE(listed(clinic, OmsCheck::ArchiveDoubles, QDate(), QDate()),
        QStringList(
            { "в архиве карта 500 дата обращения 04.03.2019 диагноз j06.9 дата заполнения 05.03.2019 Иванов "
              "Иван Иванович 17.05.1980 вид оплаты 2 компания 2779",
                "в архиве карта 500 дата обращения 04.03.2019 диагноз J06.9 дата заполнения 05.03.2019 "
                "Петров Иван "
                "Иванович 17.05.1980 вид оплаты 2 компания 2779",
                "в архиве карта 600 дата обращения 01.06.2018 диагноз J06.9 дата заполнения 02.06.2018 "
                "Сидоров Иван "
                "Иванович 17.05.1980 вид оплаты 2 компания 2779" }));
}

void TestOmsChecks::nonResidents_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : nonResidentCases().keys())
        QTest::newRow(qPrintable(name)) << name;
}

void TestOmsChecks::nonResidents()
{
    QFETCH(QString, name);
    // change runs before save() and before the registry insert, so both see its edits.
    const NonResidentCase c = nonResidentCases().value(name);
    TestClinic clinic;
    fillDirectories(clinic);
    // Writes the document types that the non-resident check needs, as nonResidentsNeedDocs shows.
    writeDocumentTypes(clinic.dbDir());
    CouponBuilder coupon = nonResident(clinic);
    QVariantMap row = registryRow();
    c.change(coupon, row);
    coupon.save();
    clinic.insert("registrat", row);
    QCOMPARE(listed(clinic, OmsCheck::NonResidents), c.lines);
}

void TestOmsChecks::nonResidentsOrderAndCount()
{
    TestClinic clinic;
    fillDirectories(clinic);
    writeDocumentTypes(clinic.dbDir());
    // A coupon with Vid_o 3 is still checked.
    nonResident(clinic, "300").set("Vid_o", "3").save();
    // Territory 1137 leaves this coupon out.
    nonResident(clinic, "299").set("Terr", "1137").save();
    // Filled after the period, so it is left out.
    nonResident(clinic, "298").filled(QDate(2019, 4, 1)).save();
    // Card 300 gets two registry rows. The row with another policy is inserted first and its
    // finding comes first, followed by the line counting the rows.
    QVariantMap second = registryRow();
    second["SNPOL"] = "ЕЕ 1";
    clinic.insert("registrat", second);
    clinic.insert("registrat", registryRow());
    // Every payment kind, only other territories; each registry row is compared.
    QCOMPARE(listed(clinic, OmsCheck::NonResidents),
        QStringList(
            { registryPrefix + " полис -ЕЕ 1- -1250345712345671-", registryPrefix + " введено 2 записей " }));
}

void TestOmsChecks::nonResidentsNeedDocs()
{
    TestClinic clinic;
    fillDirectories(clinic);
    // No document types are written here.
    nonResident(clinic).save();
    QString message;
    // If nothing is thrown, message stays empty and QVERIFY2 fails, so the throw is required. The
    // loop below then runs the other three checks without catching, so any Error from them would
    // fail the test.
    try {
        listed(clinic, OmsCheck::NonResidents);
    } catch (const Error &e) {
        message = e.text();
    }
    QVERIFY2(message.contains("docs.dbf"), qPrintable(message));
    // The other checks do not read it.
    for (OmsCheck check : { OmsCheck::PolicySeries, OmsCheck::ArchiveDoubles, OmsCheck::Veterans })
        listed(clinic, check);
}

void TestOmsChecks::veterans()
{
    TestClinic clinic;
    fillDirectories(clinic);
    // The Nerpen names are in the form the name rules give; the coupons below use other letter
    // cases.
    clinic.insert("Nerpen", nerpen("Римская-Корсакова", "Анна", "Петровна", QDate(1925, 5, 9)));
    clinic.insert("Nerpen", nerpen("Де ла круз", "Анна мария", "Петровна", QDate(1926, 1, 2)));
    clinic.insert("Nerpen", nerpen("Иванов", "Иван", "Иванович", QDate(1924, 1, 1)));
    const auto veteran = [&](const QString &card, const QString &fam, const QString &im, const QDate &birth) {
        CouponBuilder b(clinic.db());
        // Every coupon is flagged Vet 1, with its patronymic in small letters and diagnosis I10.
        b.patient(fam, im, "петровна", "Ж", birth).card(card).visit(march(4), "I10").set("Vet", 1);
        return b;
    };
    // Matches the first Nerpen row despite letter case. Service 9001 is entered on the 4th and
    // again on the 5th with extra arguments, which gives the first finding. 9002 has no doctor
    // code and gives the second. The 9003 lines with doctors 101 and 104 give none.
    veteran("801", "римская-корсакова", "АННА", QDate(1925, 5, 9))
        .line("101", "B01.047.001", march(4))
        .lineField("K_usl", "9001")
        .line("101", "B01.047.001", march(5), 1, "3")
        .lineField("K_usl", "9001")
        .line("", "B01.047.002", march(5), 1, "3")
        .lineField("K_usl", "9002")
        .line("101", "A11.12.009", march(4))
        .lineField("K_usl", "9003")
        .line("104", "A11.12.009", march(4))
        .lineField("K_usl", "9003")
        .save();
    // Matches the second Nerpen row with a small letter after each blank, so no finding.
    veteran("800", "де ла круз", "анна мария", QDate(1926, 1, 2)).line("101", "B01.047.001", march(4)).save();
    // No such row in Nerpen, so it is reported with the coupon's own letter case.
    veteran("802", "Иванова", "Анна", QDate(1925, 5, 9)).save();
    // Vet 0, so the coupon is not checked.
    veteran("803", "римская-корсакова", "АННА", QDate(1925, 5, 9)).set("Vet", 0).save();
    // Filled after the period, so the coupon is not checked.
    veteran("804", "Иванова", "Анна", QDate(1925, 5, 9)).filled(QDate(2019, 4, 1)).save();
    const QString tail = QStringLiteral(" по карте 801 дата обращения 04.03.2019 диагноз I10 дата заполнения "
                                        "04.03.2019 римская-корсакова АННА "
                                        "петровна 09.05.1925");
    // The Nerpen row that has no coupon gives no line.
    QCOMPARE(listed(clinic, OmsCheck::Veterans),
        QStringList(
            { "услуга 9001 введена и по основному диагнозу и в дополнительном обследовании участников ВОВ "
                    + tail,
                " по услуге 9002 не введен ни код врача ни м/сестры " + tail,
                "в файле участников ВОВ нет данных по карте 802 дата обращения 04.03.2019 диагноз I10 дата "
                "заполнения "
                "04.03.2019 Иванова Анна петровна 09.05.1925" }));
}

void TestOmsChecks::listingThatCannotBeWritten()
{
    TestClinic clinic;
    fillDirectories(clinic);
    OmsCheckRequest request;
    request.check = OmsCheck::Veterans;
    // The folder does not exist, so writing fails and the Error text must name the listing file.
    request.listingDir = QDir(clinic.startDir()).filePath("нет такой папки");
    QString message;
    try {
        runOmsCheck(clinic.db(), clinic.config(), request);
    } catch (const Error &e) {
        message = e.text();
    }
    QVERIFY2(message.contains("уч_ВОВ.prn"), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestOmsChecks)
#include "tst_omschecks.moc"
