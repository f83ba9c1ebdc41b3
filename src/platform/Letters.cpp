#include "platform/Letters.h"

namespace Letters {

namespace {

const QString lower32 = QStringLiteral("йцукенгшщзхъэждлорпавыфячсмитьбю");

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
    QString out = text;
    for (QChar &c : out) {
        if (isRussianLower32(c))
            c = c.toUpper();
    }
    return out;
}

QString capitaliseFirst(const QString &text)
{
    if (text.isEmpty() || !isRussianLower32(text.front()))
        return text;
    QString out = text;
    out[0] = out[0].toUpper();
    return out;
}

QChar latinOnSameKey(QChar c)
{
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
