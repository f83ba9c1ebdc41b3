// The work table of the register of services and visits, prepared from a
// small month worked out by hand: doctor and nurse passes, categories,
// pricing, cases, and the rules where it departs from the bills.
#include "billing/RegisterFixture.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/TableSet.h"
#include "registers/ServicesPreparation.h"
#include "registers/ServicesRegister.h"
#include "registers/ui/ReesUslU.h"
#include "reports/Workbook.h"
#include "widgets/Fields.h"
#include "testkit/WorkbookRows.h"
#include "testkit/JobDriver.h"
#include "testkit/OpenedFiles.h"
#include "testkit/TestKit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// All the month's service dates fall in March 2019, which is the period that prepare passes,
// march(1) to march(31); only the late coupon's dates lie in February.
QDate march(int day)
{
    return QDate(2019, 3, day);
}

// The clinic of the test kit (therapist 101, dentist 102, nurse 201, level Г,
// round-the-clock reception, contract "Э") with X-ray paid per line, an
// obstetrician 103, an X-ray doctor 104, and the tariffs below.
void fillClinic(TestClinic &clinic)
{
    // fillDirectories builds the test kit's base clinic. Every update and insert below changes or
    // adds to those tables, so it has to run first.
    clinic.fillDirectories();
    TableSet &db = clinic.db();
    // The UPDATE has no WHERE clause, so every D_LPU row gets rent 1.
    db.exec(QStringLiteral("UPDATE \"D_LPU\" SET \"rent\" = 1"));
    // The tariff file goes into the database directory, where noEmergencyReception deletes it as
    // neotl.dbf. Round-the-clock visits are priced from it: 333.35 x 1.1 = 366.685, cut to 366.68.
    RegisterFixture::writeEmergencyTariff(clinic.dbDir()); // 333.35
    // Specialty 027 is named терапевт. monthWorkedByHand reads that text back in the Spez column,
    // and the emergency and preventive registers print it as the doctor's specialty.
    db.exec(QStringLiteral("UPDATE \"spez\" SET \"Vr_sp\" = 'терапевт' WHERE \"Sh_st\" = '027'"));
    // Staff 103 under specialty 001 bills B01.001.001 on coupon 3002. Staff 104 under 039 bills
    // the X-ray of 3003. Both appear under their own subtotals in the staff register.
    clinic.insert(QStringLiteral("ffiov"), { { "ShFiov", "103" }, { "Fiovi", "Белова Г.Г." }, { "Spez", "001" } });
    clinic.insert(QStringLiteral("ffiov"), { { "ShFiov", "104" }, { "Fiovi", "Рентгенов Д.Д." }, { "Spez", "039" } });
    // Adds one fys row per call. Vrss copies Vrvr and Gvi copies Gv. The tariff starts on from (1
    // January 2019 by default) and gets Da_k only when to is valid, so a call without to leaves
    // the tariff open-ended.
    const auto tariff = [&clinic](const QString &code, const QString &sp, const QString &pos, const QString &mkr,
                            double vrvr, double gv, const QDate &from = QDate(2019, 1, 1), const QDate &to = {}) {
        QVariantMap row { { "Kod_us_mz", code }, { "Da_n", from }, { "Nys", QStringLiteral("Услуга ") + code },
            { "Kod_sp", sp }, { "OMS", "+" }, { "Pos", pos }, { "Mkr", mkr }, { "Vrvr", vrvr }, { "Vrss", vrvr },
            { "Gv", gv }, { "Gvi", gv } };
        if (to.isValid())
            row.insert(QStringLiteral("Da_k"), to);
        clinic.insert(QStringLiteral("fys"), row);
    };
    // This class П1 tariff of 500 is billed on 3004 with pr_tr 1. Every register shows that line
    // at 366.68, the emergency amount, not 500.
    tariff("B01.047.002", "027", "+", "П1", 0, 500);
    // The obstetrician's 420 comes through unchanged on 3002 and in every register that lists
    // B01.001.001.
    tariff("B01.001.001", "001", "+", "П", 0, 420);
    tariff("B01.047.003", "027", "+", "ПН", 0, 200); // an emergency visit at home
    tariff("A11.01.002", "027", "", "", 0.5, 0);      // a nurse's injection
    tariff("A02.01.001", "027", "", "", 1, 100);      // a therapist's measurement: carries its visit
    tariff("A02.01.002", "027", "", "", 0.5, 60);     // the same, dental work (Pr_stom 1): paid by itself
    tariff("A16.07.099", "064", "", "", 0, 50);       // dental work of no units
    tariff("A16.07.002", "064", "", "", 1.5, 150);    // dental work of 1.5 units
    tariff("A06.09.005", "039", "", "", 0.5, 200);    // X-ray
    // valid from the 10th only: a doctor's line of the 4th still finds it, a nurse's does not
    tariff("A11.12.003", "027", "", "", 2, 0, march(10));
    // Case price 900 for specialty 027. The two therapist visits of 3001 form case 1, and only the
    // first of them carries St_ob 900.
    clinic.insert(QStringLiteral("sp_obr"), { { "Kod_sp", "027" }, { "Da_n", QDate(2019, 1, 1) }, { "Gv", 900 } });
    // The same licence row is added for specialties 001, 039 and 064; 027 gets none here.
    for (const char *sp : { "001", "039", "064" })
        clinic.insert(QStringLiteral("licen"),
            { { "OGRN", "1021100000001" }, { "ShSp", sp }, { "Urov", "Г" }, { "Vozr", "О" },
                { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "1" } });
    // O26.8 and I10 are the diagnoses of coupons 3002, 3003 and 3004, marked Oms + here.
    for (const char *code : { "O26.8", "I10", "N76.0" })
        clinic.insert(QStringLiteral("nozolog"), { { "Code", code }, { "Oms", "+" } });
    // Иванов is in both lists; Петрова and Сидорова work
    clinic.insert(QStringLiteral("Nerpen"),
        { { "FAm", "ИВАНОВ" }, { "Im", "ИВАН" }, { "Ot", "ИВАНОВИЧ" }, { "Dr", QDate(1950, 5, 10) } });
    // The three tuples must deduce one type for the braced list to work, and the string literals
    // decay to const char *, so they do. The first person repeats the Nerpen row with the same
    // birth date, so coupon 3001 matches both lists.
    for (const auto &[fam, im, ot, dr] : { std::tuple { "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", QDate(1950, 5, 10) },
             std::tuple { "ПЕТРОВА", "АННА", "СЕРГЕЕВНА", QDate(1990, 2, 1) },
             std::tuple { "СИДОРОВА", "ЕЛЕНА", "ОЛЕГОВНА", QDate(1985, 7, 7) } })
        clinic.insert(QStringLiteral("rabot"), { { "Fam", fam }, { "Im", im }, { "Ot", ot }, { "Dr", dr } });
}

