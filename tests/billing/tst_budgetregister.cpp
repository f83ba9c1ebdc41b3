// The budget's register and summary invoice, and the register of local
// patients by sections, on months worked out by hand: the budget's "i"
// columns, licences and diagnoses, the visit rule, the sections' blocks and
// totals, the windows and the commands.
#include "WorkbookRows.h"
#include "billing/BudgetRegister.h"
#include "billing/SectionRegister.h"
#include "billing/ui/ReeSFBU.h"
#include "billing/ui/ReesUchU.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Version.h"
#include "reports/Workbook.h"
#include "testkit/JobDriver.h"
#include "testkit/LibreOffice.h"
#include "testkit/OpenedFiles.h"
#include "testkit/TestKit.h"
#include "widgets/Fields.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

QDate march(int day)
{
    return QDate(2019, 3, day);
}

const QString ogrn = QStringLiteral("1021100000001");

// Inserts one "licen" row under the shared OGRN for specialty sp, level and age group, in force
// from `from` (default 2010) to the end of 2030. mz is the licence kind; the fixture comments
// treat "1" as OMS only, which the budget does not price.
void budgetLicence(TestClinic &clinic, const QString &sp, const QString &level, const QString &age,
    const QString &mz, const QDate &from = QDate(2010, 1, 1))
{
    clinic.insert(QStringLiteral("licen"),
        { { "OGRN", ogrn }, { "ShSp", sp }, { "Urov_b", level }, { "Voz_b", age }, { "D_na", from },
            { "D_k", QDate(2030, 12, 31) }, { "Mz", mz } });
}

// A tariff row with its "i" prices; the plain columns hold 1 so that a price
// taken from them shows.
void budgetTariff(TestClinic &clinic, const QString &code, const QString &sp, const QDate &from,
    const QVariantMap &prices, const QString &oms = QStringLiteral("+"))
{
    // Pos is "+" only for codes starting with B, so B-codes act as visit lines and A-codes do not.
    // Every plain price column holds 1, so a sum of 1 would show that a plain column was read
    // instead of an "i" one. OMS defaults to "+", and passing an empty string makes a row not
    // payable by OMS.
    QVariantMap row { { "Kod_us_mz", code }, { "Da_n", from }, { "Kod_sp", sp }, { "OMS", oms },
        { "Pos", code.startsWith(u'B') ? "+" : "" }, { "Rv", 1 }, { "Sv", 1 }, { "Gv", 1 }, { "Hv", 1 },
        { "Kv", 1 }, { "Dv", 1 }, { "Gd", 1 } };
    // The "i" prices go in after the base columns, so a key given in prices replaces the base
    // value of the same name.
    row.insert(prices);
    clinic.insert(QStringLiteral("fys"), row);
}

