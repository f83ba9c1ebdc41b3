// The older modes of the local register on a month worked out by hand: the
// register or the invoice of one insurer (1775 billed with 2778, parents of
// babies, war veterans, per-clinic rows, the summary block) and of all
// insurers (the earlier pricing, the visit totals), through the command too.
#include "RegisterFixture.h"
#include "WorkbookRows.h"
#include "billing/LocalRegister.h"
#include "platform/Clock.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

#include <QTest>

using namespace RegisterFixture;

namespace {

// Column 1 from row 6 down to the first empty cell.
QStringList firstColumn(Workbook &wb)
{
    QStringList texts;
    for (int row = 6; !wb.cellText(row, 1).isEmpty(); ++row)
        texts << wb.cellText(row, 1);
    return texts;
}

int rowOfLabel(Workbook &wb, const QString &label)
{
    for (int row = 1; row <= wb.lastRow(); ++row) {
        if (wb.cellText(row, 1) == label)
            return row;
    }
    return 0;
}

} // namespace

class TestOlderRegister : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs initTestCase once before the other slots and cleanupTestCase once after them, in
    // declaration order. Each slot with a _data partner runs once per row that partner adds, and
    // QFETCH reads that row's columns.
    void initTestCase();
    void insurerRegisterRows_data();
    void insurerRegisterRows();
    void insurerRegisterSummary_data();
    void insurerRegisterSummary();
    void insurerInvoice();
    void billedTogether_data();
    void billedTogether();
    void allInsurersRegisterRows_data();
    void allInsurersRegisterRows();
    void allInsurersTotals();
    void allInsurersInvoice();
    void markedForBillingAgain_data();
    void markedForBillingAgain();
    void earlierPricing_data();
    void earlierPricing();
    void commandLine_data();
    void commandLine();
    void cleanupTestCase();

private:
    // The shared clinic that the four runs in initTestCase read. It stays alive until the test
    // object is destroyed, so its start directory outlives every slot that opens the workbooks.
    std::unique_ptr<TestClinic> m_clinic;
    // Outcome of the register run for insurer 2778. insurerRegisterRows and insurerRegisterSummary
    // only reopen its workbook and never rebuild it.
    LocalRegisterOutcome m_insurerRegister;
    LocalRegisterOutcome m_insurerInvoice;
    // The two outcomes made with no insurer code, that is, for all insurers.
    LocalRegisterOutcome m_allRegister;
    LocalRegisterOutcome m_allInvoice;
    // The working directory before initTestCase changed it, so cleanupTestCase can put it back.
    QString m_oldCurrent;
};

void TestOlderRegister::initTestCase()
{
    // The clock is set first, because the register titles carry today's date: 02.04.2019 shows up
    // in the title checks of insurerRegisterSummary and allInsurersTotals.
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    fillClinic(*m_clinic);
    addMonth(*m_clinic);
    addOlderModeCoupons(*m_clinic);
    m_oldCurrent = QDir::currentPath();
    // The start directory becomes the current one because the run writes ошибки.prn by a relative
    // path, which the check at the end of this method looks for.
    QDir::setCurrent(m_clinic->startDir());
    const auto make = [this](const LocalRegisterRequest &r) {
        return makeLocalRegister(m_clinic->db(), m_clinic->config(), r);
    };
    // The four workbooks are built once here, two per mode. The data-driven slots only open them,
    // so a slot that rebuilt one would change what the later slots see.
    m_insurerRegister = make(marchRequest(RegisterMode::PatientRegister, QStringLiteral("2778")));
    m_insurerInvoice = make(marchRequest(RegisterMode::Invoice, QStringLiteral("2778")));
    m_allRegister = make(marchRequest(RegisterMode::PatientRegister));
    m_allInvoice = make(marchRequest(RegisterMode::Invoice));
    // each run writes its one workbook and no work table
    const QString reports = m_clinic->startDir() + QStringLiteral("/Отчеты/");
    // A run writes only the path of its own mode and leaves the other empty. A run for one insurer
    // writes into a folder named by the insurer code, and a run for all insurers writes directly
    // under Отчеты.
    QCOMPARE(m_insurerRegister.registerPath, reports + QStringLiteral("2778/Реестр.xlsx"));
    QVERIFY(m_insurerRegister.invoicePath.isEmpty());
    QCOMPARE(m_insurerInvoice.invoicePath, reports + QStringLiteral("2778/Счет-факт.xlsx"));
    QVERIFY(m_insurerInvoice.registerPath.isEmpty());
    QCOMPARE(m_allRegister.registerPath, reports + QStringLiteral("Реестр.xlsx"));
    QCOMPARE(m_allInvoice.invoicePath, reports + QStringLiteral("Счет-факт.xlsx"));
    // The work table temp_rees must not be left in the database after a run.
    QVERIFY(!m_clinic->db().tableExists(QStringLiteral("temp_rees")));
    QVERIFY(QFile::exists(QStringLiteral("ошибки.prn")));
}

