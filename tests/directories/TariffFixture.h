#pragma once

// A clinic with the fund's tariff files written into its database directory.
#include "TestKit.h"
#include "platform/CodePage.h"
#include "platform/Dbf.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

namespace tariffs {

inline const QStringList tariffNames = { "KD", "KV", "KDI", "KVI", "GD", "GV", "GDI", "GVI", "RD", "RV",
    "RDI", "RVI", "SD", "SV", "SDI", "SVI", "HD", "HV", "HDI", "HVI", "DD", "DV", "DDI", "DVI" };

// The fields of FYS.DBF as the fund sends it; FYSB.DBF lacks PVID and KOD_USL_MZ.
inline QList<DbfField> fysFields(bool federal = true, int nameWidth = 254)
{
    QList<DbfField> f = { { "KOD_SP", 'C', 3 }, { "KOD_USL", 'C', 8 }, { "NAME_YSL", 'C', nameWidth },
        { "RZ", 'C', 1 }, { "TYP", 'C', 3 }, { "KLAS", 'C', 3 }, { "VID", 'C', 5 }, { "OMS", 'C', 1 },
        { "POS", 'C', 1 }, { "MKR", 'C', 5 }, { "VRVR", 'N', 8, 2 }, { "VRSS", 'N', 8, 2 } };
    for (const QString &t : tariffNames)
        f << DbfField { t, 'N', 12, 4 };
    if (federal)
        f << DbfField { "PVID", 'C', 3 } << DbfField { "KOD_USL_MZ", 'C', 16 };
    return f;
}

// A record by field name; a number given as text goes in as those bytes, right-justified.
using Record = QVariantMap;

inline Record service(
    const QString &code, const QString &federal, const QString &name, const QString &kd = "100.5")
{
    return { { "KOD_USL", code }, { "KOD_USL_MZ", federal }, { "NAME_YSL", name }, { "KOD_SP", "001" },
        { "OMS", "+" }, { "POS", "+" }, { "VRVR", "1.25" }, { "VRSS", "1.5" }, { "KD", kd }, { "DVI", "7" } };
}

inline void writeDbf(const QString &path, const QList<DbfField> &fields, const QList<Record> &records,
    CodePage page = CodePage::Cp866)
{
    DbfWriter w(path, fields, page);
    for (const Record &r : records) {
        for (auto it = r.begin(); it != r.end(); ++it) {
            const int i = w.fieldIndex(it.key());
            if (i < 0)
                continue;
            const DbfField &f = w.fields()[i];
            const QString text = it.value().toString();
            if (f.type == 'C') {
                w.setText(i, text);
            } else {
                const QByteArray bytes = encodeText(text, page);
                w.setRaw(i, QByteArray(qMax<qsizetype>(0, f.length - bytes.size()), ' ') + bytes);
            }
        }
        w.appendRecord();
    }
    w.commit();
}

// Edition k of the OMS directory: k + 2 services "Sk0", "Sk1", ...
inline QList<Record> edition(int k)
{
    QList<Record> records;
    for (int j = 0; j < k + 2; ++j)
        records << service(QStringLiteral("S%1%2").arg(k).arg(j), QStringLiteral("B01.%1.%2").arg(k).arg(j),
            QStringLiteral("Услуга %1.%2").arg(k).arg(j));
    return records;
}

// Rows of a dated table by edition: "Da_n Da_k count" ("-" for an open end), by Da_n.
inline QString editions(TableSet &db, const QString &table = QStringLiteral("fys"))
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Da_n\", \"Da_k\", COUNT(*) FROM \"%1\" GROUP BY \"Da_n\", "
                                         "\"Da_k\" ORDER BY \"Da_n\", \"Da_k\"")
                              .arg(table));
    QStringList out;
    while (q.next()) {
        const QDate end = Stored::toDate(q.value(1));
        out << QStringLiteral("%1 %2 %3")
                   .arg(Stored::toDate(q.value(0)).toString(Qt::ISODate),
                       end.isValid() ? end.toString(Qt::ISODate) : QStringLiteral("-"))
                   .arg(q.value(2).toInt());
    }
    return out.join(QLatin1Char('|'));
}

inline QString dbFile(TestClinic &c, const QString &name)
{
    return QDir(c.dbDir()).filePath(name);
}

} // namespace tariffs
