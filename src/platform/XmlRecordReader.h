#pragma once

#include "platform/XmlNode.h"

#include <QStringList>
#include <memory>

class QFile;
class QXmlStreamReader;
class XmlNameCache;

// Reads an RMIS XML file one record at a time, so that memory stays small
// whatever the file's size. The records are the elements named by the record
// path under the document element ("ZAP", "PERS", "EMPLOYEES/EMPLOYEE"): the
// first one with that name and every element sibling after it of that name
// (siblings of another name are skipped). What stands before the first record
// is kept as the header.
//
// The file is read in the encoding it declares (windows-1251 or UTF-8 in any
// letter case, a byte order mark allowed; no declaration means UTF-8); the
// reader only reports that encoding, judging it is the caller's business.
// Malformed XML, an encoding that cannot be decoded or a missing file is an
// Error naming the file, the line and the problem.
class XmlRecordReader
{
public:
    XmlRecordReader(const QString &path, const QString &recordPath);
    ~XmlRecordReader();
    XmlRecordReader(const XmlRecordReader &) = delete;
    XmlRecordReader &operator=(const XmlRecordReader &) = delete;

    const QString &fileName() const { return m_fileName; }
    // As the declaration spells it; empty when the file declares none.
    QString declaredEncoding() const { return m_encoding; }
    // How far the reading has come, for a progress bar.
    qint64 bytesRead() const;
    qint64 fileSize() const;

    // The document element with the children read before the first record
    // (ZGLV, SCHET; the record's containers hold what preceded the records).
    const XmlNode &header() const;

    // The next record, or nothing after the last one (then the rest of the
    // file has been checked too). The previous record's nodes are then gone.
    const XmlNode *next();

private:
    void readHeader();
    void readToEnd();
    [[noreturn]] void failXml();

    enum class State { AtRecord, BetweenRecords, Done };

    QString m_fileName;
    QStringList m_recordPath;
    QString m_encoding;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QXmlStreamReader> m_xml;
    std::unique_ptr<XmlNameCache> m_names;
    std::vector<XmlNode> m_headerNodes;
    std::vector<XmlNode> m_recordNodes;
    State m_state = State::Done;
    qint64 m_size = 0;
};
