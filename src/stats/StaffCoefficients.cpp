/*
 * Computes doctor and nurse work coefficients for a period. It first loads the service time norms
 * valid over the whole period and the staff with their specialty allowances. It then walks the
 * period's service lines, sorted by employee, adding up minutes per employee. Each finished
 * employee becomes a workbook row. Lines whose employee or service code is not found are written
 * to the listing instead. CoefficientsReport owns both outputs and must be finished once, after
 * the last row, to save them.
 */
#include "stats/StaffCoefficients.h"

#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Feedback.h"
#include "platform/Listing.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace {

// Workbook row of the first employee. The rows above it hold the headings written by the
// constructor.
constexpr int firstRow = 7;
// Group codes from ffiov.Grypp. Employees in any other group get no coefficient.
const char *const doctorGroup = "1";
const char *const nurseGroup = "2";

QString shortDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString trimmed(QByteArrayView utf8)
{
    return QString::fromUtf8(utf8).trimmed();
}

// A service code read as a whole number (empty = 0); false when it is none.
bool readServiceCode(const QString &code, qint64 &number)
{
    // An empty code counts as service 0 rather than being rejected.
    if (code.isEmpty()) {
        number = 0;
        return true;
    }
    bool ok = false;
    number = code.toLongLong(&ok);
    return ok;
}

struct ServiceTimes
{
    double doctorMinutes = 0;
    double nurseMinutes = 0;
};

// The time norms of each service code among the fysb rows valid for the whole
// period, the earliest Da_n first.
QHash<qint64, ServiceTimes> loadServiceTimes(const TableSet &db, const Period &period)
{
    QHash<qint64, ServiceTimes> times;
    const auto row
        = db.cursor(QStringLiteral("SELECT \"Kod_usl\", \"Vrvr\", \"Vrss\" FROM \"fysb\" WHERE \"Da_n\" <= ?"
                                   " AND (\"Da_k\" >= ? OR \"Da_k\" IS NULL) ORDER BY \"Kod_usl\", \"Da_n\""),
            { Stored::date(period.from), Stored::date(period.to) });
    // Rows come sorted by code and then Da_n, so the first row kept for a code is its earliest
    // norm. Later rows for the same code are skipped.
    while (row->next()) {
        qint64 code = 0;
        if (!readServiceCode(trimmed(row->text(0)), code) || times.contains(code))
            continue;
        times.insert(code, ServiceTimes { row->real(1), row->real(2) });
    }
    return times;
}

struct Employee
{
    QString name;
    QString group;
    double normHours = 0;
    double doctorAllowance = 0; // Vr_dop of the specialty, percent
    double nurseAllowance = 0;  // SS_dop
};

QHash<QString, Employee> loadEmployees(const TableSet &db)
{
    // Only the first spez row of a specialty is kept.
    QHash<QString, std::pair<double, double>> allowances;
    const auto spez = db.cursor(QStringLiteral("SELECT \"Sh_st\", \"Vr_dop\", \"SS_dop\" FROM \"spez\""));
    while (spez->next()) {
        const QString specialty = trimmed(spez->text(0));
        if (!allowances.contains(specialty))
            allowances.insert(specialty, { spez->real(1), spez->real(2) });
    }
    QHash<QString, Employee> employees;
    const auto row = db.cursor(
        QStringLiteral("SELECT \"ShFiov\", \"Fiovi\", \"Grypp\", \"Spez\", \"Nnv\" FROM \"ffiov\""));
    while (row->next()) {
        Employee e;
        e.name = trimmed(row->text(1));
        e.group = trimmed(row->text(2));
        e.normHours = row->real(4);
        // An unknown specialty gives the default pair, so both allowances become 0.
        const auto allowance = allowances.value(trimmed(row->text(3)));
        e.doctorAllowance = allowance.first;
        e.nurseAllowance = allowance.second;
        // QHash::insert replaces, so a repeated ShFiov keeps the last ffiov row.
        employees.insert(trimmed(row->text(0)), e);
    }
    return employees;
}

// One employee's run of lines as it is counted.
struct EmployeeWork
{
    QString code;
    const Employee *employee = nullptr;
    double doctorMinutes = 0;
    double nurseMinutes = 0;
};

class CoefficientsReport
{
public:
    CoefficientsReport(const QString &startDir, const QString &listingDir, const Period &period)
        : m_listing(joinPath(listingDir, QStringLiteral("врачи.prn")))
        , m_book(Workbook::fromTemplate(startDir, QStringLiteral("коэфф")))
    {
        // The headings are saved at once, before any lines are counted.
        m_book.setCell(1, 1,
            QStringLiteral("Коэффициенты выполненных работ сотрудниками от  \"") + shortDate(Clock::today())
                + u'"');
        m_book.setCell(2, 1,
            QStringLiteral("                за период с ") + shortDate(period.from) + QStringLiteral(" по ")
                + shortDate(period.to));
        m_book.save();
    }

    void listUnknownEmployee(const QString &code, const QString &card)
    {
        list(code + QStringLiteral(" не найден в справочнике врачей  карта ") + card);
    }
    void listUnknownService(const QString &code, const QString &card)
    {
        list(code + QStringLiteral(" не найдена в спр. услуг карта ") + card);
    }

