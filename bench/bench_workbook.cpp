// Writes a register-sized workbook: 200,000 rows of 10 cells (texts, numbers,
// dates), into a new workbook and into the register's template "Реестр"
// below its header rows, and compares each with libxlsxwriter writing the
// same cells in its constant-memory mode. Each writer runs in a child process
// of its own, so that each peak memory is its own.
#include "common/BenchReport.h"
#include "platform/Error.h"
#include "platform/XlsxWorkbook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef VELDORA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

constexpr int Rows = 200000;
constexpr int Columns = 10;

const QString Names[] = { QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петрова Мария Сергеевна"),
    QStringLiteral("Сидоренко Олег Петрович"), QStringLiteral("Ким Анна Викторовна") };

// Columns 4 and 8 are dates, 6, 7 and 9 numbers, and 1, 2, 3, 5 and 10 texts; both writers switch
// on this, so they write the same cells.
enum class Kind { Text, Number, Date };

Kind kindOf(int column)
{
    switch (column) {
    case 4:
    case 8:
        return Kind::Date;
    case 6:
    case 7:
    case 9:
        return Kind::Number;
    default:
        return Kind::Text;
    }
}

QString textOf(int row, int column)
{
    switch (column) {
    case 1:
        return QString::number(100000 + row);
    case 2:
        // 45 followed by the row padded to 14 digits: row 7 gives 4500000000000007.
        return QStringLiteral("45%1").arg(row, 14, 10, QLatin1Char('0'));
    case 3:
        return Names[row % 4];
    case 5:
        return QStringLiteral("J06.9");
    default:
        // Column 10: empty when row % 3 is 0 (rows 3, 6, …), so a third of these cells are empty
        // strings.
        return row % 3 ? QStringLiteral("Есть обращение") : QString();
    }
}

double numberOf(int row, int column)
{
    // Column 6 cycles 0 to 29, column 7 1534.25 to 1633.25, column 9 18 to 87.
    return column == 6 ? row % 30 : column == 7 ? 1534.25 + row % 100 : 18 + row % 70;
}

QDate dateOf(int row, int column)
{
    // Column 4 covers 20,000 days from 1950-01-01; column 8 adds 0 to 28 days, so it stays within
    // February 2024.
    return column == 4 ? QDate(1950, 1, 1).addDays(row % 20000) : QDate(2024, 2, 1).addDays(row % 29);
}

// The register's template as the build makes it.
QString registerTemplate()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны/Реестр.xlsx");
}

// Into a new workbook, or into the template below its header rows with the
// title above them, as the register writes it.
void writeOurs(const QString &path, const QString &templatePath)
{
    // A new workbook gets one sheet named Счет; otherwise the template is opened. Sheet 0 is
    // written either way.
    XlsxWorkbook book = templatePath.isEmpty() ? XlsxWorkbook::create({ QStringLiteral("Счет") })
                                               : XlsxWorkbook::open(templatePath);
    // The two title lines are written only into the template.
    if (!templatePath.isEmpty()) {
        book.setText(0, 1, 1, QStringLiteral("РЕЕСТР пролеченных больных от \"01.03.2024\""));
        book.setText(0, 2, 1, QStringLiteral("                за период с 01.02.2024 по 29.02.2024"));
    }
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            switch (kindOf(column)) {
            case Kind::Text:
                // row + 5 puts the data from row 6 on, below the header rows.
                book.setText(0, row + 5, column, textOf(row, column));
                break;
            case Kind::Number:
                book.setNumber(0, row + 5, column, numberOf(row, column));
                break;
            case Kind::Date:
                book.setDate(0, row + 5, column, dateOf(row, column));
                break;
            }
        }
    }
    book.saveAs(path);
}

