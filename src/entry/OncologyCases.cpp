/*
 * Builds, and reads back, an Excel list of oncology visits that lack a reason of visit.
 * writeOncologyList selects such stat rows for a period and writes them into a copy of the
 * Реестр.xls template, between a header and a legend; the operator then fills in the reason and
 * the optional stage columns by hand. fillOncologyReasons opens that file from the output
 * directory, reads each filled row and appends new onko_sl rows in one write transaction, skipping
 * identifiers that already have one. Writing and reading agree only through the workbook layout:
 * the first data row, the column numbers and the titles shared by the header and the error
 * messages.
 */
#include "entry/OncologyCases.h"

#include "db/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Period.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <optional>

namespace {

const QString ListName = QStringLiteral("Реестр.xls");
const QString ListSheet = QStringLiteral("Счет");
// Case rows start under the title row 5, and filling reads from this same row.
const int FirstRow = 6;
const int ReasonColumn = 7;
// The stat identifier goes into column 14, and an empty cell there ends the reading in
// fillOncologyReasons.
const int IdenColumn = 14;

QString shortDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

void setDate(Workbook &wb, int row, int column, const QDate &date)
{
    // An invalid date leaves the cell as the template has it, instead of writing a null value.
    if (date.isValid())
        wb.setCell(row, column, date);
}

// The titles of row 5 from column 6 on; column 13 stays empty.
const int FirstTitledColumn = 6;
const QStringList &columnTitles()
{
    static const QStringList titles { QStringLiteral("Дата обращения"), QStringLiteral("Повод обращения"),
        QStringLiteral("Стадия заболевания "),
        QStringLiteral("Значение Tumor (при поводе обращения 0 и старше 18 лет)"),
        QStringLiteral("Значение Nodus (при поводе обращения 0 и старше 18 лет)"),
        QStringLiteral("Значение Metastatisis (при поводе обращения 0 и старше 18 лет)"),
        QStringLiteral("Признак выявления отдаленных метастазов (при поводе обращения 1 или 2)"), QString(),
        QStringLiteral("Id статталона") };
    return titles;
}

QString titleOf(int column)
{
    // value() yields an empty string outside the list, so columns outside 6 to 14 have no title.
    // Example: column 7 is index 1, "Повод обращения"; column 14 is index 8, "Id статталона".
    return columnTitles().value(column - FirstTitledColumn);
}

void writeHeader(Workbook &wb, const QDate &from, const QDate &to)
{
    wb.setCell(1, 1,
        QStringLiteral("РЕЕСТР пролеченных больных с онко от \"") + shortDate(Clock::today())
            + QLatin1Char('"'));
    wb.setCell(2, 1,
        QStringLiteral("                за период с ") + shortDate(from) + QStringLiteral(" по ")
            + shortDate(to));
    for (int column = FirstTitledColumn; column <= IdenColumn; ++column) {
        // The empty title of column 13 clears that cell rather than writing an empty text into it.
        if (titleOf(column).isEmpty())
            wb.clearCell(5, column);
        else
            wb.setCell(5, column, titleOf(column));
    }
}

void writeCase(Workbook &wb, int row, const OncologyCase &c)
{
    // Only columns 1-6 and 14 are written; columns 7 to 12 stay empty for the operator to fill in.
    wb.setCell(row, 1, c.card);
    wb.setCell(row, 2, c.policy);
    wb.setCell(row, 3, c.name);
    setDate(wb, row, 4, c.birth);
    wb.setCell(row, 5, c.diagnosis);
    setDate(wb, row, 6, c.visit);
    wb.setCell(row, IdenColumn, c.iden);
}

// The texts under the cases: what is missing, the reasons, how to fill them in.
void writeLegend(Workbook &wb, int lastRow)
{
    // One blank row follows the last case. Its empty column-14 cell is where fillOncologyReasons
    // stops reading, so the legend is never read as cases.
    int row = lastRow + 2;
    wb.setCell(row, 1, QStringLiteral("У этих больных не проставлен повод обращения по ОНКО-заболеванию"));
    row += 2;
    for (const QString &line : { QStringLiteral("0 - Первичное лечение (лечение пациента за исключением "
                                                "прогрессирования и рецидива)"),
             QStringLiteral("1 - Лечение при рецидиве"), QStringLiteral("2 - Лечение при прогрессировании"),
             QStringLiteral("3 - Динамическое наблюдение"),
             QStringLiteral("4 - Диспансерное наблюдение (здоров/ремиссия)") })
        wb.setCell(row++, 1, line);
    ++row;
    for (const QString &line :
        { QStringLiteral("Проставьте в колонке \"Повод обращения\" код повода от 0 до 4"),
            QStringLiteral("Заполните остальные колонки по необходимости"),
            QStringLiteral("Стадия заболевания  - справочник N002"),
            QStringLiteral("Значение Tumor - справочник N003"),
            QStringLiteral("Значение Nodus - справочник N004"),
            QStringLiteral("Значение Metastasis - справочник N005") })
        wb.setCell(row++, 1, line);
    ++row;
    wb.setCell(row, 1,
        QStringLiteral("Проставьте в колонках код из справочников. Справочники находятся на сайте "
                       "федерального фонда."));
}

// The integer a cell holds (a whole number, or a text of one); nullopt when
// the cell holds something else.
std::optional<int> integerOf(const QVariant &cell)
{
    // Spreadsheet numbers arrive as doubles: 2.0 gives 2, while 2.5 or a value beyond the int
    // range gives nullopt.
    if (cell.typeId() == QMetaType::Double) {
        const double v = cell.toDouble();
        if (std::floor(v) != v || std::fabs(v) > 2147483647.0)
            return std::nullopt;
        return int(v);
    }
    // A text cell counts when its trimmed text is a whole number, such as " 3 "; other variant
    // types give nullopt.
    if (cell.typeId() == QMetaType::QString) {
        bool ok = false;
        const int v = cell.toString().trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

bool isEmptyCell(const QVariant &cell)
{
    // An invalid variant or a text of blanks counts as empty; a number 0 does not.
    return !cell.isValid() || (cell.typeId() == QMetaType::QString && cell.toString().trimmed().isEmpty());
}

// The columns the operator fills and the onko_sl fields they go into.
struct FilledColumn
{
    int column;
    const char *field;
    bool required;
};
// IDENT and DS1_T come first and must be present; the other fields are written only when their
// cells are filled.
const FilledColumn FilledColumns[] = {
    { IdenColumn, "IDENT", true },
    { ReasonColumn, "DS1_T", true },
    { 8, "STAD", false },
    { 9, "ONK_T", false },
    { 10, "ONK_N", false },
    { 11, "ONK_M", false },
    { 12, "MTSTZ", false },
};

// Fills the onko_sl values of one worksheet row; the text of the failure when
// a cell does not hold what its column needs, empty when the row is good.
QString readOncologyRow(Workbook &wb, int row, QVariantMap *values)
{
    for (const FilledColumn &c : FilledColumns) {
        const QVariant cell = wb.cell(row, c.column);
        // An empty optional cell leaves its field out of values, so the inserted row gets no value
        // for it.
        if (!c.required && isEmptyCell(cell))
            continue;
        const std::optional<int> value = integerOf(cell);
        const QString title = titleOf(c.column);
        // Messages name the column by its row-5 title, for example "не заполнена колонка «Повод
        // обращения»".
        if (!value && isEmptyCell(cell))
            return QStringLiteral("не заполнена колонка «%1»").arg(title);
        if (!value)
            return QStringLiteral("в колонке «%1» не целое число «%2»")
                .arg(title, wb.cellText(row, c.column));
        values->insert(QLatin1String(c.field), *value);
    }
    return QString();
}

} // namespace

QString oncologyPeriodProblem(const QDate &from, const QDate &to)
{
    // An empty text means the period can be used; otherwise the caller gets the text of
    // missingConditionsMessage.
    return Period { from, to }.isComplete() ? QString() : missingConditionsMessage();
}

QString OncologyList::summary() const
{
    return QStringLiteral("Случаев ОНКО-лечения без повода обращения: %1\nФайл %2")
        .arg(cases)
        .arg(QDir::toNativeSeparators(path));
}

QString OncologyFill::summary() const
{
    if (!fileFound)
        return QStringLiteral("Нет файла %1").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("Добавлено случаев: %1\nПропущено (ОНКО-данные уже есть): %2")
        .arg(appended)
        .arg(skipped);
}

QList<OncologyCase> selectOncologyCases(const TableSet &db, const QDate &from, const QDate &to)
{
    // The selected rows were filled within the period, or have VIB set and St_Mek above 0 whatever
    // their date. In both cases DS_ONK must be unset or below 1, and the diagnosis D_os must start
    // with C or with D00 to D09. Ordering by Iden gives the list a stable order.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "SELECT \"Iden\", \"Nub_k\", \"Sn_pol\", \"Fam\", \"Im\", \"Ot\", \"Dr\", \"D_os\", \"D_za\""
            " FROM \"stat\""
            " WHERE ((\"D_zapol\" >= ? AND \"D_zapol\" <= ?) OR (\"VIB\" = TRUE AND \"St_Mek\" > 0))"
            " AND (\"DS_ONK\" IS NULL OR \"DS_ONK\" < 1)"
            " AND (substr(\"D_os\", 1, 1) = 'C' OR substr(\"D_os\", 1, 3) IN"
            " ('D00', 'D01', 'D02', 'D03', 'D04', 'D05', 'D06', 'D07', 'D08', 'D09'))"
            " ORDER BY \"Iden\""),
        { Stored::date(from), Stored::date(to) });
    QList<OncologyCase> cases;
    while (q.next()) {
        const auto text = [&q](int column) { return Stored::toText(q.value(column)); };
        // The name column joins surname, first name and patronymic with single blanks.
        cases.append({ q.value(0).toLongLong(), text(1), text(2),
            QStringList { text(3), text(4), text(5) }.join(QLatin1Char(' ')), Stored::toDate(q.value(6)),
            text(7), Stored::toDate(q.value(8)) });
    }
    return cases;
}

