#pragma once

#include <QString>

// The fixed letter tables of the entry fields.
namespace Letters {

// The 32 lower-case Russian letters that fields capitalise ("ё" is not among them).
bool isRussianLower32(QChar c);
// Every one of the 32 lower-case Russian letters replaced by its capital.
QString upperRussian32(const QString &text);
// The first character capitalised when it is one of the 32 letters.
QString capitaliseFirst(const QString &text);
// The 27 lower-case letters of the population search (й ц у к е н г ш щ з ф ы
// в а б п р о л д я ч с м и т ь: the 32 without х, ъ, ж, э, ю).
bool isRussianLower27(QChar c);
QString upperRussian27(const QString &text);
QString capitaliseFirst27(const QString &text);
// A Russian letter (either case) replaced by the capital Latin letter on the
// same key (Й→Q, Ц→W, ... Ь→M); other characters unchanged.
QChar latinOnSameKey(QChar c);
QString latinOnSameKeys(const QString &text);

} // namespace Letters