#ifdef VELDORA_HAVE_XLSXWRITER
void writeFloor(const QString &path, const QString &tmpDir)
{
    const QByteArray tmp = tmpDir.toUtf8();
    // Zero-initialised, so every option not set below keeps libxlsxwriter's default.
    lxw_workbook_options options = {};
    // In constant-memory mode each row is flushed once a later row is started, so cells must come
    // row by row in order, as the loops write them.
    options.constant_memory = LXW_TRUE;
    // tmpdir points into tmp, which lives until the function ends and so outlives the workbook.
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *workbook = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Счет");
    lxw_format *dateFormat = workbook_add_format(workbook);
    // The dots are escaped in the number format, giving dates such as 01.02.2024.
    format_set_num_format(dateFormat, "dd\\.mm\\.yyyy");
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            // libxlsxwriter counts rows and columns from zero: row 1 lands at zero-based row 5,
            // column 1 at zero-based column 0, matching writeOurs' row + 5.
            const lxw_row_t r = lxw_row_t(row + 4);
            const lxw_col_t c = lxw_col_t(column - 1);
            switch (kindOf(column)) {
            case Kind::Text:
                worksheet_write_string(sheet, r, c, textOf(row, column).toUtf8().constData(), nullptr);
                break;
            case Kind::Number:
                worksheet_write_number(sheet, r, c, numberOf(row, column), nullptr);
                break;
            case Kind::Date: {
                const QDate d = dateOf(row, column);
                lxw_datetime when = { d.year(), d.month(), d.day(), 0, 0, 0 };
                worksheet_write_datetime(sheet, r, c, &when, dateFormat);
                break;
            }
            }
        }
    }
    workbook_close(workbook);
}
#endif

// ms includes the fork and the wait; peakKb is the child's own peak; ok is true only for exit
// status 0.
struct Run
{
    double ms = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a writer in a child process; its time and peak memory.
Run inChild(const std::function<void()> &job)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        job();
        // _exit ends the child here, so it never returns into main, where the parent's
        // QTemporaryDir would be destroyed and remove the directory.
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    // wait4 gives the finished child's own usage; on Linux ru_maxrss is its peak resident size in
    // kB.
    wait4(pid, &status, 0, &usage);
    return Run { timer.nsecsElapsed() / 1e6, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0 };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QTextStream out(stdout);
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString floor = dir.filePath(QStringLiteral("floor.xlsx"));

    printHeader();
#ifdef VELDORA_HAVE_XLSXWRITER
    const Run floorRun = inChild([&] { writeFloor(floor, dir.path()); });
    const QString floorName = QStringLiteral("libxlsxwriter constant memory");
#else
    // Without libxlsxwriter the floor is a default Run, 0 ms and 0 kB, so both ratios print as 0.
    const Run floorRun;
    const QString floorName = QStringLiteral("(libxlsxwriter not built in)");
#endif
    bool ok = true;
    const auto measure = [&](const QString &job, const QString &templatePath) {
        const Run ourRun = inChild([&] {
            // An Error is printed and the child exits with 1, which makes Run.ok false.
            try {
                writeOurs(ours, templatePath);
            } catch (const Error &e) {
                QTextStream(stderr) << e.text() << '\n';
                _exit(1);
            }
        });
        // The child's peak is passed in, so printRow does not fall back to this process's own
        // peak.
        printRow(job, ourRun.ms, floorName, floorRun.ms, ourRun.peakKb);
        out << QStringLiteral("peak memory: ours %1 MB, floor %2 MB (%3x); file: ours %4 MB, floor %5 MB%6\n")
                   .arg(ourRun.peakKb / 1024.0, 0, 'f', 1)
                   .arg(floorRun.peakKb / 1024.0, 0, 'f', 1)
                   .arg(floorRun.peakKb ? double(ourRun.peakKb) / floorRun.peakKb : 0.0, 0, 'f', 2)
                   .arg(QFileInfo(ours).size() / 1048576.0, 0, 'f', 1)
                   .arg(QFileInfo(floor).size() / 1048576.0, 0, 'f', 1)
                   .arg(ourRun.ok ? QString() : QStringLiteral(" (our writer FAILED)"));
        out.flush();
        // Only our writer's result decides the exit code.
        ok = ok && ourRun.ok;
    };
    // Both measurements write to the same ours.xlsx; the second replaces the first.
    measure(QStringLiteral("workbook 200000 x 10 cells"), QString());
    measure(QStringLiteral("workbook 200000 x 10 cells into Реестр"), registerTemplate());
    return ok ? 0 : 1;
}
