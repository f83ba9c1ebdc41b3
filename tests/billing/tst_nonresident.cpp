// The non-resident register, invoice and export on a month worked out by
// hand: a dental coupon, a therapy case with an unpriced procedure line, an
// emergency visit with a war veteran's additional line, an oncology coupon,
// and patients identified in part or not at all.
#include "LibreOffice.h"
#include "RegisterFixture.h"
#include "WorkbookRows.h"
#include "billing/NonResidentRegister.h"
#include "billing/ui/ReeSFInU.h"
#include "exports/NonResidentExport.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Listing.h"
#include "reports/Workbook.h"
#include "testkit/JobDriver.h"
#include "testkit/OpenedFiles.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QTest>

using namespace RegisterFixture;

namespace {

// Builds a month of non-resident outpatient coupons in a test clinic and checks what the register
// code makes of them: spreadsheet register and invoice cells, the temporary work table, the error
// listing, the exported table set, the command line and the TFReeSFIn window. initTestCase fixes
// the clock, fills the clinic, moves the current directory into its start folder and runs the
// case-mode register once, keeping the outcome in m_cases and its cards in m_caseCards. Later
// slots read those files or rerun the older modes, which write over the same register, so the case
// cards are captured before any of them runs.
const QString identified = QStringLiteral("1124,5001/0");

// Starts a non-resident coupon whose policy is "550000000000" plus the card, so card "5002" gets
// policy "5500000000005002", the one its first registry record carries; territory and company
// match the Compan row.
CouponBuilder nonResident(TableSet &db, const QString &card, const QString &kSum, const QDate &visit,
    const QString &diagnosis = QStringLiteral("J06.9"))
{
    CouponBuilder b(db);
    // The family name takes the card's last digit, so card "5006" becomes "Приезжий6", which is
    // the name the error listing must show.
    b.patient(QStringLiteral("Приезжий") + card.right(1), "Иван", "Иванович", "М", QDate(1980, 5, 10))
        .policy(QStringLiteral("550000000000") + card)
        .card(card)
        .visit(visit, diagnosis)
        .set("Terr", "1124")
        .set("Company", "5001")
        .set("K_SUM", kSum)
        .set("Sn_dok", "11 22 333444555666")
        .set("Adres", "г. Киров, ул. Третья, 3");
    // Returned by value so each caller can chain its lines and save.
    return b;
}

// The month: five identified non-residents, three identified in part or not
// at all, and a local patient.
void addNonResidents(TestClinic &clinic)
{
    TableSet &db = clinic.db();
    // a procedure of labour units
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", "A11.01.002" }, { "Da_n", QDate(2019, 1, 1) }, { "Kod_sp", "027" }, { "OMS", "+" },
            { "Vrvr", 1 }, { "Gv", 100 } });
    // The insurer for territory 1124 and code 5001, whose name "СК Киров" shows in the older
    // modes' registers.
    clinic.insert(
        QStringLiteral("Compan"), { { "Kod_ter", "1124" }, { "Kod_Kom", "5001" }, { "Name", "СК Киров" } });
    // 5001: the dentist: two fillings (5 units, 300) and the visit (180)
    nonResident(db, "5001", identified, march(6), "K02.1")
        .set("Vet", 1)
        .line("102", "A16.07.002", march(6), 2)
        .line("102", "B01.065.001", march(6))
        .save();
    // 5002: a therapy case of two visits (900); the procedure, its diagnosis not payable, adds
    // 2 visits unpriced
    nonResident(db, "5002", identified, march(4))
        .line("101", "B01.047.001", march(4))
        .line("101", "A11.01.002", march(4), 2, "1", "R69")
        .line("101", "B01.047.001", march(11))
        .save();
    // 5003: a round-the-clock emergency visit (366.68); a veteran's additional line stays out
    nonResident(db, "5003", identified, march(7), "I10")
        .line("101", "B01.047.002", march(7))
        .lineField("pr_tr", 1)
        .line("101", "B01.047.001", march(20), 1, "3")
        .save();
    // 5004: oncology: a visit (350.50) and a filling (2.5 units, 150)
    nonResident(db, "5004", identified, march(11), "C50.9")
        .set("SL", "ON")
        .line("101", "B01.047.001", march(11))
        .line("102", "A16.07.002", march(12))
        .save();
    // identified in part or not at all: one visit each (350.50)
    nonResident(db, "5006", QString(), march(13)).line("101", "B01.047.001", march(13)).save();
    // A K_SUM with only the comma part; the case register still lists this coupon (row 10) but the
    // export leaves it out.
    nonResident(db, "5007", QStringLiteral("1124,5001"), march(13))
        .line("101", "B01.047.001", march(13))
        .save();
    // Only the slash part; treated like the comma-only coupon, in row 11 of the case register.
    nonResident(db, "5008", QStringLiteral("1124/0"), march(13)).line("101", "B01.047.001", march(13)).save();
    // a local patient
    CouponBuilder(db)
        .patient("Местный", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("1001")
        .visit(march(13), "J06.9")
        .set("Mkod", "110001")
        .line("101", "B01.047.001", march(13))
        .save();
    // the registry: the record of a card and policy, and one of the card under another policy
    const auto registry = [&clinic](const QString &policy, const QString &card, const QString &family) {
        // Each registry record is keyed by policy and card; the export must pick the one matching
        // both.
        clinic.insert(QStringLiteral("registrat"),
            { { "SNPOL", policy }, { "NubKar", card }, { "Family", family }, { "ShTerr", "1124" } });
    };
    // Two records share card 5002 under different policies; exportReadBack expects "Первая", not
    // "Чужая".
    registry("5500000000005002", "5002", "Первая");
    registry("5500000000009999", "5002", "Чужая");
    registry("5500000000005001", "5001", "Единственная");
}

