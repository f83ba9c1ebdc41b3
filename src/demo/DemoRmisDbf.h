#pragma once

#include "platform/Dbf.h"

#include <QVariantList>

// A new dBASE file of the demo clinic: the fields in order, rows given as
// values in that order, put in place on commit().
class DemoDbfFile
{
public:
    DemoDbfFile(const QString &path, const QList<DbfField> &fields, CodePage page)
        : m_writer(path, fields, page)
    {
    }
    void add(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_writer.setValue(i, values[i]);
        m_writer.appendRecord();
    }
    void commit() { m_writer.commit(); }

    static DbfField character(const char *name, int width)
    {
        return DbfField { QString::fromLatin1(name), 'C', width, 0, 0 };
    }
    static DbfField numeric(const char *name, int width, int decimals = 0)
    {
        return DbfField { QString::fromLatin1(name), 'N', width, decimals, 0 };
    }
    static DbfField date(const char *name) { return DbfField { QString::fromLatin1(name), 'D', 8, 0, 0 }; }

private:
    DbfWriter m_writer;
};
