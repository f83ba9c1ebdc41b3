/*
 * Writes the spreadsheet registers of services and visits from the connection-local work table
 * temp_rus into copies of the template render.xls. For a register of services,
 * writeServicesRegister builds a Pages object, which writes the titles and headings and hands out
 * row numbers, moving to continuation sheets when a page fills. A RegisterWriter then reads the
 * work rows in the order its KindRules give, keeping one row read ahead, and writes lines,
 * per-code rows, subtotals and a grand total through that shared Pages. The emergency and
 * preventive registers instead list, on one sheet, the rows matching each VisitSet's condition,
 * followed by one block of totals per named block. temp_rus must already hold the rows when any of
 * these functions runs.
 */
#include "registers/ServicesRegister.h"

#include "billing/ClinicData.h"
#include "platform/Clock.h"
#include "platform/Money.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>

namespace {

// Day, month and four-digit year joined by dots, as in the titles' period and creation date.
QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// A number of labour units as a text cell shows it.
QString unitsText(double units)
{
    // The 'g' format with 15 significant digits drops trailing zeros, so 2.5 shows as "2.5" and
    // 3.0 as "3".
    return QString::number(units, 'g', 15);
}

// Rounds half away from zero to two decimals: 1.005 is scaled to about 100.5 and rounds to 101,
// giving 1.01 unless the binary value of 1.005 falls just below it.
double rounded2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Builds the filter on the flags Prp and Prr that selects one category of patients. It carries its
// own leading " WHERE", so All yields an empty string and the query reads every row.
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

// The headings of row 5 where a kind's columns differ from the template's.
QStringList headingsOf(ServicesKind kind)
{
    // Each list covers columns 1 to 14. An empty entry clears that heading cell, and an empty list
    // (ByServiceWithCards) leaves the template's row 5 as it is.
    switch (kind) {
    case ServicesKind::ByStaff:
    case ServicesKind::ByService:
        return { "Код услуги", "Наименование", "Спец. услуги", "Врач (медсестра)", "Спец.", "Кол-во", "УЕТ",
            "Стоимость", "Посещ. м", "Ст. м", "Ст. уч.", "", "", "" };
    case ServicesKind::BySpecialty:
        return { "Код услуги", "Наименование", "Спец. услуги", "Спец.", "", "Кол-во", "УЕТ", "Стоимость",
            "Посещ. м", "Ст. м", "Ст. уч.", "", "", "" };
    case ServicesKind::ByServiceWithCards:
        break;
    }
    return {};
}

// The workbook's pages: "Счет", then "продолжение", "продолжение 2", ...
class Pages
{
public:
    // The first sheet gets its titles and headings before any row is taken. Its final row 5, read
    // back as 14 texts, later becomes the headings of the sheets added from the third page on.
    Pages(Workbook &book, const ServicesRegisterRequest &request, const QString &clinicName)
        : m_book(book)
        , m_request(request)
        , m_clinicName(clinicName)
    {
        m_book.selectSheet(QStringLiteral("Счет"));
        writeTitles();
        writeHeadings(headingsOf(m_request.kind));
        for (int c = 1; c <= headingColumns; ++c)
            m_headings << m_book.cellText(5, c);
    }

    // The row to write on next, moving to a new page past the page's last row.
    int take(int rows = 1)
    {
        // A budget register never pages, so its rows run on below one sheet's page size.
        // Otherwise, with pageRows 40, m_row 40 and rows 1, the row still fits on this page; at
        // m_row 41 a new sheet is selected and writing restarts at row 6.
        if (!m_request.budget && m_row + rows - 1 > m_request.pageRows) {
            ++m_page;
            m_book.selectOrAddSheet(m_page == 1 ? QStringLiteral("продолжение")
                                                : QStringLiteral("продолжение %1").arg(m_page));
            writeTitles();
            // the template's sheets have their headings; a sheet added takes those of the first
            writeHeadings(m_page == 1 ? headingsOf(m_request.kind) : m_headings);
            if (m_page > 1)
                m_book.setBold(QStringLiteral("A5:N5"));
            // Rows 1 to 5 of every sheet hold the titles and headings, so data starts at row 6.
            m_row = 6;
        }
        const int row = m_row;
        m_row += rows;
        return row;
    }
    // A subtotal comes after one empty row.
    int takeAfterGap()
    {
        // The empty row is taken through take as well, so a gap landing past the page's end moves
        // the subtotal to the next sheet. In that case the subtotal goes on row 7, below an empty
        // row 6.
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
            // ByService and ByServiceWithCards put their clinic line in column 2, leaving the
            // template's text in column 1.
            m_book.setCell(3, 2, QStringLiteral(" по ЛПУ ") + m_clinicName);
        }
    }