// Budget coupons of March 2019 (cutoff 20.02.2019) and April (one per level).
// Doctors 101 therapy (027), 102 dentistry (064), 103 obstetrics (001).
void fillBudgetMonth(TestClinic &clinic)
{
    TableSet &db = clinic.db();
    // Doctor 103 with specialty 001 writes the obstetrics lines of coupon 5011.
    clinic.insert(
        QStringLiteral("ffiov"), { { "ShFiov", "103" }, { "Fiovi", "Белова Г.Г." }, { "Spez", "001" } });
    // The organisation's address, INN and KPP set here are what the invoice test reads back in its
    // rows 4 and 5.
    db.exec(QStringLiteral("UPDATE \"D_LPU\" SET \"Adres\" = 'г. Сыктывкар, ул. Первая, 1',"
                           " \"INN\" = '1101000001', \"Kpp\" = '110101001'"));
    // B01.047.001 of the directories (from 2019, no "i" prices) loses to an earlier row;
    // a row begun within the period is not valid for it all
    budgetTariff(clinic, QStringLiteral("B01.047.001"), QStringLiteral("027"), QDate(2018, 6, 1),
        { { "Rvi", 361 }, { "Svi", 362 }, { "Gvi", 360 }, { "Hvi", 364 }, { "Kvi", 365 }, { "Dvi", 366 },
            { "Gdi", 410 } });
    // This row begins on 15 March, inside the March period, so the register ignores it. 5004
    // therefore shows 360 from the 2018 row's Gvi, not 999.
    budgetTariff(clinic, QStringLiteral("B01.047.001"), QStringLiteral("027"), QDate(2019, 3, 15),
        { { "Gvi", 999 }, { "Gdi", 999 } });
    // not payable by OMS: the budget prices it all the same
    budgetTariff(clinic, QStringLiteral("B01.001.001"), QStringLiteral("001"), QDate(2019, 1, 1),
        { { "Gvi", 300 }, { "Gdi", 310 } }, QString());
    // A16.07.002 is not a visit line (Pos empty). Its Kvi of 150 is the whole sum of coupon 5003,
    // whose lines carry level 5 (К).
    budgetTariff(clinic, QStringLiteral("A16.07.002"), QStringLiteral("064"), QDate(2019, 1, 1),
        { { "Kvi", 150 }, { "Kdi", 170 }, { "Gvi", 140 } });
    // The dentist's visit line is priced only at Gvi. Specialty 064 has no budget licence at level
    // Г, so 5012 is expected with a sum of 0.
    budgetTariff(
        clinic, QStringLiteral("B01.064.001"), QStringLiteral("064"), QDate(2019, 1, 1), { { "Gvi", 200 } });
    budgetLicence(
        clinic, QStringLiteral("027"), QStringLiteral("Г"), QStringLiteral("О"), QStringLiteral("2"));
    budgetLicence(
        clinic, QStringLiteral("027"), QStringLiteral("Р"), QStringLiteral("О"), QStringLiteral("3"));
    // The К licence of therapy starts on 1 April, so only the April runs by level can use it.
    budgetLicence(clinic, QStringLiteral("027"), QStringLiteral("К"), QStringLiteral("О"),
        QStringLiteral("3"), QDate(2019, 4, 1));
    budgetLicence(
        clinic, QStringLiteral("001"), QStringLiteral("Г"), QStringLiteral("В"), QStringLiteral("3"));
    // children only, but a line that is no visit line is not tested for it
    budgetLicence(
        clinic, QStringLiteral("064"), QStringLiteral("К"), QStringLiteral("Д"), QStringLiteral("2"));
    // OMS only: no budget licence
    budgetLicence(
        clinic, QStringLiteral("064"), QStringLiteral("Г"), QStringLiteral("О"), QStringLiteral("1"));
    // Each nozolog row drives one exclusion. I10 has Bud "-" and drops 5005. P07.3 has D_0 "-" and
    // drops the baby 5007. J20.9 has B_vz "-" and leaves the first line of adult 5011 unpaid.
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "I10" }, { "Oms", "+" }, { "Bud", "-" } });
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "N76.0" }, { "Oms", "-" } });
    // Z00.01 carries no flags; its coupon 5004 is listed with the note "центр здоровья" in
    // budgetCouponRows_data.
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "Z00.01" } });
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "P07.3" }, { "D_0", "-" } });
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "J20.9" }, { "Oms_vz", "+" }, { "B_vz", "-" } });

    // Builds a budget coupon whose policy is "1100 " plus the card and whose visit carries the
    // given diagnosis. Vid_o "2" marks it as budget, since 5010 switches to "1" to become OMS. The
    // builder is returned by value so callers can chain lines on it and then call save().
    const auto budget = [&db](const char *card, const QString &sex, const QDate &birth,
                            const QString &diagnosis, const QDate &visit) {
        CouponBuilder c(db);
        c.patient(QStringLiteral("Бюджетов"), QString::fromUtf8(card), QStringLiteral("Петрович"), sex, birth)
            .policy(QStringLiteral("1100 ") + QString::fromUtf8(card))
            .card(QString::fromUtf8(card))
            .visit(visit, diagnosis)
            .set("Vid_o", "2");
        return c;
    };
    // Sex codes passed to CouponBuilder::patient.
    const QString m = QStringLiteral("М"), f = QStringLiteral("Ж");
    // 5001: another specialty's visit line first, replaced by the doctor's own (360); then alone (300)
    budget("5001", m, QDate(1980, 1, 1), "J06.9", march(4))
        .line("101", "B01.001.001", march(4))
        .line("101", "B01.047.001", march(4))
        .line("101", "B01.001.001", march(11))
        .save();
    // 5002: a child: the adults' licence gives 0, the doctor's own line 410
    budget("5002", f, QDate(2012, 6, 1), "J06.9", march(5))
        .line("101", "B01.001.001", march(5))
        .line("101", "B01.047.001", march(5))
        .save();
    // 5003: a dentist's line on a therapist's coupon, at level К: licensed by the dentist (150)
    budget("5003", m, QDate(1970, 1, 1), "J06.9", march(6))
        .line("101", "B01.047.001", march(6))
        .lineField("Urov", "5")
        .line("102", "A16.07.002", march(6), 2)
        .lineField("Urov", "5")
        .save();
    // 5004: one adult visit at level Г, expected 360.
    budget("5004", m, QDate(1970, 1, 1), "Z00.01", march(7)).line("101", "B01.047.001", march(7)).save();
    // 5005: not payable by the budget although OMS pays it
    budget("5005", m, QDate(1970, 1, 1), "I10", march(7)).line("101", "B01.047.001", march(7)).save();
    // 5006: marked for billing again, last service before the cutoff
    budget("5006", m, QDate(1970, 1, 1), "J06.9", QDate(2019, 2, 10))
        .filled(march(2))
        .set("VIB", true)
        .set("St_Mek", 100.0)
        .line("101", "B01.047.001", QDate(2019, 2, 10))
        .save();
    // 5007: a baby of 0 with a diagnosis not paid under one year
    budget("5007", m, QDate(2019, 1, 10), "P07.3", march(8)).line("101", "B01.047.001", march(8)).save();
    // 5008 at 2 and 5009 at 3 years old
    budget("5008", m, QDate(2016, 6, 1), "J06.9", march(8)).line("101", "B01.047.001", march(8)).save();
    // On 8 March 5008 is 2 and 5009 is 3. Both get Gdi 410, but only 5008 counts among the
    // children under 3 in the totals.
    budget("5009", m, QDate(2015, 6, 1), "J06.9", march(8)).line("101", "B01.047.001", march(8)).save();
    // 5010: an OMS coupon
    budget("5010", m, QDate(1970, 1, 1), "J06.9", march(9))
        .set("Vid_o", "1")
        .line("101", "B01.047.001", march(9))
        .save();
    // 5011: the first visit's line diagnosis not paid for adults; the second 300
    budget("5011", f, QDate(1985, 1, 1), "N76.0", march(8))
        .line("103", "B01.001.001", march(8), 1, "1", "J20.9")
        .line("103", "B01.001.001", march(15))
        .save();
    // 5012: a dentist's visit line licensed for OMS only: listed, unpriced
    budget("5012", m, QDate(1970, 1, 1), "K02.1", march(12)).line("102", "B01.064.001", march(12)).save();
    // 5013: a patient of another territory
    budget("5013", m, QDate(1970, 1, 1), "J06.9", march(13))
        .set("Terr", "1100")
        .line("101", "B01.047.001", march(13))
        .save();
    // April: one adult visit at each level
    for (const char *level : { "3", "4", "5" }) {
        // The temporary QByteArray lives until the end of this whole statement, so its data stays
        // valid while the lambda reads it. The cards L3, L4 and L5 carry levels 3, 4 and 5, which
        // budgetColumnByLevelAndGs matches to Р, Г and К.
        budget(QByteArray("L").append(level).constData(), m, QDate(1970, 1, 1), "J06.9", QDate(2019, 4, 3))
            .line("101", "B01.047.001", QDate(2019, 4, 3))
            .lineField("Urov", level)
            .save();
    }
}

