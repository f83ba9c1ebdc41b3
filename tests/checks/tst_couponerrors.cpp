// The rows of the workbook "ошибки" of the coupon check: each case builds
// coupons with the faults of one or two tests beside near misses, and
// compares every row; then the workbook file itself.
#include "CheckFixture.h"
#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/CouponErrors.h"
#include "checks/OmsCheck.h"
#include "platform/Error.h"
#include "reports/Workbook.h"

#include <QTest>

using namespace CheckFixture;

namespace {

// A row as the workbook shows it, cells joined by "|".
QString rowText(const CouponError &e)
{
    // Dates print as dd.MM.yyyy and anything else goes through QVariant::toString. An empty
    // variant therefore gives an empty cell, as in the "levels" rows, where the third column holds
    // the level and the fourth is blank.
    const auto cell = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDate ? v.toDate().toString("dd.MM.yyyy") : v.toString();
    };
    // Seven cells in the workbook's column order; severity may be empty, as in the newborns row.
    return QStringList { e.card, e.name, cell(e.third), cell(e.fourth), e.message, e.operatorName,
        e.severity }
        .join('|');
}

// The usual coupon's columns 1 to 4.
const QString usual = QStringLiteral("100|Иванов Иван Иванович|17.05.1980|04.03.2019|");
// The head must end with "|", because the message is appended right after it; the operator column
// is always "Оператор".
QString error(const QString &message, const QString &head = usual)
{
    return head + message + QStringLiteral("|Оператор|ошибка");
}
// Same as error() but with the warning severity.
QString warning(const QString &message, const QString &head = usual)
{
    return head + message + QStringLiteral("|Оператор|предупреждение");
}

// build fills the clinic with coupons, nurses is passed to findCouponErrors as the flag that
// checks nurse specialties, and rows lists the expected rows in the exact order they are returned.
struct Case
{
    std::function<void(TestClinic &)> build;
    bool nurses = false;
    QStringList rows;
};

