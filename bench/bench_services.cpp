// The register of services and visits over a demo month (60,000 coupons):
// the preparation of its work rows beside one SQL pass over the period's
// doctor lines and one over its nurse lines; the line-by-line register of all
// categories (a spreadsheet row per work row, over several sheets) beside the
// same cells written by the workbook component alone.
//
//   bench_services [COUPONS]
#include "common/BenchReport.h"
#include "common/DemoMonth.h"
#include "common/SelectionPass.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Money.h"
#include "platform/TableSet.h"
#include "registers/ServicesPreparation.h"
#include "registers/ServicesRegister.h"
#include "reports/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Takes the floor as the summed wall time of two selection passes over the period, the first for
// doctor lines (true) and the second for nurse lines (false), and compares it with prepareServices
// run under timeMs.
void benchPreparation(const TableSet &db, const Config &config, const ServicesPeriod &period)
{
    qint64 doctorLines = 0, nurseLines = 0;
    // selectionPass writes the number of lines it read into doctorLines or nurseLines, and those
    // counts are printed beside the work rows.
    const Timing doctors = selectionPass(db, servicesLineSelection(period, true), doctorLines);
    const Timing nurses = selectionPass(db, servicesLineSelection(period, false), nurseLines);
    qsizetype rows = 0;
    // rows holds the value from the last call of the lambda, so the printed count is from the
    // final run.
    const double job = timeMs([&] { rows = prepareServices(db, config, period, Feedback::none()); }, 3);
    QTextStream(stdout) << QStringLiteral("%1 doctor lines, %2 nurse lines, %3 work rows\n")
                               .arg(doctorLines)
                               .arg(nurseLines)
                               .arg(rows);
    printRow(QStringLiteral("services preparation"), job,
        QStringLiteral("one SQL pass over the doctor lines and one over the nurse lines"),
        doctors.wall + nurses.wall);
}

// The cells of the line-by-line register, read before the clock starts.
struct LineCells
{
    QString code, name, tariffSpecialty, staff, specialty, card;
    int count = 0;
    double cost = 0, units = 0;
};

// Reads temp_rus as it stands when called; main calls benchPreparation first. The rows are ordered
// by Pos, Kod_usl_mz, Nub_k and Np, and the floor writes them in that order.
QList<LineCells> lineCells(const TableSet &db)
{
    QList<LineCells> rows;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT \"Kod_usl_mz\", \"Naim\", \"Kd_sp_usl\", \"Kod_VS\", \"Kd_sp\", \"Nub_k\", \"Mkod\", \"Kol\","
        " \"Stoim\", \"YET\" FROM \"temp_rus\" ORDER BY \"Pos\", \"Kod_usl_mz\", \"Nub_k\", \"Np\""));
    while (q.next()) {
        // Builds the cells the way the register shows them: Kod_VS gets a trailing space, and the
        // card joins Nub_k, "код прик." and Mkod, so "123" and "7" become "123код прик.7". Kol
        // becomes an int, Stoim goes through Stored::toMoney to a double, and YET becomes a
        // double.
        rows.append({ Stored::toText(q.value(0)), Stored::toText(q.value(1)), Stored::toText(q.value(2)),
            Stored::toText(q.value(3)) + QLatin1Char(' '), Stored::toText(q.value(4)),
            Stored::toText(q.value(5)) + QStringLiteral("код прик.") + Stored::toText(q.value(6)),
            q.value(7).toInt(), Stored::toMoney(q.value(8)).toDouble(), q.value(9).toDouble() });
    }
    return rows;
}

// The floor: the same cells on the same pages, from memory.
void writeCells(const QString &startDir, const QList<LineCells> &rows, int pageRows)
{
    Workbook book = Workbook::fromTemplate(
        startDir, QStringLiteral("render.xls"), QStringLiteral("Отчеты"), QStringLiteral("floor.xls"));
    book.selectSheet(QStringLiteral("Счет"));
    // Every sheet starts writing at row 6; page 0 is the "Счет" sheet.
    int row = 6;
    int page = 0;
    for (const LineCells &r : rows) {
        // With pageRows 100, rows 6 to 100 fill a sheet, so it holds 95 rows. The 96th row opens
        // "продолжение" at row 6, and later pages are named "продолжение 2", "продолжение 3" and
        // so on.
        if (row > pageRows) {
            ++page;
            book.selectOrAddSheet(
                page == 1 ? QStringLiteral("продолжение") : QStringLiteral("продолжение %1").arg(page));
            row = 6;
        }
        book.setCell(row, 1, r.code);
        book.setCell(row, 2, r.name);
        book.setCell(row, 3, r.tariffSpecialty);
        book.setCell(row, 4, r.staff);
        book.setCell(row, 5, r.specialty);
        book.setCell(row, 6, r.count);
        // Column 7 and columns 11 to 13 are written as zero on every row.
        book.setCell(row, 7, 0);
        book.setCell(row, 8, r.cost);
        book.setCell(row, 9, r.card);
        book.setCell(row, 10, r.units);
        for (int c = 11; c <= 13; ++c)
            book.setCell(row, c, 0);
        ++row;
    }
    // Saving happens inside the timed call, so the floor includes writing the file.
    book.save();
}

void benchLineByLine(const TableSet &db, const QString &startDir, const ServicesPeriod &period)
{
    // The cells are read before either clock starts, so the floor times only the workbook.
    const QList<LineCells> rows = lineCells(db);
    ServicesRegisterRequest request;
    request.kind = ServicesKind::ByServiceWithCards;
    request.category = ServicesCategory::All;
    request.from = period.from;
    request.to = period.to;
    // The floor runs first and the job second. The job reads the database itself, while writeCells
    // works from memory and uses the request's pageRows.
    const double floor = timeMs([&] { writeCells(startDir, rows, request.pageRows); }, 2);
    const double job = timeMs([&] { writeServicesRegister(db, startDir, request); }, 2);
    printRow(QStringLiteral("line-by-line register, all categories: %1 rows").arg(rows.size()), job,
        QStringLiteral("the same cells by the workbook alone"), floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchMonth bench(argc, argv);
    const DemoMonthSummary &month = bench.month();
    const QString start = bench.start();
    const Config &config = bench.config();
    TableSet &db = bench.db();
    // The period spans the demo month's from and to dates. The preparation runs before the
    // line-by-line register, which reads temp_rus.
    const ServicesPeriod period { month.from, month.to };
    QTextStream(stdout) << QStringLiteral("%1 coupons\n").arg(month.coupons);
    printHeader();
    benchPreparation(db, config, period);
    benchLineByLine(db, start, period);
    return 0;
}