// The month. Coupons 3001..3004 carry the attachment code; 3005 does not.
void addMonth(TableSet &db)
{
    // 3001, a pensioner (in both lists, names stored in mixed case): two therapist
    // visits (a case of 900), a nurse line of Kol 2 at 0.5 units, a line of a tariff
    // valid from the 10th
    CouponBuilder(db)
        .patient(" Иванов", "иван ", "Иванович", "М", QDate(1950, 5, 10))
        .policy("1234567890123456")
        .card("3001")
        .visit(march(4), "J06.9")
        .set("Mkod", "110001")
        .line("101", "B01.047.001", march(4))
        .line("101", "A11.12.003", march(4))
        .line("101", "B01.047.001", march(11))
        .line("", "A11.01.002", march(4), 2)
        .lineField("K_SS", "201")
        .line("", "A11.12.003", march(4))
        .lineField("K_SS", "201")
        .save();
    // 3002, a working woman at the obstetrician with an O diagnosis, and a nurse line
    CouponBuilder(db)
        .patient("Петрова", "Анна", "Сергеевна", "Ж", QDate(1990, 2, 1))
        .card("3002")
        .visit(march(5), "O26.8")
        .set("Mkod", "110001")
        .line("103", "B01.001.001", march(5), 1, "1", "O26.8")
        .line("", "A11.01.002", march(5))
        .lineField("K_SS", "201")
        .save();
    // 3003, a working woman: a measurement carrying the visit, then dental work
    // paid by itself; an X-ray of 2; dental work of no units; an emergency visit
    // of class "П" (round-the-clock)
    CouponBuilder(db)
        .patient("Сидорова", "Елена", "Олеговна", "Ж", QDate(1985, 7, 7))
        .card("3003")
        .visit(march(6), "I10")
        .set("Mkod", "110001")
        .line("101", "A02.01.001", march(6))
        .line("101", "A02.01.002", march(6), 2)
        .lineField("Pr_stom", 1)
        .line("104", "A06.09.005", march(6), 2)
        .line("102", "A16.07.002", march(7), 3)
        .line("102", "A16.07.099", march(7))
        .line("101", "B01.047.001", march(8))
        .lineField("pr_tr", 1)
        .save();
    // 3004: an emergency visit at home and one at the round-the-clock reception
    CouponBuilder(db)
        .patient("Кузнецов", "Олег", "Павлович", "М", QDate(1975, 1, 1))
        .policy("1111")
        .card("3004")
        .visit(march(13), "I10")
        .set("Mkod", "110001")
        .line("101", "B01.047.002", march(13))
        .lineField("pr_tr", 1)
        .line("101", "B01.047.003", march(14))
        .save();
    // 3005, local without an attachment code: a therapist and a nurse
    CouponBuilder(db)
        .patient("Новиков", "Олег", "Петрович", "М", QDate(1970, 1, 1))
        .card("3005")
        .visit(march(12), "J06.9")
        .line("101", "B01.047.001", march(12))
        .line("", "A11.01.002", march(12))
        .lineField("K_SS", "201")
        .save();
}