// Puts the register and invoice templates into the start folder's Шаблоны directory, where the
// register code is run against them.
void copyNonResidentTemplates(const QString &startDir)
{
    for (const QString &name : { QStringLiteral("Реестрин.xlsx"), QStringLiteral("Счет-фактин.xlsx") })
        QFile::copy(builtTemplates + QLatin1Char('/') + name, startDir + QStringLiteral("/Шаблоны/") + name);
}

// A request for the whole of March; xml selects the XML pricing variant and all also takes coupons
// without identification.
NonResidentRequest marchNonResidents(RegisterMode mode, bool xml = false, bool all = false)
{
    NonResidentRequest r;
    r.mode = mode;
    r.from = march(1);
    r.to = march(31);
    r.xml = xml;
    r.includeUnidentified = all;
    return r;
}

// Data rows start at row 6 and the list stops at the first empty card cell; in the case register
// that is row 12, right after the sixth coupon.
QStringList cardsOf(const QString &workbook)
{
    Workbook wb = Workbook::openExisting(workbook);
    QStringList cards;
    for (int row = 6; !wb.cellText(row, 1).isEmpty(); ++row)
        cards << wb.cellText(row, 1);
    return cards;
}

// SHA-1 of the file's bytes, or an empty array when the file cannot be opened; used to prove a
// failed export left the file untouched.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                       : QByteArray();
}

} // namespace

// The slots share one clinic and rely on QTest's declaration order: initTestCase builds
// everything, older runs overwrite the register, and libreOfficeOpensBoth rebuilds the case
// register before converting it.
class TestNonResident : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void caseRegisterRows_data();
    void caseRegisterRows();
    void caseRegisterTotals();
    void caseInvoice();
    void workTable();
    void olderRegister_data();
    void olderRegister();
    void olderInvoice();
    void identification_data();
    void identification();
    void caseModeNeedsBothDates();
    void exportReadBack();
    void failedExportLeavesThePreviousSet();
    void commandLine();
    void windowMissingConditions_data();
    void windowMissingConditions();
    void windowRunsTheXmlVariantAndTheExport();
    void libreOfficeOpensBoth();
    void cleanupTestCase();

private:
    // Runs the register for March in the given mode, writing into the same folder as the case
    // register.
    NonResidentOutcome older(bool xml, bool all, RegisterMode mode = RegisterMode::PatientRegister)
    {
        return makeNonResidentRegister(
            m_clinic->db(), m_clinic->config(), marchNonResidents(mode, xml, all), m_clinic->startDir());
    }

    // Lives across every slot so all runs see the same database and start folder.
    std::unique_ptr<TestClinic> m_clinic;
    // The case-mode outcome; replaced only by libreOfficeOpensBoth.
    NonResidentOutcome m_cases;
    QStringList m_caseCards; // of the case mode's register, which the older modes write over
    // Restored in cleanupTestCase so later tests in the process are not left in the clinic folder.
    QString m_oldCurrent;
};

