#include "registers/ServicesRegister.h"

#include "billing/ClinicData.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>

namespace {

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// A number of labour units as a text cell shows it.
QString unitsText(double units)
{
    return QString::number(units, 'g', 15);
}

double rounded2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString categoryCondition(ServicesCategory category)
{
    switch (category) {
    case ServicesCategory::Pensioners:
        return QStringLiteral(" WHERE \"Prp\" = 1 AND \"Prr\" = 0");
    case ServicesCategory::Working:
        return QStringLiteral(" WHERE \"Prp\" = 0 AND \"Prr\" = 1");
    case ServicesCategory::Others:
        return QStringLiteral(" WHERE \"Prp\" = 0 AND \"Prr\" = 0");
    case ServicesCategory::All:
        break;
    }
    return QString();
}

// The workbook's pages: "Счет", then "продолжение", "продолжение 2", ...
class Pages
{
public:
    Pages(Workbook &book, const ServicesRegisterRequest &request, const QString &clinicName)
        : m_book(book)
        , m_request(request)
        , m_clinicName(clinicName)
    {
        m_book.selectSheet(QStringLiteral("Счет"));
        writeTitles();
    }

    // The row to write on next, moving to a new page past the page's last row.
    int take(int rows = 1)
    {
        if (m_row + rows - 1 > m_request.pageRows) {
            ++m_page;
            m_book.selectOrAddSheet(m_page == 1 ? QStringLiteral("продолжение")
                                                : QStringLiteral("продолжение %1").arg(m_page));
            writeTitles();
            m_row = 6;
        }
        const int row = m_row;
        m_row += rows;
        return row;
    }
    // A subtotal comes after one empty row.
    int takeAfterGap()
    {
        take();
        return take();
    }

private:
    void writeTitles()
    {
        m_book.setCell(1, 1,
            QStringLiteral("РЕЕСТР оказанных услуг и посещений от \"") + dateText(Clock::today())
                + QLatin1Char('"'));
        m_book.setCell(2, 1,
            QStringLiteral("                за период с ") + dateText(m_request.from) + QStringLiteral(" по ")
                + dateText(m_request.to));
        switch (m_request.kind) {
        case ServicesKind::ByStaff:
            m_book.setCell(3, 1, QStringLiteral("врачами и медсестрами по ЛПУ ") + m_clinicName);
            break;
        case ServicesKind::BySpecialty:
            m_book.setCell(3, 1, QStringLiteral("по специальностям по ЛПУ ") + m_clinicName);
            break;
        default:
            m_book.setCell(3, 2, QStringLiteral(" по ЛПУ ") + m_clinicName);
        }
    }

    Workbook &m_book;
    const ServicesRegisterRequest &m_request;
    QString m_clinicName;
    int m_page = 0;
    int m_row = 6;
};

// One work row as the registers read it.
struct Row
{
    QString pos, code, name, tariffSpecialty, staff, specialty, card, mkod;
    int count = 0;
    Money cost;
    bool paid = false;
    double units = 0; // YET
    int roundTheClock = 0;
    int staffKind = 1;
};

class RowReader
{
public:
    RowReader(const TableSet &db, ServicesCategory category, const QString &order)
        : m_query(db.exec(QStringLiteral("SELECT \"Pos\", \"Kod_usl_mz\", \"Naim\", \"Kd_sp_usl\", \"Kod_VS\","
                                         " \"Kd_sp\", \"Nub_k\", \"Mkod\", \"Kol\", \"Stoim\", \"Opl\", \"YET\","
                                         " \"Pr_tr\", \"prvrs\" FROM \"temp_rus\"")
            + categoryCondition(category) + QStringLiteral(" ORDER BY ") + order))
    {
    }
    bool next(Row &r)
    {
        if (!m_query.next())
            return false;
        r.pos = Stored::toText(m_query.value(0));
        r.code = Stored::toText(m_query.value(1));
        r.name = Stored::toText(m_query.value(2));
        r.tariffSpecialty = Stored::toText(m_query.value(3));
        r.staff = Stored::toText(m_query.value(4));
        r.specialty = Stored::toText(m_query.value(5));
        r.card = Stored::toText(m_query.value(6));
        r.mkod = Stored::toText(m_query.value(7));
        r.count = m_query.value(8).toInt();
        r.cost = Stored::toMoney(m_query.value(9));
        r.paid = Stored::toText(m_query.value(10)) == QLatin1String("+");
        r.units = m_query.value(11).toDouble();
        r.roundTheClock = m_query.value(12).toInt();
        r.staffKind = m_query.value(13).toInt();
        return true;
    }

private:
    QSqlQuery m_query;
};

// Kod_VS and the staff member's name.
class StaffNames
{
public:
    explicit StaffNames(const TableSet &db)
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT \"ShFiov\", \"Fiovi\" FROM \"ffiov\""));
        while (q.next())
            m_names.insert(Stored::toText(q.value(0)).trimmed(), Stored::toText(q.value(1)).trimmed());
    }
    QString codeAndName(const QString &code) const
    {
        return code + QLatin1Char(' ') + m_names.value(code.trimmed());
    }