void TestOlderRegister::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    // The clock is reset with a null QDate, so later tests do not see the fixed April date.
    Clock::setToday(QDate());
}

void TestOlderRegister::insurerRegisterRows_data()
{
    // Row numbers are 1-based workbook rows. Each list is compared by rowTexts over as many
    // columns as it holds, so a short list checks only the start of a row.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    // card, policy, name, birth, diagnosis, working days, billed, visit date, age, filled, MES, units,
    // clinic, full cost, case, oncology, parent's policy, name and birth, veteran
    QTest::newRow("attached therapy: two visits, no case, per head")
        << 6
        << QStringList { "1001", "енп1234567890123456", "Иванов Иван Иванович", "10.05.1980", "J06.9", "6",
               "0", "04.03.2019", "38", "15.03.2019", "", "0", "ГП № 1", "701", "", "", "", "", "", "" };
    QTest::newRow("obstetrics and X-ray billed apart")
        << 7
        << QStringList { "1002", "ЕР 123456", "Петрова Анна Сергеевна", "01.02.1990", "N76.0", "12", "1540",
               "05.03.2019", "29", "20.03.2019", "", "0", "ГП № 1", "1540", "", "", "", "", "", "" };
    QTest::newRow("round-the-clock visits at the tariff, no surcharge")
        << 9
        << QStringList { "1004", "1111", "Кузнецов Олег Павлович", "01.01.1975", "I10", "6", "1000",
               "07.03.2019", "44", "07.03.2019", "", "0", "ГП № 1", "1000", "", "", "", "", "", "" };
    // Card 1008 was born 20.01.2019 and visited 04.03.2019, which makes it 43 days old with age 0.
    // It belongs to insurer 1775 and still lands in the 2778 register, with the parent's policy,
    // name and birth date filled in.
    QTest::newRow("baby of insurer 1775 under its mother's policy")
        << 11
        << QStringList { "1008", "", "Малышев Иван Петрович", "20.01.2019", "J06.9", "1", "0", "04.03.2019",
               "0", "04.03.2019", "", "0", "ГП № 1", "400.25", "", "", "1100 123456", "Мамина Анна Ивановна",
               "05.05.1990", "" };
    // This baby is counted from 20.11.2018 to 05.03.2019. Twenty November to twenty February is 30
    // + 31 + 31 = 92 days, plus 13 days to 5 March, which gives 105. The three parent columns stay
    // empty.
    QTest::newRow("baby of 105 days: no parent")
        << 12
        << QStringList { "1009", "", "Старшенький Иван Петрович", "20.11.2018", "J06.9", "1", "0",
               "05.03.2019", "0", "05.03.2019", "", "0", "ГП № 1", "400.25", "", "", "", "", "", "" };
    QTest::newRow("war veteran with a MES code")
        << 13
        << QStringList { "1010", "1100 777777", "Ветеранов Петр Ильич", "09.05.1925", "I10", "1", "0",
               "06.03.2019", "93", "06.03.2019", "10002701001", "0", "ГП № 1", "350.5", "", "", "", "", "",
               "участник ВОВ" };
    // Card 2001 carries diagnosis C50.9, yet the oncology column is empty. Its 2.5 units also
    // appear in the clinic's unit line two rows below.
    QTest::newRow("another clinic, oncology not marked")
        << 16
        << QStringList { "2001", "", "Орлова Мария Ивановна", "01.01.1960", "C50.9", "7", "851", "11.03.2019",
               "59", "12.03.2019", "", "2.5", "Поликлиника № 2", "851", "", "", "", "", "", "" };
    // Row 18 comes after the last coupon of the second clinic. It totals that clinic's visits: 3
    // visits for 1121.
    QTest::newRow("visits of the clinic after its last coupon")
        << 18 << QStringList { " в т.ч. оплата за посещение: ", "посещ", "3", "", "", "", "1121" };
    // These are the same 2.5 units and 150 that summary row 46 reports as dental work of other
    // clinics.
    QTest::newRow("labour units of the clinic")
        << 19 << QStringList { " оплата за УЕТы: ", "УЕТ", "2.5", "", "", "", "150" };
    QTest::newRow("the next clinic") << 20 << QStringList { "3001" };
    // Row 22 is the third clinic's unit line. It still appears, with 0 units.
    QTest::newRow("a clinic without dental work") << 22 << QStringList { " оплата за УЕТы: ", "УЕТ", "0" };
}

