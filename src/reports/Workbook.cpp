/*
 * Wraps an XlsxWorkbook opened from a template file, together with a current sheet index and an
 * output path. The factories work out the template and output paths and turn every name into an
 * .xlsx name. Every cell and format call goes through book(), which throws if the template was not
 * found when the object was built. A missing template therefore shows up at first use, not in the
 * constructor. save writes to the output path; books made by fromProgramFolder or openExisting
 * have no output path and need saveAs.
 */
#include "reports/Workbook.h"

#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TemplateFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// The check is case-insensitive, for example "render" gives "render.xlsx", "персоналнр.xls" gives
// "персоналнр.xlsx", and "a.XLSX" is kept as it is.
QString Workbook::fileNameOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return name;
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return name + QLatin1Char('x');
    return name + QStringLiteral(".xlsx");
}

QList<XlsxEdge> Workbook::allEdges()
{
    // The four outer edges plus the inside lines, so every cell of a range gets a border.
    return { XlsxEdge::Left, XlsxEdge::Top, XlsxEdge::Bottom, XlsxEdge::Right, XlsxEdge::InsideVertical,
        XlsxEdge::InsideHorizontal };
}

Workbook::Workbook(const QString &templatePath, const QString &outputPath)
    : m_templatePath(templatePath)
    , m_outputPath(outputPath)
{
    // A missing file leaves m_book null instead of throwing.
    if (QFileInfo(m_templatePath).isFile()) {
        m_book = std::make_unique<XlsxWorkbook>(XlsxWorkbook::open(m_templatePath));
        m_sheet = m_book->activeSheet();
    }
}

Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::fromTemplate(const QString &startDir, const QString &templateName,
    const QString &outputFolder, const QString &outputName)
{
    // An empty folder means the output goes straight into startDir.
    const QString folder = outputFolder.isEmpty() ? startDir : joinPath(startDir, outputFolder);
    // With no output name the template's name is used, for example template "render" gives output
    // "render.xlsx".
    const QString output = fileNameOf(outputName.isEmpty() ? templateName : outputName);
    // The template is looked up with findTemplate in the templates folder set in startDir's
    // config.
    return Workbook(findTemplate(Config::read(startDir).templatesDir(), fileNameOf(templateName)),
        joinPath(folder, output));
}

Workbook Workbook::fromFolders(const QString &templateDir, const QString &outputDir,
    const QString &templateName, const QString &outputName)
{
    const QString output = fileNameOf(outputName.isEmpty() ? templateName : outputName);
    // Both paths are plain joins, with no search and no existence check.
    return Workbook(joinPath(templateDir, fileNameOf(templateName)), joinPath(outputDir, output));
}

Workbook Workbook::fromProgramFolder(const QString &templateName)
{
    const QString name = fileNameOf(templateName);
    const QString path = joinPath(programTemplatesDir(), name);
    // Unlike the constructor, this factory checks the file at once and throws.
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Файл %1 не найден!").arg(name));
    return Workbook(path, QString());
}

Workbook Workbook::openExisting(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Файл %1 не найден").arg(native(path)));
    // The file opened is treated as the template, so book() errors name this path.
    return Workbook(path, QString());
}

XlsxWorkbook &Workbook::book()
{
    if (!m_book)
        throw Error(QStringLiteral("Не найден шаблон %1").arg(native(m_templatePath)));
    return *m_book;
}

// Sheet numbers start at 1, while m_sheet starts at 0.
void Workbook::selectSheet(int number)
{
    XlsxWorkbook &b = book();
    if (number < 1)
        throw Error(QStringLiteral("Нет листа номер %1 в книге %2").arg(number).arg(native(m_templatePath)));
    // Missing sheets are added up to the number asked. With 2 sheets and number 4, "Лист3" and
    // "Лист4" are added, and a name already taken gets "_" appended until it is free.
    for (int n = b.sheetCount() + 1; n <= number; ++n) {
        QString name = QStringLiteral("Лист%1").arg(n);
        while (b.sheetIndex(name) >= 0)
            name += QLatin1Char('_');
        b.addSheet(name);
    }
    m_sheet = number - 1;
}