    void writeHeadings(const QStringList &headings)
    {
        for (int c = 0; c < headings.size(); ++c) {
            if (headings[c].isEmpty())
                m_book.clearCell(5, c + 1);
            else
                m_book.setCell(5, c + 1, headings[c]);
        }
    }

    // Matches the 14 entries of headingsOf and the bold range A5:N5.
    static constexpr int headingColumns = 14;

    Workbook &m_book;
    // Held by reference, so the request must outlive this object, as it does within
    // writeServicesRegister.
    const ServicesRegisterRequest &m_request;
    QString m_clinicName;
    QStringList m_headings; // row 5 of the first sheet
    // 0 is the sheet "Счет", 1 is "продолжение", and n above 1 is "продолжение n".
    int m_page = 0;
    // The next free row on the current sheet.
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
    // 2 marks a nurse row; unitsOf counts its units in the ByStaff register even when it is
    // unpaid. The budget query always yields 1 here.
    int staffKind = 1;
};

// Runs a single query over temp_rus when it is built and then hands out its rows one at a time.
class RowReader
{
public:
    // The budget's work table reads Vrem for the labour units and has no staff kind.
    RowReader(const TableSet &db, ServicesCategory category, const QString &order, bool budget)
        : m_query(db.exec(QStringLiteral("SELECT \"Pos\", \"Kod_usl_mz\", \"Naim\", \"Kd_sp_usl\", \"Kod_VS\","
                                         " \"Kd_sp\", \"Nub_k\", \"Mkod\", \"Kol\", \"Stoim\", \"Opl\", %1,"
                                         " \"Pr_tr\", %2 FROM \"temp_rus\"")
                              .arg(budget ? QStringLiteral("\"Vrem\"") : QStringLiteral("\"YET\""),
                                  budget ? QStringLiteral("1") : QStringLiteral("\"prvrs\""))
            + categoryCondition(category) + QStringLiteral(" ORDER BY ") + order))
    {
    }
    // Fills r from the query's columns by position, so the indices must follow the SELECT list.
    // Returns false, leaving r as it was, once the rows run out.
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
        // A row counts as paid only when Opl holds exactly "+"; any other value, including empty,
        // is unpaid.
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
        // Reads the whole staff table once, so each later name lookup is a hash search instead of
        // a query.
        QSqlQuery q = db.exec(QStringLiteral("SELECT \"ShFiov\", \"Fiovi\" FROM \"ffiov\""));
        while (q.next())
            m_names.insert(Stored::toText(q.value(0)).trimmed(), Stored::toText(q.value(1)).trimmed());
    }
    QString codeAndName(const QString &code) const
    {
        // Both key and lookup are trimmed, so padded codes still match. An unknown code gives the
        // code followed by a single space and no name.
        return code + QLatin1Char(' ') + m_names.value(code.trimmed());
    }

private:
    QHash<QString, QString> m_names;
};

// Stoim x 1.07 cut to whole roubles, in exact arithmetic.
qint64 withCoefficient(Money cost)
{
    // Money holds ten-thousandths of a rouble. A cost of 150.00 is 1,500,000 units; times 107 over
    // 100 it becomes 1,605,000, and the integer division by 10000 gives 160 roubles. The
    // multiplication happens before the division, so nothing is lost to an early cut.
    const qint64 units = cost.units() * 107 / 100; // 1/10000 rouble, cut
    return units / 10000;
}