// Local OMS coupons of March 2019 in two sections, priced by local codes.
void fillSectionMonth(TestClinic &clinic)
{
    TableSet &db = clinic.db();
    // Adds section 2. Coupons with Ny "1" and "2" fall into the two blocks checked in
    // sectionRows_data.
    clinic.insert(QStringLiteral("uchas"), { { "Sh", "2" }, { "Name", "Второй участок" } });
    // The local code Б027 is priced 500 for adults (Gv) and 550 for children (Gd). These are the
    // sums of 6001 and 6002.
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", "B01.047.009" }, { "Kod_usl", "Б027" }, { "Da_n", QDate(2019, 1, 1) },
            { "Kod_sp", "027" }, { "OMS", "+" }, { "Pos", "+" }, { "Gv", 500 }, { "Gd", 550 } });
    // A non-working pensioner entry for policy 1100 777777. 6003 takes this policy and is noted
    // "нераб.пенсионер".
    clinic.insert(QStringLiteral("Nerpen"),
        { { "S_pol", "1100" }, { "N_pol", "777777" }, { "FAm", "Другой" }, { "Im", "Иван" },
            { "Ot", "Иванович" }, { "Dr", QDate(1950, 1, 1) } });
    // Builds a local coupon in the given section, with Disp_ra cleared by default. 6001 then
    // overrides it to "1" to become dispensary.
    const auto local = [&db](const char *card, const char *section, const QDate &birth,
                           const QString &diagnosis, const QDate &visit) {
        CouponBuilder c(db);
        c.patient(QStringLiteral("Участков"), QString::fromUtf8(card), QStringLiteral("Ильич"),
             QStringLiteral("М"), birth)
            .policy(QStringLiteral("1100 ") + QString::fromUtf8(card))
            .card(QString::fromUtf8(card))
            .visit(visit, diagnosis)
            .set("Ny", QString::fromUtf8(section))
            .set("Disp_ra", "");
        return c;
    };
    // 6001: dispensary; a line of another kind first, the doctor's own visit line replaces it (500)
    local("6001", "1", QDate(1970, 1, 1), "J06.9", march(4))
        .set("Disp_ra", "1")
        .line("101", "B01.047.001", march(4))
        .lineField("K_usl", "1001")
        .line("101", "B01.047.009", march(4))
        .lineField("K_usl", "Б027")
        .save();
    // 6002: a child of 3 (550)
    local("6002", "1", QDate(2016, 1, 1), "J06.9", march(5))
        .line("101", "B01.047.009", march(5))
        .lineField("K_usl", "Б027")
        .save();
    // 6003: a non-working pensioner's policy, a war veteran's additional line counted too (2 x 350.50)
    local("6003", "2", QDate(1950, 1, 1), "J06.9", march(6))
        .policy(QStringLiteral("1100 777777"))
        .line("101", "B01.047.001", march(6))
        .lineField("K_usl", "1001")
        .line("101", "B01.047.001", march(13), 1, "3")
        .lineField("K_usl", "1001")
        .save();
    // out: a diagnosis missing from the directory, a budget coupon, another territory
    local("6004", "2", QDate(1970, 1, 1), "X99", march(6))
        .line("101", "B01.047.001", march(6))
        .lineField("K_usl", "1001")
        .save();
    // 6005: the territory 1100 drops it from the section register. The budget register keeps the
    // same territory case, 5013.
    local("6005", "2", QDate(1970, 1, 1), "J06.9", march(6))
        .set("Terr", "1100")
        .line("101", "B01.047.001", march(6))
        .lineField("K_usl", "1001")
        .save();
}

