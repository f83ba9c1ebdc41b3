#pragma once

#include "platform/XmlNode.h"

#include <QStringList>
#include <memory>

class QFile;
class QXmlStreamReader;

// Reads an RMIS XML file one record at a time, so that memory stays small
// whatever the file's size. The records are the elements named by the record
// path under the document element ("ZAP", "PERS", "EMPLOYEES/EMPLOYEE"): the
// first one with that name and every element sibling after it, whatever its
// name. What stands before the first record is kept as the header.
//
// The file must declare the encoding windows-1251 (in any case). Malformed
// XML, another encoding or a missing file is an Error naming the file, the
// line and the problem.
class XmlRecordReader
{
public:
    XmlRecordReader(const QString &path, const QString &recordPath);
    ~XmlRecordReader();
    XmlRecordReader(const XmlRecordReader &) = delete;
    XmlRecordReader &operator=(const XmlRecordReader &) = delete;

    const QString &fileName() const { return m_fileName; }
    QString declaredEncoding() const { return m_encoding; }

    // The document element with the children read before the first record
    // (ZGLV, SCHET; the record's containers hold what preceded the records).
    const XmlNode &header() const;

    // The next record, or nothing after the last one (then the rest of the
    // file has been checked too). The previous record's nodes are then gone.
    const XmlNode *next();

private:
    void readHeader();
    void checkEncoding();
    void readToEnd();
    [[noreturn]] void failXml();

    enum class State { AtRecord, BetweenRecords, Done };

    QString m_fileName;
    QStringList m_recordPath;
    QString m_encoding;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QXmlStreamReader> m_xml;
    std::vector<XmlNode> m_headerNodes;
    std::vector<XmlNode> m_recordNodes;
    State m_state = State::Done;
};