// The last service of a coupon of card 3009, filled in the period.
void addLateCoupon(TableSet &db, const QDate &lastService)
{
    // Coupon 3009 has its services on lastService but is filled on 2 March, inside the period.
    // edgeCases shows that a last service on 19 February leaves it out, while one on 20 February
    // takes it in.
    CouponBuilder(db)
        .patient("Поздний", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("3009")
        .visit(lastService, "J06.9")
        .filled(march(2))
        .set("Mkod", "110001")
        .line("101", "B01.047.001", lastService)
        .line("", "A11.01.002", lastService)
        .lineField("K_SS", "201")
        .save();
}

// A preventive coupon: a visit of class "ПД" and dental work of class "П/С"
// of Kol 3 at 1.5 units, paid by itself.
void addPreventiveCoupon(TestClinic &clinic)
{
    TableSet &db = clinic.db();
    // Every number is written as a double literal (0.0, 300.0, 1.5, 150.0) so that both tuples
    // deduce one type. B04.047.001 is a visit tariff (Pos +) of class ПД at 300. A16.07.003 is
    // class П/С at 1.5 units and 150.
    for (const auto &[code, sp, pos, mkr, vrvr, gv] : { std::tuple { "B04.047.001", "027", "+", "ПД", 0.0, 300.0 },
             std::tuple { "A16.07.003", "064", "", "П/С", 1.5, 150.0 } })
        clinic.insert(QStringLiteral("fys"),
            { { "Kod_us_mz", code }, { "Da_n", QDate(2019, 1, 1) }, { "Nys", QStringLiteral("Услуга ") + code },
                { "Kod_sp", sp }, { "OMS", "+" }, { "Pos", pos }, { "Mkr", mkr }, { "Vrvr", vrvr },
                { "Vrss", vrvr }, { "Gv", gv }, { "Gvi", gv } });
    // Coupon 3006 holds the preventive visit and a dental line of Kol 3. The preventive register
    // prices that line at 3 x 150 = 450 with 4.5 units.
    CouponBuilder(db)
        .patient("Орлов", "Петр", "Ильич", "М", QDate(1980, 4, 4))
        .policy("2222")
        .card("3006")
        .visit(march(15), "J06.9")
        .set("Mkod", "110001")
        .line("101", "B04.047.001", march(15))
        .line("102", "A16.07.003", march(15), 3)
        .save();
}

// The rows of the selected sheet from row 6 to its last, each as its cells
// joined by "|" without the empty ones at the end.
QStringList sheetRows(Workbook &book)
{
    QStringList rows;
    // Row 6 is the first data row. Rows 1 to 5 hold the captions, which the tests read separately.
    for (int row = 6; row <= book.lastRow(); ++row) {
        // Fourteen columns are read, the widest a register row reaches in these tests.
        QStringList cells = rowTexts(book, row, 14);
        // Dropping trailing empty cells turns a blank row into the empty string, so rows of
        // different widths compare by their filled cells only.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// Each test builds its own TestClinic and fills it. Tests that need the month then add it, point
// the current directory at the clinic's start directory, and prepare before reading temp_rus or
// writing a register.
class TestServicesPreparation : public QObject
{
    Q_OBJECT

private:
    // Runs prepareServices over the whole of March and returns the number of rows prepared.
    // identifiedOnly travels as the third member of the period argument.
    qsizetype prepare(TestClinic &clinic, bool identifiedOnly = false)
    {
        RecordingFeedback feedback;
        const Config config = clinic.config();
        // m_phases is cleared before the call, so a preparation that throws leaves no phases
        // behind from an earlier call.
        m_phases = {};
        const qsizetype rows
            = prepareServices(clinic.db(), config, { march(1), march(31), identifiedOnly }, feedback);
        // The phases are copied only after prepareServices returns normally.
        m_phases = feedback.phases;
        return rows;
    }
    // The rows of a card: "staff code Kol cost Opl YET Prp Prr prvrs" in table order.
    QString rowsOf(TestClinic &clinic, const QString &card)
    {
        // Reads one card's rows of temp_rus in Np order, the order the preparation gave them.
        QSqlQuery q = clinic.db().exec(QStringLiteral(
            "SELECT \"Kod_VS\", \"Kod_usl_mz\", \"Kol\", \"Stoim\", \"Opl\", \"YET\", \"Prp\", \"Prr\", \"prvrs\""
            " FROM \"temp_rus\" WHERE \"Nub_k\" = ? ORDER BY \"Np\""),
            { card });
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7%8 %9")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           Stored::toMoney(q.value(3)).toString(), q.value(4).toString().isEmpty() ? "-" : "+",
                           QString::number(q.value(5).toDouble()), q.value(6).toString(), q.value(7).toString(),
                           q.value(8).toString());
        return out.join(QStringLiteral("; "));
    }

    // The phases reported by the last successful prepare call.
    QStringList m_phases;
    // The current directory before the test, saved because the tests move it with
    // QDir::setCurrent.
    QString m_oldDir;

private slots:
    void init()
    {
        // Saved here and restored in cleanup, so one test's working directory does not carry over
        // into the next.
        m_oldDir = QDir::currentPath();
    }
    void cleanup()
    {
        QDir::setCurrent(m_oldDir);
    }

    // Every row of the month, cell by cell where it matters.
    void monthWorkedByHand()
    {
        TestClinic clinic;
        fillClinic(clinic);
        addMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        prepare(clinic);
        // A successful preparation reports exactly two phases: collecting the visits, then
        // finished. The command line prints the same two lines.
        QCOMPARE(m_phases, (QStringList { QStringLiteral("Собираем обращения"), QStringLiteral("Подготовка закончена") }));
        // Osrend.prn is expected in the start directory that the test made current.
        QFile osrend(QDir(clinic.startDir()).filePath(QStringLiteral("Osrend.prn")));
        QVERIFY(osrend.exists());

        // doctor rows carry the patient's category (pensioner first, though also working);
        // the line of a tariff valid from the 10th is a doctor's row, not a nurse's
        QCOMPARE(rowsOf(clinic, QStringLiteral("3001")),
            QStringLiteral("101 A11.12.003 1 0.0000 - 0 10 1; 101 B01.047.001 1 350.5000 + 0 10 1;"
                           " 101 B01.047.001 1 350.5000 + 0 10 1; 201 A11.01.002 2 0.0000 - 1 10 2"));
        // obstetric care of a working woman counts with the other categories
        QCOMPARE(rowsOf(clinic, QStringLiteral("3002")),
            QStringLiteral("103 B01.001.001 1 420.0000 + 0 00 1; 201 A11.01.002 1 0.0000 - 0.5 00 2"));
        // the carrier keeps its visit's price beside the dental line paid by itself;
        // the X-ray line carries its own visit at 2 x 200; dental work of no units stays unpaid;
        // the round-the-clock visit of class "П" is paid the emergency amount (333.35 x 1.1 cut)
        QCOMPARE(rowsOf(clinic, QStringLiteral("3003")),
            QStringLiteral("101 A02.01.001 1 100.0000 + 1 01 1; 101 A02.01.002 2 120.0000 + 1 01 1;"
                           " 101 B01.047.001 1 366.6800 + 0 01 1; 102 A16.07.002 3 450.0000 + 4.5 01 1;"
                           " 102 A16.07.099 1 50.0000 - 0 01 1; 104 A06.09.005 1 400.0000 + 0 01 1"));

        // the case of the two therapist visits, its cost on the first
        QSqlQuery cases = clinic.db().exec(QStringLiteral("SELECT \"Obrac\", \"St_ob\" FROM \"temp_rus\""
                                                          " WHERE \"Nub_k\" = '3001' AND \"Kod_usl_mz\" = 'B01.047.001'"
                                                          " ORDER BY \"Np\""));
        QStringList caseRows;
        while (cases.next())
            caseRows << cases.value(0).toString() + QLatin1Char(':') + Stored::toMoney(cases.value(1)).toString();
        QCOMPARE(caseRows, (QStringList { QStringLiteral("1:900.0000"), QStringLiteral("1:0.0000") }));
        // names and what nurse rows leave empty
        QCOMPARE(clinic.joined(QStringLiteral("SELECT \"Spez\" || '/' || \"Naim\" || '/' || \"POLIS\" || '/'"
                                             " || COALESCE(\"Vozr\", -1) || '/' || \"Pos\" FROM \"temp_rus\""
                                             " WHERE \"Nub_k\" = '3001' ORDER BY \"Np\""),
                     {}, QStringLiteral(";")),
            QStringLiteral("терапевт/Услуга A11.12.003/1234567890123456/68/;"
                           "терапевт/Прием терапевта/1234567890123456/68/П;"
                           "терапевт/Прием терапевта/1234567890123456/68/П;терапевт/Услуга A11.01.002//-1/"));
    }

    void edgeCases_data()
    {
        QTest::addColumn<QDate>("lastService");
        QTest::addColumn<bool>("identifiedOnly");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("rows");
        // An empty expected string means rowsOf finds no row at all for card 3009.
        QTest::newRow("last service on the 19th before the period: out") << QDate(2019, 2, 19) << false
                                                                         << QStringLiteral("3009") << QString();
        QTest::newRow("last service on the 20th: taken")
            << QDate(2019, 2, 20) << false << QStringLiteral("3009")
            << QStringLiteral("101 B01.047.001 1 350.5000 + 0 00 1; 201 A11.01.002 1 0.0000 - 0.5 00 2");
        // With identifiedOnly, coupon 3005, which has no Mkod, loses its doctor row but keeps its
        // nurse row of 0.5 units.
        QTest::newRow("identified only: a local coupon without Mkod keeps its nurse rows")
            << QDate(2019, 2, 20) << true << QStringLiteral("3005")
            << QStringLiteral("201 A11.01.002 1 0.0000 - 0.5 00 2");
        // The same coupon without the option serves as the control: both its rows come through,
        // the visit at 350.5.
        QTest::newRow("all lines: the same coupon gives its doctor row")
            << QDate(2019, 2, 20) << false << QStringLiteral("3005")
            << QStringLiteral("101 B01.047.001 1 350.5000 + 0 00 1; 201 A11.01.002 1 0.0000 - 0.5 00 2");
    }
    void edgeCases()
    {
        QFETCH(QDate, lastService);
        QFETCH(bool, identifiedOnly);
        QFETCH(QString, card);
        QFETCH(QString, rows);
        TestClinic clinic;
        fillClinic(clinic);
        addMonth(clinic.db());
        // The late coupon is added on top of the whole month, so the preparation also runs over
        // every other card.
        addLateCoupon(clinic.db(), lastService);
        QDir::setCurrent(clinic.startDir());
        // identifiedOnly is handed through prepare into the period argument of prepareServices.
        prepare(clinic, identifiedOnly);
        QCOMPARE(rowsOf(clinic, card), rows);
    }

    // Line by line, working citizens: each row's labour units once (4.5 for a
    // dental line of Kol 3 at 1.5, not 13.5), the subtotal of the visits, and
    // pages past the last row going on to new sheets.
    void lineByLine_data()
    {
        // pageRows is the last sheet row that holds data. Rows 6 to 8 give three rows a page, so
        // the nine expected rows fill three sheets. 60000 keeps them all on one.
        QTest::addColumn<int>("pageRows");
        QTest::newRow("one page") << 60000;
        QTest::newRow("pages of three rows") << 8;
    }
    void lineByLine()
    {
        QFETCH(int, pageRows);
        TestClinic clinic;
        fillClinic(clinic);
        // The register tests copy the templates before writing. The preparation-only tests leave
        // this out.
        clinic.copyTemplates();
        addMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        prepare(clinic);
        ServicesRegisterRequest request;
        // With ByServiceWithCards and Working, only rows with Prp 0 and Prr 1 are expected, and
        // that is coupon 3003 alone. Every data row therefore carries its card.
        request.kind = ServicesKind::ByServiceWithCards;
        request.category = ServicesCategory::Working;
        request.from = march(1);
        request.to = march(31);
        request.pageRows = pageRows;
        const QString path = writeServicesRegister(clinic.db(), clinic.startDir(), request);
        // The register lands in the Отчеты folder under the start directory; the file name follows
        // the kind and category.
        QVERIFY(path.endsWith(QStringLiteral("Отчеты/услуги по пролечгр.xlsx")));
        Workbook book = Workbook::openExisting(path);
        QStringList rows;
        QStringList sheets = { QStringLiteral("Счет") };
        // The continuation sheets are named only when paging, in the order they are filled.
        if (pageRows < 60000)
            sheets << QStringLiteral("продолжение") << QStringLiteral("продолжение 2");
        for (const QString &sheet : sheets) {
            book.selectSheet(sheet);
            // Every sheet, continuations included, repeats the clinic caption in row 3 and the two
            // header cells in row 5.
            QCOMPARE(rowTexts(book, 3, 2).last(), QStringLiteral(" по ЛПУ ГП № 1"));
            QCOMPARE(rowTexts(book, 5, 2), (QStringList { QStringLiteral("Код услуги"), QStringLiteral("Наименование") }));
            // Reads rows 6 to 8 of each sheet when paging, or rows 6 to 14 of the single sheet.
            for (int row = 6; row <= qMin(pageRows, 14); ++row)
                rows << rowTexts(book, row, 14).join(QLatin1Char('|'));
        }
        // Trailing rows with no text in any cell are dropped, so the unused rows of the last page
        // do not count.
        while (!rows.isEmpty() && QString(rows.last()).remove(QLatin1Char('|')).isEmpty())
            rows.removeLast();
        // Pads a row to fourteen cells, so the expected lines name only their filled cells.
        const auto cells = [](QStringList row) {
            while (row.size() < 14)
                row << QString();
            return row.join(QLatin1Char('|'));
        };
        // The card cell joins the card number and the attachment code.
        const QString card = QStringLiteral("3003код прик.110001");
        // Six service rows in code order, then a blank row, then one visit at 366.68. The units
        // are 6.5 = 1 + 1 + 4.5, each row's YET counted once. The last column of the visit holds
        // 392: 366.68 x 1.07 = 392.3476, cut.
        const QStringList expected = {
            cells({ "A02.01.001", "Услуга A02.01.001", "027", "101 Смирнов А.А.", "027", "1", "0", "100", card, "1", "0", "0", "0" }),
            cells({ "A02.01.002", "Услуга A02.01.002", "027", "101 Смирнов А.А.", "027", "2", "0", "120", card, "1", "0", "0", "0" }),
            cells({ "A06.09.005", "Услуга A06.09.005", "039", "104 Рентгенов Д.Д.", "039", "1", "0", "400", card, "0", "0", "0", "0" }),
            cells({ "A16.07.002", "Услуга A16.07.002", "064", "102 Кузнецова Б.Б.", "064", "3", "0", "450", card, "4.5", "0", "0", "0" }),
            cells({ "A16.07.099", "Услуга A16.07.099", "064", "102 Кузнецова Б.Б.", "064", "1", "0", "50", card, "0", "0", "0", "0" }),
            // round-the-clock: 366.68 x 1.07 = 392.3476, cut
            cells({ "B01.047.001", "Прием терапевта", "027", "101 Смирнов А.А.", "027", "1", "0", "366.68", card, "0", "0", "0", "0", "392" }),
            cells({}),
            cells({ "Общее количество посещений", "1", "366.68", "УЕТ 6.5" }),
            cells({ "", "", "", "УЕТ 6.5" }),
        };
        QCOMPARE(rows, expected);
    }

    // Each kind of register, for all categories and for the pensioners, over
    // the month worked by hand. Labour units are each row's YET counted once
    // (where the rule "Kol x YET" would count the nurse line of Kol 2 at 0.5
    // as 2 units, and the dental line of Kol 3 at 1.5 as 13.5).
    void registerKinds_data()
    {
        // kind and category are plain ints, cast to ServicesKind and ServicesCategory in
        // registerKinds. In these rows, category 3 selects all patients and 0 the pensioners.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rows");
        // The middle cells shared by every row of staff member 101 under specialty 027.
        const QString smirnov = QStringLiteral("|101 Смирнов А.А.|027|");
        // B01.047.001 covers four visits: 350.5 x 3 + 366.68 = 1418.18. Staff 101's subtotal is
        // Kol 10, units 2 = 1 + 1, and 100 + 120 + 1418.18 + 366.68 + 200 = 2204.86.
        QTest::newRow("by staff member, all") << 0 << 3 << QStringLiteral("персоналвсе.xlsx")
            << QStringList {
                   "A02.01.001|Услуга A02.01.001|027" + smirnov + "1|ует 1|100|0|0|0",
                   "A02.01.002|Услуга A02.01.002|027" + smirnov + "2|ует 1|120|0|0|0",
                   "A11.12.003|Услуга A11.12.003|027" + smirnov + "1|ует 0|0|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "4|ует 0|1418.18|0|0|0",
                   "B01.047.002|Услуга B01.047.002|027" + smirnov + "1|ует 0|366.68|0|0|0",
                   "B01.047.003|Услуга B01.047.003|027" + smirnov + "1|ует 0|200|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|6",
                   "",
                   "Итого по специалисту|||101 Смирнов А.А.|10|ует 2|2204.86",
                   "A16.07.002|Услуга A16.07.002|064|102 Кузнецова Б.Б.|064|3|ует 4.5|450|0|0|0",
                   "A16.07.099|Услуга A16.07.099|064|102 Кузнецова Б.Б.|064|1|ует 0|50|0|0|0",
                   "",
                   "Итого по специалисту|||102 Кузнецова Б.Б.|4|ует 4.5|500",
                   "B01.001.001|Услуга B01.001.001|001|103 Белова Г.Г.|001|1|ует 0|420|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|1",
                   "",
                   "Итого по специалисту|||103 Белова Г.Г.|1|ует 0|420",
                   "A06.09.005|Услуга A06.09.005|039|104 Рентгенов Д.Д.|039|1|ует 0|400|0|0|0",
                   "",
                   "Итого по специалисту|||104 Рентгенов Д.Д.|1|ует 0|400",
                   // the nurse's units count though her rows are never paid
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|4|ует 2|0|0|0|0",
                   "",
                   "Итого по специалисту|||201 Орлова В.В.|4|ует 2|0",
                   "",
                   "Всего посещений|7|ует 6.5",
               };
        // Only coupon 3001 counts here. Its two visits give 2 x 350.5 = 701, and its nurse line of
        // Kol 2 at 0.5 gives one unit.
        QTest::newRow("by staff member, pensioners") << 0 << 0 << QStringLiteral("персоналнр.xlsx")
            << QStringList {
                   "A11.12.003|Услуга A11.12.003|027" + smirnov + "1|ует 0|0|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "2|ует 0|701|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|2",
                   "",
                   "Итого по специалисту|||101 Смирнов А.А.|3|ует 0|701",
                   // Kol 2 at 0.5: 1 unit, not 2
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|2|ует 1|0|0|0|0",
                   "",
                   "Итого по специалисту|||201 Орлова В.В.|2|ует 1|0",
                   "",
                   "Всего посещений|2||ует0",
               };
        // Specialty 027 merges the therapist's rows with the nurse's, so A11.01.002 has Kol 2 + 1
        // + 1 = 4. Paid visits come to 1418.18 + 366.68 + 200 = 1984.86; the subtotal adds the
        // measurements' 100 + 120 to reach 2204.86.
        QTest::newRow("by specialty, all") << 1 << 3 << QStringLiteral("спецвсе.xlsx")
            << QStringList {
                   "B01.001.001|Услуга B01.001.001|001|001||1|ует 0|420|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|1|420",
                   "",
                   "Итого по специальности|||001|1|ует 0|420",
                   "A02.01.001|Услуга A02.01.001|027|027||1|ует 1|100|0|0|0",
                   "A02.01.002|Услуга A02.01.002|027|027||2|ует 1|120|0|0|0",
                   "A11.01.002|Услуга A11.01.002|027|027||4|ует 0|0|0|0|0",
                   "A11.12.003|Услуга A11.12.003|027|027||1|ует 0|0|0|0|0",
                   "B01.047.001|Прием терапевта|027|027||4|ует 0|1418.18|0|0|0",
                   "B01.047.002|Услуга B01.047.002|027|027||1|ует 0|366.68|0|0|0",
                   "B01.047.003|Услуга B01.047.003|027|027||1|ует 0|200|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|6|1984.86",
                   "",
                   "Итого по специальности|||027|6|ует 2|2204.86",
                   "A06.09.005|Услуга A06.09.005|039|039||1|ует 0|400|0|0|0",
                   "",
                   "Итого по специальности|||039|0|ует 0|400",
                   "A16.07.002|Услуга A16.07.002|064|064||3|ует 4.5|450|0|0|0",
                   "A16.07.099|Услуга A16.07.099|064|064||1|ует 0|50|0|0|0",
                   "",
                   "Итого по специальности|||064|0|ует 4.5|500",
                   "",
                   "Всего посещений|7|2404.86|ует6.5",
               };
        // Pensioners by specialty: coupon 3001's three rows, two visits at 701.
        QTest::newRow("by specialty, pensioners") << 1 << 0 << QStringLiteral("спецнр.xlsx")
            << QStringList {
                   "A11.01.002|Услуга A11.01.002|027|027||2|0|0|0|0|0",
                   "A11.12.003|Услуга A11.12.003|027|027||1|0|0|0|0|0",
                   "B01.047.001|Прием терапевта|027|027||2|0|701|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|2|701",
                   "",
                   "Итого по специальности|||027|2|ует0|701",
                   "",
                   "Всего посещений|2|701|ует0",
               };
        // Seven paid visits: 420 + 1418.18 + 366.68 + 200 = 2404.86. The nurse's Kol 4 carries 1 +
        // 0.5 + 0.5 = 2 units.
        QTest::newRow("by service, all") << 2 << 3 << QStringLiteral("услугивсе.xlsx")
            << QStringList {
                   "A02.01.001|Услуга A02.01.001|027" + smirnov + "1|1|100|0|0|0",
                   "A02.01.002|Услуга A02.01.002|027" + smirnov + "2|1|120|0|0|0",
                   "A06.09.005|Услуга A06.09.005|039|104 Рентгенов Д.Д.|039|1|0|400|0|0|0",
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|4|2|0|0|0|0",
                   "A11.12.003|Услуга A11.12.003|027" + smirnov + "1|0|0|0|0|0",
                   "A16.07.002|Услуга A16.07.002|064|102 Кузнецова Б.Б.|064|3|4.5|450|0|0|0",
                   "A16.07.099|Услуга A16.07.099|064|102 Кузнецова Б.Б.|064|1|0|50|0|0|0",
                   "B01.001.001|Услуга B01.001.001|001|103 Белова Г.Г.|001|1|0|420|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "4|0|1418.18|0|0|0",
                   "B01.047.002|Услуга B01.047.002|027" + smirnov + "1|0|366.68|0|0|0",
                   "B01.047.003|Услуга B01.047.003|027" + smirnov + "1|0|200|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|7|2404.86",
                   "|||ует 6.5",
               };
        // By service, pensioners: the same three rows of 3001, with 701 for the two visits.
        QTest::newRow("by service, pensioners") << 2 << 0 << QStringLiteral("услугинр.xlsx")
            << QStringList {
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|2|1|0|0|0|0",
                   "A11.12.003|Услуга A11.12.003|027" + smirnov + "1|0|0|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "2|0|701|0|0|0",
                   "",
                   "Общее количество оплаченных посещений|2|701",
                   "|||ует 0",
               };
        // Card cells for 3001 and 3003. The 3005 cells below end after the label, since that
        // coupon has no Mkod.
        const QString p1 = QStringLiteral("3001код прик.110001");
        const QString p3 = QStringLiteral("3003код прик.110001");
        // One row per prepared row, sorted by service code and then in preparation order. The two
        // 366.68 visits of the round-the-clock class carry 392 in the last column.
        QTest::newRow("line by line, all") << 3 << 3 << QStringLiteral("услуги по пролечвсе.xlsx")
            << QStringList {
                   "A02.01.001|Услуга A02.01.001|027" + smirnov + "1|0|100|" + p3 + "|1|0|0|0",
                   "A02.01.002|Услуга A02.01.002|027" + smirnov + "2|0|120|" + p3 + "|1|0|0|0",
                   "A06.09.005|Услуга A06.09.005|039|104 Рентгенов Д.Д.|039|1|0|400|" + p3 + "|0|0|0|0",
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|2|0|0|" + p1 + "|1|0|0|0",
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|1|0|0|3002код прик.110001|0.5|0|0|0",
                   "A11.01.002|Услуга A11.01.002|027|201 Орлова В.В.|027|1|0|0|3005код прик.|0.5|0|0|0",
                   "A11.12.003|Услуга A11.12.003|027" + smirnov + "1|0|0|" + p1 + "|0|0|0|0",
                   "A16.07.002|Услуга A16.07.002|064|102 Кузнецова Б.Б.|064|3|0|450|" + p3 + "|4.5|0|0|0",
                   "A16.07.099|Услуга A16.07.099|064|102 Кузнецова Б.Б.|064|1|0|50|" + p3 + "|0|0|0|0",
                   "B01.001.001|Услуга B01.001.001|001|103 Белова Г.Г.|001|1|0|420|3002код прик.110001|0|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "1|0|350.5|" + p1 + "|0|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "1|0|350.5|" + p1 + "|0|0|0|0",
                   "B01.047.001|Прием терапевта|027" + smirnov + "1|0|366.68|" + p3 + "|0|0|0|0|392",
                   "B01.047.001|Прием терапевта|027" + smirnov + "1|0|350.5|3005код прик.|0|0|0|0",
                   "B01.047.002|Услуга B01.047.002|027" + smirnov + "1|0|366.68|3004код прик.110001|0|0|0|0|392",
                   "B01.047.003|Услуга B01.047.003|027" + smirnov + "1|0|200|3004код прик.110001|0|0|0|0",
                   "",
                   "Общее количество посещений|7|2404.86",
                   "|||УЕТ 6.5",
               };
    }
    void registerKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, category);
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        TestClinic clinic;
        fillClinic(clinic);
        clinic.copyTemplates();
        addMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        prepare(clinic);
        ServicesRegisterRequest request;
        // The kind and category numbers map straight onto the enums.
        request.kind = ServicesKind(kind);
        request.category = ServicesCategory(category);
        request.from = march(1);
        request.to = march(31);
        const QString path = writeServicesRegister(clinic.db(), clinic.startDir(), request);
        // The file name alone tells the kinds and categories apart.
        QCOMPARE(QFileInfo(path).fileName(), name);
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(QStringLiteral("Счет"));
        // Row 2 states the period, with leading spaces, in the same form for every kind.
        QCOMPARE(rowTexts(book, 2, 1).first(), QStringLiteral("                за период с 01.03.2019 по 31.03.2019"));
        // Only the staff and specialty kinds get their caption in row 3 checked; for the others
        // the check is skipped.
        const QString clinicLine = kind == 0 ? QStringLiteral("врачами и медсестрами по ЛПУ ГП № 1")
            : kind == 1                      ? QStringLiteral("по специальностям по ЛПУ ГП № 1")
                                             : QString();
        if (!clinicLine.isEmpty())
            QCOMPARE(rowTexts(book, 3, 1).first(), clinicLine);
        QCOMPARE(sheetRows(book), rows);
    }

    // The preventive register: the visits of the preventive classes, then the
    // one-off visits, those of class "П/С" with units and the paid rows of no
    // other register, in no case and of no units.
    void preventive()
    {
        TestClinic clinic;
        fillClinic(clinic);
        clinic.copyTemplates();
        addMonth(clinic.db());
        // The preventive coupon and its two tariffs are added after the month, so its rows are
        // prepared with the others.
        addPreventiveCoupon(clinic);
        QDir::setCurrent(clinic.startDir());
        prepare(clinic);
        const QString path = writePreventiveRegister(clinic.db(), clinic.startDir(), march(1), march(31));
        QVERIFY(path.endsWith(QStringLiteral("Отчеты/render_prof.xlsx")));
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(QStringLiteral("Счет"));
        // The title begins with a fixed text and a quote, and only that start is compared.
        QVERIFY(rowTexts(book, 1, 1).first().startsWith(
            QStringLiteral("РЕЕСТР оказанных посещений профилактической помощи от \"")));
        // Rows are numbered 1 to 6 across both blocks, preventive block first. The one-off block
        // adds 420 + 366.68 + 400 + 350.5 = 1537.18 over four visits. The dental line carries 450
        // and 4.5 units.
        const QStringList expected = {
            "1|3006|\"2222|J06.9|B04.047.001|Услуга B04.047.001|терапевт|300|15.03.2019||профилактическая помощь",
            "2|3006|\"2222|J06.9|A16.07.003|Услуга A16.07.003||450|15.03.2019|4.5|разовые посещения",
            "3|3002|\"|O26.8|B01.001.001|Услуга B01.001.001|001|420|05.03.2019||разовые посещения",
            "4|3003|\"|I10|B01.047.001|Прием терапевта|терапевт|366.68|06.03.2019||разовые посещения",
            "5|3003|\"|I10|A06.09.005|Услуга A06.09.005|039|400|06.03.2019||разовые посещения",
            "6|3005|\"|J06.9|B01.047.001|Прием терапевта|терапевт|350.5|12.03.2019||разовые посещения",
            "",
            "",
            "|профилактическая помощь",
            "|посещений|1|УЕТ|0",
            "|на сумму|300|на сумму|0",
            "",
            "|разовые посещения",
            // the one-off units are the dental line's 4.5 (Kol 3 at 1.5), not 3 x 4.5
            "|посещений|4|УЕТ|4.5",
            "|на сумму|1537.18|на сумму|450",
        };
        QCOMPARE(sheetRows(book), expected);
    }

    // The emergency register: the visit at home, then the reception's, and the blocks' totals.
    void emergency()
    {
        TestClinic clinic;
        fillClinic(clinic);
        clinic.copyTemplates();
        addMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        prepare(clinic);
        // The emergency register reads only prepared rows, so it comes after prepare.
        const QString path = writeEmergencyRegister(clinic.db(), clinic.startDir(), march(1), march(31));
        QVERIFY(path.endsWith(QStringLiteral("Отчеты/render_neot.xlsx")));
        Workbook book = Workbook::openExisting(path);
        book.selectSheet(QStringLiteral("Счет"));
        QCOMPARE(rowTexts(book, 3, 1).first(), QStringLiteral("врачами по ЛПУ ГП № 1"));
        // Ten header cells; the data rows below are read with an eleventh cell, which holds the
        // block name.
        QCOMPARE(rowTexts(book, 5, 10).join(QLatin1Char('|')),
            QStringLiteral("№ п/п|№ карты|Полис|Диагноз|Код услуги|Услуга|Специальность врача|Стоимость|Дата обращения|УЕТы"));
        QStringList rows;
        // Rows 6 to 17 cover both data rows, both blocks and the blank rows between them.
        for (int row = 6; row <= 17; ++row)
            rows << rowTexts(book, row, 11).join(QLatin1Char('|'));
        // The home visit at 200 comes first, then the reception's at 366.68. Both rows show
        // 13.03.2019, the coupon's visit date, though the home line's service is dated the 14th.
        const QStringList expected = {
            QStringLiteral("1|3004|1111|I10|B01.047.003|Услуга B01.047.003|терапевт|200|13.03.2019||неотложная помощь"),
            QStringLiteral("2|3004|1111|I10|B01.047.002|Услуга B01.047.002|терапевт|366.68|13.03.2019||"
                           "неотложная помощь в приемном покое"),
            QStringLiteral("||||||||||"), QStringLiteral("||||||||||"),
            QStringLiteral("|неотложная помощь|||||||||"),
            QStringLiteral("|посещений|1|УЕТ|0||||||"),
            QStringLiteral("|на сумму|200|на сумму|0||||||"),
            QStringLiteral("||||||||||"),
            QStringLiteral("|неотложная помощь в приемном покое|||||||||"),
            QStringLiteral("|посещений|1|УЕТ|0||||||"),
            QStringLiteral("|на сумму|366.68|на сумму|0||||||"),
            QStringLiteral("||||||||||"),
        };
        QCOMPARE(rows, expected);
    }

    // Without round-the-clock reception the emergency tariff file is not read
    // (here it is missing) and a round-the-clock visit keeps its tariff price.
    void noEmergencyReception()
    {
        TestClinic clinic;
        fillClinic(clinic);
        // Clears pr_tr for every D_LPU row.
        clinic.db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"pr_tr\" = 0"));
        // The removal must succeed, which shows the file was there. A preparation that still read
        // it would find it missing.
        QVERIFY(QFile::remove(QDir(clinic.dbDir()).filePath(QStringLiteral("neotl.dbf"))));
        addMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        prepare(clinic);
        // Without round-the-clock reception, the visit keeps its 350.5 rather than becoming
        // 366.68.
        QCOMPARE(clinic.value(QStringLiteral("SELECT \"Stoim\" FROM \"temp_rus\" WHERE \"Nub_k\" = '3003'"
                                             " AND \"Kod_usl_mz\" = 'B01.047.001'")).toDouble(),
            350.5);
    }

    // A second preparation replaces the first rather than adding to it.
    void secondPreparationReplacesTheFirst()
    {
        TestClinic clinic;
        fillClinic(clinic);
        addMonth(clinic.db());
        QDir::setCurrent(clinic.startDir());
        const qsizetype first = prepare(clinic);
        QVERIFY(first > 0);
        // The second run over the same month gives the same row count, and temp_rus holds that
        // many rows rather than twice as many.
        QCOMPARE(prepare(clinic), first);
        QCOMPARE(clinic.value(QStringLiteral("SELECT COUNT(*) FROM \"temp_rus\"")).toLongLong(), first);
    }

    // The window: registers wait for a preparation, which needs both dates;
    // each register is then written from the rows prepared, as often as asked.
    void window()
    {
        TestClinic clinic;
        fillClinic(clinic);
        clinic.copyTemplates();
        addMonth(clinic.db());
        // The window takes no clinic, so the start directory is recorded in Config before it is
        // built.
        Config::recordStartDir(clinic.startDir());
        QDir::setCurrent(clinic.startDir());
        // Collects the paths of the files the window opens, compared after the three clicks.
        OpenedFiles opened;
        TFReesUsl w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Реестр оказанных услуг и посещений  по ОМС"));
        // By default the first kind and category 3, all patients, are selected.
        QCOMPARE(w.kindGroup()->currentIndex(), 0);
        QCOMPARE(w.categoryGroup()->currentIndex(), 3);
        // These five controls stay disabled until a preparation has finished.
        const QList<QWidget *> registers { w.kindGroup(), w.categoryGroup(), w.registerButton(),
            w.emergencyButton(), w.preventiveButton() };
        for (QWidget *r : registers)
            QVERIFY(!r->isEnabled());

        // Only the from date is set, so the preparation must refuse.
        w.fromField()->setDate(march(1));
        w.prepareButton()->click();
        QVERIFY(w.messageLabel()->isVisible());
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
        // Focus goes back to the from field, and nothing is enabled.
        QVERIFY(w.fromField()->hasFocus());
        QVERIFY(!w.registerButton()->isEnabled());

        w.toField()->setDate(march(31));
        w.prepareButton()->click();
        // The preparation runs as a job, and waitForJob returns true once it ends.
        QVERIFY(waitForJob(&w));
        QVERIFY(!w.messageLabel()->isVisible());
        QCOMPARE(w.prepareButton()->text(), QStringLiteral("Подготовка закончена"));
        for (QWidget *r : registers)
            QVERIFY(r->isEnabled());
        // The identified-only option is disabled once a preparation has run.
        QVERIFY(!w.identifiedOption()->isEnabled());

        // Kind 2 with category 0 is the by-service register for pensioners, so the first file is
        // услугинр.xlsx.
        w.kindGroup()->setCurrentIndex(2);
        w.categoryGroup()->setCurrentIndex(0);
        // Each click waits for its job to end, so the opened paths come in click order.
        for (QPushButton *button : { w.registerButton(), w.emergencyButton(), w.preventiveButton() }) {
            button->click();
            QVERIFY(waitForJob(&w));
        }
        QStringList names;
        for (const QString &path : opened.paths)
            names << QFileInfo(path).fileName();
        QCOMPARE(names,
            (QStringList { QStringLiteral("услугинр.xlsx"), QStringLiteral("render_neot.xlsx"),
                QStringLiteral("render_prof.xlsx") }));
        Workbook book = Workbook::openExisting(opened.paths.first());
        book.selectSheet(QStringLiteral("Счет"));
        // The last row matches that of the by-service pensioners' register in registerKinds.
        QCOMPARE(sheetRows(book).last(), QStringLiteral("|||ует 0"));
    }

    // The command line prepares, writes the register asked for, and prints the
    // captions and the path; an unknown kind is refused before anything is made.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("choice");
        QTest::addColumn<QString>("written");
        QTest::newRow("by specialty, working citizens")
            << QStringList { "--kind", "1", "--category", "1" } << QStringLiteral("спецгр.xlsx");
        QTest::newRow("preventive") << QStringList { "--preventive" } << QStringLiteral("render_prof.xlsx");
        // Kind 4 is outside the range 0 to 3, so an empty expected name marks a refusal.
        QTest::newRow("no such kind") << QStringList { "--kind", "4", "--category", "1" } << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, choice);
        QFETCH(QString, written);
        TestClinic clinic;
        fillClinic(clinic);
        clinic.copyTemplates();
        addMonth(clinic.db());
        // The run gets the March dates and the choice, starting in the clinic's start directory.
        const CliRun run = runCli(clinic.startDir(),
            QStringList { "register", "services", "--from", "01.03.2019", "--to", "31.03.2019" } + choice);
        const QDir reports(QDir(clinic.startDir()).filePath(QStringLiteral("Отчеты")));
        // A refused kind exits non-zero, names the allowed range on stderr, and leaves no Отчеты
        // folder, so nothing was written.
        if (written.isEmpty()) {
            QVERIFY(run.exitCode != 0);
            QVERIFY(run.err.contains(QStringLiteral("--kind: задайте число от 0 до 3")));
            QVERIFY(!reports.exists());
            return;
        }
        QCOMPARE(run.exitCode, 0);
        // Empty lines are skipped, so the first two lines are the phases and the last is the path.
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.mid(0, 2), (QStringList { QStringLiteral("Собираем обращения"), QStringLiteral("Подготовка закончена") }));
        QVERIFY(lines.last().startsWith(QStringLiteral("Реестр: ")));
        QVERIFY(lines.last().endsWith(written));
        QVERIFY(reports.exists(written));
    }

    // Cancelled before it starts: nothing is prepared.
    void cancelled()
    {
        TestClinic clinic;
        fillClinic(clinic);
        QDir::setCurrent(clinic.startDir());
        RecordingFeedback feedback;
        // Cancelled before the call, with no month added.
        feedback.cancel();
        // The cancelled preparation ends in an Error exception; it is called directly, bypassing
        // prepare and m_phases.
        QVERIFY_THROWS_EXCEPTION(Error, prepareServices(clinic.db(), clinic.config(), { march(1), march(31) }, feedback));
    }
};

// QTEST_MAIN supplies main and the application object that the window test needs for its widgets.
QTEST_MAIN(TestServicesPreparation)
#include "tst_servicesregister.moc"