void Workbook::selectSheet(const QString &name)
{
    const int index = book().sheetIndex(name);
    // An unknown name throws here; selectOrAddSheet adds the sheet instead.
    if (index < 0)
        throw Error(QStringLiteral("В книге %1 нет листа «%2»").arg(native(m_templatePath), name));
    m_sheet = index;
}

void Workbook::selectOrAddSheet(const QString &name)
{
    const int index = book().sheetIndex(name);
    m_sheet = index >= 0 ? index : book().addSheet(name);
}

int Workbook::sheetCount()
{
    return book().sheetCount();
}

void Workbook::setCell(int row, int column, const QString &text)
{
    book().setText(m_sheet, row, column, text);
}

void Workbook::setCell(int row, int column, double number)
{
    book().setNumber(m_sheet, row, column, number);
}

void Workbook::setCell(int row, int column, const QDate &date)
{
    book().setDate(m_sheet, row, column, date);
}

void Workbook::setMoney(int row, int column, double roubles)
{
    XlsxWorkbook &b = book();
    b.setNumber(m_sheet, row, column, roubles);
    // "0.00" is applied only when the cell has no number format, so a format from the template is
    // kept.
    if (b.cellFormat(m_sheet, row, column).numberFormat.isEmpty())
        b.setNumberFormat(m_sheet, XlsxRange(row, column, row, column), QStringLiteral("0.00"));
}

void Workbook::clearCell(int row, int column)
{
    book().clearCell(m_sheet, row, column);
}

QVariant Workbook::cell(int row, int column)
{
    return book().value(m_sheet, row, column);
}

QString Workbook::cellText(int row, int column)
{
    const QVariant v = cell(row, column);
    switch (v.typeId()) {
    case QMetaType::Double:
        // Shortest form, for example 12.5 gives "12.5" and 3.0 gives "3".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::Bool:
        // Booleans are shown as the Russian spreadsheet words for true and false.
        return v.toBool() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    default:
        return v.toString();
    }
}

int Workbook::lastRow()
{
    return book().lastRow(m_sheet);
}

void Workbook::setBold(const QString &range, bool bold)
{
    setBold(XlsxRange::parse(range), bold);
}

void Workbook::setBold(const XlsxRange &range, bool bold)
{
    book().setBold(m_sheet, range, bold);
}

void Workbook::merge(const QString &range)
{
    merge(XlsxRange::parse(range));
}

void Workbook::merge(const XlsxRange &range)
{
    book().merge(m_sheet, range);
}

void Workbook::setFont(const QString &range, const XlsxFontSpec &font)
{
    setFont(XlsxRange::parse(range), font);
}

void Workbook::setFont(const XlsxRange &range, const XlsxFontSpec &font)
{
    book().setFont(m_sheet, range, font);
}

void Workbook::setBorders(const QString &range, const QList<XlsxEdge> &edges)
{
    setBorders(XlsxRange::parse(range), edges);
}

void Workbook::setBorders(const XlsxRange &range, const QList<XlsxEdge> &edges)
{
    book().setBorders(m_sheet, range, edges);
}

void Workbook::setColumnWidth(int column, double characters)
{
    book().setColumnWidth(m_sheet, column, characters);
}

void Workbook::setWrap(const XlsxRange &range)
{
    book().setWrap(m_sheet, range);
}

void Workbook::setHorizontal(const XlsxRange &range, const QString &alignment)
{
    book().setHorizontal(m_sheet, range, alignment);
}

void Workbook::fitRowHeights(const XlsxRange &range)
{
    book().fitRowHeights(m_sheet, range);
}

void Workbook::save()
{
    // A book without an output path cannot be saved this way and must use saveAs.
    if (m_outputPath.isEmpty())
        throw Error(QStringLiteral("Для книги %1 не задан файл результата").arg(native(m_templatePath)));
    saveAs(m_outputPath);
}

void Workbook::saveAs(const QString &path)
{
    book().saveAs(path);
}