void TestNonResident::initTestCase()
{
    // The register title must read 02.04.2019, and ages come from this day: born 10.05.1980, the
    // patients are 38.
    Clock::setToday(QDate(2019, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    fillClinic(*m_clinic);
    copyNonResidentTemplates(m_clinic->startDir());
    // The non-resident coupons go in after fillClinic so they join the clinic's base data.
    addNonResidents(*m_clinic);
    m_oldCurrent = QDir::currentPath();
    // Every later run starts from the clinic's start folder until cleanupTestCase restores the old
    // directory.
    QDir::setCurrent(m_clinic->startDir());
    // The case-mode register is built once here; the row, total, invoice and work-table slots all
    // read this outcome.
    m_cases = makeNonResidentRegister(
        m_clinic->db(), m_clinic->config(), marchNonResidents(RegisterMode::Cases), m_clinic->startDir());
    // Read now, since each older run writes its own register over this file.
    m_caseCards = cardsOf(m_cases.registerPath);
}

void TestNonResident::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    Clock::setToday(QDate());
}

void TestNonResident::caseRegisterRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    // card, policy, name, birth, diagnosis, days, cost, visit, -, document, address, territory, -,
    // filled, -, -, sex, age
    const auto coupon = [](const QString &card, const QString &diagnosis, const QString &days,
                            const QString &cost, int visit) {
        // The visit day is zero-padded, so visit 6 gives "06.03.2019".
        const QString day = QStringLiteral("%1.03.2019").arg(visit, 2, 10, QLatin1Char('0'));
        // The policy gets the prefix "енп", and the document "11 22 333444555666" shows cut to its
        // first 11 characters, "11 22 33344".
        return QStringList { card, QStringLiteral("енп550000000000") + card,
            QStringLiteral("Приезжий") + card.right(1) + QStringLiteral(" Иван Иванович"), "10.05.1980",
            diagnosis, days, cost, day, "", "11 22 33344", "г. Киров, ул. Третья, 3", "1124", "", day, "", "",
            "М", "38" };
    };
    // 480 = 300 for the two fillings + 180 for the dentist's visit.
    QTest::newRow("dental work and the dentist's visit") << 6 << coupon("5001", "K02.1", "1", "480", 6);
    // The whole case costs 900, dated by its first visit on the 4th; the procedure line adds no
    // money.
    QTest::newRow("a case; the procedure line is unpriced") << 7 << coupon("5002", "J06.9", "6", "900", 4);
    // Only the emergency visit is priced at 366.68; the veteran's line on the 20th adds nothing.
    QTest::newRow("emergency surcharge") << 8 << coupon("5003", "I10", "11", "366.68", 7);
    // 500.5 = 350.50 for the visit + 150 for the filling on the 12th.
    QTest::newRow("oncology") << 9 << coupon("5004", "C50.9", "2", "500.5", 11);
    // 5006, with an empty K_SUM, has no row, so the partly identified coupons follow the oncology
    // row directly.
    QTest::newRow("identified by a comma") << 10 << coupon("5007", "J06.9", "1", "350.5", 13);
    QTest::newRow("identified by a slash") << 11 << coupon("5008", "J06.9", "1", "350.5", 13);
}

void TestNonResident::caseRegisterRows()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    Workbook wb = Workbook::openExisting(m_cases.registerPath);
    // Compares the first 18 cells of the row, the columns listed above the lambda.
    QCOMPARE(rowTexts(wb, row, 18), cells);
}

