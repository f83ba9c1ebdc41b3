#pragma once

#include "platform/XlsxWorkbook.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <memory>

// A printed form made from a spreadsheet template, the way every report of the
// system makes one:
//   1. the template is <start>/Шаблоны/<name> when the clinic keeps one there,
//      else the program's own (platform/TemplateFolders.h); the output is
//      <start>/Отчеты/<name> (or the folder and name the report gives);
//   2. the template is opened when it exists;
//   3. cells are set by row and column from 1, ranges formatted as the report
//      states;
//   4. save() at the end of the report writes the whole workbook under the
//      output path. Earlier output of that name stays until the new workbook
//      replaces it complete: a report that fails or is killed half-way
//      leaves the last good one.
// A missing template is not reported when the form is made: the first use of
// the workbook (a cell, a sheet, a format, the save) fails with an error
// naming it, and no blank workbook is ever written in its place. A template
// that is no workbook fails at once with an error naming the file.
// Names given as "X.xls" stand for "X.xlsx".
class Workbook
{
public:
    // Template found by findTemplate from <startDir>/Шаблоны, output in <startDir>/<outputFolder>
    // ("Отчеты", "Отчеты/2778", "Бюджет"), under outputName or the template's name.
    static Workbook fromTemplate(const QString &startDir, const QString &templateName,
        const QString &outputFolder = QStringLiteral("Отчеты"), const QString &outputName = QString());
    // Template and output folders chosen by the caller (the RMIS register builder).
    static Workbook fromFolders(const QString &templateDir, const QString &outputDir,
        const QString &templateName, const QString &outputName = QString());
    // The template from the program's templates folder (programTemplatesDir), checked
    // at once: a missing one fails with "Файл <name> не найден!". There is no
    // output path: the caller saves with saveAs().
    static Workbook fromProgramFolder(const QString &templateName);
    // A workbook the operator filled and saved, opened to read cells back.
    // Error naming the file when it is missing or no workbook.
    static Workbook openExisting(const QString &path);

    // "Реестр.xls" and "Реестр" both give "Реестр.xlsx".
    static QString fileNameOf(const QString &name);

    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;
    ~Workbook();

    QString templatePath() const { return m_templatePath; }
    QString outputPath() const { return m_outputPath; }

    // Sheets by number from 1 (missing ones up to it are added as "ЛистN")
    // or by name (Error when there is no such sheet). The sheet shown when the
    // template was saved is selected at first.
    void selectSheet(int number);
    void selectSheet(const QString &name);
    // The sheet of that name, appended empty when the book has none.
    void selectOrAddSheet(const QString &name);
    int sheetCount();

    void setCell(int row, int column, const QString &text);
    void setCell(int row, int column, const char *text) { setCell(row, column, QString::fromUtf8(text)); }
    void setCell(int row, int column, double number);
    void setCell(int row, int column, int number) { setCell(row, column, double(number)); }
    void setCell(int row, int column, qint64 number) { setCell(row, column, double(number)); }
    void setCell(int row, int column, const QDate &date);
    // An amount of roubles, or a quantity, shown with two decimals: by the
    // number format the template gives the cell (the invoices' thousands
    // separator) or else by "0.00".
    void setMoney(int row, int column, double roubles);
    void setQuantity(int row, int column, double quantity) { setMoney(row, column, quantity); }
    void clearCell(int row, int column);

    // Reading back: the value shown (QString, double, bool, QDate), invalid
    // when empty; cellText gives the text the cell shows (whole numbers
    // without decimals, dates as dd.mm.yyyy).
    QVariant cell(int row, int column);
    QString cellText(int row, int column);
    int lastRow();

    // Ranges as "A3:A5" or a single cell "D9".
    void setBold(const QString &range, bool bold = true);
    void setBold(const XlsxRange &range, bool bold = true);
    void merge(const QString &range);
    void merge(const XlsxRange &range);
    void setFont(const QString &range, const XlsxFontSpec &font);
    void setFont(const XlsxRange &range, const XlsxFontSpec &font);
    // Thin lines in the automatic colour; all edges 7 to 12 by default.
    void setBorders(const QString &range, const QList<XlsxEdge> &edges = allEdges());
    void setBorders(const XlsxRange &range, const QList<XlsxEdge> &edges = allEdges());
    void setColumnWidth(int column, double characters);
    // Long texts of the range wrap onto more lines within their columns.
    void setWrap(const XlsxRange &range);
    // Values of the range aligned across their cells: "center", "left",
    // "right", or "general" (texts left, numbers right) where the column
    // centers its cells.
    void setHorizontal(const XlsxRange &range, const QString &alignment);
    // Rows of the range whose wrapping texts take more than one line get
    // the height of those lines; call it once the range is filled.
    void fitRowHeights(const XlsxRange &range);

    // Writes the workbook under the output path, replacing earlier output.
    void save();
    // Writes the workbook under another path ("save the active workbook as").
    void saveAs(const QString &path);

    static QList<XlsxEdge> allEdges();

private:
    Workbook(const QString &templatePath, const QString &outputPath);
    XlsxWorkbook &book();

    QString m_templatePath;
    QString m_outputPath;
    std::unique_ptr<XlsxWorkbook> m_book; // null when the template is missing
    int m_sheet = 0;
};
