#pragma once

#include <QList>
#include <QString>

// One identity document of docs.dbf: its code, its name (short and full
// alike) and the masks of its series and number.
struct DocsDbfRow
{
    int code;
    QString name;
    QString seriesMask;
    QString numberMask;
};

// Writes docs.dbf, in code page 866 as the fund ships it, into the database
// directory.
void writeDocsDbf(const QString &dbDir, const QList<DocsDbfRow> &rows);
