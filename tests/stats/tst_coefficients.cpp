// The staff work coefficients: minutes of doctor and nurse services set
// against the norm hours, the listing of unknown employees and codes, the
// workbook read back, the window's period test and the command line.
#include "JobDriver.h"
#include "LibreOffice.h"
#include "TestKit.h"
#include "WorkbookRows.h"
#include "platform/Clock.h"
#include "platform/Feedback.h"
#include "reports/Workbook.h"
#include "stats/StaffCoefficients.h"
#include "stats/ui/KoefU.h"
#include "widgets/Fields.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

namespace {

// Every date in these tests falls in March 2024, the period the report runs over.
QDate march(int day)
{
    return QDate(2024, 3, day);
}

// Decodes the listing as Windows-1251 and splits it on CRLF, dropping empty lines; a file that
// cannot be opened gives an empty list.
QStringList listingLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode("windows-1251");
    return QString(decode(file.readAll())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Columns 1 to 9 of a row: texts as they are, numbers with two decimals.
QStringList rowCells(Workbook &book, int row)
{
    QStringList cells;
    for (int column = 1; column <= 9; ++column) {
        const QVariant value = book.cell(row, column);
        // Double cells are printed with two decimals, so 1.5 compares as "1.50". Any other cell,
        // empty ones included, is taken as the workbook displays it.
        cells << (value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'f', 2)
                                                      : book.cellText(row, column));
    }
    return cells;
}

} // namespace

class TestCoefficients : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rows_data();
    void rows();
    void listing();
    void printable();
    void window();
    void cli();

private:
    void employee(const QString &code, const QString &name, const QString &group, const QString &specialty,
        double normHours);
    void service(const QString &code, double doctorMinutes, double nurseMinutes, const QDate &from);
    void lines(const QString &card, const QString &employee, const QString &serviceCode, int count,
        const QString &payment = QStringLiteral("1"));
    StaffCoefficientsRun run();

    // init builds a new clinic for each test function and cleanup drops it. m_oldCurrent keeps the
    // working folder to restore afterwards.
    std::unique_ptr<TestClinic> m_clinic;
    QString m_oldCurrent;
};

// Adds a staff directory row. Group 1 is the doctor and group 2 the nurse in the rows data, and
// normHours is the divisor of every coefficient.
void TestCoefficients::employee(const QString &code, const QString &name, const QString &group,
    const QString &specialty, double normHours)
{
    m_clinic->insert(QStringLiteral("ffiov"),
        { { "ShFiov", code }, { "Fiovi", name }, { "Grypp", group }, { "Spez", specialty },
            { "Nnv", normHours } });
}

// Adds a service directory row valid from the given date, with the minutes one service takes for
// doctor and for nurse work.
void TestCoefficients::service(
    const QString &code, double doctorMinutes, double nurseMinutes, const QDate &from)
{
    m_clinic->insert(QStringLiteral("fysb"),
        { { "Kod_usl", code }, { "Da_n", from }, { "Vrvr", doctorMinutes }, { "Vrss", nurseMinutes } });
}

// Writes one coupon for the card with a single line of count services by the employee under
// serviceCode. The payment goes into Vid_o, and "2" is the budget case left uncounted.
void TestCoefficients::lines(const QString &card, const QString &employee, const QString &serviceCode,
    int count, const QString &payment)
{
    CouponBuilder(m_clinic->db())
        .patient(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
            QStringLiteral("М"), QDate(1970, 1, 1))
        .card(card)
        .visit(march(4), QStringLiteral("J06.9"))
        .filled(march(5))
        .set(QStringLiteral("Vid_o"), payment)
        .line(employee, QStringLiteral("B01.047.001"), march(4), count)
        .lineField(QStringLiteral("K_usl"), serviceCode)
        .save();
}