// The period defaults to the whole of March 2019.
BudgetRegisterRequest budgetRequest(
    RegisterMode mode, const QDate &from = march(1), const QDate &to = march(31))
{
    return { mode, from, to };
}

// Coupon rows begin at row 6. The scan compares column 1 with the card and returns 0 when nothing
// matches, which callers reject with row > 0.
int rowOfCard(Workbook &wb, const QString &card)
{
    for (int row = 6; row <= wb.lastRow(); ++row) {
        if (wb.cellText(row, 1) == card)
            return row;
    }
    return 0;
}

// Walks down until a row with both columns 1 and 2 empty. A row with an empty first column is
// listed as "#" plus column 2, so a section subtotal would show as "#1". In the budget register
// the single free row after the coupons ends the list.
QStringList firstColumn(Workbook &wb, int from)
{
    QStringList texts;
    for (int row = from; !wb.cellText(row, 1).isEmpty() || !wb.cellText(row, 2).isEmpty(); ++row)
        texts << (wb.cellText(row, 1).isEmpty() ? QStringLiteral("#") + wb.cellText(row, 2)
                                                : wb.cellText(row, 1));
    return texts;
}

} // namespace

// QtTest runs these slots in the declared order. initTestCase builds the March register, invoice
// and section register once, and later slots read or overwrite those same paths.
class TestBudgetRegister : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void budgetCouponsTaken();
    void budgetCouponRows_data();
    void budgetCouponRows();
    void budgetTotals_data();
    void budgetTotals();
    void budgetInvoice_data();
    void budgetInvoice();
    void budgetColumnByLevelAndGs_data();
    void budgetColumnByLevelAndGs();
    void budgetNeedsModeAndDates();
    void sectionRows_data();
    void sectionRows();
    void libreOfficeOpensThem();
    void commandLine_data();
    void commandLine();
    void budgetWindow();
    void sectionWindow();
    void cancelledRunWritesNothing_data();
    void cancelledRunWritesNothing();

private:
    // The file is reopened on each call, so a slot that rewrote the path sees the new content.
    Workbook budgetRegister() { return Workbook::openExisting(m_budget.registerPath); }

    std::unique_ptr<TestClinic> m_clinic;
    // Outcome of the March patient register; its registerPath is rewritten by the April runs and
    // by the windows.
    LocalRegisterOutcome m_budget;
    // Outcome of the invoice run; only invoicePath is read.
    LocalRegisterOutcome m_invoice;
    LocalRegisterOutcome m_sections;
    // The working directory before the test, restored in cleanupTestCase.
    QString m_oldCurrent;
};

void TestBudgetRegister::initTestCase()
{
    // Today is fixed to 2 April 2019. The listing's "Дата формирования" and the section register's
    // title both show this date.
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->fillDirectories();
    m_clinic->copyTemplates();
    fillBudgetMonth(*m_clinic);
    fillSectionMonth(*m_clinic);
    m_oldCurrent = QDir::currentPath();
    // The listing "ошибкибюд.prn" is later opened by a relative path, so it is looked for in the
    // start directory set here.
    QDir::setCurrent(m_clinic->startDir());
    TableSet &db = m_clinic->db();
    const Config config = m_clinic->config();
    // Both budget runs use the whole of March. Only the mode differs: the patient register or the
    // invoice.
    m_budget = makeBudgetRegister(db, config, budgetRequest(RegisterMode::PatientRegister));
    m_invoice = makeBudgetRegister(db, config, budgetRequest(RegisterMode::Invoice));
    m_sections = makeSectionRegister(db, config, { march(1), march(31) });
    const QString budgetDir = m_clinic->startDir() + QStringLiteral("/Бюджет/");
    // Budget outputs go under "Бюджет", the section register under "Отчеты".
    QCOMPARE(m_budget.registerPath, budgetDir + QStringLiteral("БРеестр.xlsx"));
    QCOMPARE(m_invoice.invoicePath, budgetDir + QStringLiteral("БСчет-факт.xlsx"));
    QCOMPARE(m_sections.registerPath, m_clinic->startDir() + QStringLiteral("/Отчеты/Реестр.xlsx"));
}

void TestBudgetRegister::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    // An invalid QDate sets the clock back from the fixed day.
    Clock::setToday(QDate());
}

