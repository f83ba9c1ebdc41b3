/*
 * Lists the compan rows of the local territory and checks an insurer code against them, reading
 * the directory anew on each check and comparing codes as trimmed InsurerCode values.
 */
#include "db/InsurerCode.h"

#include "platform/Error.h"
#include "platform/TableSet.h"

QList<CodedValue> localInsurers(const TableSet &db)
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT \"Kod_Kom\", \"Name\" FROM \"compan\" WHERE \"Kod_ter\" = ? ORDER BY %1")
            .arg(db.rowIdentity()),
        { QString::fromLatin1(CodedValues::localTerritory) });
    QList<CodedValue> insurers;
    while (q.next())
        insurers.append({ Stored::toText(q.value(0)), Stored::toText(q.value(1)) });
    return insurers;
}

void requireLocalInsurer(const TableSet &db, const InsurerCode &insurer)
{
    for (const CodedValue &local : localInsurers(db)) {
        // Both sides are InsurerCode, so a stored "2778 " matches a typed "2778".
        if (InsurerCode(local.code) == insurer)
            return;
    }
    throw Error(QStringLiteral("Страховая компания с кодом \"%1\" не найдена среди страховых компаний "
                               "территории %2 (справочник compan)")
                    .arg(insurer.text(), QString::fromLatin1(CodedValues::localTerritory)));
}
