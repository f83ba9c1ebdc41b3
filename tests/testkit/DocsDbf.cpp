/*
 * Creates docs.dbf in the database directory with five fixed fields in code page 866, appends one
 * record per row in list order, and commits once at the end.
 */
#include "DocsDbf.h"

#include "platform/Dbf.h"

#include <QDir>

void writeDocsDbf(const QString &dbDir, const QList<DocsDbfRow> &rows)
{
    DbfWriter w(QDir(dbDir).filePath(QStringLiteral("docs.dbf")),
        { { QStringLiteral("C_DOC"), 'N', 4, 0, 0 }, { QStringLiteral("NAIM_PFR"), 'C', 16, 0, 0 },
            { QStringLiteral("NAIM_FULL"), 'C', 75, 0, 0 }, { QStringLiteral("SH_SER"), 'C', 8, 0, 0 },
            { QStringLiteral("SH_NOM"), 'C', 8, 0, 0 } },
        CodePage::Cp866);
    for (const DocsDbfRow &row : rows) {
        w.setValue(0, row.code);
        w.setText(1, row.name);
        // The one name fills both the 16-character short field and the 75-character full field.
        w.setText(2, row.name);
        w.setText(3, row.seriesMask);
        w.setText(4, row.numberMask);
        w.appendRecord();
    }
    w.commit();
}