void TestBudgetRegister::budgetCouponsTaken()
{
    Workbook wb = budgetRegister();
    // left out: Bud "-" (5005), billing again before the cutoff (5006), D_0 (5007), OMS (5010)
    QCOMPARE(firstColumn(wb, 6),
        (QStringList { "5001", "5002", "5003", "5004", "5008", "5009", "5011", "5012", "5013" }));
    // Only the date line is expected after trimming, so no coupon is reported in the listing.
    QFile listing(QStringLiteral("ошибкибюд.prn"));
    QVERIFY(listing.open(QIODevice::ReadOnly));
    // The listing is decoded as windows-1251 before comparing.
    QCOMPARE(QStringDecoder("windows-1251").decode(listing.readAll()).operator QString().trimmed(),
        QStringLiteral("Дата формирования 02.04.2019"));
}

void TestBudgetRegister::budgetCouponRows_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("cells");
    // policy, name, birth, diagnosis, working days, sum, visit date, age, filled, MES, note
    const auto row = [](const char *card, const char *birth, const char *diagnosis, const char *days,
                         const char *sum, const char *visit, const char *age, const char *note = "") {
        const QString c = QString::fromUtf8(card);
        QTest::newRow(card) << c
                            << QStringList { "1100 " + c, "Бюджетов " + c + " Петрович", birth, diagnosis,
                                   days, sum, visit, age, visit, "", note };
    };
    // another specialty's visit line first, replaced by the own; then alone
    row("5001", "01.01.1980", "J06.9", "7", "660", "04.03.2019", "39");
    // a child: the adults' licence gives 0, the own line 410
    row("5002", "01.06.2012", "J06.9", "1", "410", "05.03.2019", "6");
    // a dentist's line on a therapist's coupon: licensed by the dentist's specialty
    row("5003", "01.01.1970", "J06.9", "1", "150", "06.03.2019", "49");
    row("5004", "01.01.1970", "Z00.01", "1", "360", "07.03.2019", "49", "центр здоровья");
    // the first visit's line diagnosis is not paid for adults
    row("5011", "01.01.1985", "N76.0", "7", "300", "08.03.2019", "34");
    // a visit line licensed for OMS only: listed, unpriced
    row("5012", "01.01.1970", "K02.1", "1", "0", "12.03.2019", "49");
    row("5013", "01.01.1970", "J06.9", "1", "360", "13.03.2019", "49");
}

void TestBudgetRegister::budgetCouponRows()
{
    QFETCH(QString, card);
    QFETCH(QStringList, cells);
    Workbook wb = budgetRegister();
    const int row = rowOfCard(wb, card);
    QVERIFY(row > 0);
    // The row's cells are compared with the expected list.
    QCOMPARE(rowTexts(wb, row, 2, 12), cells);
}

void TestBudgetRegister::budgetTotals_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QStringList>("cells");
    // 660 + 410 + 150 + 360 + 410 + 410 + 300 + 0 + 360 = 3060 over the 9 coupons.
    QTest::newRow("all") << 0 << QStringList { "Итого по реестру посещений", "", "9", "На сумму", "3060" };
    // 5002, 5008 and 5009 at 410 each give 1230.
    QTest::newRow("children") << 1 << QStringList { "из них детей", "", "3", "На сумму", "1230" };
    // Only 5008 (2 years old) counts. 5009 turned 3 and is left out, unlike the section register,
    // where age 3 is included.
    QTest::newRow("under 3") << 2 << QStringList { "в т.ч. детей до 3-х лет", "", "1", "На сумму", "410" };
    // The count is 1 and the sum 150, so it is 5003's tariff line that counts, and 5012's unpriced
    // dental visit does not.
    QTest::newRow("dental by the tariff")
        << 3 << QStringList { "посещений к стоматологу", "", "1", "На сумму", "150" };
    QTest::newRow("patients") << 5 << QStringList { "", "", "", "Пролеченных больных", "9" };
    QTest::newRow("caption") << 7 << QStringList { "", "", "", "", mainWindowCaption() };
}

void TestBudgetRegister::budgetTotals()
{
    QFETCH(int, offset);
    QFETCH(QStringList, cells);
    Workbook wb = budgetRegister();
    // one free row after the last coupon (row 14)
    QCOMPARE(rowTexts(wb, 16 + offset, 5), cells);
}

