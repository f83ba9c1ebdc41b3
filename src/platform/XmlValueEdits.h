#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class XmlNode;

// Values written back into an XML file read by XmlRecordReader (amounts of a
// case file): the file is streamed into its new copy with only the chosen
// element values replaced; every other byte stays as it was. Elements that are
// missing are not created. The file may be in windows-1251 or in UTF-8 (with or
// without a byte order mark), as it declares.
class XmlValueEdits
{
public:
    // The new value of an element without child elements, escaped and written
    // in the file's encoding. A later value for the same element replaces the earlier.
    void replace(const XmlNode &element, const QString &value);
    bool isEmpty() const { return m_edits.empty(); }

    // Writes the source with the values replaced into the target, which may be
    // the source itself; the target is replaced only once it is complete.
    void apply(const QString &sourcePath, const QString &targetPath) const;

private:
    struct Edit
    {
        qint64 startTagEnd; // characters, then bytes once the file is known
        qint64 endTagEnd;
        QByteArray name;
        QString value; // escaped
    };
    // Turns the edits' character offsets into byte offsets of a UTF-8 file.
    static void toUtf8Offsets(std::vector<Edit> &edits, const QString &path, qint64 bomBytes);

    std::vector<Edit> m_edits;
};
