/*
 * Reads an INI file into a flat hash keyed by the section and key, upper-cased, trimmed and joined
 * by a newline, so lookups ignore case and surrounding spaces. The bytes are decoded as UTF-8 if
 * that gives no error, otherwise as Windows-1251, and a leading BOM is dropped.
 */
#include "platform/IniFile.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString decodeIni(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeText(bytes, CodePage::Cp1251);
}

QString keyOf(const QString &section, const QString &key)
{
    // Section "db" with key "Path " gives "DB\nPATH". A newline cannot occur inside a split line,
    // so the two parts never run together.
    return section.trimmed().toUpper() + QLatin1Char('\n') + key.trimmed().toUpper();
}

} // namespace

IniFile IniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

IniFile IniFile::parse(const QByteArray &bytes)
{
    IniFile ini;
    QString text = decodeIni(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Lines are split on LF only. Trimming also removes the CR of CR LF endings.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no '=', or one that starts with '=', has no key and is skipped.
        if (eq <= 0)
            continue;
        const QString k = keyOf(section, line.left(eq));
        // On a duplicate key within a section, the first value is kept.
        if (!ini.m_values.contains(k))
            ini.m_values.insert(k, line.mid(eq + 1).trimmed());
    }
    return ini;
}

QString IniFile::value(const QString &section, const QString &key) const
{
    return m_values.value(keyOf(section, key));
}
