// The budget register of services and the listings of paid services: the
// budget work rows of a small month, the card-letter categories, and each
// listing read back from its workbook.
#include "billing/Mkb.h"
#include "platform/Config.h"
#include "platform/Money.h"
#include "platform/TableSet.h"
#include "registers/BudgetServices.h"
#include "registers/PaidListings.h"
#include "registers/ui/ReesUslRU.h"
#include "registers/ui/ReesUslbU.h"
#include "reports/Workbook.h"
#include "testkit/JobDriver.h"
#include "testkit/LibreOffice.h"
#include "testkit/TestKit.h"
#include "testkit/WorkbookRows.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every coupon and request period in this file falls in March 2019.
QDate march(int day)
{
    return QDate(2019, 3, day);
}

// Adds one budget tariff row of specialty 027, valid from `from`. Rvi and Svi are fixed at 11 and
// 22, while gvi and hvi vary. The budgetRows cases show which column a price came from by these
// values: 500 from Gvi, 700 from Hvi, 22 from Svi.
void budgetTariff(TestClinic &clinic, const QString &code, const QString &pos, double gvi, double hvi = 0,
    const QDate &from = QDate(2019, 1, 1))
{
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", code }, { "Da_n", from }, { "Nys", QStringLiteral("Услуга ") + code },
            { "Kod_sp", "027" }, { "Pos", pos }, { "Rvi", 11 }, { "Svi", 22 }, { "Gvi", gvi },
            { "Hvi", hvi } });
}

// The kit's clinic with budget tariffs and a budget licence of the therapist:
// B01.047.009 a visit of 500 (700 in the H column), A02.01.009 no visit
// tariff, B01.047.008 a visit with two rows valid for the whole month.
void fillBudget(TestClinic &clinic)
{
    clinic.fillDirectories();
    clinic.copyTemplates();
    // A visit tariff (Pos +) with a distinct H price, so a case that takes the H column can be
    // told apart from one that takes the G column.
    budgetTariff(clinic, "B01.047.009", "+", 500, 700);
    budgetTariff(clinic, "A02.01.009", "", 100);
    budgetTariff(clinic, "B01.047.008", "+", 300);
    // A second row of B01.047.008 from February. Both rows hold on every March day, and the 5002
    // case expects that to produce no row.
    budgetTariff(clinic, "B01.047.008", "+", 310, 0, QDate(2019, 2, 1));
    // Two licences with the same OGRN and specialty, at levels Г and Р, so coupon lines of either
    // level find one.
    clinic.insert(QStringLiteral("licen"),
        { { "OGRN", "1021100000001" }, { "ShSp", "027" }, { "Urov", "Г" }, { "Urov_b", "Г" },
            { "Voz_b", "О" }, { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "2" } });
    clinic.insert(QStringLiteral("licen"),
        { { "OGRN", "1021100000001" }, { "ShSp", "027" }, { "Urov", "Р" }, { "Urov_b", "Р" },
            { "Voz_b", "О" }, { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "2" } });
    // payable except for babies
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "Q21.1" }, { "D_0", "-" } });
}