void TestNonResident::caseRegisterTotals()
{
    QCOMPARE(QFileInfo(m_cases.registerPath).fileName(), QStringLiteral("Реестрин.xlsx"));
    QCOMPARE(
        QFileInfo(QFileInfo(m_cases.registerPath).absolutePath()).fileName(), QStringLiteral("Иногородние"));
    Workbook wb = Workbook::openExisting(m_cases.registerPath);
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("РЕЕСТР пролеченных больных от \"02.04.2019\""));
    QCOMPARE(wb.cellText(2, 1), QStringLiteral("                за период с 01.03.2019 по 31.03.2019"));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("по ЛПУ ГП № 1"));
    // Six coupons fill rows 6 to 11, so row 12 is the empty row before the totals.
    QCOMPARE(wb.cellText(12, 1), QString()); // one row per coupon, then one empty row
    // 9 visits (2 case visits, 2 unpriced procedures) and 7.5 units / 3
    QCOMPARE(rowTexts(wb, 13, 5),
        QStringList({ "Итого по реестру посещений", "", "11.5", "На сумму", "2948.18" }));
    // the oncology breakdown: 1 visit and 2.5 units / 3
    QCOMPARE(rowTexts(wb, 14, 4), QStringList({ "в том числе онкология", "посещений", "1.83", "500.5" }));
    // Worked totals: 9 visits + 7.5 units / 3 = 11.5; 480 + 900 + 366.68 + 500.5 + 350.5 + 350.5 =
    // 2948.18; oncology 1 + 2.5 / 3 shows as 1.83; dental 300 + 150 = 450 for 5 + 2.5 = 7.5 units.
    QCOMPARE(wb.cellText(16, 1), QStringLiteral("из них"));
    QCOMPARE(rowTexts(wb, 17, 7),
        QStringList({ "посещений к стоматологу", "", "", "На сумму", "450", "УЕТ", "7.5" }));
    // Case mode marks this cell with the suffix; the older modes are not checked for it.
    QVERIFY(wb.cellText(24, 5).endsWith(QStringLiteral(" (с учетом обращений)")));
    // 5006 and the local patient are not counted, leaving six of the eight coupons.
    QCOMPARE(m_cases.coupons, 6);
}

void TestNonResident::caseInvoice()
{
    Workbook wb = Workbook::openExisting(m_cases.invoicePath);
    QCOMPARE(QFileInfo(m_cases.invoicePath).fileName(), QStringLiteral("Счет-фактин.xlsx"));
    // The invoice is dated by the period's last day, 31.03.2019, not by today's 02.04.2019.
    QCOMPARE(wb.cellText(1, 1), QStringLiteral("СЧЕТ №___________от  \"31.03.2019\""));
    QCOMPARE(wb.cellText(3, 2), QStringLiteral("ГП № 1 (Амбулаторная помощь -иногородние)"));
    QCOMPARE(wb.cellText(6, 2), QStringLiteral("№ 40702810000000000001"));
    QCOMPARE(wb.cellText(7, 2), QStringLiteral("_048702001"));
    // Visit money is the total less the units: 2948.18 - 450 = 2498.18; the oncology block is
    // 350.5 + 150 = 500.5.
    const QList<QStringList> rows = {
        { "Оказанная медицинская помощь с 01.03.2019 по 31.03.2019", "", "", "", "2948.18", "", "",
            "2948.18" },
        { " в т.ч. оплата за посещение: ", "посещ", "9", "", "2498.18", "", "", "" },
        { " оплата за УЕТы: ", "УЕТ", "7.5", "", "450", "", "", "" },
        { "из них онкология", "", "", "", "500.5", "", "", "500.5" },
        { "", "посещ.", "1", "", "", "", "", "350.5" },
        { "", "УЕТ", "2.5", "", "", "", "", "150" },
    };
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rowTexts(wb, 16 + i, 8), rows[i]);
    // With six rows from 16 to 21, the signatures fall on row 23.
    QCOMPARE(wb.cellText(23, 2), QStringLiteral("Главный врач Иванов И.И."));
    QCOMPARE(wb.cellText(23, 6), QStringLiteral("Главный бухгалтер Петрова П.П."));
}

