#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSqlRecord;

// One row of the error table temp_xml: its values as text (integers in
// decimal, an absent value empty).
struct ControlProtocolRow
{
    QString oshib;
    QString imPol;
    QString basEl;
    QString nZap;
    QString idcase;
    QString idserv;
    QString comment;

    static ControlProtocolRow fromRecord(const QSqlRecord &record);
};

// The control protocol (the V file) written beside a case file: Windows-1251,
// values upper-cased and then escaped, empty values left out, no line break
// after the closing tag.
QByteArray controlProtocolBytes(
    const QString &protocolName, const QString &caseFileName, const QList<ControlProtocolRow> &rows);

// Writes the protocol anew at its path; the bare names of both files go into it.
void writeControlProtocol(
    const QString &protocolPath, const QString &caseFilePath, const QList<ControlProtocolRow> &rows);
