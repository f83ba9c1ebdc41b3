#pragma once

#include "platform/Money.h"

#include <QString>

class DbfRecord;

// Reading the fund's DBF files of a folder.

// The file of that name in the folder, its letters in any case; empty when
// there is none.
QString findFileAnyCase(const QString &dir, const QString &name);
// The same, with an Error naming the file when there is none.
QString requireFileAnyCase(const QString &dir, const QString &name);

// The amount of a numeric field read exactly from its text ("  12.5000"); a
// blank field or a text that is no number gives 0 and, when ok is given, false.
Money exactMoney(const DbfRecord &record, int field, bool *ok = nullptr);