void TestOlderRegister::insurerRegisterRows()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    Workbook wb = Workbook::openExisting(m_insurerRegister.registerPath);
    QCOMPARE(rowTexts(wb, row, int(cells.size())), cells);
}

void TestOlderRegister::insurerRegisterSummary_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    const QString visits = QStringLiteral("посещений");
    const QString units = QStringLiteral("УЕТ");
    const QString disease = QStringLiteral("в связи с заболеванием");
    const QString prophylactic = QStringLiteral("с профилактическими и иными целями");
    const QString emergency = QStringLiteral("неотложная медицинская помощь");
    QTest::newRow("header") << 24 << QStringList { "", "Единица объема", "Количество", "Стоимость" };
    // per head 1000 x 12.50 and the items billed apart: obstetrics 1590, dental 480, X-ray 400, emergency
    // 1000
    QTest::newRow("attached, all") << 25
                                   << QStringList { "Медицинская помощь прикрепленному населению, всего", "",
                                          "", "15970" };
    QTest::newRow("per head") << 27
                              << QStringList { "по подушевому нормативу финансирования", "", "", "12500" };
    // Obstetrics adds up its three lines below: 2 + 1 + 1 = 4 visits, and 840 + 300 + 450 = 1590.
    QTest::newRow("obstetrics") << 30 << QStringList { "акушерство-гинекология", visits, "4", "1590" };
    QTest::newRow("obstetrics for disease") << 31 << QStringList { disease, visits, "2", "840" };
    QTest::newRow("obstetrics prophylactic") << 32 << QStringList { prophylactic, visits, "1", "300" };
    QTest::newRow("obstetrics emergency") << 33 << QStringList { emergency, visits, "1", "450" };
    // Dental adds up the same way: 7 + 1.5 + 0 = 8.5 units, and 390 + 90 + 0 = 480.
    QTest::newRow("dental") << 34 << QStringList { "стоматология", units, "8.5", "480" };
    QTest::newRow("dental for disease, class Ш included") << 35 << QStringList { disease, units, "7", "390" };
    QTest::newRow("dental prophylactic") << 36 << QStringList { prophylactic, units, "1.5", "90" };
    QTest::newRow("dental emergency") << 37 << QStringList { emergency, units, "0", "0" };
    // X-ray reports its 2 visits for 400 as a whole, while the disease and emergency lines beneath
    // it are expected to show 0.
    QTest::newRow("X-ray") << 38 << QStringList { "рентгенология", visits, "2", "400" };
    QTest::newRow("X-ray for disease, always 0") << 39 << QStringList { disease, visits, "0", "0" };
    QTest::newRow("X-ray emergency, always 0") << 41 << QStringList { emergency, visits, "0", "0" };
    QTest::newRow("emergency of other specialties")
        << 42 << QStringList { "неотложная медицинская помощь(прочие специальности)", visits, "2", "1000" };
    QTest::newRow("other clinics") << 43
                                   << QStringList { "Неприкрепленному населению, всего", "", "4.83",
                                          "1621.5" };
    QTest::newRow("of them") << 44 << QStringList { "из них", "", "", "" };
    QTest::newRow("obstetrics of other clinics")
        << 45 << QStringList { "акушерство-гинекологоия", visits, "1", "420" };
    QTest::newRow("dental of other clinics") << 46 << QStringList { "стоматология", units, "2.5", "150" };
    // The total is the attached total plus the unattached one: 15970 + 1621.5 = 17591.5.
    QTest::newRow("total") << 47 << QStringList { "ИТОГО", "", "", "17591.5" };
    // The 13 treated patients match the 13 cards in billedTogether's joined list. The 3 unattached
    // are cards 2001, 2002 and 3001, which belong to the other clinics.
    QTest::newRow("coupon counts") << 48
                                   << QStringList { "", "неприкрепленного населения", "3",
                                          "Пролеченных всего больных", "13" };
    // The program's main window caption is expected in row 61, column 5.
    QTest::newRow("caption") << 61 << QStringList { "", "", "", "", mainWindowCaption() };
}