// The Pos value of visit rows. Only groups with this value produce the paid-visits subtotal and
// feed m_visits.
const QString visitPos = QStringLiteral("П");

// What a register adds up over some of its rows.
struct Sums
{
    int count = 0; // Kol
    Money cost;    // Stoim
    double units = 0;
    // The number of rows summed. writePosGroup writes a visits subtotal inside an outer group only
    // when the paid rows number more than zero.
    int rows = 0;
};

// How one kind of register groups and words its rows. Each row's labour
// units (YET, which already holds Kol x rate) are counted once, in every kind.
struct KindRules
{
    ServicesKind kind;
    bool all = false;    // the category "По всем вместе"
    bool budget = false; // units are the sum of Vrem over every row, written as numbers

    // This kind writes each work row as a spreadsheet line; the other kinds merge the rows of each
    // service code into one line.
    bool lineByLine() const { return kind == ServicesKind::ByServiceWithCards; }
    bool byStaff() const { return kind == ServicesKind::ByStaff; }
    bool hasOuterGroup() const { return kind == ServicesKind::ByStaff || kind == ServicesKind::BySpecialty; }
    // The ORDER BY keys. RegisterWriter's grouping only works if rows with equal outer key, Pos
    // and code arrive next to each other, so these keys must lead with the group keys in nesting
    // order.
    QString order() const
    {
        switch (kind) {
        case ServicesKind::ByStaff:
            return QStringLiteral("\"Kod_VS\", \"Pos\", \"Kod_usl_mz\", \"Np\"");
        case ServicesKind::BySpecialty:
            return QStringLiteral("\"Kd_sp\", \"Pos\", \"Kod_usl_mz\", \"Np\"");
        default:
            return QStringLiteral("\"Pos\", \"Kod_usl_mz\", \"Nub_k\", \"Np\"");
        }
    }
    QString outerKey(const Row &r) const
    {
        return kind == ServicesKind::ByStaff ? r.staff : kind == ServicesKind::BySpecialty ? r.specialty : QString();
    }
    // The labour units a row adds to its register: those of paid rows, and by
    // staff member those of nurse rows too.
    double unitsOf(const Row &r) const
    {
        // Rows with zero or negative units add nothing. With budget set every positive row counts.
        // Otherwise a row of 2.5 units counts only when paid, or in ByStaff when it is a nurse row
        // (staffKind 2); an unpaid doctor row gives 0.
        if (r.units <= 0)
            return 0;
        if (budget)
            return r.units;
        return r.paid || (byStaff() && r.staffKind == 2) ? r.units : 0;
    }
};

class RegisterWriter
{
public:
    // m_rules is declared before m_reader, so it is already set when m_reader's query takes
    // m_rules.order(); reordering the members would break that. The first row is read here because
    // every write step tests m_more and m_row before consuming rows.
    RegisterWriter(Workbook &book, Pages &pages, const TableSet &db, const ServicesRegisterRequest &request)
        : m_book(book)
        , m_pages(pages)
        , m_rules { request.kind, request.category == ServicesCategory::All, request.budget }
        , m_staff(db)
        , m_reader(db, request.category, m_rules.order(), request.budget)
    {
        m_more = m_reader.next(m_row);
    }

    void write()
    {
        // Each pass consumes at least one row, because the group key is taken from the current
        // row, which therefore always matches its own group.
        while (m_more) {
            if (m_rules.hasOuterGroup())
                writeOuterGroup();
            else
                writePosGroup(QString());
        }
        writeGrandTotal();
    }

private:
    // Without outer groups outerKey is an empty string for every row, so this reduces to the test
    // m_more.
    bool sameOuter(const QString &key) const { return m_more && m_rules.outerKey(m_row) == key; }