void TestNonResident::workTable()
{
    TableSet &db = m_clinic->db();
    // Read through the test's own connection; the count must match what the outcome reports.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM temp_reesi")).toInt(), m_cases.workRows);
    // The query above reads the table, yet tableExists does not report it, since it lives only on
    // that connection.
    QVERIFY(!db.tableExists(QStringLiteral("temp_reesi"))); // connection-local
    // the oncology mark is selected: the rows of 5004 carry it, the others not
    QCOMPARE(
        m_clinic->joined(QStringLiteral("SELECT DISTINCT \"Nub_k\" FROM temp_reesi WHERE \"SL\" = 'ON'")),
        QStringLiteral("5004"));
    // All rows share one sex, document and territory, so DISTINCT yields a single string.
    QCOMPARE(m_clinic->joined(QStringLiteral(
                 "SELECT DISTINCT \"Sex\" || ' ' || \"Pasp\" || ' ' || \"Terr\" FROM temp_reesi")),
        QStringLiteral("М 11 22 33344 1124"));
    // the case: both rows numbered, the cost on the first
    const QString caseRows = QStringLiteral(
        " FROM temp_reesi WHERE \"Nub_k\" = '5002' AND \"Obrac\" IS NOT NULL ORDER BY \"Np\"");
    // Both visit rows of case 5002 carry case number 1.
    QCOMPARE(m_clinic->joined(QStringLiteral("SELECT \"Obrac\"") + caseRows), QStringLiteral("1,1"));
    // The first row by Np holds the case's 900.
    QCOMPARE(m_clinic->value(QStringLiteral("SELECT \"St_ob\"") + caseRows).toDouble(), 900.0);
    // the columns in the order of the layout
    const QSqlRecord record = db.exec(QStringLiteral("SELECT * FROM temp_reesi")).record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i).toLower();
    // Sex must come right after the birth date and the oncology mark right after the territory,
    // the layout's order.
    QCOMPARE(columns.indexOf(QStringLiteral("sex")), columns.indexOf(QStringLiteral("dr")) + 1);
    QCOMPARE(columns.indexOf(QStringLiteral("sl")), columns.indexOf(QStringLiteral("terr")) + 1);
}

void TestNonResident::olderRegister_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("total");
    // card, cost, -, document, address, territory, insurer, C_P, filled, sex, age, -, units
    const auto cells = [](const QString &card, const QString &cost, const QString &units) {
        return QStringList { card, cost, "0", "11 22 33344", "г. Киров, ул. Третья, 3", "1124", "СК Киров",
            "" };
    };
    // The older modes' checks compare only the card, cost, the "0" column, territory and insurer.
    Q_UNUSED(cells);
    // without cases: the two therapy visits at 350.50; the surcharge stays; the veteran's line stays out
    QTest::newRow("priced by the tariff rules")
        << false << 8 << QStringList { "5003", "366.68", "0", "1124", "СК Киров" }
        << QStringList { "Итого по реестру посещений", "", "7", "На сумму", "2749.18" };
    // Without XML, the total is 7 visits (the unpriced procedures drop out) and 480 + 2 × 350.5 +
    // 366.68 + 500.5 + 350.5 + 350.5 = 2749.18; the XML variant gives 8 visits and 2582.5, with
    // 5003 at 500.
    QTest::newRow("XML: no surcharge, a filling prices its visit")
        << true << 8 << QStringList { "5003", "500", "0", "1124", "СК Киров" }
        << QStringList { "Итого по реестру посещений", "", "8", "На сумму", "2582.5" };
}

void TestNonResident::olderRegister()
{
    QFETCH(bool, xml);
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, total);
    // Unidentified coupons are left out, and the message points to the error listing.
    const NonResidentOutcome outcome = older(xml, false);
    QCOMPARE(outcome.message, QStringLiteral("Просмотрите файл ошибки_иног.prn, они не войдут в реестр"));
    Workbook wb = Workbook::openExisting(outcome.registerPath);
    // Columns 1, 7, 9, 12 and 13 hold card, cost, the "0" column, territory and insurer in these
    // modes.
    QCOMPARE(QStringList({ wb.cellText(row, 1), wb.cellText(row, 7), wb.cellText(row, 9),
                 wb.cellText(row, 12), wb.cellText(row, 13) }),
        cells);
    QCOMPARE(rowTexts(wb, 13, 5), total);
    // The older layout has a row for children where case mode has the oncology breakdown.
    QCOMPARE(rowTexts(wb, 14, 1), QStringList { "из них детей" });
    QCOMPARE(wb.cellText(16, 1), QStringLiteral("посещений к стоматологу"));
    // Without XML: 630 = 180 for the dentist's visit + 300 + 150 for both coupons' fillings, over
    // 5 + 2.5 = 7.5 units.
    if (!xml) // the dentist's visit and both coupons' dental work
        QCOMPARE(rowTexts(wb, 16, 3, 7), QStringList({ "1", "На сумму", "630", "УЕТ", "7.5" }));
    else
        QCOMPARE(rowTexts(wb, 16, 3, 5), QStringList({ "2", "На сумму", "330" }));
}