void TestOlderRegister::insurerRegisterSummary()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    Workbook wb = Workbook::openExisting(m_insurerRegister.registerPath);
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных от \"02.04.2019\""));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("по ЛПУ ГП № 1"));
    QCOMPARE(rowTexts(wb, row, int(cells.size())), cells);
}

void TestOlderRegister::insurerInvoice()
{
    Workbook wb = Workbook::openExisting(m_insurerInvoice.invoicePath);
    // The sheet names are used exactly as the workbook spells them.
    wb.selectSheet(QStringLiteral("прикреприленному"));
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("СЧЕТ №___________от  \"31.03.2019\""));
    QCOMPARE(wb.cellText(9, 2), QStringLiteral("АО СК А"));
    // The attached total on the invoice, 15970, matches the register summary. It splits into 12500
    // per head and 3470 for the items billed apart (1590 + 480 + 400 + 1000).
    QCOMPARE(rowTexts(wb, 17, 8), (QStringList { "из них", "", "", "", "", "", "", "15970" }));
    QCOMPARE(wb.cellText(18, 5), QStringLiteral("12500"));
    QCOMPARE(wb.cellText(20, 5), QStringLiteral("3470"));
    wb.selectSheet(QStringLiteral("неприкре"));
    // The unattached sum, 1621.5, matches the summary's value for other clinics.
    QCOMPARE(wb.cellText(16, 5), QStringLiteral("1621.5"));
    QCOMPARE(rowTexts(wb, 23, 8), (QStringList { "Поликлиника № 2", "", "", "", "", "", "", "" }));
    // The clinic's visit line is copied from the register, and the invoice repeats 1121 in columns
    // 5 and 8.
    QCOMPARE(rowTexts(wb, 24, 8),
        (QStringList { " в т.ч. оплата за посещение: ", "посещ", "3", "", "1121", "", "", "1121" }));
    QCOMPARE(wb.cellText(26, 1), QStringLiteral("Поликлиника № 3"));
}

void TestOlderRegister::billedTogether_data()
{
    QTest::addColumn<QString>("insurer");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("population");
    // These are the cards expected when 1775 and 2778 are billed together: the 2778 cards together
    // with card 1008 of 1775. Both insurer codes must give this same list, the same 2778 folder
    // and a population of 1000.
    const QStringList joined { "1001", "1002", "1003", "1004", "1006", "1008", "1009", "1010", "1011", "1012",
        "2001", "2002", "3001" };
    QTest::newRow("1775 goes to 2778") << "1775"
                                       << "2778" << joined << "1000";
    QTest::newRow("2778 takes 1775") << "2778"
                                     << "2778" << joined << "1000";
    // Insurer 2779 is billed on its own, with only card 4001 and a population of 500.
    QTest::newRow("2779 alone") << "2779"
                                << "2779" << QStringList { "4001" } << "500";
}