    void writeOuterGroup()
    {
        const QString key = m_rules.outerKey(m_row);
        Sums outer;
        while (sameOuter(key))
            outer = plus(outer, writePosGroup(key));
        const int row = m_pages.takeAfterGap();
        const bool staff = m_rules.byStaff();
        m_book.setCell(row, 1, staff ? QStringLiteral("Итого по специалисту") : QStringLiteral("Итого по специальности"));
        m_book.setCell(row, 4, staff ? m_staff.codeAndName(key) : key);
        m_book.setCell(row, 5, outer.count);
        if (m_rules.budget) {
            // The budget register writes plain numbers and skips the bold.
            m_book.setCell(row, 6, rounded2(outer.units));
            m_book.setCell(row, 7, outer.cost.toDouble());
            return;
        }
        // The "ует " prefix ends in a space for ByStaff or the category All; otherwise the number
        // follows the prefix directly.
        const QString word = staff || m_rules.all ? QStringLiteral("ует ") : QStringLiteral("ует");
        m_book.setCell(row, 6, word + unitsText(rounded2(outer.units)));
        m_book.setCell(row, 7, outer.cost.toDouble());
        setBold(row, 'G');
    }

    // One group of equal Pos; returns what it adds to its staff member's or specialty's subtotal.
    Sums writePosGroup(const QString &outerKey)
    {
        // Copied before the loop because take replaces m_row with the next row.
        const QString pos = m_row.pos;
        Sums visits; // the paid rows of the group
        Sums outer;
        while (sameOuter(outerKey) && m_row.pos == pos) {
            const Sums part = m_rules.lineByLine() ? writeLine(visits) : writeCode(outerKey, visits);
            outer.cost += part.cost;
            outer.units += part.units;
            // Cost and units always reach the subtotal. Kol reaches it in every group only for
            // ByStaff; for BySpecialty it comes only from the group "П", so a specialty's count is
            // its visits.
            if (m_rules.byStaff() || pos == visitPos)
                outer.count += part.count;
        }
        if (pos == visitPos) {
            m_visits = plus(m_visits, visits);
            // Without outer groups the visits subtotal is always written, even with no paid rows.
            // Inside an outer group it is written only when the group held paid rows.
            if (!m_rules.hasOuterGroup() || visits.rows > 0)
                writeVisits(visits);
        }
        return outer;
    }

    // Moves past a row, adding it to the paid rows when it is paid; returns what it sums to.
    Sums take(const Row &r, Sums &paid)
    {
        // Every row gives its Kol, cost, counted units and a row count of 1 to its group, whether
        // it is paid or not.
        const Sums sums { r.count, r.cost, m_rules.unitsOf(r), 1 };
        // m_units feeds the grand total: in the budget register the units of every row, otherwise
        // those of paid rows only. unitsOf has already zeroed the units an unpaid row may not add.
        if (m_rules.budget)
            m_units += sums.units;
        if (r.paid) {
            if (!m_rules.budget)
                m_units += sums.units;
            paid = plus(paid, sums);
        }
        // Advancing here is what ends the grouping loops in writePosGroup, writeOuterGroup and
        // writeCode.
        m_more = m_reader.next(m_row);
        return sums;
    }

    Sums writeLine(Sums &paid)
    {
        // A copy, because take moves m_row to the next row before this line's values are all
        // written.
        const Row r = m_row;
        const int row = m_pages.take();
        m_book.setCell(row, 1, r.code);
        m_book.setCell(row, 2, r.name);
        m_book.setCell(row, 3, r.tariffSpecialty);
        m_book.setCell(row, 4, m_staff.codeAndName(r.staff));
        m_book.setCell(row, 5, r.specialty);
        m_book.setCell(row, 6, r.count);
        // Column 7 is 0 for OMS lines; the budget branch writes the units there instead.
        m_book.setCell(row, 7, 0);
        m_book.setCell(row, 8, r.cost.toDouble());
        if (m_rules.budget) {
            m_book.setCell(row, 7, r.units);
            m_book.setCell(row, 9, r.card);
            return take(r, paid);
        }
        m_book.setCell(row, 9, r.card + QStringLiteral("код прик.") + r.mkod);
        m_book.setCell(row, 10, r.units);
        m_book.setCell(row, 11, 0);
        m_book.setCell(row, 12, 0);
        m_book.setCell(row, 13, 0);
        // Column 14 gets the cost times 1.07 in whole roubles only for rows with Pr_tr 1; it stays
        // empty for other rows.
        if (r.roundTheClock == 1)
            m_book.setCell(row, 14, withCoefficient(r.cost));
        return take(r, paid);
    }