OncologyList writeOncologyList(const TableSet &db, const Config &config, const QDate &from, const QDate &to)
{
    const QList<OncologyCase> cases = selectOncologyCases(db, from, to);
    // The template is taken from the start directory, and outputPath tells where save put the
    // result.
    Workbook wb = Workbook::fromTemplate(config.startDir(), ListName);
    wb.selectSheet(1);
    writeHeader(wb, from, to);
    int row = FirstRow;
    for (const OncologyCase &c : cases)
        writeCase(wb, row++, c);
    // At this point row is one past the last written case, so row - 1 is the last case row, or row
    // 5 when there are no cases.
    writeLegend(wb, row - 1);
    wb.save();
    return { wb.outputPath(), int(cases.size()) };
}

OncologyFill fillOncologyReasons(TableSet &db, const Config &config)
{
    OncologyFill fill;
    // The file is looked for in the output directory, under the name Workbook gives the template;
    // a missing file is reported through summary, not thrown.
    fill.path = joinPath(config.outputDir(), Workbook::fileNameOf(ListName));
    fill.fileFound = QFile::exists(fill.path);
    if (!fill.fileFound)
        return fill;
    Workbook wb = Workbook::openExisting(fill.path);
    // Reading selects the sheet by name, whereas writing selected sheet 1 by index.
    wb.selectSheet(ListSheet);

    WriteTransaction tx(db);
    QSqlQuery known = db.prepare(QStringLiteral("SELECT 1 FROM \"onko_sl\" WHERE \"IDENT\" = ? LIMIT 1"));
    RowInserter append(db, Catalogue::table(QStringLiteral("onko_sl")),
        { QStringLiteral("IDENT"), QStringLiteral("DS1_T"), QStringLiteral("STAD"), QStringLiteral("ONK_T"),
            QStringLiteral("ONK_N"), QStringLiteral("ONK_M"), QStringLiteral("MTSTZ") });
    // Rows are read until the identifier cell is empty, so a blank row inside the cases ends the
    // reading early.
    for (int row = FirstRow; !isEmptyCell(wb.cell(row, IdenColumn)); ++row) {
        QVariantMap values;
        const QString failure = readOncologyRow(wb, row, &values);
        if (!failure.isEmpty()) {
            // The rows appended before the bad row are committed first, and the Error reports them
            // as kept. After the row is corrected, a second run skips them as already known.
            tx.commit();
            throw Error(QStringLiteral("%1, строка %2: %3. Добавлено случаев: %4; с этой строки ничего не "
                                       "добавлено")
                            .arg(QDir::toNativeSeparators(fill.path))
                            .arg(row)
                            .arg(failure)
                            .arg(fill.appended));
        }
        // The lookup uses IDENT only, so a row whose identifier already has onko_sl data is
        // skipped whatever its other cells hold.
        known.bindValue(0, values.value(QStringLiteral("IDENT")));
        TableSet::run(known);
        const bool hasData = known.next();
        // finish releases the lookup's result before the next row binds the query again.
        known.finish();
        if (hasData) {
            ++fill.skipped;
            continue;
        }
        append.insert(values);
        ++fill.appended;
    }
    // A single commit covers all rows once the whole sheet has been read without a failure.
    tx.commit();
    return fill;
}
