/*
 * Keeps the letter tables of the entry fields as fixed strings. A character counts as lower-case
 * Russian only if it appears in the 32-letter or 27-letter string. Upper-casing changes only those
 * characters and leaves ё, Latin letters and everything else as they are. The keyboard mapping
 * pairs each Russian capital with the Latin capital at the same position in the parallel string.
 */
#include "platform/Letters.h"

namespace Letters {

namespace {

const QString lower32 = QStringLiteral("йцукенгшщзхъэждлорпавыфячсмитьбю");
const QString lower27 = QStringLiteral("йцукенгшщзфывабпролдячсмить");

QString upperBy(const QString &text, bool (*isLower)(QChar))
{
    QString out = text;
    for (QChar &c : out) {
        if (isLower(c))
            c = c.toUpper();
    }
    return out;
}

QString capitaliseFirstBy(const QString &text, bool (*isLower)(QChar))
{
    // Only the first character is examined. An empty text, or one that starts with any other
    // character, comes back unchanged.
    if (text.isEmpty() || !isLower(text.front()))
        return text;
    QString out = text;
    out[0] = out[0].toUpper();
    return out;
}

// Russian capitals and the Latin capitals on the same keys.
const QString russianKeys = QStringLiteral("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ");
const QString latinKeys = QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNM");

} // namespace

bool isRussianLower32(QChar c)
{
    return lower32.contains(c);
}

QString upperRussian32(const QString &text)
{
    return upperBy(text, isRussianLower32);
}

QString capitaliseFirst(const QString &text)
{
    return capitaliseFirstBy(text, isRussianLower32);
}

bool isRussianLower27(QChar c)
{
    return lower27.contains(c);
}

QString upperRussian27(const QString &text)
{
    return upperBy(text, isRussianLower27);
}

QString capitaliseFirst27(const QString &text)
{
    return capitaliseFirstBy(text, isRussianLower27);
}

QChar latinOnSameKey(QChar c)
{
    // The character is upper-cased before the lookup so both cases map: 'ц' becomes 'Ц' at index 1
    // and gives 'W'. A letter missing from the table, such as х, comes back as given, in its
    // original case.
    const qsizetype i = russianKeys.indexOf(c.toUpper());
    return i < 0 ? c : latinKeys.at(i);
}

QString latinOnSameKeys(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = latinOnSameKey(c);
    return out;
}

} // namespace Letters
