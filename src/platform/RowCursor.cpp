/*
 * Reads stored ISO date text and logical values as QDate and bool for any RowCursor, and writes a
 * QDate back as ISO text through any BoundStatement. Both build only on the virtual accessors and
 * binders that each engine supplies.
 */
#include "platform/RowCursor.h"

#include <QString>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int number(QByteArrayView digits)
{
    int n = 0;
    // Callers pass only checked ASCII digits, so "07" folds as 0 and then 7.
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// "YYYY-MM-DD" at the start of the text.
bool startsWithIsoDate(QByteArrayView t)
{
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return false;
    for (const int i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (!isDigit(t[i]))
            return false;
    }
    return true;
}

} // namespace

QDate RowCursor::date(int column) const
{
    if (isNull(column))
        return {};
    const QByteArrayView t = text(column);
    // Well-formed text is read straight from its ten digits. Anything else goes to Qt's ISO parser
    // on its first ten characters.
    if (startsWithIsoDate(t))
        return QDate(number(t.sliced(0, 4)), number(t.sliced(5, 2)), number(t.sliced(8, 2)));
    return QDate::fromString(QString::fromUtf8(t).left(10), Qt::ISODate);
}

bool RowCursor::logical(int column) const
{
    if (!isText(column))
        return integer(column) != 0;
    // The text is trimmed and lower-cased, so " TRUE " counts as true and "yes" as false.
    const QByteArray t = text(column).trimmed().toByteArray().toLower();
    return t == "1" || t == "true" || t == "t";
}

void BoundStatement::bindDate(int index, const QDate &date)
{
    if (!date.isValid()) {
        bindNull(index);
        return;
    }
    char iso[10];
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // The year's four digits are written from the right, so year 7 becomes "0007".
    for (int i = 3; i >= 0; --i, year /= 10)
        iso[i] = char('0' + year % 10);
    iso[4] = iso[7] = '-';
    iso[5] = char('0' + month / 10);
    iso[6] = char('0' + month % 10);
    iso[8] = char('0' + day / 10);
    iso[9] = char('0' + day % 10);
    bindUtf8(index, QByteArrayView(iso, 10));
}