// The map is built again on every call. Its keys come out in QMap's sorted order, and that order
// becomes the order of the data rows.
QMap<QString, Case> cases()
{
    QMap<QString, Case> c;
    // A baseline that gives no rows: a nurse on a line, a second doctor, and a line with diagnosis
    // type 2 and K02.1 all pass.
    c["clean coupon"] = { [](TestClinic &t) {
                             coupon(t)
                                 .line("101", "B01.047.001", march(4))
                                 .lineField("K_ss", "201")
                                 .line("101", "A11.12.009", march(4))
                                 .line("102", "B01.047.001", march(4))
                                 .line("101", "B01.047.002", march(4), 1, "2", "K02.1")
                                 .save();
                         },
        false, {} };
    // Card 0100 has two lines and gives two identical rows, one per line. Card 1000 holds a zero,
    // but not at the start, and gives none.
    c["card beginning with 0"] = {
        [](TestClinic &t) {
            coupon(t, "0100").line("101", "B01.047.001", march(4)).line("101", "A11.12.009", march(4)).save();
            coupon(t, "1000").line("101", "B01.047.001", march(4)).save();
        },
        false,
        { error("№ карты начинается с 0", "0100|Иванов Иван Иванович|17.05.1980|04.03.2019|"),
            error("№ карты начинается с 0", "0100|Иванов Иван Иванович|17.05.1980|04.03.2019|") }
    };
    // Level 2 is too low, 5 is above the clinic's level and 3 passes. The rows show the line's
    // level in the third column and leave the fourth empty.
    c["levels"] = { [](TestClinic &t) {
                       coupon(t)
                           .line("101", "B01.047.001", march(4))
                           .lineField("Urov", "2")
                           .line("101", "A11.12.009", march(4))
                           .lineField("Urov", "5")
                           .line("101", "B01.047.002", march(4))
                           .lineField("Urov", "3")
                           .save();
                   },
        false,
        { "100|Иванов Иван Иванович|2||У услуги B01.047.001 уровень ниже допустимого|Оператор|ошибка",
            "100|Иванов Иван Иванович|5||У услуги A11.12.009 уровень выше уровня ЛПУ|Оператор|ошибка" } };
    // A clinic level that is none of Р, Г, К: every line with a level is above it.
    c["clinic without a level"] = { [](TestClinic &t) {
                                       // The A11.12.009 line gets no level of its own and is
                                       // reported with 4, a value that comes from the filled
                                       // directories.
                                       t.db().exec("UPDATE D_LPU SET Urov = 'Х'");
                                       coupon(t)
                                           .line("101", "B01.047.001", march(4))
                                           .lineField("Urov", "3")
                                           .line("101", "A11.12.009", march(4))
                                           .save();
                                   },
        false,
        { "100|Иванов Иван Иванович|3||У услуги B01.047.001 уровень выше уровня ЛПУ|Оператор|ошибка",
            "100|Иванов Иван Иванович|4||У услуги A11.12.009 уровень выше уровня ЛПУ|Оператор|ошибка" } };
    // The visit is on Sunday 3 March and the lines fall on 10 March (a Sunday), 3 March (a Sunday)
    // and 4 March (a Monday). Only the two Sunday lines give a row, and the filling warning shows
    // the visit date 03.03.2019 in column four.
    c["Sundays"] = { [](TestClinic &t) {
                        coupon(t, "100", march(3))
                            .set("D_P_Usl", march(10))
                            .line("101", "B01.047.001", march(10))
                            .line("101", "B01.047.002", march(3))
                            .line("101", "A11.12.009", march(4))
                            .save();
                    },
        false,
        { "100|Иванов Иван Иванович|03.03.2019||Дата оказания приходится на "
          "воскресенье|Оператор|предупреждение",
            warning("Дата заполнения раньше даты последней услуги",
                "100|Иванов Иван Иванович|17.05.1980|03.03.2019|"),
            "100|Иванов Иван Иванович|10.03.2019||Дата оказания приходится на "
            "воскресенье|Оператор|предупреждение" } };
    // Birth on 10 March comes after the 4 March visit and gives one error, with the birth date in
    // the third column.
    c["birth after the visit"] = { [](TestClinic &t) {
                                      coupon(t)
                                          .patient("Иванов", "Иван", "Иванович", "М", march(10))
                                          .line("101", "B01.047.001", march(4))
                                          .save();
                                  },
        false,
        { error("Дата обращения раньше даты рождения", "100|Иванов Иван Иванович|10.03.2019|04.03.2019|") } };
    // D_P_Usl set to 1 March, before the 4 March visit, gives the error once per line, so two
    // lines give two rows.
    c["last service before the visit"] = { [](TestClinic &t) {
                                              coupon(t)
                                                  .set("D_P_Usl", march(1))
                                                  .line("101", "B01.047.001", march(4))
                                                  .line("101", "A11.12.009", march(4))
                                                  .save();
                                          },
        false,
        { error("Дата обращения позже даты последней услуги"),
            error("Дата обращения позже даты последней услуги") } };
    // The last service date is later than the filling date: written once per coupon.
    c["service after today"] = { [](TestClinic &t) {
                                    // A line on 12 April 2019 lies after the run's date of 10
                                    // April, and it raises both warnings, even though the coupon
                                    // has a second line on 4 March.
                                    coupon(t)
                                        .line("101", "B01.047.001", QDate(2019, 4, 12))
                                        .line("101", "A11.12.009", march(4))
                                        .save();
                                },
        false,
        { warning("Дата заполнения раньше даты последней услуги"),
            warning("Дата оказания услуги позже текущей даты") } };
    // The coupon on 9 April 2018 gets both warnings, while the one on 10 April 2018 gets none. The
    // limit is therefore exactly one year before 10.04.2019, and that day itself passes.
    c["more than a year ago"] = { [](TestClinic &t) {
                                     coupon(t, "100", QDate(2018, 4, 9))
                                         .filled(march(4))
                                         .line("101", "B01.047.001", QDate(2018, 4, 9))
                                         .save();
                                     coupon(t, "101", QDate(2018, 4, 10))
                                         .filled(march(4))
                                         .line("101", "B01.047.001", QDate(2018, 4, 10))
                                         .save();
                                 },
        false,
        { warning(
              "Дата оказания услуги раньше 10.04.2018", "100|Иванов Иван Иванович|17.05.1980|09.04.2018|"),
            warning(
                "Дата обращения раньше 10.04.2018", "100|Иванов Иван Иванович|17.05.1980|09.04.2018|") } };
    // Only the line on 2 March, before the 4 March visit, is reported; the line on the visit date
    // is not.
    c["service before the visit"] = { [](TestClinic &t) {
                                         coupon(t)
                                             .set("D_P_Usl", march(4))
                                             .line("101", "B01.047.001", march(2))
                                             .line("101", "A11.12.009", march(4))
                                             .save();
                                     },
        false, { error("Дата оказания услуги раньше даты обращения") } };
    // A sex field holding a single space counts as not filled. An empty main diagnosis on the
    // second coupon gives three separate errors.
    c["sex and main diagnosis"] = {
        [](TestClinic &t) {
            coupon(t).set("W", " ").line("101", "B01.047.001", march(4)).save();
            coupon(t, "101").visit(march(4), "").line("101", "B01.047.001", march(4)).save();
        },
        false,
        { error("Не заполнен пол"),
            error("Не заполнен основной диагноз", "101|Иванов Иван Иванович|17.05.1980|04.03.2019|"),
            error("Проверьте основной диагноз", "101|Иванов Иван Иванович|17.05.1980|04.03.2019|"),
            error("Проверьте основной диагноз в услугах", "101|Иванов Иван Иванович|17.05.1980|04.03.2019|") }
    };
    // The visit's Z99.9 and the Q99.9 on two lines give five rows in this order; the expected
    // messages are matched letter for letter.
    c["diagnoses of the lines"] = { [](TestClinic &t) {
                                       coupon(t)
                                           .visit(march(4), "Z99.9")
                                           .line("101", "B01.047.001", march(4), 1, "1", "J06.9")
                                           .line("101", "A11.12.009", march(4), 1, "2", "Q99.9")
                                           .line("101", "B01.047.002", march(4), 1, "1", "Q99.9")
                                           .save();
                                   },
        false,
        { error("Проверьте основной диагноз"), error("Проверьте основной диагноз"),
            error("Проверьте сопутстующий диагноз в услугах"), error("Проверьте основной диагноз"),
            error("Проверьте основной диагноз в услугах") } };
    // An unknown code gives two rows and an empty code gives two rows. The line coded "
    // A11.12.009", with a leading space, gives no row.
    c["service codes"] = { [](TestClinic &t) {
                              coupon(t)
                                  .line("101", "B99.999.999", march(4))
                                  .line("101", "", march(4))
                                  .line("101", " A11.12.009", march(4))
                                  .save();
                          },
        false,
        { error("Код услуги не найден в справочникеB99.999.999"),
            warning("спец.услуги B99.999.999  Не соотв.спец.врача 101 027"), error("Код услуги не заполнен"),
            warning("спец.услуги   Не соотв.спец.врача 101 027") } };
    c["doctors"] = {
        [](TestClinic &t) {
            // Unknown doctor 999 gives an error plus a specialty warning with an empty doctor
            // specialty. Code 201, used elsewhere in K_ss, is reported as a nurse code entered in
            // the doctor field.
            coupon(t).line("999", "B01.047.001", march(4)).line("201", "B01.047.002", march(4)).save();
        },
        false,
        { error("Введенный шифр врача не найден в справочнике сотрудников"),
            error("спец.услуги B01.047.001 027 Не соотв.спец.врача 999 "), error("Введен код м/сестры ") }
    };
    c["obstetrics for a man"]
        = { [](TestClinic &t) {
               // The default patient is a man and gets the error; the same line for a patient with
               // W set to "Ж" gives no row.
               coupon(t).line("103", "B01.001.001", march(4)).save();
               coupon(t, "101").set("W", "Ж").line("103", "B01.001.001", march(4)).save();
           },
              false, { error("Мужчине оказана услуга врача 001") } };
    // An error for a visit tariff of the filling date, a warning otherwise;
    // dental doctors are not compared.
    c["specialties"] = { [](TestClinic &t) {
                            // Doctor 102's two lines give no row, while doctors 101 and 103 each
                            // get rows for their services.
                            coupon(t)
                                .set("W", "Ж")
                                .line("101", "B01.001.001", march(4))
                                .line("101", "A04.20.001", march(4))
                                .line("103", "B01.047.009", march(4))
                                .line("102", "B01.047.001", march(4))
                                .line("102", "A04.20.001", march(4))
                                .save();
                        },
        false,
        { error("спец.услуги B01.001.001 001 Не соотв.спец.врача 101 027"),
            warning("спец.услуги A04.20.001 001 Не соотв.спец.врача 101 027"),
            warning("спец.услуги B01.047.009 027 Не соотв.спец.врача 103 001") } };
    // One coupon shared by the next two cases, so the only difference between them is the nurses
    // flag.
    const auto nurses = [](TestClinic &t) {
        coupon(t)
            .line("101", "B01.047.001", march(4))
            .lineField("K_ss", "201")
            .line("101", "A11.12.009", march(4))
            .line("101", "B01.047.002", march(4))
            .lineField("K_ss", "202")
            .save();
    };
    c["nurses not checked"] = { nurses, false, {} };
    // When nurses are checked, nurse 201 passes, a line with no nurse is reported with an empty
    // nurse code and specialty, and nurse 202 is reported with its own specialty.
    c["nurses checked"] = { nurses, true,
        { warning("спец.услуги A11.12.009 027 Не соотв.спец.м/сестры  "),
            warning("спец.услуги B01.047.002 027 Не соотв.спец.м/сестры 202 001") } };
    // 56 days old without policy or mother; with a mother; 92 days old.
    c["newborns"] = { [](TestClinic &t) {
                         // A policy of a single space with no mother's data gives a row whose
                         // severity cell is empty. Coupons 101 and 102 give nothing.
                         coupon(t)
                             .patient("Иванов", "Иван", "Иванович", "М", QDate(2019, 1, 7))
                             .policy(" ")
                             .line("101", "B01.047.001", march(4))
                             .line("101", "A11.12.009", march(4))
                             .save();
                         coupon(t, "101")
                             .patient("Иванов", "Иван", "Иванович", "М", QDate(2019, 1, 7))
                             .policy("")
                             .parent("Иванова", "Мария", "Петровна", QDate(1990, 1, 1))
                             .line("101", "B01.047.001", march(4))
                             .save();
                         coupon(t, "102")
                             .patient("Иванов", "Иван", "Иванович", "М", QDate(2018, 12, 2))
                             .policy("")
                             .line("101", "B01.047.001", march(4))
                             .save();
                     },
        false, { "100|Иванов Иван Иванович|07.01.2019|04.03.2019|Не заполнены данные матери|Оператор|" } };
    c["visit services without a doctor"] = { [](TestClinic &t) {
                                                // Lines with no doctor are reported only for the 5
                                                // March service; the two lines on the 4 March visit
                                                // date give no row. The 0100 coupon's row comes
                                                // first in the result.
                                                coupon(t, "101")
                                                    .line("", "B01.047.001", march(5))
                                                    .lineField("K_ss", "201")
                                                    .line("", "A11.12.009", march(4))
                                                    .lineField("K_ss", "201")
                                                    .line("", "B01.047.009", march(4))
                                                    .lineField("K_ss", "201")
                                                    .save();
                                                coupon(t, "0100").line("101", "B01.047.001", march(4)).save();
                                            },
        false,
        { error("№ карты начинается с 0", "0100|Иванов Иван Иванович|17.05.1980|04.03.2019|"),
            warning("уB01.047.001 дата оказания 05.03.2019 не заполнен код врача",
                "101|Иванов Иван Иванович|17.05.1980|04.03.2019|") } };
    // Setting Pol to 7 makes the operator column read "не известен" instead of "Оператор".
    c["operator not known"] = {
        [](TestClinic &t) { coupon(t, "0100").set("Pol", 7).line("101", "B01.047.001", march(4)).save(); },
        false, { "0100|Иванов Иван Иванович|17.05.1980|04.03.2019|№ карты начинается с 0|не известен|ошибка" }
    };
    return c;
}