void TestBudgetRegister::budgetInvoice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The title carries the period's end date, not today's.
    QTest::newRow("title") << 1 << 1 << "СВОДНЫЙ РЕЕСТР №___________от  \"31.03.2019\"";
    QTest::newRow("supplier") << 3 << 2 << "ГП № 1 (АПП бюджет)";
    QTest::newRow("address") << 4 << 2 << "г. Сыктывкар, ул. Первая, 1";
    QTest::newRow("INN") << 5 << 2 << "1101000001";
    QTest::newRow("KPP") << 5 << 4 << "110101001";
    QTest::newRow("consignee") << 6 << 2 << " он же ";
    QTest::newRow("payer left blank") << 9 << 2 << " ";
    QTest::newRow("payer's INN left blank") << 11 << 2 << " ";
    QTest::newRow("payer's KPP left blank") << 11 << 4 << " ";
    QTest::newRow("period") << 16 << 1 << "Оказанная медицинская помощь с 01.03.2019 по 31.03.2019";
    QTest::newRow("unit") << 16 << 2 << "посещ";
    // The invoice repeats the register's 9 visits and 3060.
    QTest::newRow("visits") << 16 << 3 << "9";
    QTest::newRow("cost") << 16 << 5 << "3060";
    QTest::newRow("to pay") << 16 << 9 << "3060";
    QTest::newRow("chief") << 21 << 2 << "Иванов И.И.";
    QTest::newRow("accountant") << 21 << 7 << "Главный бухгалтер";
    QTest::newRow("accountant's name") << 21 << 10 << "Петрова П.П.";
    QTest::newRow("seal") << 23 << 1 << "М.П.";
}

void TestBudgetRegister::budgetInvoice()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    Workbook wb = Workbook::openExisting(m_invoice.invoicePath);
    QCOMPARE(wb.cellText(row, column), text);
}

void TestBudgetRegister::budgetColumnByLevelAndGs_data()
{
    QTest::addColumn<QString>("gs");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("sum");
    QTest::newRow("Р, GS 1: R") << "1"
                                << "L3"
                                << "361";
    QTest::newRow("Р, GS 2: S") << "2"
                                << "L3"
                                << "362";
    QTest::newRow("Р, GS 3: none") << "3"
                                   << "L3"
                                   << "0";
    QTest::newRow("Р, GS empty: none") << ""
                                       << "L3"
                                       << "0";
    QTest::newRow("Г, GS 1: G") << "1"
                                << "L4"
                                << "360";
    QTest::newRow("Г, GS 2: G") << "2"
                                << "L4"
                                << "360";
    QTest::newRow("Г, GS 3: H") << "3"
                                << "L4"
                                << "364";
    QTest::newRow("К, GS 1: K") << "1"
                                << "L5"
                                << "365";
    QTest::newRow("К, GS empty: K") << ""
                                    << "L5"
                                    << "365";
    QTest::newRow("К, GS 3: D") << "3"
                                << "L5"
                                << "366";
}

void TestBudgetRegister::budgetColumnByLevelAndGs()
{
    QFETCH(QString, gs);
    QFETCH(QString, card);
    QFETCH(QString, sum);
    TableSet &db = m_clinic->db();
    // GS is set for the organisation before the April run. It goes back to '1' right after the
    // run, so the later slots build with GS 1.
    db.exec(QStringLiteral("UPDATE \"D_LPU\" SET \"GS\" = ?"), { gs });
    const LocalRegisterOutcome april = makeBudgetRegister(db, m_clinic->config(),
        budgetRequest(RegisterMode::PatientRegister, QDate(2019, 4, 1), QDate(2019, 4, 30)));
    db.exec(QStringLiteral("UPDATE \"D_LPU\" SET \"GS\" = '1'"));
    Workbook wb = Workbook::openExisting(april.registerPath);
    const int row = rowOfCard(wb, card);
    QVERIFY(row > 0);
    // Column 7 holds the sum. Level 3 (Р) reads Rvi 361 at GS 1 and Svi 362 at GS 2, and gives 0
    // for GS 3 or empty. Level 4 (Г) reads Gvi 360 for GS 1 and 2, and Hvi 364 for GS 3. Level 5
    // (К) reads Kvi 365 for GS 1 or empty, and Dvi 366 for GS 3.
    QCOMPARE(wb.cellText(row, 7), sum);
}

void TestBudgetRegister::budgetNeedsModeAndDates()
{
    // True only when an Error with the missing-conditions text is thrown. A run that succeeds, or
    // one that fails with another text, gives false.
    const auto refused = [this](const BudgetRegisterRequest &request) {
        try {
            makeBudgetRegister(m_clinic->db(), m_clinic->config(), request);
        } catch (const Error &e) {
            return e.text() == missingConditionsMessage();
        }
        return false;
    };
    // The Cases mode is refused like a missing mode. Next, an invalid end date is refused.
    QVERIFY(refused(budgetRequest(RegisterMode::Cases)));
    QVERIFY(refused(budgetRequest(RegisterMode::Invoice, march(1), QDate())));
}

void TestBudgetRegister::cancelledRunWritesNothing_data()
{
    QTest::addColumn<bool>("sections");
    QTest::newRow("budget") << false;
    QTest::newRow("sections") << true;
}