StaffCoefficientsRun TestCoefficients::run()
{
    // The period is the whole of March; the workbook and listing are written under the clinic's
    // start folder.
    return staffCoefficients(m_clinic->db(), m_clinic->startDir(), m_clinic->startDir(),
        Period { march(1), march(31) }, Feedback::none());
}

void TestCoefficients::init()
{
    // Fixing today makes the "02.04.2024" in the title and the listing predictable.
    Clock::setToday(QDate(2024, 4, 2));
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->copyTemplates();
    // Specialty 027 is shared by all three employees and carries the allowances as percentages of
    // norm hours: Vr_dop 25 of 8 gives a doctor 2 hours, SS_dop 10 of 10 gives a nurse 1.
    m_clinic->insert(QStringLiteral("spez"),
        { { "Sh_st", "027" }, { "K_V14", "1" }, { "Vr_dop", 25.0 }, { "SS_dop", 10.0 } });
    employee(QStringLiteral("9001"), QStringLiteral("Терапевт Т.Т."), QStringLiteral("1"),
        QStringLiteral("027"), 8);
    employee(QStringLiteral("9002"), QStringLiteral("Сестра С.С."), QStringLiteral("2"),
        QStringLiteral("027"), 10);
    // Zero norm hours, so no coefficient can be divided out for this employee.
    employee(
        QStringLiteral("9003"), QStringLiteral("Новый Н.Н."), QStringLiteral("1"), QStringLiteral("027"), 0);
    // A doctor service (odd code) of 20 minutes, a nurse service (even) of 30;
    // an older row of the same code and a row ending inside the period are not read.
    service(QStringLiteral("1027001"), 20, 5, QDate(2024, 1, 1));
    // The rows data gets 10.00 hours from 30 doctor services, i.e. 20 minutes each, so this later
    // 99-minute row of the same code is the one not read.
    service(QStringLiteral("1027001"), 99, 99, QDate(2024, 2, 1));
    service(QStringLiteral("1027002"), 7, 30, QDate(2024, 1, 1));
    // 1027003's row has a Da_k of 15 March, inside the period, and the listing test shows the code
    // is reported, not counted.
    m_clinic->insert(QStringLiteral("fysb"),
        { { "Kod_usl", "1027003" }, { "Da_n", QDate(2024, 1, 1) }, { "Da_k", march(15) }, { "Vrvr", 40.0 } });
    m_oldCurrent = QDir::currentPath();
    // Every test runs with the clinic's start folder as the working folder; cleanup restores the
    // previous one.
    QDir::setCurrent(m_clinic->startDir());
}

void TestCoefficients::cleanup()
{
    QDir::setCurrent(m_oldCurrent);
    m_clinic.reset();
    Clock::setToday(QDate());
}

void TestCoefficients::rows_data()
{
    // Each row writes the given numbers of doctor (1027001) and nurse (1027002) services for one
    // employee. Hours follow from the minutes: 30 × 20 = 600 minutes give 10.00, and 24 × 30 = 720
    // give 12.00.
    QTest::addColumn<QString>("employee");
    // For the nurse, 15 doctor services of 20 minutes make 5.00 hours, and 5 / 10 gives 0.50.
    QTest::addColumn<int>("doctorServices");
    QTest::addColumn<int>("nurseServices");
    QTest::addColumn<QStringList>("cells"); // columns 1 to 9 as shown
    // 30 doctor services of 20 minutes, Nnv 8, Vr_dop 25: (2 + 10) / 8.
    QTest::newRow("doctor") << "9001" << 30 << 0
                            << QStringList { "Терапевт Т.Т.", "9001", "1.50", "", "50.00", "", "10.00",
                                   "0.00", "8.00" };
    // A doctor's nurse services: S / 60 / Nnv, no allowance.
    QTest::newRow("doctor with nurse services")
        << "9001" << 0 << 24
        << QStringList { "Терапевт Т.Т.", "9001", "", "1.50", "", "50.00", "0.00", "12.00", "8.00" };
    // A nurse: (SS_dop x Nnv / 100 + S / 60) / Nnv = (1 + 10) / 10; her doctor services D / 60 / Nnv.
    QTest::newRow("nurse") << "9002" << 15 << 20
                           << QStringList { "Сестра С.С.", "9002", "0.50", "1.10", "", "10.00", "5.00",
                                  "10.00", "10.00" };
    // Without norm hours there is nothing to divide by, so the coefficient cells stay empty while
    // 6 × 20 and 2 × 30 minutes still show as 2.00 and 1.00 hours.
    QTest::newRow("no norm hours") << "9003" << 6 << 2
                                   << QStringList { "Новый Н.Н.", "9003", "", "", "", "", "2.00", "1.00",
                                          "0.00" };
}