    // The rows of one service code as one spreadsheet row.
    Sums writeCode(const QString &outerKey, Sums &paid)
    {
        // Kept because, once the loop has consumed the code's rows, m_row already holds the first
        // row of the next group.
        const Row first = m_row;
        Sums sums;
        // Sums the raw YET of every row, paid or not, while sums.units keeps only what unitsOf
        // lets through. For a code with a paid row of 1.5 and an unpaid row of 2.0, ByService
        // shows 3.5 while BySpecialty shows 1.5.
        double allUnits = 0; // YET of every row of the code
        while (sameOuter(outerKey) && m_row.pos == first.pos && m_row.code == first.code) {
            allUnits += m_row.units;
            sums = plus(sums, take(m_row, paid));
        }
        const int row = m_pages.take();
        m_book.setCell(row, 1, first.code);
        m_book.setCell(row, 2, first.name);
        m_book.setCell(row, 3, first.tariffSpecialty);
        if (m_rules.kind == ServicesKind::BySpecialty) {
            m_book.setCell(row, 4, first.specialty);
        } else {
            m_book.setCell(row, 4, m_staff.codeAndName(first.staff));
            m_book.setCell(row, 5, first.specialty);
        }
        m_book.setCell(row, 6, sums.count);
        const double units = rounded2(m_rules.kind == ServicesKind::ByService ? allUnits : sums.units);
        if (m_rules.budget) {
            m_book.setCell(row, 7, units);
            m_book.setCell(row, 8, sums.cost.toDouble());
            return sums;
        }
        // The "ует " text prefix is used for ByStaff, and for BySpecialty when the category is
        // All; in every other case a plain number is written.
        if (m_rules.byStaff() || (m_rules.kind == ServicesKind::BySpecialty && m_rules.all))
            m_book.setCell(row, 7, QStringLiteral("ует ") + unitsText(units));
        else
            m_book.setCell(row, 7, units);
        m_book.setCell(row, 8, sums.cost.toDouble());
        // The three columns that follow the cost are written as zeros.
        for (int column = 9; column <= 11; ++column)
            m_book.setCell(row, column, 0);
        return sums;
    }

    // The subtotal of the paid visits after the group "П".
    void writeVisits(const Sums &visits)
    {
        const int row = m_pages.takeAfterGap();
        const bool lineByLine = m_rules.lineByLine();
        m_book.setCell(row, 1,
            lineByLine ? QStringLiteral("Общее количество посещений")
                       : QStringLiteral("Общее количество оплаченных посещений"));
        m_book.setCell(row, 2, visits.count);
        if (m_rules.budget) {
            m_book.setCell(row, 3, visits.cost.toDouble());
            m_book.setCell(row, 4, rounded2(visits.units));
            return;
        }
        // The ByStaff register leaves the cost of its visits subtotal empty.
        if (!m_rules.byStaff())
            m_book.setCell(row, 3, visits.cost.toDouble());
        // The running units total (m_units) is printed only in the line-by-line register for a
        // single category; in the other cases the row is bolded instead.
        if (lineByLine && !m_rules.all)
            m_book.setCell(row, 4, QStringLiteral("УЕТ ") + unitsText(m_units));
        else
            setBold(row, 'C');
        // the caption wraps within its column, the next one being filled
        const XlsxRange caption(row, 1, row, 1);
        m_book.setWrap(caption);
        m_book.fitRowHeights(caption);
    }