private:
    QHash<QString, QString> m_names;
};

// Stoim x 1.07 cut to whole roubles, in exact arithmetic.
qint64 withCoefficient(Money cost)
{
    const qint64 units = cost.units() * 107 / 100; // 1/10000 rouble, cut
    return units / 10000;
}

void writeLineByLine(Workbook &book, Pages &pages, const TableSet &db, const ServicesRegisterRequest &request)
{
    const bool all = request.category == ServicesCategory::All;
    const StaffNames staff(db);
    RowReader reader(db, request.category, QStringLiteral("\"Pos\", \"Kod_usl_mz\", \"Nub_k\", \"Np\""));
    Row r;
    bool more = reader.next(r);
    double units = 0;
    while (more) {
        const QString pos = r.pos;
        int visits = 0;
        Money visitsCost;
        while (more && r.pos == pos) {
            const int row = pages.take();
            book.setCell(row, 1, r.code);
            book.setCell(row, 2, r.name);
            book.setCell(row, 3, r.tariffSpecialty);
            book.setCell(row, 4, staff.codeAndName(r.staff));
            book.setCell(row, 5, r.specialty);
            book.setCell(row, 6, r.count);
            book.setCell(row, 7, 0);
            book.setCell(row, 8, r.cost.toDouble());
            book.setCell(row, 9, r.card + QStringLiteral("код прик.") + r.mkod);
            // each row's labour units once: YET already holds Kol x rate
            book.setCell(row, 10, r.units);
            book.setCell(row, 11, 0);
            book.setCell(row, 12, 0);
            book.setCell(row, 13, 0);
            if (r.roundTheClock == 1)
                book.setCell(row, 14, withCoefficient(r.cost));
            if (r.paid) {
                visits += r.count;
                visitsCost += r.cost;
                if (r.units > 0)
                    units += r.units;
            }
            more = reader.next(r);
        }
        if (pos == QStringLiteral("П")) {
            const int row = pages.takeAfterGap();
            book.setCell(row, 1, QStringLiteral("Общее количество посещений"));
            book.setCell(row, 2, visits);
            book.setCell(row, 3, visitsCost.toDouble());
            if (all)
                book.setBold(QStringLiteral("A%1:C%1").arg(row));
            else
                book.setCell(row, 4, QStringLiteral("УЕТ ") + unitsText(units));
        }
    }
    const int row = pages.take();
    book.setCell(row, 4, QStringLiteral("УЕТ ") + unitsText(rounded2(units)));
}

// What a block of the emergency register sums.
struct BlockTotals
{
    int visits = 0; // rows without labour units
    Money visitsCost;
    double units = 0; // YET of the rows with units
    Money unitsCost;
};

} // namespace