void TestBudgetRegister::cancelledRunWritesNothing()
{
    QFETCH(bool, sections);
    const QString written = sections ? m_sections.registerPath : m_budget.registerPath;
    // The output is removed first, so its absence at the end proves the cancelled run wrote
    // nothing.
    QFile::remove(written);
    // The predicate turns true as soon as a phase has been recorded. The run is expected to stop
    // with the cancelled text after its first phase.
    RecordingFeedback feedback([](const RecordingFeedback &f) { return !f.phases.isEmpty(); });
    try {
        if (sections)
            makeSectionRegister(m_clinic->db(), m_clinic->config(), { march(1), march(31) }, feedback);
        else
            makeBudgetRegister(
                m_clinic->db(), m_clinic->config(), budgetRequest(RegisterMode::PatientRegister), feedback);
        QFAIL("the run went on once cancelled");
    } catch (const Error &e) {
        QCOMPARE(e.text(), Feedback::cancelledText());
    }
    QCOMPARE(feedback.phases, QStringList { "Считаем посещения" });
    QVERIFY(!QFile::exists(written));
}

void TestBudgetRegister::sectionRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("dispensary coupon, visit line replaces")
        << 6
        << QStringList { "6001", "1100 6001", "Участков 6001 Ильич", "01.01.1970", "J06.9", "1", "500",
               "04.03.2019", "49", "04.03.2019", "диспан", "" };
    QTest::newRow("child of 3") << 7
                                << QStringList { "6002", "1100 6002", "Участков 6002 Ильич", "01.01.2016",
                                       "J06.9", "1", "550", "05.03.2019", "3", "05.03.2019", "", "" };
    // Section 1's subtotal: 2 visits, 500 + 550 = 1050.
    QTest::newRow("first section") << 8
                                   << QStringList { "", "1", "Первый участок", "Посещения", "2", "Сумма",
                                          "1050" };
    QTest::newRow("pensioner with an additional line")
        << 9
        << QStringList { "6003", "1100 777777", "Участков 6003 Ильич", "01.01.1950", "J06.9", "7", "701",
               "06.03.2019", "69", "06.03.2019", "", "нераб.пенсионер" };
    QTest::newRow("second section") << 10
                                    << QStringList { "", "2", "Второй участок", "Посещения", "2", "Сумма",
                                           "701" };
    // Rows 11 and 12 stay free, so the totals start at row 13.
    QTest::newRow("two rows free") << 12 << QStringList { "", "", "", "", "" };
    // 6001 and 6002 plus both lines of 6003 make 4 visits, and 1050 + 701 = 1751.
    QTest::newRow("all") << 13 << QStringList { "Итого по реестру посещений", "", "4", "На сумму", "1751" };
    QTest::newRow("children") << 14 << QStringList { "из них детей", "", "1", "На сумму", "550" };
    QTest::newRow("up to 3 included")
        << 15 << QStringList { "в т.ч. детей до 3-х лет", "", "1", "На сумму", "550" };
    QTest::newRow("dental") << 16 << QStringList { "посещений к стоматологу", "", "0", "На сумму", "0" };
    QTest::newRow("dispensary") << 17 << QStringList { "из них допол. диспан.", "", "1", "На сумму", "500" };
    // Both lines of 6003 count as pensioner visits.
    QTest::newRow("pensioners") << 18
                                << QStringList { "из них нераб.пенсионеров", "", "2", "На сумму", "701" };
    QTest::newRow("caption") << 20 << QStringList { "", "", "", "", mainWindowCaption() };
}

void TestBudgetRegister::sectionRows()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    Workbook wb = Workbook::openExisting(m_sections.registerPath);
    // The title carries the fixed today, 2 April 2019.
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных от \"02.04.2019\""));
    QCOMPARE(rowTexts(wb, row, int(cells.size())), cells);
}

void TestBudgetRegister::libreOfficeOpensThem()
{
    LibreOffice office;
    // The check is skipped when LibreOffice is not installed.
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    // the March register again: the runs by level wrote April's over it
    m_budget = makeBudgetRegister(
        m_clinic->db(), m_clinic->config(), budgetRequest(RegisterMode::PatientRegister));
    QTemporaryDir work;
    // The row where "Итого по реестру посещений" is expected in each file: 16 for the budget
    // register, 13 for the section register.
    const QList<std::pair<QString, int>> checks { { m_budget.registerPath, 16 },
        { m_sections.registerPath, 13 } };
    for (const auto &[path, totalRow] : checks) {
        QVERIFY(office.resaveAsXlsx({ path }, work.path()));
        // The converted copy keeps the original file name, placed in the temporary directory.
        const QString converted = work.filePath(QFileInfo(path).fileName());
        QVERIFY2(QFile::exists(converted), office.errors().constData());
        Workbook back = Workbook::openExisting(converted);
        QCOMPARE(back.cellText(totalRow, 1), QStringLiteral("Итого по реестру посещений"));
    }
    QVERIFY(office.resaveAsXlsx({ m_invoice.invoicePath }, work.path()));
    Workbook back = Workbook::openExisting(work.filePath(QStringLiteral("БСчет-факт.xlsx")));
    // The payable sum must survive the conversion of the invoice.
    QCOMPARE(back.cellText(16, 9), QStringLiteral("3060"));
}

