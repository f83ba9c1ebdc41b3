#pragma once

#include "db/CodedValues.h"

#include <QList>
#include <QString>

class TableSet;

// The code of an insurer (compan.Kod_Kom, stat.Company) as a field, a
// command option or a list's code gives it, trimmed once here: "2778 " and
// "2778" are the same insurer.
class InsurerCode
{
public:
    InsurerCode() = default;
    explicit InsurerCode(const QString &text)
        : m_text(text.trimmed())
    {
    }
    explicit InsurerCode(const char *code)
        : InsurerCode(QString::fromLatin1(code))
    {
    }

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    friend bool operator==(const InsurerCode &, const InsurerCode &) = default;

private:
    QString m_text;
};

// The insurers of the local territory (compan rows of Kod_ter
// CodedValues::localTerritory) in table order: code and name.
QList<CodedValue> localInsurers(const TableSet &db);

// Refuses, naming it, an insurer that is none of the local territory's.
void requireLocalInsurer(const TableSet &db, const InsurerCode &insurer);