void TestNonResident::olderInvoice()
{
    // Invoice mode writes only the invoice, so no register path comes back.
    const NonResidentOutcome outcome = older(false, false, RegisterMode::Invoice);
    QVERIFY(outcome.registerPath.isEmpty());
    Workbook wb = Workbook::openExisting(outcome.invoicePath);
    QCOMPARE(rowTexts(wb, 16, 8),
        QStringList({ "Оказанная медицинская помощь с 01.03.2019 по 31.03.2019", "", "", "", "2749.18", "",
            "", "2749.18" }));
    // Visit money is 2749.18 - 450 = 2299.18 for 7 visits.
    QCOMPARE(
        rowTexts(wb, 17, 5), QStringList({ " в т.ч. оплата за посещение: ", "посещ", "7", "", "2299.18" }));
    QCOMPARE(rowTexts(wb, 18, 5), QStringList({ " оплата за УЕТы: ", "УЕТ", "7.5", "", "450" }));
    // Without the oncology block the body is three rows shorter than the case invoice, so the
    // signatures move from row 23 to row 20.
    QCOMPARE(wb.cellText(20, 2), QStringLiteral("Главный врач Иванов И.И."));
}

void TestNonResident::identification_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("inCases");
    QTest::addColumn<bool>("inOlder");
    QTest::addColumn<bool>("inOlderWithAll");
    QTest::addColumn<bool>("exported");
    // Only a K_SUM with both parts gets a coupon into the export.
    QTest::newRow("comma and slash") << "5002" << true << true << true << true;
    QTest::newRow("comma only") << "5007" << true << true << true << false;
    QTest::newRow("slash only") << "5008" << true << true << true << false;
    // An empty K_SUM appears only when unidentified coupons are asked for.
    QTest::newRow("empty") << "5006" << false << false << true << false;
    // The local patient is never in any non-resident output.
    QTest::newRow("local patient") << "1001" << false << false << false << false;
}

void TestNonResident::identification()
{
    QFETCH(QString, card);
    QFETCH(bool, inCases);
    QFETCH(bool, inOlder);
    QFETCH(bool, inOlderWithAll);
    QFETCH(bool, exported);
    // Checked against the cards captured in initTestCase, before the older runs replaced that
    // register.
    QCOMPARE(m_caseCards.contains(card), inCases);
    // The run with all comes first, so the listing read below is the one written by the run
    // without all.
    const NonResidentOutcome withAll = older(false, true);
    QCOMPARE(cardsOf(withAll.registerPath).contains(card), inOlderWithAll);
    const NonResidentOutcome listed = older(false, false);
    QCOMPARE(cardsOf(listed.registerPath).contains(card), inOlder);
    // the listing names each coupon left out once
    QFile listing(listed.listingPath);
    QVERIFY(listing.open(QIODevice::ReadOnly));
    // The listing is decoded as windows-1251, with CRLF line ends.
    const QString text = QStringDecoder("windows-1251").decode(listing.readAll());
    // A dated header and one line for 5006, the only coupon with an empty K_SUM.
    QCOMPARE(text,
        Listing::datedLine(QStringLiteral("Дата формирования ")) + QStringLiteral("\r\n")
            + notIdentifiedLine(QStringLiteral("Приезжий6"), QStringLiteral("Иван"),
                QStringLiteral("Иванович"), march(13), QStringLiteral("5006"))
            + QStringLiteral("\r\n"));
    QCOMPARE(listed.unidentified, 1);
    const NonResidentExportOutcome outcome
        = exportNonResidents(m_clinic->db(), m_clinic->config(), { march(1), march(31) });
    const std::unique_ptr<TableSet> set = TableSet::open(outcome.folder);
    // Exported means exactly one stat row carries the card.
    QCOMPARE(set->scalar(QStringLiteral("SELECT count(*) FROM stat WHERE Nub_k = ?"), { card }).toInt() == 1,
        exported);
}

