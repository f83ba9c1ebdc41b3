#pragma once

#include <QHash>
#include <QString>

// A plain INI reader: section and key names compare without regard to case,
// values are taken raw (backslashes stay), UTF-8 when valid, else Windows-1251.
class IniFile
{
public:
    static IniFile load(const QString &path); // an absent file reads as empty
    static IniFile parse(const QByteArray &bytes);

    QString value(const QString &section, const QString &key) const;

private:
    QHash<QString, QString> m_values; // "section\nkey" in upper case -> value
};
