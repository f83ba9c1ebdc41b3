#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class XmlNode;

// Values written back into an XML file read by XmlRecordReader (amounts of a
// case file): the file is streamed into its new copy with only the chosen
// element values replaced; every other byte stays as it was. Elements that are
// missing are not created.
class XmlValueEdits
{
public:
    // The new value of an element without child elements, escaped and written
    // in windows-1251. A later value for the same element replaces the earlier.
    void replace(const XmlNode &element, const QString &value);
    bool isEmpty() const { return m_edits.empty(); }

    // Writes the source with the values replaced into the target, which may be
    // the source itself; the target is replaced only once it is complete.
    void apply(const QString &sourcePath, const QString &targetPath) const;

private:
    struct Edit
    {
        qint64 startTagEnd;
        qint64 endTagEnd;
        QByteArray name;
        QByteArray value;
    };
    std::vector<Edit> m_edits;
};