    void writeGrandTotal()
    {
        // The paid units of the whole register, or in the budget register the units of every row.
        const double units = rounded2(m_units);
        if (!m_rules.hasOuterGroup()) {
            // Without outer groups the total follows directly, without an empty row, and shows
            // only the units.
            const int row = m_pages.take();
            if (m_rules.budget) {
                m_book.setCell(row, 4, units);
                return;
            }
            m_book.setCell(row, 4, (m_rules.lineByLine() ? QStringLiteral("УЕТ ") : QStringLiteral("ует ")) + unitsText(units));
            return;
        }
        const int row = m_pages.takeAfterGap();
        m_book.setCell(row, 1, QStringLiteral("Всего посещений"));
        m_book.setCell(row, 2, m_visits.count);
        if (m_rules.budget) {
            m_book.setCell(row, 3, m_visits.cost.toDouble());
            m_book.setCell(row, 4, units);
            return;
        }
        // ByStaff with the category All puts the units in column 3. The other cases put the
        // visits' cost in column 3, left empty for ByStaff, and put the units in column 4 after
        // "ует" with no space.
        if (m_rules.byStaff() && m_rules.all) {
            m_book.setCell(row, 3, QStringLiteral("ует ") + unitsText(units));
        } else {
            if (!m_rules.byStaff())
                m_book.setCell(row, 3, m_visits.cost.toDouble());
            m_book.setCell(row, 4, QStringLiteral("ует") + unitsText(units));
        }
        setBold(row, 'D');
    }

    void setBold(int row, char last)
    {
        if (m_rules.budget)
            return;
        // Builds a range such as "A12:G12". The budget register has already returned above, so it
        // never gets bold rows.
        m_book.setFont(QStringLiteral("A%1:").arg(row) + QLatin1Char(last) + QString::number(row),
            XlsxFontSpec { QStringLiteral("Times New Roman"), 10, true });
    }

    // Adds field by field; a takes a copy, so the caller's value is left as it was.
    static Sums plus(Sums a, const Sums &b)
    {
        a.count += b.count;
        a.cost += b.cost;
        a.units += b.units;
        a.rows += b.rows;
        return a;
    }

    Workbook &m_book;
    Pages &m_pages;
    const KindRules m_rules;
    const StaffNames m_staff;
    RowReader m_reader;
    Row m_row;
    bool m_more = false;
    // Built from the paid rows of "П" groups; the grand total's visit count and cost come from it.
    Sums m_visits;     // the paid rows of every group "П"
    double m_units = 0; // the labour units of the paid rows so far
};

// What a block of the visit registers sums.
struct BlockTotals
{
    // A row counts here when its YET is zero or less; rows with positive YET go to units and
    // unitsCost.
    int visits = 0; // rows without labour units
    Money visitsCost;
    double units = 0; // YET of the rows with units
    Money unitsCost;
};

// A set of the work rows a visit register lists, and the block of totals it adds to.
struct VisitSet
{
    // A WHERE clause without the keyword, appended to the shared SELECT of writeVisitRegister.
    QString condition;
    QString text; // column 11 of its rows
    // The index into the register's blocks whose totals this set's rows add to; several sets can
    // share one block.
    int block = 0;
    bool onlyRoundTheClock = false; // taken only when D_LPU.pr_tr is 1
};

// The emergency and the preventive registers: one layout, their own sets.
struct VisitRegister
{
    // The text before the creation date in cell A1; it ends with an opening quote, which
    // writeVisitHeadings closes after the date.
    QString title;
    QString outputName;
    bool quotedPolicy = false; // column 3 as '"' + POLIS, kept a text when printed
    QList<VisitSet> sets;
    QStringList blocks;
};

// Every set of both visit registers includes this, so unpaid rows are never listed.
const QString paid = QStringLiteral("\"Opl\" = '+'");
const QString emergencyClasses = QStringLiteral("(\"Mkr_U\" = 'ПН' OR \"Mkr_U\" = 'Д')");
const QString receptionClass = QStringLiteral("(\"Mkr_U\" = 'П1' AND \"Pr_tr\" = 1)");
const QString preventiveClasses
    = QStringLiteral("(\"Mkr_U\" = 'ПД' OR \"Mkr_U\" = 'ДПР' OR \"Mkr_U\" = 'ПР' OR \"Mkr_U\" = 'Ш')");