void TestOlderRegister::billedTogether()
{
    QFETCH(QString, insurer);
    QFETCH(QString, folder);
    QFETCH(QStringList, cards);
    QFETCH(QString, population);
    // Each row runs its own register for the current clinic. For 1775 and 2778 this rewrites the
    // 2778 workbook that insurerRegisterRows and insurerRegisterSummary read, and those slots have
    // already run because they are declared earlier.
    const LocalRegisterOutcome outcome = makeLocalRegister(
        m_clinic->db(), m_clinic->config(), marchRequest(RegisterMode::PatientRegister, insurer));
    QCOMPARE(outcome.registerPath, m_clinic->startDir() + "/Отчеты/" + folder + "/Реестр.xlsx");
    // Even when the request names 1775, no 1775 folder may be created.
    QVERIFY(!QDir(m_clinic->startDir() + QStringLiteral("/Отчеты/1775")).exists());
    Workbook wb = Workbook::openExisting(outcome.registerPath);
    QStringList listed = firstColumn(wb);
    // Card rows start with a digit, and the clinic summary lines start with a space. firstColumn
    // stops at the first empty cell, so every text it returns is non-empty and front() can be
    // called on it.
    listed.removeIf([](const QString &text) { return !text.front().isDigit(); });
    QCOMPARE(listed, cards);
    // The attached population sits in column 3 of the row that carries this label in column 1.
    QCOMPARE(
        wb.cellText(rowOfLabel(wb, QStringLiteral("численность прикрепленного населения")), 3), population);
}

void TestOlderRegister::allInsurersRegisterRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    // card, policy, name, birth, diagnosis, working days, sum of visits, visit date, -, age, filled, MES, -,
    // parent's policy, name and birth, veteran
    QTest::newRow("two therapy visits")
        << 6
        << QStringList { "1001", "1234567890123456", "Иванов Иван Иванович", "10.05.1980", "J06.9", "6",
               "701", "04.03.2019", "", "38", "15.03.2019", "", "", "", "", "", "" };
    // The same coupon 1002 that shows 1540 in the one-insurer register sums to 1340 here.
    QTest::newRow("X-ray line sets its own visit's price")
        << 7
        << QStringList { "1002", "ЕР 123456", "Петрова Анна Сергеевна", "01.02.1990", "N76.0", "12", "1340",
               "05.03.2019", "", "29", "20.03.2019" };
    QTest::newRow("dental visit priced by its visit line")
        << 8
        << QStringList { "1003", "7700000000000001", "Сидоров Петр Петрович", "01.06.2012", "K02.1", "1",
               "200" };
    QTest::newRow("no surcharge") << 9
                                  << QStringList { "1004", "1111", "Кузнецов Олег Павлович", "01.01.1975",
                                         "I10", "6", "1000" };
    // Card 1008 of insurer 1775 is left out of the all-insurers register, so card 1009 moves up to
    // row 11.
    QTest::newRow("1775 stays out: 1009 follows 1006")
        << 11
        << QStringList { "1009", "", "Старшенький Иван Петрович", "20.11.2018", "J06.9", "1", "400.25",
               "05.03.2019", "", "0", "05.03.2019", "", "", "", "", "", "" };
    QTest::newRow("war veteran") << 12
                                 << QStringList { "1010", "1100 777777", "Ветеранов Петр Ильич", "09.05.1925",
                                        "I10", "1", "350.5", "06.03.2019", "", "93", "06.03.2019",
                                        "10002701001", "", "", "", "", "участник ВОВ" };
    QTest::newRow("a clinic missing from the clinics of the region is listed")
        << 18 << QStringList { "4002", "", "Безмо Иван Иванович" };
    // Card 4001 of insurer 2779 is listed after the cards of 2778.
    QTest::newRow("insurer 2779 after 2778") << 19 << QStringList { "4001", "", "Чужой Иван Иванович" };
    // Card 6001, a baby of insurer 2989, carries its father's policy, name and birth date.
    QTest::newRow("baby of insurer 2989 under its father's policy")
        << 20
        << QStringList { "6001", "", "Крохин Петр Олегович", "01.02.2019", "J06.9", "1", "400.25",
               "15.03.2019", "", "0", "15.03.2019", "", "", "1100 654321", "Папин Олег Олегович",
               "01.01.1985", "" };
    // Row 21 must be empty, so nothing is written after the last coupon.
    QTest::newRow("nothing after the last coupon") << 21 << QStringList { "" };
}