void TestCoefficients::rows()
{
    QFETCH(QString, employee);
    QFETCH(int, doctorServices);
    QFETCH(int, nurseServices);
    QFETCH(QStringList, cells);
    // A count of 0 writes no coupon rather than a line of zero services.
    if (doctorServices > 0)
        lines(QStringLiteral("100"), employee, QStringLiteral("1027001"), doctorServices);
    if (nurseServices > 0)
        lines(QStringLiteral("101"), employee, QStringLiteral("1027002"), nurseServices);
    // Every row also gets 50 budget services by the same employee, which must leave the
    // coefficients unchanged.
    lines(QStringLiteral("102"), employee, QStringLiteral("1027001"), 50,
        QStringLiteral("2")); // budget: not counted

    const StaffCoefficientsRun result = run();
    QCOMPARE(result.employees, 1);
    QCOMPARE(result.workbookPath, QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/коэфф.xlsx")));
    Workbook book = Workbook::openExisting(result.workbookPath);
    QCOMPARE(book.cellText(1, 1),
        QStringLiteral("Коэффициенты выполненных работ сотрудниками от  \"02.04.2024\""));
    QCOMPARE(book.cellText(2, 1), QStringLiteral("                за период с 01.03.2024 по 31.03.2024"));
    // Row 7 holds the one employee and everything below it is blank.
    QCOMPARE(rowCells(book, 7), cells);
    QVERIFY(rowTexts(book, 8, 9).join(QString()).isEmpty());
}

// Lines of an unknown employee are listed one by one; codes missing from the
// directory, a code that is no number and a code whose row ends inside the
// period are listed and the run goes on.
void TestCoefficients::listing()
{
    // 7777 is in no staff directory, and each of its two lines is listed with its own card.
    lines(QStringLiteral("200"), QStringLiteral("7777"), QStringLiteral("1027001"), 1);
    lines(QStringLiteral("201"), QStringLiteral("7777"), QStringLiteral("1027002"), 1);
    // "12A" is not a number, and 1027003's directory row ends inside the period.
    lines(QStringLiteral("202"), QStringLiteral("9001"), QStringLiteral("12A"), 1);
    lines(QStringLiteral("203"), QStringLiteral("9001"), QStringLiteral("1027003"), 1);
    lines(QStringLiteral("204"), QStringLiteral("9001"), QStringLiteral("1027001"), 3);

    const StaffCoefficientsRun result = run();
    // Only 9001's last line counts: 3 × 20 = 60 minutes give the 1.00 in column 7.
    QCOMPARE(result.employees, 1);
    const QStringList listed = listingLines(QDir(m_clinic->startDir()).filePath(QStringLiteral("врачи.prn")));
    QCOMPARE(listed.value(0), QStringLiteral("Дата формирования 02.04.2024"));
    QStringList rest = listed.mid(1);
    // The first line is the date header; the rest are sorted so the comparison does not depend on
    // the order they were written in.
    rest.sort();
    QCOMPARE(rest,
        QStringList({ "1027003 не найдена в спр. услуг карта 203", "12A не найдена в спр. услуг карта 202",
            "7777 не найден в справочнике врачей  карта 200",
            "7777 не найден в справочнике врачей  карта 201" }));
    Workbook book = Workbook::openExisting(result.workbookPath);
    QCOMPARE(rowTexts(book, 7, 9).mid(0, 2), QStringList({ "Терапевт Т.Т.", "9001" }));
    QCOMPARE(rowCells(book, 7).value(6), QStringLiteral("1.00"));
}

void TestCoefficients::printable()
{
    LibreOffice office;
    // Resaving through LibreOffice checks that the workbook opens there and keeps its values;
    // without it the test is skipped.
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    lines(QStringLiteral("100"), QStringLiteral("9001"), QStringLiteral("1027001"), 30);
    lines(QStringLiteral("101"), QStringLiteral("9002"), QStringLiteral("1027002"), 20);
    const QString path = run().workbookPath;
    QTemporaryDir out;
    QVERIFY2(office.resaveAsXlsx({ path }, out.path()), office.errors().constData());
    Workbook again = Workbook::openExisting(QDir(out.path()).filePath(QStringLiteral("коэфф.xlsx")));
    // 9002 follows 9001 on row 8.
    QCOMPARE(again.cellText(8, 1), QStringLiteral("Сестра С.С."));
    QCOMPARE(rowCells(again, 7).value(2), QStringLiteral("1.50"));
}

void TestCoefficients::window()
{
    Config::recordStartDir(m_clinic->startDir());
    lines(QStringLiteral("100"), QStringLiteral("9001"), QStringLiteral("1027001"), 30);
    TFKoef w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Коэффициенты работы сотрудников"));
    QCOMPARE(w.computeButton()->text(), QStringLiteral("Расчитать"));
    // Waiting for the window to be active lets the key press reach the focused button.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.toField()->setDate(march(31));
    w.computeButton()->setFocus();
    // Only the end date is set, so the run is refused: a message shows, focus moves to the empty
    // start field and no workbook is written.
    QTest::keyClick(w.computeButton(), Qt::Key_Space);
    QCOMPARE(w.messageLabel()->text(), QStringLiteral("Заданы не все условия выбора"));
    QVERIFY(w.fromField()->hasFocus());
    QVERIFY(!QFile::exists(QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/коэфф.xlsx"))));

    w.fromField()->setDate(march(1));
    w.computeButton()->click();
    QVERIFY(waitForJob(&w));
    // A successful run clears the message.
    QVERIFY(w.messageLabel()->text().isEmpty());
    Workbook book
        = Workbook::openExisting(QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/коэфф.xlsx")));
    QCOMPARE(rowCells(book, 7).value(2), QStringLiteral("1.50"));
}

void TestCoefficients::cli()
{
    lines(QStringLiteral("100"), QStringLiteral("9001"), QStringLiteral("1027001"), 30);
    const CliRun done = runCli(m_clinic->startDir(),
        { QStringLiteral("--today"), QStringLiteral("02.04.2024"), QStringLiteral("report"),
            QStringLiteral("coefficients"), QStringLiteral("--from"), QStringLiteral("01.03.2024"),
            QStringLiteral("--to"), QStringLiteral("31.03.2024") });
    QCOMPARE(done.exitCode, 0);
    // On success the command prints the workbook's path.
    QCOMPARE(done.out.trimmed(), QDir(m_clinic->startDir()).filePath(QStringLiteral("Отчеты/коэфф.xlsx")));
    // Without --to the command refuses with the window's message and a non-zero exit code.
    const CliRun refused = runCli(m_clinic->startDir(),
        { QStringLiteral("report"), QStringLiteral("coefficients"), QStringLiteral("--from"),
            QStringLiteral("01.03.2024") });
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains(QStringLiteral("Заданы не все условия выбора")), qPrintable(refused.err));
}

QTEST_MAIN(TestCoefficients)
#include "tst_coefficients.moc"
