#pragma once

#include <QByteArray>
#include <QString>

// The two code pages the system exchanges texts in.
enum class CodePage { Cp1251, Cp866 };

QString decodeText(QByteArrayView bytes, CodePage page);
QByteArray encodeText(QStringView text, CodePage page);
