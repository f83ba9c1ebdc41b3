/*
 * Reads the first D_LPU row in row-identity order into ClinicData. An empty table leaves every
 * field at its default.
 */
#include "billing/ClinicData.h"

#include "platform/TableSet.h"

ClinicData ClinicData::load(const TableSet &db)
{
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT \"OGRN\", \"Name\", \"Name_kr\", \"Adres\", \"Tel\", \"INN\", \"Kpp\", \"BIK\", \"Rach_Sh\","
        " \"GL_Vr\", \"GL_Bux\", \"NDog\", \"GS\", \"Mkod\", \"Pr_fin\", \"pr_tr\", \"rent\""
        " FROM \"D_LPU\" ORDER BY %1 LIMIT 1")
                              .arg(db.rowIdentity()));
    ClinicData c;
    if (!q.next())
        return c;
    // The pointers follow the SELECT order of the first fourteen columns, and the three integers
    // after them continue the same index. Any change to the query must keep both lists in step.
    QString *texts[] = { &c.ogrn, &c.name, &c.shortName, &c.address, &c.phone, &c.inn, &c.kpp, &c.bik,
        &c.account, &c.chief, &c.accountant, &c.contract, &c.gs, &c.mkod };
    int column = 0;
    for (QString *t : texts)
        *t = Stored::toText(q.value(column++));
    c.perHeadFinancing = q.value(column++).toInt();
    c.roundTheClock = q.value(column++).toInt();
    c.radiologyPerLine = q.value(column++).toInt();
    return c;
}
