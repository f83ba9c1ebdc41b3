#pragma once

#include "platform/TextPool.h"
#include "platform/XlsxXml.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// A font set over a range: name, size, bold, italic; no underline and the
// automatic colour.
struct XlsxFontSpec
{
    QString name;
    double size = 10;
    bool bold = false;
    bool italic = false;
};

// Sides of a cell's border.
enum XlsxBorderSide { XlsxBorderLeft = 1, XlsxBorderRight = 2, XlsxBorderTop = 4, XlsxBorderBottom = 8 };

// What a cell format shows: its font, wrapping, horizontal alignment
// ("center", "left", "right"; empty for the general one: texts left, numbers
// and dates right), border sides (XlsxBorderSide) and number format code
// (empty for the general format), vertical alignment ("top", "center"; empty
// for the bottom) and indent in steps of three spaces from the aligned side.
struct XlsxCellFormat
{
    XlsxFontSpec font;
    bool wrap = false;
    QString horizontal;
    QString vertical;
    int indent = 0;
    int borders = 0;
    QString numberFormat;
};

// The style table of a workbook (xl/styles.xml). Cells refer to its cell
// formats by number; formats are derived from a cell's present one, so what a
// template set (fonts, alignment, fills) stays. A derived format that already
// exists is reused.
class XlsxStyles
{
public:
    // Error naming the file when the part is no style table.
    static XlsxStyles fromXml(const QByteArray &xml, const QString &fileName);
    // The table of a new workbook: Arial 10, no borders.
    static XlsxStyles standard();

    QByteArray toXml() const;
    bool isModified() const { return m_modified; }

    int formatCount() const;
    // True when the cell format shows its number as a date or a time.
    bool isDateFormat(int format) const;

    int withBold(int format, bool bold);
    int withFont(int format, const XlsxFontSpec &font);
    // Thin lines with the automatic colour on the given sides (XlsxBorderSide).
    int withBorders(int format, int sides);
    // The format with the short date display dd.mm.yyyy.
    int withDateFormat(int format);
    // The format showing numbers by this code ("0.00", "#,##0.00").
    int withNumberFormat(int format, const QString &code);
    // The format wrapping its text onto more lines within the column.
    int withWrap(int format);
    // The format aligning its values across the cell: "center", "left", "right".
    int withHorizontal(int format, const QString &alignment);
    // The format aligning its values up and down the cell: "top", "center", "bottom".
    int withVertical(int format, const QString &alignment);
    // The format aligning its values to the side ("left", "right") this many
    // steps of three spaces in from it: a gap from the next cell's values.
    int withIndent(int format, const QString &side, int steps);

    XlsxCellFormat cellFormat(int format) const;

private:
    XlsxNode &list(const QString &local);
    int validFormat(int format) const;
    int derive(int format, const QString &change, const std::function<void(XlsxNode &)> &apply);
    XlsxNode fontOf(int format) const;
    XlsxNode borderOf(int format) const;
    int addUnique(const QString &listName, const XlsxNode &item);
    int numberFormatId(const QString &code);
    void ensureDefaults();

    XlsxNode m_root;
    bool m_modified = false;
    // A format and a change asked of it ("b1", "n0.00"): a report asks the
    // same for each of its cells.
    struct Derivation
    {
        int format = 0;
        QString change;
        bool operator==(const Derivation &other) const
        {
            return format == other.format && change == other.change;
        }
        friend size_t qHash(const Derivation &key, size_t seed) noexcept
        {
            return shortTextHash(key.change.constData(), key.change.size() * qsizetype(sizeof(QChar)),
                seed ^ size_t(key.format));
        }
    };
    QHash<Derivation, int> m_derived; // -> the derived format
    QHash<QString, QHash<QByteArray, int>> m_itemIndex;
    mutable QList<qint8> m_isDate; // -1 not yet known
    // What each format shows, as read once; emptied whenever a part of the
    // table is reached for a change (list()).
    mutable QHash<int, XlsxCellFormat> m_shown;
};