void TestOlderRegister::allInsurersRegisterRows()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    Workbook wb = Workbook::openExisting(m_allRegister.registerPath);
    QCOMPARE(rowTexts(wb, row, int(cells.size())), cells);
}

void TestOlderRegister::allInsurersTotals()
{
    Workbook wb = Workbook::openExisting(m_allRegister.registerPath);
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных по ОМС от \"02.04.2019\""));
    QCOMPARE(wb.cellText(2, 1), QStringLiteral("                за период с 01.03.2019 по 31.03.2019"));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("по ЛПУ ГП № 1"));
    const QString onSum = QStringLiteral("На сумму");
    // The total of 22 visits for 7565 reappears on the invoice tested in allInsurersInvoice.
    QCOMPARE(rowTexts(wb, 22, 5), (QStringList { "Итого по реестру посещений", "", "22", onSum, "7565" }));
    // The children's sum is 1000.5, which is 200 for card 1003 plus 400.25 each for babies 1009
    // and 6001. The under-three line keeps only the two babies: 2 × 400.25 = 800.5.
    QCOMPARE(rowTexts(wb, 23, 5), (QStringList { "из них детей", "", "3", onSum, "1000.5" }));
    QCOMPARE(rowTexts(wb, 24, 5), (QStringList { "в т.ч. детей до 3-х лет", "", "2", onSum, "800.5" }));
    QCOMPARE(rowTexts(wb, 25, 5), (QStringList { "посещений к стоматологу", "", "3", onSum, "400" }));
    QCOMPARE(rowTexts(wb, 26, 5), (QStringList { "посещений к гинекологу", "", "5", onSum, "2010" }));
    QCOMPARE(rowTexts(wb, 27, 5), (QStringList { "", "", "", "Пролеченных больных", "15" }));
    QCOMPARE(wb.cellText(32, 5), mainWindowCaption());
}

void TestOlderRegister::allInsurersInvoice()
{
    Workbook wb = Workbook::openExisting(m_allInvoice.invoicePath);
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("СЧЕТ №___________от  \"31.03.2019\""));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("ГБУЗ Городская поликлиника № 1 (Амбулаторная помощь)"));
    QCOMPARE(wb.cellText(4, 2), QStringLiteral("г. Сыктывкар, ул. Первая, 1, тел. 211111"));
    QCOMPARE(wb.cellText(5, 2), QStringLiteral("1101000001"));
    QCOMPARE(wb.cellText(5, 4), QStringLiteral("110101001"));
    QCOMPARE(wb.cellText(6, 2), QStringLiteral("№ 40702810000000000001"));
    QCOMPARE(wb.cellText(7, 2), QStringLiteral("_048702001"));
    // The invoice repeats the register's totals, 22 visits for 7565, both in column 5 and in the
    // last column.
    QCOMPARE(rowTexts(wb, 16, 9),
        (QStringList { "Оказанная медицинская помощь с 01.03.2019 по 31.03.2019", "посещ", "22", "", "7565",
            "", "", "", "7565" }));
    // The dental line, 3 for 400, matches the register's dental visit row.
    QCOMPARE(rowTexts(wb, 17, 9),
        (QStringList { " в т.ч. к стоматологу ", "УЕТ", "3", "", "400", "", "", "", "400" }));
    // Row 21 holds the two signature lines, each with a role followed by a name.
    QCOMPARE(rowTexts(wb, 21, 6),
        (QStringList { "Руководитель ", "Иванов И.И.", "", "Главный бухгалтер", "", "Петрова П.П." }));
    QCOMPARE(wb.cellText(23, 1), QStringLiteral("М.П."));
}

