#pragma once

#include <QSaveFile>
#include <QString>
#include <QXmlStreamWriter>

// An XML file of the regional system's exchange as it sends them: declared
// windows-1251 and written in that code page. Elements stream through a small
// buffer into the file, so a package of any size takes little memory; the file
// takes its place on finish().
class DemoRmisXml
{
public:
    explicit DemoRmisXml(const QString &path);

    void start(const QString &name);
    void end();
    // An element with its text; an empty text gives an empty element.
    void element(const QString &name, const QString &text);
    void finish();

private:
    void flush();
    [[noreturn]] void fail() const;

    QSaveFile m_file;
    QString m_buffer;
    QXmlStreamWriter m_xml;
};
