#pragma once

#include "platform/Listing.h"

#include <QString>

class TableSet;

// One error found in an RMIS package, as its row of the error table temp_xml.
struct RmisError
{
    QString element;                       // IM_POL: the element the error is about
    QString container;                     // BAS_EL: "SCHET", "PACIENT", "Z_SL", "USL"
    QString record = QStringLiteral("0");  // N_ZAP: "0" for account errors
    int caseNumber = 0;                    // IDCASE: 0 outside a case
    QString service = QStringLiteral("0"); // IDSERV: "0" outside a service
    QString comment;                       // COMMENT: the short text
};

// The error protocol of the conversion and the register builder: each error
// is a line of the error list "ошибки.txt" (windows-1251, first line "Дата
// формирования " and today) and a row of temp_xml with its running number,
// from 1. Both are made anew when the protocol starts; the list takes its
// place when the protocol is finished or dropped (an operation that stops
// keeps the errors it found).
class ErrorProtocol
{
public:
    ErrorProtocol(TableSet &set, const QString &listPath);

    void add(const QString &line, const RmisError &error);
    int count() const { return m_count; }
    // A line of the error list that is not an error (a summary).
    void writeLine(const QString &line) { m_list.writeLine(line); }
    // Puts the error list in place; an Error naming it when that fails.
    void finish();

private:
    TableSet &m_set;
    Listing m_list;
    int m_count = 0;
};