void TestBudgetRegister::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("written");
    QTest::newRow("budget register") << QStringList { "register", "budget", "--from", "01.03.2019", "--to",
        "31.03.2019", "--mode", "register" }
                                     << "Реестр: Бюджет/БРеестр.xlsx";
    QTest::newRow("budget invoice") << QStringList { "register", "budget", "--from", "01.03.2019", "--to",
        "31.03.2019", "--mode", "invoice" }
                                    << "Счет-фактура: Бюджет/БСчет-факт.xlsx";
    QTest::newRow("budget without a mode") << QStringList { "register", "budget", "--from", "01.03.2019",
        "--to", "31.03.2019" } << "Заданы не все условия выбора";
    QTest::newRow("sections") << QStringList { "register", "sections", "--from", "01.03.2019", "--to",
        "31.03.2019" } << "Реестр: Отчеты/Реестр.xlsx";
}

void TestBudgetRegister::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    // Today is passed on the command line so dates match the fixture.
    const CliRun r = runCli(m_clinic->startDir(), QStringList { "--today", "02.04.2019" } + arguments);
    const QString shown = r.out + r.err;
    // A written file is reported with its absolute path. "Реестр: Бюджет/БРеестр.xlsx" is expected
    // as "Реестр: " + start dir + "/Бюджет/БРеестр.xlsx", while a message without '/' is expected
    // as written.
    const QString expected = written.contains(QLatin1Char('/'))
        ? written.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + m_clinic->startDir() + QLatin1Char('/')
            + written.section(QLatin1Char(' '), 1)
        : written;
    QVERIFY2(shown.contains(expected), qPrintable(shown));
    // The exit code is 0 exactly when a file was written; the run without a mode must fail.
    QCOMPARE(r.exitCode == 0, written.contains(QLatin1Char('/')));
}

void TestBudgetRegister::budgetWindow()
{
    // The window picks up the clinic's start directory recorded here.
    Config::recordStartDir(m_clinic->startDir());
    // OpenedFiles collects the paths the window opens after a successful run.
    OpenedFiles opened;
    // The window's run has to write the register anew.
    QFile::remove(m_budget.registerPath);
    TFReeSFB w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Формирование счет-фактуры и реестра для по бюджету"));
    // Neither mode is chosen when the window opens.
    QVERIFY(!w.patientRegisterButton()->isChecked() && !w.invoiceButton()->isChecked());
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    // The dates alone are not enough without a mode.
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), missingConditionsMessage());
    w.patientRegisterButton()->setFocus();
    // Space on the focused radio button checks it. Clearing the end date must still be refused.
    QTest::keyClick(w.patientRegisterButton(), Qt::Key_Space);
    w.toField()->setDate(QDate());
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), missingConditionsMessage());
    w.toField()->setDate(march(31));
    w.makeButton()->setFocus();
    // Space on the focused button starts the run, like the click before.
    QTest::keyClick(w.makeButton(), Qt::Key_Space);
    QVERIFY(waitForJob(&w));
    // Only the register is opened, not the invoice.
    QCOMPARE(opened.paths, QStringList { m_budget.registerPath });
    QCOMPARE(w.messageLabel()->text(),
        QStringLiteral("Записано в папку ")
            + QDir::toNativeSeparators(m_clinic->startDir() + QStringLiteral("/Бюджет")));
    // The button shows its idle caption again once the job has ended.
    QCOMPARE(w.makeButton()->text(), QStringLiteral("Сформировать"));
}

void TestBudgetRegister::sectionWindow()
{
    Config::recordStartDir(m_clinic->startDir());
    OpenedFiles opened;
    TFReesUch w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Реестр по участкам"));
    QCOMPARE(w.sectionsButton()->text(), QStringLiteral("Реестр местных больных по участкам"));
    // The run is refused until the register kind is chosen.
    QTest::mouseClick(w.makeButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), missingConditionsMessage());
    // the dates are not checked: an empty period makes an empty register
    w.sectionsButton()->setFocus();
    QTest::keyClick(w.sectionsButton(), Qt::Key_Space);
    w.makeButton()->setFocus();
    QTest::keyClick(w.makeButton(), Qt::Key_Space);
    // No period was set, so the run covers no coupons and overwrites the section register with an
    // empty one.
    QVERIFY(waitForJob(&w));
    QCOMPARE(opened.paths, QStringList { m_sections.registerPath });
    Workbook wb = Workbook::openExisting(m_sections.registerPath);
    // With no coupon rows, rows 6 and 7 are the two free rows, so the total lands on row 8 with 0
    // visits.
    QCOMPARE(wb.cellText(8, 1), QStringLiteral("Итого по реестру посещений"));
    QCOMPARE(wb.cellText(8, 3), QStringLiteral("0"));
}

// QTEST_MAIN creates the application object that the windows need.
QTEST_MAIN(TestBudgetRegister)
#include "tst_budgetregister.moc"