void TestOlderRegister::markedForBillingAgain_data()
{
    QTest::addColumn<QString>("insurer"); // empty: all insurers
    QTest::addColumn<double>("mek");
    QTest::addColumn<QString>("listed");
    // The expected text of cell (6, 1) is the card "1" when the coupon is listed and empty when it
    // is not. For one insurer the coupon is listed whatever its St_Mek value. For all insurers it
    // is listed only when St_Mek is not zero.
    QTest::newRow("one insurer: without a MEK amount") << "2778" << 0.0 << "1";
    QTest::newRow("one insurer: with a MEK amount") << "2778" << 100.0 << "1";
    QTest::newRow("all insurers: without a MEK amount") << QString() << 0.0 << "";
    QTest::newRow("all insurers: with a MEK amount") << QString() << 100.0 << "1";
}

// A coupon filled in January, marked for billing again in March.
void TestOlderRegister::markedForBillingAgain()
{
    QFETCH(QString, insurer);
    QFETCH(double, mek);
    QFETCH(QString, listed);
    // A fresh clinic is used so the shared fixture and its four workbooks stay untouched.
    TestClinic clinic;
    fillClinic(clinic);
    CouponBuilder(clinic.db())
        .patient("Первый", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("1")
        .visit(QDate(2019, 1, 10), "J06.9")
        .filled(QDate(2019, 1, 15))
        .set("Mkod", "110001")
        .set("VIB", true)
        .set("St_Mek", mek)
        .line("101", "B01.047.001", QDate(2019, 1, 10))
        .save();
    // The temporary directory takes the ошибки.prn that the run writes. The old directory is
    // restored before any comparison, so a failing QCOMPARE, which returns at once, does not leave
    // the process inside a directory about to be removed.
    QTemporaryDir current;
    const QString old = QDir::currentPath();
    QDir::setCurrent(current.path());
    const LocalRegisterOutcome outcome = makeLocalRegister(
        clinic.db(), clinic.config(), marchRequest(RegisterMode::PatientRegister, insurer));
    QDir::setCurrent(old);
    QCOMPARE(Workbook::openExisting(outcome.registerPath).cellText(6, 1), listed);
}

void TestOlderRegister::earlierPricing_data()
{
    QTest::addColumn<QString>("gs");
    QTest::addColumn<QDate>("licenceEnd");
    QTest::addColumn<QString>("visits");
    QTest::addColumn<QString>("sum");
    // one visit at level Р: R 111, S 222; filled on 2 March, rendered on 4 March
    QTest::newRow("GS 1: the R column") << "1" << QDate(2030, 12, 31) << "1"
                                        << "111";
    QTest::newRow("GS 2: the S column") << "2" << QDate(2030, 12, 31) << "1"
                                        << "222";
    QTest::newRow("any other GS: no column, the visit at 0") << "3" << QDate(2030, 12, 31) << "1"
                                                             << "0";
    // A licence ending on 3 March covers the filling date, 2 March, but not the date the visit was
    // rendered, 4 March. As a result, both the visit count and the sum come out as 0.
    QTest::newRow("the licence must cover the date rendered, not the filling") << "1" << march(3) << "0"
                                                                               << "0";
}

void TestOlderRegister::earlierPricing()
{
    QFETCH(QString, gs);
    QFETCH(QDate, licenceEnd);
    QFETCH(QString, visits);
    QFETCH(QString, sum);
    TestClinic clinic;
    fillClinic(clinic);
    // There is no WHERE clause, so every D_LPU row takes the GS value of the current test row.
    clinic.db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"GS\" = ?"), { gs });
    clinic.db().exec(
        QStringLiteral("UPDATE \"fys\" SET \"Rv\" = 111, \"Sv\" = 222 WHERE \"Kod_us_mz\" = 'B01.047.001'"));
    // The licence runs from 2010 to licenceEnd. Only its end date changes between rows.
    clinic.insert(QStringLiteral("licen"),
        { { "OGRN", "1021100000001" }, { "ShSp", "027" }, { "Urov", "Р" }, { "Vozr", "О" },
            { "D_na", QDate(2010, 1, 1) }, { "D_k", licenceEnd }, { "Mz", "1" } });
    CouponBuilder(clinic.db())
        .patient("Первый", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("1")
        .visit(march(4), "J06.9")
        .filled(march(2))
        .set("Mkod", "110001")
        .line("101", "B01.047.001", march(4))
        .lineField("Urov", "3")
        .save();
    QTemporaryDir current;
    const QString old = QDir::currentPath();
    QDir::setCurrent(current.path());
    // The request names no insurer, which gives the all-insurers register.
    const LocalRegisterOutcome outcome
        = makeLocalRegister(clinic.db(), clinic.config(), marchRequest(RegisterMode::PatientRegister));
    QDir::setCurrent(old);
    Workbook wb = Workbook::openExisting(outcome.registerPath);
    // Row 6 must list card 1 whatever the pricing, while row 8 holds the visit count in column 3
    // and the sum in column 5.
    QCOMPARE(wb.cellText(6, 1), QStringLiteral("1"));
    QCOMPARE(wb.cellText(8, 3), visits);
    QCOMPARE(wb.cellText(8, 5), sum);
}

