// The listing "статалоны.prn" of the coupon check: each case builds coupons
// that must be reported beside near misses that must not, and compares the
// whole listing, section by section.
#include "CheckFixture.h"
#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/OmsCheck.h"

#include <QTest>

using namespace CheckFixture;

namespace {

// Runs the coupon check's listing writer once per named case, each on a fresh test clinic, and
// compares the file after its date line with the listing the case expects. cases() maps each name
// to a build function and to the findings expected per section. The build function makes coupons
// through the fixture's builder, for the payment kind of the data row. Sections are numbered 1 to
// 10 by their position in sectionHeaders, and the two empty entries are sections printed without a
// header line. listingOf turns the findings into the full expected text, so every case also checks
// that empty sections keep their headers.
const QStringList sectionHeaders = {
    QString(), // last service date
    QStringLiteral("      Дубли услуг"),
    QStringLiteral("      Дубли сестринских услуг"),
    QStringLiteral("      Дубли услуг одна и та же услуга в один день у разных врачей"),
    QStringLiteral("      Первичный и повторный прием в один день"),
    QStringLiteral("      повторные посещения в один день к одному специалисту"),
    QString(), // visit date without service
    QStringLiteral("      Больничные листы"),
    QStringLiteral("      на один № карты разные больные"),
    QStringLiteral("    соответствие файла услуг файлу статталонов"),
};

using Sections = QMap<int, QStringList>;

// The whole listing after its date line: every header, the findings of each
// section (numbered from 1) and the closing line.
QStringList listingOf(const Sections &findings)
{
    // value() gives an empty list for an absent section, so that section adds only its header.
    // With no findings the result is the eight non-empty headers plus the closing line, nine lines
    // in all; fileFormat counts these and the date line as ten.
    QStringList lines;
    for (int section = 1; section <= sectionHeaders.size(); ++section) {
        // Sections 1 and 7 have empty headers, so their findings follow the lines of the section
        // before with nothing in between.
        if (!sectionHeaders[section - 1].isEmpty())
            lines << sectionHeaders[section - 1];
        lines << findings.value(section);
    }
    // The closing line is written even when every section is empty.
    return lines << QStringLiteral("другие ошибки в файле ошибки.xlsx");
}

// The patient as the expected findings show it for coupons made by coupon(). The card-sharing case
// relies on this birth date being one day before that of a builder-made patient with the same
// names.
const QString patient = QStringLiteral("Иванов Иван Иванович 17.05.1980");

using Build = std::function<void(TestClinic &, const QString &kind)>;

// One test row: the coupons to create and what each section must list afterwards.
struct Case
{
    // Called once, on a fresh clinic with filled directories, with the row's payment kind.
    Build build;
    // Maps a section number to its lines in file order; any section left out must be empty.
    Sections findings;
};

// Rebuilt on each call. sections_data takes the keys as row names and sections looks the case up
// again by name, so both see the same map. Rows run in QMap key order, alphabetical by name.
QMap<QString, Case> cases()
{
    QMap<QString, Case> c;
    // The control case: each coupon's visit day has a line and each service appears once per
    // doctor and day, so the listing must hold headers only.
    c["clean coupons"] = { [](TestClinic &t, const QString &kind) {
                              coupon(t, "100", march(4), kind).line("101", "B01.047.001", march(4)).save();
                              coupon(t, "101", march(5), kind)
                                  .line("101", "B01.047.001", march(5))
                                  .line("102", "A16.07.002", march(6))
                                  .save();
                          },
        {} };
    // D_P_Usl is set to the 7th while the only line is on the 4th. The section 1 finding shows
    // both days, the set value first.
    c["last service date"] = { [](TestClinic &t, const QString &kind) {
                                  coupon(t, "100", march(4), kind)
                                      .set("D_P_Usl", march(7))
                                      .line("101", "B01.047.001", march(4))
                                      .save();
                                  // Near miss: D_P_Usl equals the day of this coupon's latest
                                  // line, so the coupon stays out of section 1.
                                  coupon(t, "101", march(5), kind)
                                      .set("D_P_Usl", march(6))
                                      .line("101", "B01.047.001", march(5))
                                      .line("101", "A11.12.009", march(6))
                                      .save();
                              },
        { { 1,
            { "100 Иванов Иван Иванович 07.03.2019 04.03.2019 Дата оказания последней услуги не равна дате "
              "последней услуги" } } } };
    // One service of one doctor twice on a day in one coupon (the lines differ
    // by nurse), a dental doctor's double and one on another day.
    c["service doubles"] = { [](TestClinic &t, const QString &kind) {
                                // Only doctor 101's B01.047.001 pair reaches section 2, and the
                                // same pair shows again in section 5 with card 100 given once per
                                // line. Doctor 102's A16.07.002 pair and the A11.12.009 lines on
                                // the 4th and the 5th must appear in no section.
                                coupon(t, "100", march(4), kind)
                                    .line("101", "B01.047.001", march(4))
                                    .lineField("K_ss", "201")
                                    .line("101", "B01.047.001", march(4))
                                    .line("102", "A16.07.002", march(4))
                                    .lineField("K_ss", "201")
                                    .line("102", "A16.07.002", march(4))
                                    .line("101", "A11.12.009", march(4))
                                    .line("101", "A11.12.009", march(5))
                                    .save();
                            },
        { { 2,
              { patient
                  + " № карты 100 даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуга "
                    "B01.047.001 101 "
                    "04.03.2019" } },
            { 5,
                { patient
                    + " № карты №100 , №100 ,  даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  "
                      "услуги "
                      "B01.047.001 , B01.047.001 ,  04.03.2019" } } } };
    // Three lines without a doctor: nurse 201 twice and nurse 202 once. The second 201 line also
    // carries another K_usl but still pairs with the first, which gives the one section 3 finding
    // under nurse 201. The 202 line has no partner.
    c["nurse doubles"] = { [](TestClinic &t, const QString &kind) {
                              coupon(t, "100", march(4), kind)
                                  .line("", "A11.12.009", march(4))
                                  .lineField("K_ss", "201")
                                  .line("", "A11.12.009", march(4))
                                  .lineField("K_ss", "201")
                                  .lineField("K_usl", "2001")
                                  .line("", "A11.12.009", march(4))
                                  .lineField("K_ss", "202")
                                  .save();
                          },
        { { 3,
            { patient
                + " № карты 100 даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуга A11.12.009 "
                  "201 "
                  "04.03.2019" } } } };
    // Three doctors give two lines that differ from the first; two doctors one.
    c["one service of other doctors"] = { [](TestClinic &t, const QString &kind) {
                                             // Section 4 names only the doctors other than the
                                             // first line's, here 103 and 104 for A11.12.009.
                                             // A04.20.001 has only 103 besides 101 and must stay
                                             // out.
                                             coupon(t, "100", march(4), kind)
                                                 .line("101", "A11.12.009", march(4))
                                                 .line("103", "A11.12.009", march(4))
                                                 .line("104", "A11.12.009", march(4))
                                                 .line("101", "A04.20.001", march(4))
                                                 .line("103", "A04.20.001", march(4))
                                                 .save();
                                         },
        { { 4,
            { patient
                + " № карты 100 даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуга A11.12.009 "
                  "врачи 103 , 104 ,  04.03.2019" } } } };
    // Two coupons on a day: first and repeated reception, but one counted
    // line of another coupon is not yet a repeated visit.
    c["first and repeat reception"] = {
        [](TestClinic &t, const QString &kind) {
            // Cards 100 and 101 on the 4th give the section 5 finding, which lists both cards,
            // dates, diagnoses and services in coupon order.
            coupon(t, "100", march(4), kind).line("101", "B01.047.001", march(4)).save();
            coupon(t, "101", march(4), kind).line("101", "B01.047.002", march(4)).save();
            // The pair on the 5th is the near miss. Its second coupon's service is B01.001.001,
            // and no section may list the pair.
            coupon(t, "102", march(5), kind).line("101", "B01.047.001", march(5)).save();
            coupon(t, "103", march(5), kind).line("101", "B01.001.001", march(5)).save();
        },
        { { 5,
            { patient
                + " № карты №100 , №101 ,  даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуги "
                  "B01.047.001 , B01.047.002 ,  04.03.2019" } } }
    };
    // Three coupons at one doctor on a day: two lines of other coupons than the first.
    c["repeated visits"]
        = { [](TestClinic &t, const QString &kind) {
               // Three one-line coupons with one doctor, one service and one day. Expected are a
               // section 2 finding under the first card with three visit dates, a section 5
               // finding with all three cards, and a section 6 finding with two services, one for
               // each coupon after the first.
               for (const QString card : { "100", "101", "102" })
                   coupon(t, card, march(4), kind).line("101", "B01.047.002", march(4)).save();
           },
              { { 2,
                    { patient
                        + " № карты 100 даты обр 04.03.2019, 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9, "
                          "J06.9,  "
                          "услуга B01.047.002 101 04.03.2019" } },
                  { 5,
                      { patient
                          + " № карты №100 , №101 , №102 ,  даты обр 04.03.2019, 04.03.2019, 04.03.2019,  "
                            "диагнозы J06.9, "
                            "J06.9, J06.9,  услуги B01.047.002 , B01.047.002 , B01.047.002 ,  04.03.2019" } },
                  { 6,
                      { patient
                          + " № карты 100 даты обр 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9,  услуги "
                            "B01.047.002, "
                            "B01.047.002,  101  дата оказ.04.03.2019" } } } };
    // A visit tariff that ended before the period makes no visit.
    c["ended visit tariff"] = {
        [](TestClinic &t, const QString &kind) {
            // Same shape as the repeated-visits case, with B01.047.009 of doctor 104. The section
            // 2 double remains, while sections 5 and 6 must stay empty.
            for (const QString card : { "100", "101", "102" })
                coupon(t, card, march(4), kind).line("104", "B01.047.009", march(4)).save();
        },
        { { 2,
            { patient
                + " № карты 100 даты обр 04.03.2019, 04.03.2019, 04.03.2019,  диагнозы J06.9, J06.9, J06.9,  "
                  "услуга B01.047.009 104 04.03.2019" } } }
    };
    // Coupon 100's only line is a day after its visit, so it is reported in section 7.
    c["visit date without service"] = {
        [](TestClinic &t, const QString &kind) {
            coupon(t, "100", march(4), kind).line("101", "B01.047.001", march(5)).save();
            // One line on the visit day is enough: the extra line on the 5th does not put coupon
            // 101 in section 7.
            coupon(t, "101", march(4), kind)
                .line("101", "A11.12.009", march(5))
                .line("101", "B01.047.001", march(4))
                .save();
        },
        { { 7, { patient + " № карты 100 дата обращения не совпадает с датой ни одной услуги талона" } } }
    };
    // Card 103 is marked with no dates and gets three findings, since a missing opening date also
    // counts as opened too early. Findings are expected in card order, so 103 comes after 101 and
    // 102.
    c["sick leaves"] = { [](TestClinic &t, const QString &kind) {
                            coupon(t, "103", march(4), kind).set("Bl", "1").save();
                            // A Bl of 2 is checked as well. Opening on the 10th after closing on
                            // the 5th gives the "greater than" finding.
                            coupon(t, "101", march(4), kind)
                                .set("Bl", "2")
                                .set("Db_ot", march(10))
                                .set("Db_za", march(5))

                                .save();
                            // Opened one day before the boundary day that the finding names.
                            coupon(t, "102", march(4), kind)
                                .set("Bl", "1")
                                .set("Db_ot", QDate(2006, 12, 31))
                                .set("Db_za", march(5))

                                .save();
                            // Opened exactly on the boundary day and closed the same day. Neither
                            // the early-opening finding nor the order finding may appear, so the
                            // limit is inclusive and equal dates pass.
                            coupon(t, "104", march(4), kind)
                                .set("Bl", "1")
                                .set("Db_ot", QDate(2007, 1, 1))
                                .set("Db_za", QDate(2007, 1, 1))

                                .save();
                            // Dates without the sick-leave mark are no sick leave.
                            coupon(t, "105", march(4), kind)
                                .set("Db_ot", march(10))

                                .save();
                        },
        { { 8,
            { patient + " № карты 101 дата обр 04.03.2019 дата открытия > даты закрытия",
                patient + " № карты 102 дата обр 04.03.2019 дата открытия раньше 01.01.2007",
                patient + " № карты 103 дата обр 04.03.2019 дата открытия раньше 01.01.2007",
                patient + " № карты 103 дата обр 04.03.2019 нет даты открытия",
                patient + " № карты 103 дата обр 04.03.2019 нет даты закрытия" } } } };
    // Every payment kind counts here: the other patient's coupon is a budget one.
    c["one card, two patients"]
        = { [](TestClinic &t, const QString &kind) {
               // Two coupons of one patient on card 100 give no finding between themselves.
               coupon(t, "100", march(4), kind).line("101", "B01.047.001", march(4)).save();
               coupon(t, "100", march(5), kind).line("101", "B01.047.001", march(5)).save();
               // Another patient on card 100, with Vid_o 2. The finding pairs this patient with
               // card 100's coupon of the 4th.
               CouponBuilder(t.db())
                   .patient("Петров", "Петр", "Петрович", "М", QDate(1970, 1, 1))
                   .card("100")
                   .visit(march(6), "J06.9")
                   .set("Vid_o", "2")
                   .save();
               // Same surname, name and patronymic as the default patient but born a day later, so
               // this too is counted as a different patient.
               CouponBuilder(t.db())
                   .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 18))
                   .card("100")
                   .visit(march(7), "J06.9")
                   .set("Vid_o", "3")
                   .save();
           },
              { { 9,
                  { "по карте 100 " + patient
                          + " дата обр 04.03.2019 Петров Петр Петрович 01.01.1970 дата обр 06.03.2019",
                      "по карте 100 " + patient
                          + " дата обр 04.03.2019 Иванов Иван Иванович 18.05.1980 дата обр "
                            "07.03.2019" } } } };
    // The copies of a line are the coupon's when it is saved; they are changed afterwards.
    c["lines of another coupon"]
        = { [](TestClinic &t, const QString &kind) {
               // save() returns the coupon's Iden, which the raw UPDATEs below use to reach the
               // copies of its lines in usl_od.
               const qint64 iden = coupon(t, "100", march(4), kind)
                                       .line("101", "B01.047.001", march(4))
                                       .line("101", "A11.12.009", march(4))
                                       .save();
               // Both line copies move to card 999 and to another date.
               t.db().exec("UPDATE usl_od SET Nub_k = '999', D_za = '2019-01-09' WHERE Iden = ?", { iden });
               // Only B01.047.001 also gets a new Sn_pol, and only that line is expected in
               // section 10. The A11.12.009 line, changed in card and date alone, must stay out.
               t.db().exec("UPDATE usl_od SET Sn_pol = 'ВВ 1' WHERE Iden = ? AND K_usl_mz = ?",
                   { iden, "B01.047.001" });
           },
              { { 10,
                  { patient
                      + " № карты в статталоне 100 дата обр 04.03.2019 № карты услуги 999 дата обр услуги "
                        "09.01.2019 "
                        "услуга B01.047.001  04.03.2019" } } } };
    // Coupons filled outside the period, or of another payment kind, are not looked at.
    c["outside the selection"] = { [](TestClinic &t, const QString &kind) {
                                      // Filled on the day after the period ends. If it were
                                      // selected, its Bl mark without dates and its line off the
                                      // visit day would give findings in sections 8 and 7.
                                      coupon(t, "100", march(4), kind)
                                          .filled(QDate(2019, 4, 1))
                                          .set("Bl", "1")
                                          .line("101", "B01.047.001", march(5))
                                          .save();
                                      // The same findings bait but the opposite payment kind.
                                      // sections_data always passes 1, so this coupon is of kind
                                      // 2.
                                      coupon(t, "101", march(4), kind == "1" ? "2" : "1")
                                          .set("Bl", "1")
                                          .line("101", "B01.047.001", march(5))
                                          .save();
                                  },
        {} };
    return c;
}

} // namespace