QStringList rowsOf(TestClinic &clinic, bool nurses)
{
    // Selects the March coupons; the list { "1" } is passed on as given.
    const CheckSelection selection = CheckSelection::load(clinic.db(), march(1), march(31), { "1" });
    QStringList rows;
    // The check directory is loaded after build has run, so it sees any changes a case made to the
    // directories; today is the fixture's run date.
    for (const CouponError &e :
        findCouponErrors(clinic.db(), selection, CheckDirectory::load(clinic.db()), nurses, today))
        rows << rowText(e);
    return rows;
}

} // namespace

class TestCouponErrors : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void workbook();
    void missingTemplate();
};

void TestCouponErrors::rows_data()
{
    QTest::addColumn<QString>("name");
    // Row names are the case keys, in QMap's sorted order.
    for (const QString &name : cases().keys())
        QTest::newRow(qPrintable(name)) << name;
}

void TestCouponErrors::rows()
{
    QFETCH(QString, name);
    // Every row gets its own clinic, and the directories are filled before build, so the coupons'
    // codes can be looked up.
    const Case c = cases().value(name);
    TestClinic clinic;
    fillDirectories(clinic);
    c.build(clinic);
    QCOMPARE(rowsOf(clinic, c.nurses), c.rows);
}

void TestCouponErrors::workbook()
{
    TestClinic clinic;
    fillDirectories(clinic);
    // Without this copied template the run throws, as missingTemplate shows.
    copyErrorTemplate(clinic.startDir());
    // The newborns case plus a coupon on Sunday 3 March make exactly two workbook rows, one of
    // them with an empty severity.
    cases().value("newborns").build(clinic);
    coupon(clinic, "200", march(3)).line("101", "B01.047.001", march(3)).save();
    OmsCheckRequest request;
    request.from = march(1);
    request.to = march(31);
    request.listingDir = clinic.startDir();
    const OmsCheckOutcome outcome = runOmsCheck(clinic.db(), clinic.config(), request);
    QCOMPARE(outcome.caption, QStringLiteral("Проверка закончена"));
    // The workbook goes under Отчеты inside the start directory, while the text listing points to
    // it in its last line.
    QCOMPARE(outcome.workbookPath, QDir(clinic.startDir()).filePath("Отчеты/ошибки.xlsx"));
    QCOMPARE(listingLines(outcome.listingPath).last(), QStringLiteral("другие ошибки в файле ошибки.xlsx"));

    Workbook wb = Workbook::openExisting(outcome.workbookPath);
    // Row 3 carries the run's date, and row 4 keeps the heading from the template.
    QCOMPARE(wb.cellText(3, 1), QStringLiteral("Дата формирования 10.04.2019"));
    QCOMPARE(wb.cellText(4, 5), QStringLiteral("Ошибка")); // the template's heading stays
    QStringList rows;
    // Data rows start at row 5 and run through the last used row. They are read back in the same
    // seven columns rowText produces.
    for (int row = 5; row <= wb.lastRow(); ++row) {
        QStringList cells;
        for (int column = 1; column <= 7; ++column)
            cells << wb.cellText(row, column);
        rows << cells.join('|');
    }
    QCOMPARE(rows,
        QStringList({ "100|Иванов Иван Иванович|07.01.2019|04.03.2019|Не заполнены данные матери|Оператор|",
            "200|Иванов Иван Иванович|03.03.2019||Дата оказания приходится на "
            "воскресенье|Оператор|предупреждение" }));
    // The birth date is stored as a real date cell, not as text.
    QCOMPARE(wb.cell(5, 3).typeId(), QMetaType::QDate);
}

void TestCouponErrors::missingTemplate()
{
    TestClinic clinic;
    fillDirectories(clinic);
    coupon(clinic).line("101", "B01.047.001", march(4)).save();
    OmsCheckRequest request;
    request.from = march(1);
    request.to = march(31);
    request.listingDir = clinic.startDir();
    QString message;
    // If runOmsCheck returns without throwing, message stays empty and the check below fails.
    try {
        runOmsCheck(clinic.db(), clinic.config(), request);
    } catch (const Error &e) {
        message = e.text();
    }
    QVERIFY2(message.contains("ошибки.xlsx"), qPrintable(message));
    // A failed run leaves no partial workbook behind.
    QVERIFY(!QFile::exists(QDir(clinic.startDir()).filePath("Отчеты/ошибки.xlsx")));
    // The text listing is complete before the workbook is begun.
    QCOMPARE(listingLines(QDir(clinic.startDir()).filePath("статалоны.prn")).last(),
        QStringLiteral("другие ошибки в файле ошибки.xlsx"));
}

QTEST_GUILESS_MAIN(TestCouponErrors)
#include "tst_couponerrors.moc"