void TestNonResident::caseModeNeedsBothDates()
{
    NonResidentRequest request = marchNonResidents(RegisterMode::Cases);
    // A null end date leaves the period open.
    request.to = QDate();
    QVERIFY(!nonResidentCanStart(request));
    // Case mode refuses to start and throws, so no start folder is needed.
    QVERIFY_THROWS_EXCEPTION(Error, makeNonResidentRegister(m_clinic->db(), m_clinic->config(), request, {}));
    request.mode = RegisterMode::PatientRegister;
    // The patient register accepts an open period.
    QVERIFY(nonResidentCanStart(request));
    // The export needs both dates whatever the mode.
    QVERIFY_THROWS_EXCEPTION(
        Error, exportNonResidents(m_clinic->db(), m_clinic->config(), { march(1), QDate() }));
}

void TestNonResident::exportReadBack()
{
    const NonResidentExportOutcome outcome
        = exportNonResidents(m_clinic->db(), m_clinic->config(), { march(1), march(31) });
    QCOMPARE(outcome.message,
        QStringLiteral("Выгрузка данных за период с 01.03.2019по 31.03.2019 по иногородним завершена"));
    // 4 coupons (5001 to 5004) and 2 registry records.
    QCOMPARE(outcome.result, QStringLiteral("Статталонов записей-4 регистратуры записей-2"));
    QVERIFY(outcome.folder.endsWith(QStringLiteral("reports/Отчеты/Иногородние")));
    const std::unique_ptr<TableSet> set = TableSet::open(outcome.folder);
    const auto joined = [&set](const QString &sql) {
        QStringList values;
        QSqlQuery q = set->exec(sql);
        while (q.next())
            values << q.value(0).toString();
        return values.join(u',');
    };
    // Each coupon gets a new key Iden, starting at 1 for 5002.
    QCOMPARE(joined(QStringLiteral("SELECT Iden || ':' || Nub_k FROM stat ORDER BY Iden")),
        QStringLiteral("1:5002,2:5001,3:5003,4:5004"));
    // 5001 was saved with Vet 1, but no stat row keeps the mark.
    QCOMPARE(joined(QStringLiteral("SELECT count(*) FROM stat WHERE Vet IS NOT NULL")), QStringLiteral("0"));
    // lines with the new keys, the veteran's line left out
    QCOMPARE(joined(QStringLiteral("SELECT Iden || ':' || count(*) FROM usl_od GROUP BY Iden ORDER BY Iden")),
        QStringLiteral("1:3,2:2,3:1,4:2"));
    // the registry record of the coupon's card and policy, not another policy's of the card
    QCOMPARE(joined(QStringLiteral("SELECT Iden || ':' || Family FROM registrat ORDER BY Iden")),
        QStringLiteral("1:Первая,2:Единственная"));
}

void TestNonResident::failedExportLeavesThePreviousSet()
{
    const Period period { march(1), march(31) };
    const NonResidentExportOutcome first = exportNonResidents(m_clinic->db(), m_clinic->config(), period);
    // Fingerprint of the export file from the finished run.
    const QByteArray before = fileHash(TableSet::filePath(first.folder));
    // The predicate returns true once the stat-coupon phase has been reported, and the export then
    // fails with Error.
    RecordingFeedback cancelling(
        [](const RecordingFeedback &f) { return f.phases.contains(QStringLiteral("Выгрузка статталонов")); });
    QVERIFY_THROWS_EXCEPTION(
        Error, exportNonResidents(m_clinic->db(), m_clinic->config(), period, cancelling));
    // The failed run must leave the previous file byte for byte.
    QCOMPARE(fileHash(TableSet::filePath(first.folder)), before);
    // And the folder holds nothing but the table file.
    QCOMPARE(QDir(first.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { TableSet::fileName() });
}

void TestNonResident::commandLine()
{
    // Skipped on the server pass, as the command line takes its settings from the clinic's ini
    // file.
    if (TestClinic::serverPass())
        QSKIP("the command line reads the clinic's veldora.ini, which names no server here");
    const QStringList period = { "--from", "01.03.2019", "--to", "31.03.2019" };
    // --today gives the command line the same day initTestCase fixed.
    CliRun run = runCli(m_clinic->startDir(),
        QStringList { "--today", "02.04.2019", "register", "nonresident", "--mode", "register", "--xml" }
            + period);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("Просмотрите файл ошибки_иног.prn, они не войдут в реестр")),
        qPrintable(run.err));
    run = runCli(m_clinic->startDir(), QStringList { "export", "nonresident" } + period);
    // The export prints its message and its result, one line each.
    QCOMPARE(run.out,
        QStringLiteral("Выгрузка данных за период с 01.03.2019по 31.03.2019 по иногородним завершена\n"
                       "Статталонов записей-4 регистратуры записей-2\n"));
    // Without --to the run fails with exit code 1 and the missing-conditions message.
    run = runCli(m_clinic->startDir(), { "register", "nonresident", "--from", "01.03.2019" });
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(missingConditionsMessage()));
}