// sections runs one data row per case. fileFormat checks the raw bytes of a listing written from a
// clinic with no coupons.
class TestCouponListing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sections_data();
    void sections();
    void fileFormat();
};

// Every row uses kind 1, and the name column is the only link back to the case.
void TestCouponListing::sections_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    for (const QString &name : cases().keys())
        QTest::newRow(qPrintable(name)) << name << QStringLiteral("1");
}

void TestCouponListing::sections()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const Case c = cases().value(name);
    // A new clinic for each row, with its directories filled before the coupons are built.
    TestClinic clinic;
    fillDirectories(clinic);
    c.build(clinic, kind);
    const QString path = QDir(clinic.startDir()).filePath("статалоны.prn");
    // The whole month, from the 1st to the 31st, for the row's kind only. The writer is given the
    // same bounds.
    const CheckSelection selection = CheckSelection::load(clinic.db(), march(1), march(31), { kind });
    writeCouponListing(path, clinic.db(), selection, CheckDirectory::load(clinic.db()), march(1), march(31));
    QStringList lines = listingLines(path);
    // The date line is checked on its own and removed, so listingOf only has to build what follows
    // it.
    QCOMPARE(lines.takeFirst(), QStringLiteral("Дата формирования 10.04.2019"));
    QCOMPARE(lines, listingOf(c.findings));
}

void TestCouponListing::fileFormat()
{
    TestClinic clinic;
    fillDirectories(clinic);
    const QString path = QDir(clinic.startDir()).filePath("статалоны.prn");
    // Removed first, so the bytes read can only come from this write.
    QFile::remove(path);
    writeCouponListing(path, clinic.db(), CheckSelection::load(clinic.db(), march(1), march(31), { "1" }),
        CheckDirectory::load(clinic.db()), march(1), march(31));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // "Дата" in code page 1251, lines ending in CR LF.
    QVERIFY(bytes.startsWith("\xC4\xE0\xF2\xE0 "));
    // Ten line ends: the date line, eight headers and the closing line of an empty listing.
    QCOMPARE(bytes.count("\r\n"), 10);
    // The same count for bare LF as for CR LF means every LF follows a CR.
    QCOMPARE(bytes.count('\n'), 10);
}

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCouponListing)
#include "tst_couponlisting.moc"