void TestOlderRegister::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("printed"); // the line printed, or a text of the refusal
    QTest::addColumn<QString>("written"); // the workbook written, under the start directory
    QTest::newRow("register of all insurers") << QStringList { "--all", "--mode", "register" } << "Реестр: "
                                              << "Отчеты/Реестр.xlsx";
    QTest::newRow("invoice of all insurers")
        << QStringList { "--all", "--mode", "invoice" } << "Счет-фактура: "
        << "Отчеты/Счет-факт.xlsx";
    QTest::newRow("register of one insurer")
        << QStringList { "--insurer", "2778", "--mode", "register" } << "Реестр: "
        << "Отчеты/2778/Реестр.xlsx";
    QTest::newRow("invoice of one insurer")
        << QStringList { "--insurer", "2779", "--mode", "invoice" } << "Счет-фактура: "
        << "Отчеты/2779/Счет-факт.xlsx";
    // An empty written value marks a refusal. In that case printed is text the error output must
    // contain, and no Отчеты folder may be created.
    QTest::newRow("unknown insurer refused")
        << QStringList { "--insurer", "9999", "--mode", "register" } << "9999" << QString();
    // Insurer 5001 is added by commandLine itself, with Kod_ter 1100.
    QTest::newRow("insurer of another territory refused")
        << QStringList { "--insurer", "5001", "--mode", "invoice" } << "5001" << QString();
    // Leaving out --mode still refuses insurer 5001.
    QTest::newRow("case mode refuses it too") << QStringList { "--insurer", "5001" } << "5001" << QString();
}

void TestOlderRegister::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, printed);
    QFETCH(QString, written);
    TestClinic clinic;
    fillClinic(clinic);
    addMonth(clinic);
    clinic.insert(QStringLiteral("Compan"),
        { { "Kod_ter", "1100" }, { "Kod_Kom", "5001" }, { "Name", "Страховая другой территории" } });
    // The fixed --today and the March period match the dates initTestCase uses for the direct
    // calls. The row's own arguments are appended after these.
    const CliRun run = runCli(clinic.startDir(),
        QStringList {
            "--today", "02.04.2019", "register", "local", "--from", "01.03.2019", "--to", "31.03.2019" }
            + args);
    if (written.isEmpty()) {
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(printed), qPrintable(run.err));
        QVERIFY(!QDir(clinic.startDir() + QStringLiteral("/Отчеты")).exists());
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // SkipEmptyParts drops the trailing newline, so a successful run must print exactly one line:
    // the row's label, ending in the path of the workbook relative to the start directory.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(printed) && lines.first().endsWith(written), qPrintable(run.out));
    QVERIFY(QFile::exists(clinic.startDir() + QLatin1Char('/') + written));
    // Like the direct calls, the command writes ошибки.prn, in this case into the clinic's start
    // directory.
    QVERIFY(QFile::exists(clinic.startDir() + QStringLiteral("/ошибки.prn")));
}

QTEST_MAIN(TestOlderRegister)
#include "tst_olderregister.moc"