// Two sets, one per block. The reception set is read only when the clinic's own round-the-clock
// flag is 1, in addition to each row's Pr_tr being 1.
VisitRegister emergencyRegister()
{
    const QString home = QStringLiteral("неотложная помощь");
    const QString reception = QStringLiteral("неотложная помощь в приемном покое");
    return { QStringLiteral("РЕЕСТР оказанных посещений неотложной помощи от \""), QStringLiteral("render_neot.xls"),
        false,
        { { emergencyClasses + QStringLiteral(" AND ") + paid, home, 0 },
            { receptionClass + QStringLiteral(" AND ") + paid, reception, 1, true } },
        { home, reception } };
}

// Three sets, the last two sharing block 1. The second needs YET > 0 and the third YET = 0, and
// the third excludes the other classes, so no row is listed twice.
VisitRegister preventiveRegister()
{
    const QString preventive = QStringLiteral("профилактическая помощь");
    const QString oneOff = QStringLiteral("разовые посещения");
    return { QStringLiteral("РЕЕСТР оказанных посещений профилактической помощи от \""),
        QStringLiteral("render_prof"), true,
        { { preventiveClasses + QStringLiteral(" AND ") + paid, preventive, 0 },
            { QStringLiteral("\"Mkr_U\" = 'П/С' AND \"YET\" > 0 AND ") + paid, oneOff, 1 },
            // paid visits of no other set, in no case, of no labour units
            { paid + QStringLiteral(" AND NOT ") + emergencyClasses + QStringLiteral(" AND NOT ") + receptionClass
                    + QStringLiteral(" AND NOT ") + preventiveClasses
                    + QStringLiteral(" AND \"Obrac\" IS NULL AND \"YET\" = 0"),
                oneOff, 1 } },
        { preventive, oneOff } };
}

void writeVisitHeadings(Workbook &book, const VisitRegister &kind, const QString &clinicName, const QDate &from,
    const QDate &to)
{
    book.selectSheet(QStringLiteral("Счет"));
    book.setCell(1, 1, kind.title + dateText(Clock::today()) + QLatin1Char('"'));
    book.setCell(2, 1,
        QStringLiteral("                за период с ") + dateText(from) + QStringLiteral(" по ") + dateText(to));
    book.setCell(3, 1, QStringLiteral("врачами по ЛПУ ") + clinicName);
    // Nine widths for columns A to I; the tenth column keeps its template width.
    const double widths[] = { 5, 15, 35, 15, 15, 35, 15, 15, 15 };
    for (int c = 0; c < 9; ++c)
        book.setColumnWidth(c + 1, widths[c]);
    const char *const headings[] = { "№ п/п", "№ карты", "Полис", "Диагноз", "Код услуги", "Услуга",
        "Специальность врача", "Стоимость", "Дата обращения", "УЕТы" };
    for (int c = 0; c < 10; ++c)
        book.setCell(5, c + 1, QString::fromUtf8(headings[c]));
    // The visit layout uses ten headings, so the template's headings in columns 11 to 14 are
    // cleared.
    for (int c = 11; c <= 14; ++c) // the template's headings of the registers of services
        book.clearCell(5, c);
    book.setFont(QStringLiteral("A1:F3"), XlsxFontSpec { QStringLiteral("Times New Roman"), 11, true });
}

