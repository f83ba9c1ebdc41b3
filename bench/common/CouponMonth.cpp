/*
 * Builds benchmark data. fillCouponMonth writes made-up coupons into stat, each with its service
 * lines in usl_od; every fifth coupon also gets a companion diagnosis and every fiftieth a
 * referral. makeBenchStart prepares a start directory whose veldora.ini points IBDBase at a db
 * folder holding a newly created clinic database.
 */
#include "common/CouponMonth.h"

#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/RowInserter.h"

#include <QDate>
#include <QDir>
#include <QFile>

void fillCouponMonth(TableSet &db, int coupons, int linesPerCoupon)
{
    // Every insert below runs inside this one transaction, which is committed once after the loop.
    WriteTransaction tx(db);
    RowInserter stat(db, Catalogue::table(QStringLiteral("stat")),
        { QStringLiteral("Nub_k"), QStringLiteral("Fam"), QStringLiteral("Im"), QStringLiteral("D_za"),
            QStringLiteral("D_os"), QStringLiteral("D_zapol"), QStringLiteral("Sn_pol"),
            QStringLiteral("Vid_o"), QStringLiteral("Terr"), QStringLiteral("St") });
    RowInserter lines(db, Catalogue::table(QStringLiteral("usl_od")),
        { QStringLiteral("Iden"), QStringLiteral("O_s"), QStringLiteral("K_vr"), QStringLiteral("K_usl_mz"),
            QStringLiteral("D_okaz"), QStringLiteral("Diag"), QStringLiteral("Kol"), QStringLiteral("Sn_pol"),
            QStringLiteral("Nub_k") });
    RowInserter soput(db, Catalogue::table(QStringLiteral("soput")),
        { QStringLiteral("Iden"), QStringLiteral("Diag"), QStringLiteral("Nub_k") });
    RowInserter napr(db, Catalogue::table(QStringLiteral("napr")),
        { QStringLiteral("IDENT"), QStringLiteral("NAPR_V"), QStringLiteral("NAPR_DATE") });
    const QDate month(2019, 3, 1);
    for (int i = 0; i < coupons; ++i) {
        // Dates cycle through the first 28 days of March; coupon 30, for example, falls on 3 March
        // because 30 % 28 = 2.
        const QDate d = month.addDays(i % 28);
        const QString card = QString::number(100000 + i);
        // The value returned for the new coupon is stored as Iden in each of its lines, companion
        // diagnoses and referral, which links them to it.
        const qint64 iden = stat.insertValues(
            { card, QStringLiteral("Иванов"), QStringLiteral("Иван"), d, QStringLiteral("J06.9"), d,
                QStringLiteral("1234567890123456"), QStringLiteral("1"), QStringLiteral("1137"), 350.5 });
        for (int l = 0; l < linesPerCoupon; ++l)
            lines.insertValues({ iden, QStringLiteral("1"), QString::number(100 + l % 7),
                QStringLiteral("B01.047.00%1").arg(l), d, QStringLiteral("J06.9"), 1,
                QStringLiteral(" 1234567890123456"), card });
        if (i % 5 == 0)
            soput.insertValues({ iden, QStringLiteral("K02.1"), card });
        if (i % 50 == 0)
            napr.insertValues({ iden, 1, d });
    }
    tx.commit();
}

QString makeBenchStart(const QString &root)
{
    QDir(root).mkpath(QStringLiteral("db"));
    QFile ini(QDir(root).filePath(QStringLiteral("veldora.ini")));
    // If veldora.ini cannot be opened it is simply not written, and the database is still created.
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Options]\nIBDBase=db\n");
    const QString dir = QDir(root).filePath(QStringLiteral("db"));
    ClinicDatabase::create(dir);
    return dir;
}