    void addRow(const EmployeeWork &work)
    {
        const Employee &e = *work.employee;
        // Rows follow one another from firstRow. For example, the third employee goes to row 9.
        const int row = firstRow + m_rows++;
        m_book.setCell(row, 1, e.name);
        m_book.setCell(row, 2, work.code);
        const EmployeeCoefficients k = employeeCoefficients(
            e.group, work.doctorMinutes, work.nurseMinutes, e.normHours, e.doctorAllowance, e.nurseAllowance);
        setCoefficient(row, 3, k.doctor);
        setCoefficient(row, 4, k.nurse);
        // Minutes are shown as hours. For example, 90 minutes gives 1.5.
        m_book.setQuantity(row, 7, work.doctorMinutes / 60);
        m_book.setQuantity(row, 8, work.nurseMinutes / 60);
        m_book.setCell(row, 9, e.normHours);
    }

    StaffCoefficientsRun finish()
    {
        // With three rows the border range is "A7:I9". With none, no borders are drawn.
        if (m_rows > 0)
            m_book.setBorders(QStringLiteral("A%1:I%2").arg(firstRow).arg(firstRow + m_rows - 1));
        m_book.save();
        m_listing.finish();
        return StaffCoefficientsRun { m_book.outputPath(), m_rows, m_listed };
    }

private:
    void list(const QString &line)
    {
        m_listing.writeLine(line);
        ++m_listed;
    }

    // The coefficient in its column and, when it is above the norm, the
    // percent above it four columns on.
    void setCoefficient(int row, int column, double coefficient)
    {
        // A NaN coefficient leaves both of its cells empty.
        if (std::isnan(coefficient))
            return;
        m_book.setQuantity(row, column, coefficient);
        // The percent is written two columns to the right (3 to 5, 4 to 6). For example, 1.25
        // gives 25, while 0.9 gives nothing.
        const double above = coefficient * 100 - 100;
        if (above > 0)
            m_book.setQuantity(row, column + 2, above);
    }

    Listing m_listing;
    Workbook m_book;
    int m_rows = 0;
    int m_listed = 0;
};

} // namespace

EmployeeCoefficients employeeCoefficients(const QString &group, double doctorMinutes, double nurseMinutes,
    double normHours, double doctorAllowance, double nurseAllowance)
{
    // Both coefficients start as NaN and stay so unless the tests below fill them.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    EmployeeCoefficients k { none, none };
    // Zero or negative norm hours would divide by zero, so both coefficients stay absent.
    if (normHours <= 0)
        return k;
    const bool doctor = group == QLatin1String(doctorGroup);
    const bool nurse = group == QLatin1String(nurseGroup);
    if (doctorMinutes > 0 && (doctor || nurse))
        k.doctor = ((doctor ? doctorAllowance * normHours / 100 : 0) + doctorMinutes / 60) / normHours;
    if (nurseMinutes > 0 && (doctor || nurse))
        k.nurse = ((nurse ? nurseAllowance * normHours / 100 : 0) + nurseMinutes / 60) / normHours;
    return k;
}

StaffCoefficientsRun staffCoefficients(const TableSet &db, const QString &startDir, const QString &listingDir,
    const Period &period, Feedback &feedback)
{
    // An incomplete period throws here, before any file is written.
    period.requireComplete();
    feedback.setPhase(QStringLiteral("Справочники"));
    const QHash<qint64, ServiceTimes> times = loadServiceTimes(db, period);
    const QHash<QString, Employee> employees = loadEmployees(db);
    CoefficientsReport report(startDir, listingDir, period);
    feedback.setPhase(QStringLiteral("Услуги"));
    const auto line = db.cursor(
        QStringLiteral(
            "SELECT u.\"K_vr\", u.\"K_usl\", u.\"Kol\", p.\"Nub_k\" FROM \"stat\" p JOIN \"usl_od\" u ON"
            " p.\"Iden\" = u.\"Iden\" WHERE p.\"D_zapol\" >= ? AND p.\"D_zapol\" <= ? AND p.\"Vid_o\" = '1'"
            " ORDER BY u.\"K_vr\""),
        { Stored::date(period.from), Stored::date(period.to) });
    EmployeeWork work;
    bool started = false;
    qint64 lines = 0;
    while (line->next()) {
        const QString employee = trimmed(line->text(0));
        // The started flag makes the first line always begin a group. Without it, an empty first
        // K_vr would match the default empty code and skip the lookup.
        if (!started || employee != work.code) {
            // A group is written only when its employee was found. An unknown employee's lines
            // were only listed.
            if (work.employee)
                report.addRow(work);
            work = EmployeeWork { employee, nullptr, 0, 0 };
            const auto found = employees.constFind(employee);
            // The pointer into the const hash stays valid because the hash is not changed during
            // the loop.
            work.employee = found == employees.cend() ? nullptr : &found.value();
            started = true;
        }
        // Cancellation is checked every 4096 lines rather than on each line.
        if (++lines % 4096 == 0)
            feedback.throwIfCancelled();
        const QString card = trimmed(line->text(3));
        // Each line of an unknown employee is listed separately, with its card number.
        if (!work.employee) {
            report.listUnknownEmployee(employee, card);
            continue;
        }
        const QString code = trimmed(line->text(1));
        qint64 number = 0;
        const auto found = readServiceCode(code, number) ? times.constFind(number) : times.cend();
        if (found == times.cend()) {
            report.listUnknownService(code, card);
            continue;
        }
        // Odd service codes add doctor minutes and even ones nurse minutes. An empty code reads as
        // 0 and so counts as a nurse service. For example, Kol 3 with Vrvr 15 on code 101 adds 45
        // doctor minutes.
        if (number % 2 != 0)
            work.doctorMinutes += double(line->integer(2)) * found->doctorMinutes;
        else
            work.nurseMinutes += double(line->integer(2)) * found->nurseMinutes;
    }
    // The last group has no following line to trigger it, so it is written here.
    if (work.employee)
        report.addRow(work);
    return report.finish();
}
