#pragma once

#include <QString>

struct DemoRmisMonth;
class TableSet;

// The territorial fund's answers about the coupons of a demo month, as they
// come back to the clinic.
struct DemoFundAnswer
{
    QString path;
    int rows = 0;
};

// The answer to the identification package of the month (the coupons that
// package takes: local ones without an attachment, non-resident ones without
// K_SUM): the zip "pol" + Mkod + "i.zip" holding a coupon table stat in the
// clinic layout. A local patient found in the population by name and birth
// date gets the policy, insurer and attachment the population holds; a
// non-resident keeps territory and insurer, a few are answered with the
// insurer code 1024 (no valid insurer). Made in folder.
DemoFundAnswer writeDemoIdentificationAnswer(
    const QString &folder, const TableSet &db, const DemoRmisMonth &month);

// The MEK result of the month: "mek.dbf" (code page 866) in folder, refusing
// the cost (or half of it) of a few local coupons of the month, and
// one row of another clinic (its OGRN) that the intake leaves alone.
DemoFundAnswer writeDemoMekResult(const QString &folder, const TableSet &db, const DemoRmisMonth &month);