QString writeVisitRegister(const TableSet &db, const QString &startDir, const QDate &from, const QDate &to,
    const VisitRegister &kind)
{
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("render.xls"), QStringLiteral("Отчеты"),
        kind.outputName);
    const ClinicData clinic = ClinicData::load(db);
    writeVisitHeadings(book, kind, clinic.shortName, from, to);
    const QString columns = QStringLiteral("SELECT \"Nub_k\", \"POLIS\", \"Diag_os\", \"Kod_usl_mz\", \"Naim\","
                                           " \"Spez\", \"Stoim\", \"Data_ok\", \"YET\" FROM \"temp_rus\" WHERE ");
    QList<BlockTotals> totals(kind.blocks.size());
    // Rows of every set run on from row 6 with no paging; each row's number is row − 5, so the
    // numbering is 1, 2, … across all sets.
    int row = 6;
    for (const VisitSet &set : kind.sets) {
        // A skipped set leaves its block's totals at zero; the block is still written.
        if (set.onlyRoundTheClock && clinic.roundTheClock != 1)
            continue;
        QSqlQuery q = db.exec(columns + set.condition + QStringLiteral(" ORDER BY \"Nub_k\", \"Np\""));
        BlockTotals &block = totals[set.block];
        while (q.next()) {
            const Money cost = Stored::toMoney(q.value(6));
            // YET already holds the units of the row's whole quantity
            const double units = q.value(8).toDouble();
            book.setCell(row, 1, row - 5);
            // Values 0 to 5 of the SELECT go to columns 2 to 7 as text; with quotedPolicy column 3
            // is then overwritten with the policy after a '"'.
            for (int c = 0; c < 6; ++c)
                book.setCell(row, c + 2, Stored::toText(q.value(c)));
            if (kind.quotedPolicy)
                book.setCell(row, 3, QLatin1Char('"') + Stored::toText(q.value(1)));
            book.setCell(row, 8, cost.toDouble());
            book.setCell(row, 9, Stored::toDate(q.value(7)));
            // A row with positive YET shows its units and adds to its block's units; any other row
            // leaves column 10 empty and counts as a visit.
            if (units > 0) {
                book.setCell(row, 10, units);
                block.units += units;
                block.unitsCost += cost;
            } else {
                ++block.visits;
                block.visitsCost += cost;
            }
            book.setCell(row, 11, set.text);
            ++row;
        }
    }
    // Two empty rows separate the list from the totals. Each block then takes three rows (name,
    // counts, sums) plus a blank, hence the step of 4.
    row += 2;
    for (int b = 0; b < kind.blocks.size(); ++b) {
        book.setCell(row, 2, kind.blocks[b]);
        book.setCell(row + 1, 2, QStringLiteral("посещений"));
        book.setCell(row + 1, 3, totals[b].visits);
        book.setCell(row + 1, 4, QStringLiteral("УЕТ"));
        book.setCell(row + 1, 5, totals[b].units);
        book.setCell(row + 2, 2, QStringLiteral("на сумму"));
        book.setCell(row + 2, 3, totals[b].visitsCost.toDouble());
        book.setCell(row + 2, 4, QStringLiteral("на сумму"));
        book.setCell(row + 2, 5, totals[b].unitsCost.toDouble());
        row += 4;
    }
    book.save();
    return book.outputPath();
}

} // namespace

QString writeEmergencyRegister(const TableSet &db, const QString &startDir, const QDate &from, const QDate &to)
{
    return writeVisitRegister(db, startDir, from, to, emergencyRegister());
}

QString writePreventiveRegister(const TableSet &db, const QString &startDir, const QDate &from, const QDate &to)
{
    return writeVisitRegister(db, startDir, from, to, preventiveRegister());
}

QString servicesRegisterName(ServicesKind kind, ServicesCategory category)
{
    // Row index is int(kind), column index is int(category), so both enums' values must index this
    // 4 by 4 table; the file name chooses the copy of render.xls the register is saved as.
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
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("render.xls"), QStringLiteral("Отчеты"),
        servicesRegisterName(request.kind, request.category));
    const ClinicData clinic = ClinicData::load(db);
    // Pages writes the first sheet's titles and headings here, before the writer takes its first
    // row; both share the same book.
    Pages pages(book, request, clinic.shortName);
    RegisterWriter(book, pages, db, request).write();
    book.save();
    return book.outputPath();
}