QString writeEmergencyRegister(const TableSet &db, const QString &startDir, const QDate &from, const QDate &to)
{
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("render.xls"), QStringLiteral("Отчеты"),
        QStringLiteral("render_neot.xls"));
    const ClinicData clinic = ClinicData::load(db);
    book.selectSheet(QStringLiteral("Счет"));
    book.setCell(1, 1,
        QStringLiteral("РЕЕСТР оказанных посещений неотложной помощи от \"") + dateText(Clock::today())
            + QLatin1Char('"'));
    book.setCell(2, 1,
        QStringLiteral("                за период с ") + dateText(from) + QStringLiteral(" по ") + dateText(to));
    book.setCell(3, 1, QStringLiteral("врачами по ЛПУ ") + clinic.shortName);
    const double widths[] = { 5, 15, 35, 15, 15, 35, 15, 15, 15 };
    for (int c = 0; c < 9; ++c)
        book.setColumnWidth(c + 1, widths[c]);
    const char *const headings[] = { "№ п/п", "№ карты", "Полис", "Диагноз", "Код услуги", "Услуга",
        "Специальность врача", "Стоимость", "Дата обращения", "УЕТы" };
    for (int c = 0; c < 10; ++c)
        book.setCell(5, c + 1, QString::fromUtf8(headings[c]));
    book.setCell(5, 11, QString());
    book.setCell(5, 12, QString());
    book.setFont(QStringLiteral("A1:F3"), XlsxFontSpec { QStringLiteral("Times New Roman"), 11, true });

    const QString columns = QStringLiteral("SELECT \"Nub_k\", \"POLIS\", \"Diag_os\", \"Kod_usl_mz\", \"Naim\","
                                           " \"Spez\", \"Stoim\", \"Data_ok\", \"YET\" FROM \"temp_rus\" WHERE ");
    const std::pair<QString, QString> sets[] = {
        { QStringLiteral("(\"Mkr_U\" = 'ПН' OR \"Mkr_U\" = 'Д') AND \"Opl\" = '+'"),
            QStringLiteral("неотложная помощь") },
        { QStringLiteral("\"Mkr_U\" = 'П1' AND \"Pr_tr\" = 1 AND \"Opl\" = '+'"),
            QStringLiteral("неотложная помощь в приемном покое") },
    };
    BlockTotals totals[2];
    int row = 6;
    for (int s = 0; s < 2; ++s) {
        if (s == 1 && clinic.roundTheClock != 1)
            break;
        QSqlQuery q = db.exec(columns + sets[s].first + QStringLiteral(" ORDER BY \"Nub_k\", \"Np\""));
        while (q.next()) {
            const Money cost = Stored::toMoney(q.value(6));
            // YET already holds the units of the row's whole quantity
            const double units = q.value(8).toDouble();
            book.setCell(row, 1, row - 5);
            for (int c = 0; c < 6; ++c)
                book.setCell(row, c + 2, Stored::toText(q.value(c)));
            book.setCell(row, 8, cost.toDouble());
            book.setCell(row, 9, Stored::toDate(q.value(7)));
            if (units > 0) {
                book.setCell(row, 10, units);
                totals[s].units += units;
                totals[s].unitsCost += cost;
            } else {
                ++totals[s].visits;
                totals[s].visitsCost += cost;
            }
            book.setCell(row, 11, sets[s].second);
            ++row;
        }
    }
    row += 2;
    for (int s = 0; s < 2; ++s) {
        book.setCell(row, 2, sets[s].second);
        book.setCell(row + 1, 2, QStringLiteral("посещений"));
        book.setCell(row + 1, 3, totals[s].visits);
        book.setCell(row + 1, 4, QStringLiteral("УЕТ"));
        book.setCell(row + 1, 5, totals[s].units);
        book.setCell(row + 2, 2, QStringLiteral("на сумму"));
        book.setCell(row + 2, 3, totals[s].visitsCost.toDouble());
        book.setCell(row + 2, 4, QStringLiteral("на сумму"));
        book.setCell(row + 2, 5, totals[s].unitsCost.toDouble());
        row += 4;
    }
    book.save();
    return book.outputPath();
}

QString servicesRegisterName(ServicesKind kind, ServicesCategory category)
{
    static const char *const names[4][4] = {
        { "персоналнр.xls", "персоналгр.xls", "персонал.xls", "персоналвсе.xls" },
        { "спецнр.xls", "спецгр.xls", "спец.xls", "спецвсе.xls" },
        { "услугинр.xls", "услугирг.xls", "услуги.xls", "услугивсе.xls" },
        { "услуги по пролечнр.xls", "услуги по пролечгр.xls", "услуги по пролеч.xls", "услуги по пролечвсе.xls" },
    };
    return QString::fromUtf8(names[int(kind)][int(category)]);
}

QString writeServicesRegister(const TableSet &db, const QString &startDir, const ServicesRegisterRequest &request)
{
    if (request.kind != ServicesKind::ByServiceWithCards)
        throw Error(QStringLiteral("Этот вид реестра пока не формируется: выберите «По услугам и посещениям с № карт»"));
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("render.xls"), QStringLiteral("Отчеты"),
        servicesRegisterName(request.kind, request.category));
    const ClinicData clinic = ClinicData::load(db);
    Pages pages(book, request, clinic.shortName);
    writeLineByLine(book, pages, db, request);
    book.save();
    return book.outputPath();
}