void TestNonResident::windowMissingConditions_data()
{
    QTest::addColumn<bool>("cases");
    QTest::addColumn<bool>("xml");
    QTest::newRow("case mode without the last date") << true << false;
    QTest::newRow("XML asks for a register or an invoice") << true << true;
}

void TestNonResident::windowMissingConditions()
{
    QFETCH(bool, cases);
    QFETCH(bool, xml);
    TFReeSFIn w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The window opens in case mode.
    QVERIFY(w.casesButton()->isChecked());
    w.fromField()->setDate(march(1));
    // Only the XML row gets an end date, so both rows still miss a condition.
    if (xml)
        w.toField()->setDate(march(31));
    (cases ? w.casesButton() : w.patientRegisterButton())->click();
    // Focus starts on the from field, so focus found in the mode group below was moved there by
    // the window.
    w.fromField()->setFocus();
    QTest::mouseClick(xml ? w.xmlButton() : w.makeButton(), Qt::LeftButton);
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(w.modeGroup()->isAncestorOf(QApplication::focusWidget()));
}

void TestNonResident::windowRunsTheXmlVariantAndTheExport()
{
    // Collects the paths the window asks to open instead of opening them.
    OpenedFiles opened;
    TFReeSFIn w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.fromField()->setDate(march(1));
    w.toField()->setDate(march(31));
    // Invoice mode with the XML button should open only the invoice.
    w.invoiceButton()->click();
    QTest::mouseClick(w.xmlButton(), Qt::LeftButton);
    QVERIFY(waitForJob(&w));
    QCOMPARE(
        w.messageLabel()->text(), QStringLiteral("Просмотрите файл ошибки_иног.prn, они не войдут в реестр"));
    QCOMPARE(opened.paths.size(), 1);
    Workbook invoice = Workbook::openExisting(opened.paths.first());
    // The XML invoice totals 2582.5, the same as the XML register in olderRegister_data.
    QCOMPARE(invoice.cellText(16, 8), QStringLiteral("2582.5"));
    // The export runs from the same window once the register job has finished.
    QTest::mouseClick(w.exportButton(), Qt::LeftButton);
    QVERIFY(waitForJob(&w));
    QCOMPARE(w.messageLabel()->text(),
        QStringLiteral("Выгрузка данных за период с 01.03.2019по 31.03.2019 по иногородним завершена"));
    QCOMPARE(w.resultLabel()->text(), QStringLiteral("Статталонов записей-4 регистратуры записей-2"));
}

void TestNonResident::libreOfficeOpensBoth()
{
    LibreOffice office;
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    QTemporaryDir work;
    // The older runs have written over the case register, so it is built again, and m_cases now
    // holds this new outcome.
    m_cases = makeNonResidentRegister(
        m_clinic->db(), m_clinic->config(), marchNonResidents(RegisterMode::Cases), m_clinic->startDir());
    for (const QString &path : { m_cases.registerPath, m_cases.invoicePath }) {
        // The resaved copy keeps the file name, in the temporary folder.
        QVERIFY(office.resaveAsXlsx({ path }, work.path()));
        const QString converted = work.filePath(QFileInfo(path).fileName());
        QVERIFY2(QFile::exists(converted), office.errors().constData());
        Workbook back = Workbook::openExisting(converted);
        // The register's total of 2948.18 and the invoice's oncology units cost of 150 must
        // survive the round trip.
        if (path == m_cases.registerPath)
            QCOMPARE(back.cellText(13, 5), QStringLiteral("2948.18"));
        else
            QCOMPARE(back.cellText(21, 8), QStringLiteral("150"));
    }
}

QTEST_MAIN(TestNonResident)
#include "tst_nonresident.moc"