// level goes into the Urov field of the two doctor lines of 5001 only. Vid_o 2 marks 5001 and 5002
// as budget coupons; 5003 has none.
void addBudgetMonth(TableSet &db, const QString &level)
{
    // 5001: an unpriced line first, then the visit line that carries the visit; a nurse line
    CouponBuilder(db)
        .patient("Иванов", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("5001")
        .visit(march(4), "J06.9")
        .set("Vid_o", "2")
        .line("101", "A02.01.009", march(4))
        .lineField("Urov", level)
        .line("101", "B01.047.009", march(4), 2)
        .lineField("Urov", level)
        .line("", "A02.01.009", march(4), 3)
        .lineField("K_SS", "201")
        .save();
    // 5002: a visit line whose code has two rows for the month
    CouponBuilder(db)
        .patient("Петров", "Петр", "Петрович", "М", QDate(1970, 1, 1))
        .card("5002")
        .visit(march(5), "J06.9")
        .set("Vid_o", "2")
        .line("101", "B01.047.008", march(5))
        .save();
    // 5003: an OMS coupon stays out
    CouponBuilder(db)
        .patient("Сидоров", "Олег", "Петрович", "М", QDate(1970, 1, 1))
        .card("5003")
        .visit(march(6), "J06.9")
        .line("101", "B01.047.009", march(6))
        .save();
}

// "staff code Kol cost Opl Pos" of a card's rows in table order.
QString budgetRowsOf(TableSet &db, const QString &card)
{
    // Reads back the temp_rus rows written by collectBudgetServices(...).store, ordered by Np. A
    // card without rows gives an empty string, because joining an empty list yields one.
    QSqlQuery q
        = db.exec(QStringLiteral("SELECT \"Kod_VS\", \"Kod_usl_mz\", \"Kol\", \"Stoim\", \"Opl\", \"Pos\""
                                 " FROM \"temp_rus\" WHERE \"Nub_k\" = ? ORDER BY \"Np\""),
            { card });
    QStringList out;
    // Stoim goes through Stored::toMoney and prints with four decimals. Opl prints as + when
    // non-empty and - when empty, with Pos right after it. Example: the visit line of 5001 prints
    // 101 B01.047.009 1 500.0000 +П.
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5%6")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                       Stored::toMoney(q.value(3)).toString(), q.value(4).toString().isEmpty() ? "-" : "+",
                       q.value(5).toString());
    return out.join(QStringLiteral("; "));
}

// The rows of the selected sheet from `first` to its last, each as its cells
// joined by "|" without the empty ones at the end.
QStringList sheetRows(Workbook &book, int first = 6, int columns = 13)
{
    QStringList rows;
    for (int row = first; row <= book.lastRow(); ++row) {
        QStringList cells = rowTexts(book, row, columns);
        // Dropping trailing empty cells turns a fully blank row into an empty string; the expected
        // lists of the listings rely on this.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// A paid clinic: the paid tariff of the therapist's visit, two places of
// work, a patient of the register with a place of work of her own.
void fillPaid(TestClinic &clinic)
{
    clinic.fillDirectories();
    clinic.copyTemplates();
    // The paid tariff of the one visit code that every paid coupon uses.
    clinic.insert(QStringLiteral("fyspl"),
        { { "Kod_us_mz", "B01.047.001" }, { "Da_n", QDate(2019, 1, 1) }, { "Nys", "Прием терапевта платный" },
            { "Kod_sp", "027" } });
    // Place of work number 1, which coupons with Vet 1 refer to.
    clinic.insert(QStringLiteral("m_work"), { { "Sh", 1 }, { "Name_w", "Завод" } });
    // A register patient whose name and birth date are those of the 6002 coupon, with her own
    // place of work, Школа.
    clinic.insert(QStringLiteral("registrat"),
        { { "Family", "ПЕТРОВА" }, { "Name", "АННА" }, { "Father", "СЕРГЕЕВНА" }, { "Dr", QDate(1990, 2, 1) },
            { "M_Work", "Школа" } });
}

// The coupons use Vid_o 3, except 6003 with 4. The nurse line A11.01.002 has no staff code and
// K_SS 201.
void addPaidMonth(TableSet &db)
{
    // 6001 twice in a row: one treated patient; the first coupon has a nurse line
    CouponBuilder(db)
        .patient("Иванов", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("6001пл.")
        .visit(march(4), "J06.9")
        .set("Vid_o", "3")
        .set("Vet", 1)
        .line("101", "B01.047.001", march(4))
        .line("", "A11.01.002", march(4))
        .lineField("K_SS", "201")
        .save();
    // The same card a week later: a second visit by the same treated patient.
    CouponBuilder(db)
        .patient("Иванов", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("6001пл.")
        .visit(march(11), "J06.9")
        .set("Vid_o", "3")
        .set("Vet", 1)
        .line("101", "B01.047.001", march(11))
        .save();
    // 6002: no place of work by number, found in the patient register
    CouponBuilder(db)
        .patient("Петрова", "Анна", "Сергеевна", "Ж", QDate(1990, 2, 1))
        .card("6002 ВК ")
        .visit(march(5), "J06.9")
        .set("Vid_o", "3")
        .set("Vet", 0)
        .line("101", "B01.047.001", march(5))
        .save();
    // voluntary insurance is another listing's
    CouponBuilder(db)
        .patient("Сидоров", "Олег", "Петрович", "М", QDate(1970, 1, 1))
        .card("6003")
        .visit(march(6), "J06.9")
        .set("Vid_o", "4")
        .line("101", "B01.047.001", march(6))
        .save();
}

// Payment 3 matches the Vid_o of the paid coupons. The listing kind is stored as its integer
// value.
PaidListingRequest paidRequest(PaidListingKind kind)
{
    PaidListingRequest request;
    request.from = march(1);
    request.to = march(31);
    request.payment = QStringLiteral("3");
    request.listing = int(kind);
    return request;
}

} // namespace

// Restores the working directory after each test, because several tests switch it to the clinic's
// start folder.
class TestPaidServices : public QObject
{
    Q_OBJECT

    QString m_oldDir;

private slots:
    void init() { m_oldDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_oldDir); }

    // gs is written to every D_LPU row, and level to the Urov of the 5001 doctor lines. rows is
    // what budgetRowsOf should give for card. The case names pair level 4 with Г and level 3 with
    // Р.
    void budgetRows_data()
    {
        QTest::addColumn<QString>("gs");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("rows");
        QTest::newRow("the visit line carries the visit; nurse rows cost nothing")
            << "1"
            << "4"
            << "5001"
            << "101 A02.01.009 1 0.0000 -; 101 B01.047.009 1 500.0000 +П; 201 A02.01.009 3 0.0000 -";
        QTest::newRow("GS 3 at level Г takes the H column") << "3"
                                                            << "4"
                                                            << "5001"
                                                            << "101 A02.01.009 1 0.0000 -; 101 B01.047.009 1 "
                                                               "700.0000 +П; 201 A02.01.009 3 0.0000 -";
        QTest::newRow("level Р with GS 2 takes the S column")
            << "2"
            << "3"
            << "5001"
            << "101 A02.01.009 1 0.0000 -; 101 B01.047.009 1 22.0000 +П; 201 A02.01.009 3 0.0000 -";
        // With no price for the visit line, its Kol drops to 0, though the line keeps its row.
        QTest::newRow("level Р with GS 3 gives no price: the carrier counts 0")
            << "3"
            << "3"
            << "5001"
            << "101 A02.01.009 1 0.0000 -; 101 B01.047.009 0 0.0000 +П; 201 A02.01.009 3 0.0000 -";
        // Two tariff rows of B01.047.008 hold on 5 March, and 5003 has no Vid_o, so neither card
        // gets any row.
        QTest::newRow("two valid rows of a code: no row") << "1"
                                                          << "4"
                                                          << "5002"
                                                          << "";
        QTest::newRow("an OMS coupon is not the budget's") << "1"
                                                           << "4"
                                                           << "5003"
                                                           << "";
    }
    void budgetRows()
    {
        QFETCH(QString, gs);
        QFETCH(QString, level);
        QFETCH(QString, card);
        QFETCH(QString, rows);
        TestClinic clinic;
        fillBudget(clinic);
        // Set before collecting, since GS decides which price column is used.
        clinic.db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"GS\" = ?"), { gs });
        addBudgetMonth(clinic.db(), level);
        RecordingFeedback feedback;
        // Collects the March budget services and stores them, which fills temp_rus for
        // budgetRowsOf.
        collectBudgetServices(clinic.db(), { march(1), march(31) }, feedback).store(clinic.db());
        QCOMPARE(budgetRowsOf(clinic.db(), card), rows);
    }

    // D_0 holds up to age 2 in this register, only under one year elsewhere.
    void babiesUpToTwo()
    {
        TestClinic clinic;
        fillBudget(clinic);
        const QDate born(2017, 1, 1); // two on the visit
        CouponBuilder(clinic.db())
            .patient("Малыш", "Петр", "Петрович", "М", born)
            .card("5004")
            .visit(march(4), "Q21.1")
            .set("Vid_o", "2")
            .line("101", "B01.047.009", march(4))
            .save();
        RecordingFeedback feedback;
        collectBudgetServices(clinic.db(), { march(1), march(31) }, feedback).store(clinic.db());
        QCOMPARE(budgetRowsOf(clinic.db(), QStringLiteral("5004")), QString());
        // The budget diagnosis book still accepts Q21.1 for this child on the visit date. So the
        // missing row comes from the register's own age limit, not from the diagnosis.
        QVERIFY(DiagnosisBook::load(clinic.db(), Funding::Budget)
                    .MKB(QStringLiteral("Q21.1"), "М", born, march(4)));
    }

    // The register by service with cards: columns 1 to 9, the card alone in 9,
    // no continuation sheet; saved under the OMS register's name.
    void budgetRegisterByCards()
    {
        TestClinic clinic;
        fillBudget(clinic);
        addBudgetMonth(clinic.db(), QStringLiteral("4"));
        RecordingFeedback feedback;
        collectBudgetServices(clinic.db(), { march(1), march(31) }, feedback).store(clinic.db());
        ServicesRegisterRequest request;
        request.kind = ServicesKind::ByServiceWithCards;
        request.category = ServicesCategory::All;
        request.from = march(1);
        request.to = march(31);
        // A small page, so a register spilling onto a continuation sheet would change the row
        // count checked below.
        request.pageRows = 7;
        const QString path = writeBudgetServicesRegister(clinic.db(), clinic.startDir(), request);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("услуги по пролечвсе.xlsx"));
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(QStringLiteral("Счет"));
        const QStringList rows = sheetRows(book, 6, 14);
        QCOMPARE(
            rows.first(), QStringLiteral("A02.01.009|Услуга A02.01.009|027|101 Смирнов А.А.|027|1|0|0|5001"));
        // One visit worth 500: the priced visit line of 5001.
        QVERIFY(rows.contains(QStringLiteral("Общее количество посещений|1|500|0")));
        QCOMPARE(rows.size(), 6); // three rows, one blank, the visits, the units: all on the first sheet
    }

    void cardCategories_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("category");
        // The category depends on the card number's letters and marks. The trailing blank in 12 ВК
        // and the full stop in 123пл. are part of the pattern. Digits alone and an unknown letter
        // both fall to category 9.
        QTest::newRow("digits, п, л and a full stop") << "123пл." << 4;
        QTest::newRow("a blank, В, К and a blank") << "12 ВК " << 7;
        QTest::newRow("digits only") << "123" << 9;
        QTest::newRow("letters between digits") << "1в2" << 1;
        QTest::newRow("с. к. with its blank") << "77с. к." << 6;
        QTest::newRow("an unknown letter") << "5х" << 9;
    }
    void cardCategories()
    {
        QFETCH(QString, card);
        QFETCH(int, category);
        QCOMPARE(cardCategory(card), category);
    }

    // Each line once, under the earliest tariff row valid on its date and the
    // first specialty row of its code; a place of work 0 has its own heading.
    void byOrganisations()
    {
        TestClinic clinic;
        fillPaid(clinic);
        // A second specialty row for 027. The headings must show the first one, терапия.
        clinic.insert(QStringLiteral("spez"),
            { { "Sh_st", "027" }, { "Name_st", "терапия вторая" }, { "K_V14", "28" } });
        clinic.insert(QStringLiteral("fys"), // overlaps the kit's row of local code 1001
            { { "Kod_us_mz", "B01.047.001" }, { "Kod_usl", "1001" }, { "Da_n", QDate(2019, 3, 1) },
                { "Nys", "Прием терапевта" }, { "Kod_sp", "027" } });
        addPaidMonth(clinic.db());
        // Points the usl_od lines at local code 1001, which now has both the kit's row and this
        // March row. A line valid under both must still be listed once.
        clinic.db().exec(
            QStringLiteral("UPDATE \"usl_od\" SET \"K_usl\" = '1001' WHERE \"K_usl_mz\" = 'B01.047.001'"));
        RecordingFeedback feedback;
        const QString path = writePaidListing(
            clinic.db(), clinic.startDir(), paidRequest(PaidListingKind::ByOrganisations), feedback);
        // Written to Все/render.xlsx under the start folder.
        QCOMPARE(QDir(clinic.startDir()).relativeFilePath(path), QStringLiteral("Все/render.xlsx"));
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(QStringLiteral("Счет"));
        QVERIFY(book.cellText(1, 1).startsWith(QStringLiteral("РЕЕСТР оказанных услуг по платным от \"")));
        // 6002 (Vet 0) counts 1 under the no-place heading, and the two 6001 visits count 2 under
        // Завод, 3 in all. Neither 6003 nor the nurse line appears. Blank rows and the version
        // line end the sheet.
        QCOMPARE(sheetRows(book, 6, 5),
            (QStringList { "не указано место работы", "1|терапия|1", "|B01.047.001|1",
                "|итого по организации 1", "Завод", "1|терапия|2", "|B01.047.001|2",
                "|итого по организации 2", "|итого 3", "", "", "", "", "", "",
                "||||Велдора (версия 13.37 от 21.03.2019)" }));
    }

    // Staff by staff: the lines listed, the place of work by number or by the
    // register, the categories of the summary, and the nurses after the doctors.
    void byDoctors()
    {
        TestClinic clinic;
        fillPaid(clinic);
        // Appends an Options section holding the employer name, which paidEmployerName then reads
        // back into the request.
        QFile ini(clinic.config().iniPath());
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("\n[Options]\nPaidEmployer=ООО Работодатель\n");
        ini.close();
        addPaidMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        PaidListingRequest request = paidRequest(PaidListingKind::ByDoctors);
        request.employerName = paidEmployerName(clinic.config().iniPath());
        RecordingFeedback feedback;
        const QString path = writePaidListing(clinic.db(), clinic.startDir(), request, feedback);
        // The listing also leaves ошибки.prn in the start folder.
        QVERIFY(QFile::exists(QDir(clinic.startDir()).filePath(QStringLiteral("ошибки.prn"))));
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(QStringLiteral("продолжение"));
        QCOMPARE(book.cellText(5, 10), QStringLiteral("ООО Работодатель"));
        // Doctor 101 has 3 lines. In the nine columns after that total, column 4 holds the two
        // 6001пл. lines (category 4) and column 7 the 6002 ВК line (category 7). The nurse's row
        // counts 0 and comes after the doctors' total.
        QCOMPARE(sheetRows(book, 6, 11),
            (QStringList { "101 Смирнов А.А.|3|0|0|0|2|0|0|1|0|0", "Итого по реестру услуг врача |3",
                "201 Орлова В.В.|0|0|0|0|0|0|0|0|0|0", "Итого по реестру услуг м/сестры |0" }));
        book.selectSheet(QStringLiteral("Счет"));
        const QStringList detail = sheetRows(book, 6, 13);
        QCOMPARE(detail.first(), QStringLiteral("101 Смирнов А.А."));
        QVERIFY2(
            detail[1].startsWith(QStringLiteral("|B01.047.001 Прием терапевта платный|Иванов Иван Иванович № "
                                                "6001пл. полис ")),
            qPrintable(detail[1]));
        // The place of work of 6001пл. comes from its number, Vet 1.
        QVERIFY(detail[1].endsWith(QStringLiteral("|Завод")));
        QVERIFY(detail.contains(QStringLiteral("|итого по услуге B01.047.001 3")));
        QVERIFY(detail.contains(QStringLiteral("|итого по врачу 3")));
        // Petrova's coupon has Vet 0, so her place of work is taken from the register.
        QVERIFY(std::any_of(detail.cbegin(), detail.cend(), [](const QString &row) {
            return row.contains(QStringLiteral("Петрова Анна Сергеевна"))
                && row.endsWith(QStringLiteral("|Школа"));
        }));
        QVERIFY(detail.contains(QStringLiteral("Итого по реестру услуг врача||3")));
    }

    // The nurse line is listed under its coupon; one card twice in a row is one treated patient.
    void byPatients()
    {
        TestClinic clinic;
        fillPaid(clinic);
        addPaidMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        RecordingFeedback feedback;
        const QString path = writePaidListing(
            clinic.db(), clinic.startDir(), paidRequest(PaidListingKind::ByPatients), feedback);
        QCOMPARE(QDir(clinic.startDir()).relativeFilePath(path), QStringLiteral("Все/Реестр.xlsx"));
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(1);
        const QStringList rows = sheetRows(book, 6, 5);
        // 6001пл. occurs once across the first three rows, not on every line.
        QCOMPARE(rows.mid(0, 3).join(QLatin1Char('\n')).count(QStringLiteral("6001пл.")), 1);
        // The nurse line comes before the doctor's line of the same coupon.
        QCOMPARE(rows[1], QStringLiteral("|A11.01.002|201 Орлова В.В. м/с|04.03.2019"));
        QCOMPARE(rows[2], QStringLiteral("|B01.047.001|101 Смирнов А.А.|04.03.2019"));
        // Four lines in all: three of 6001пл. (two visits and the nurse line) and one of 6002. The
        // two 6001пл. coupons count as one treated patient, which gives 2.
        QVERIFY(rows.contains(QStringLiteral("Итого по реестру посещений||4")));
        QVERIFY(rows.contains(QStringLiteral("|||Пролеченных больных|2")));
    }

    // The two commands: the paths they print are the workbooks written; a
    // missing choice is refused.
    void commands()
    {
        TestClinic clinic;
        fillBudget(clinic);
        addBudgetMonth(clinic.db(), QStringLiteral("4"));
        TestClinic paidClinic;
        fillPaid(paidClinic);
        addPaidMonth(paidClinic.db());
        const QStringList period { QStringLiteral("--from"), QStringLiteral("01.03.2019"),
            QStringLiteral("--to"), QStringLiteral("31.03.2019") };
        // Budget register of kind 3 and category 0 for March.
        CliRun run = runCli(clinic.startDir(),
            QStringList { QStringLiteral("register"), QStringLiteral("services-budget"),
                QStringLiteral("--kind"), QStringLiteral("3"), QStringLiteral("--category"),
                QStringLiteral("0") }
                + period);
        QCOMPARE(run.exitCode, 0);
        const QStringList said = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(said.value(0), QStringLiteral("Подготовка закончена"));
        QVERIFY2(said.value(1).startsWith(QStringLiteral("Реестр: ")), qPrintable(run.out));
        // Strips the eight characters of Реестр: and its blank.
        const QString budget = said.value(1).mid(8);
        // The budget register goes to the Отчеты folder of the start folder.
        QCOMPARE(QFileInfo(budget).dir(), QDir(QDir(clinic.startDir()).filePath(QStringLiteral("Отчеты"))));
        QVERIFY(QFile::exists(budget));
        run = runCli(paidClinic.startDir(),
            QStringList { QStringLiteral("register"), QStringLiteral("paid"), QStringLiteral("--payment"),
                QStringLiteral("3"), QStringLiteral("--by"), QStringLiteral("patients") }
                + period);
        QCOMPARE(run.exitCode, 0);
        const QString paid = QDir(paidClinic.startDir()).filePath(QStringLiteral("Все/Реестр.xlsx"));
        // The paid command prints exactly one line: the native path of the listing.
        QCOMPARE(run.out, QStringLiteral("Реестр: %1\n").arg(QDir::toNativeSeparators(paid)));
        // Without --by the listing choice is missing, so the command exits non-zero and prints
        // paidMissingConditionsMessage on stderr.
        run = runCli(paidClinic.startDir(),
            QStringList { QStringLiteral("register"), QStringLiteral("paid"), QStringLiteral("--payment"),
                QStringLiteral("3") }
                + period);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(paidMissingConditionsMessage()), qPrintable(run.err));
    }

    // The budget window starts on the first items and writes only after a
    // preparation; the listing window insists on every choice.
    void windows()
    {
        TestClinic clinic;
        fillPaid(clinic);
        Config::recordStartDir(clinic.startDir());
        TFReesUslB budget;
        QCOMPARE(budget.kindGroup()->currentIndex(), 0);
        QCOMPARE(budget.categoryGroup()->currentIndex(), 0);
        // Register stays disabled until a preparation, and clicking prepare shows the message
        // label.
        QVERIFY(!budget.registerButton()->isEnabled());
        budget.prepareButton()->click();
        QVERIFY(!budget.messageLabel()->isHidden());

        TFReesUslR listings;
        listings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&listings));
        // At first neither a payment nor a listing is chosen.
        QCOMPARE(listings.paymentGroup()->currentIndex(), -1);
        QCOMPARE(listings.listingGroup()->currentIndex(), -1);
        QCOMPARE(listings.paymentGroup()->button(0)->text(), QStringLiteral("Платные "));
        listings.fromField()->setDate(march(1));
        listings.toField()->setDate(march(31));
        // Only the listing is chosen, so making refuses: it shows the message and moves focus to
        // the payment group or a button inside it.
        listings.listingGroup()->setCurrentIndex(0);
        listings.makeButton()->click();
        QCOMPARE(listings.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
        QVERIFY(!listings.messageLabel()->isHidden());
        QVERIFY(listings.paymentGroup()->hasFocus()
            || listings.paymentGroup()->isAncestorOf(QApplication::focusWidget()));
    }

    // Every workbook written opens in LibreOffice.
    void workbooksOpenInOffice()
    {
        LibreOffice office;
        // Skipped where LibreOffice is not installed.
        if (!office.installed())
            QSKIP(LibreOffice::notInstalled);
        TestClinic clinic;
        fillPaid(clinic);
        fillBudgetTariffsOnly(clinic);
        addPaidMonth(clinic.db());
        addBudgetMonth(clinic.db(), QStringLiteral("4"));
        QDir::setCurrent(clinic.startDir());
        QTemporaryDir copies;
        QStringList written;
        RecordingFeedback feedback;
        for (const PaidListingKind kind :
            { PaidListingKind::ByDoctors, PaidListingKind::ByPatients, PaidListingKind::ByOrganisations }) {
            const QString path
                = writePaidListing(clinic.db(), clinic.startDir(), paidRequest(kind), feedback);
            // Each listing is copied away as soon as it is written, with its kind number in front,
            // so the copies keep distinct names in one folder.
            const QString copy = copies.filePath(QString::number(int(kind)) + QFileInfo(path).fileName());
            QVERIFY(QFile::copy(path, copy));
            written << copy;
        }
        collectBudgetServices(clinic.db(), { march(1), march(31) }, feedback).store(clinic.db());
        ServicesRegisterRequest request;
        request.from = march(1);
        request.to = march(31);
        // The budget register with the request's default kind and category.
        written << writeBudgetServicesRegister(clinic.db(), clinic.startDir(), request);
        QTemporaryDir pdfs;
        // All workbooks are converted in one call. Each must give a non-empty PDF named after its
        // base name.
        QVERIFY2(office.convertToPdf(written, pdfs.path()), office.errors().constData());
        for (const QString &path : written)
            QVERIFY2(QFileInfo(pdfs.filePath(QFileInfo(path).completeBaseName() + ".pdf")).size() > 0,
                qPrintable(path));
    }

private:
    // Two of fillBudget's tariffs and its Г licence, without fillDirectories and copyTemplates,
    // for a clinic that fillPaid has already filled.
    static void fillBudgetTariffsOnly(TestClinic &clinic)
    {
        budgetTariff(clinic, "B01.047.009", "+", 500, 700);
        budgetTariff(clinic, "A02.01.009", "", 100);
        clinic.insert(QStringLiteral("licen"),
            { { "OGRN", "1021100000001" }, { "ShSp", "027" }, { "Urov", "Г" }, { "Urov_b", "Г" },
                { "Voz_b", "О" }, { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) },
                { "Mz", "2" } });
    }
};

QTEST_MAIN(TestPaidServices)
#include "tst_paidservices.moc"
