#pragma once

// Four coupons of March 2024 for the browser tests, chosen so that every
// search order puts them differently:
//   by Iden:          local, refused, paid, unfilled
//   by card:          local "100", paid "100", unfilled "300", refused "ка12"
//   by policy:        local "АБ 123456", paid "АБ 654321", refused "ВГ 777", unfilled "ДЕ 1"
//   by filling date:  unfilled (none), refused 02.03, local 05.03, paid 10.03
// The local coupon carries a row in every dependent table and a companion
// diagnosis with a line dated after its main lines.
#include "entry/EntryFixture.h"

namespace BrowserFixture {

struct Coupons
{
    qint64 local = 0, refused = 0, paid = 0, unfilled = 0;
};

inline Coupons fill(TestClinic &clinic)
{
    EntryFixture::fill(clinic);
    clinic.insert(QStringLiteral("m_work"), { { "Name_w", "Завод" } });
    clinic.insert(QStringLiteral("mo_reestr"), { { "KOD_MO", "110001" }, { "NAME_S", "ГП № 1" } });
    TableSet &db = clinic.db();
    Coupons c;
    c.local = CouponBuilder(db)
                  .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 17))
                  .policy("АБ 123456")
                  .card("100")
                  .visit(QDate(2024, 3, 1), "J06.9")
                  .filled(QDate(2024, 3, 5))
                  .set("Mkod", "110001")
                  .line("101", "B01.047.001", QDate(2024, 3, 1))
                  .line("101", "B01.047.001", QDate(2024, 3, 3))
                  .companion("K02.1")
                  .line("102", "B01.064.002", QDate(2024, 3, 4), 1, "2", "K02.1")
                  .companion("K05.0")
                  .line("102", "B01.064.002", QDate(2024, 3, 2), 1, "2", "K05.0")
                  .referral(1, QDate(2024, 3, 1), "110002")
                  .prescription("QW", "123", QDate(2024, 3, 1))
                  .parent("Иванова", "Мария", "Петровна", QDate(1960, 1, 1))
                  .save();
    clinic.insert(QStringLiteral("onko_sl"), { { "IDENT", c.local }, { "DS1_T", 1 }, { "STAD", 3 } });
    clinic.insert(QStringLiteral("consil"), { { "IDENT", c.local }, { "PR_CONS", 2 } });
    c.refused = CouponBuilder(db)
                    .patient("Петров", "Пётр", "", "М", QDate(1970, 1, 2))
                    .policy("ВГ 777")
                    .card("ка12")
                    .visit(QDate(2024, 2, 20), "J06.9")
                    .filled(QDate(2024, 3, 2))
                    .set("Terr", "4501")
                    .set("Company", "0001")
                    .set("K_SUM", "4501-77")
                    .set("St_Mek", 150.0)
                    .line("101", "B01.047.001", QDate(2024, 2, 20))
                    .save();
    c.paid = CouponBuilder(db)
                 .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 17))
                 .policy("АБ 654321")
                 .card("100")
                 .visit(QDate(2024, 3, 10), "K02.1")
                 .filled(QDate(2024, 3, 10))
                 .set("Vid_o", "3")
                 .set("Vet", 1)
                 .save();
    c.unfilled = CouponBuilder(db)
                     .patient("Сидорова", "Анна", "", "Ж", QDate(1990, 7, 7))
                     .policy("ДЕ 1")
                     .card("300")
                     .visit(QDate(2024, 3, 12), "J06.9")
                     .set("D_zapol", QVariant())
                     .save();
    return c;
}

// Rows a coupon has left in its own and every dependent table.
inline int rowsOf(TestClinic &clinic, qint64 iden)
{
    int rows = 0;
    for (const char *table : { "stat", "usl_od", "soput", "recepr", "family" })
        rows += clinic.value(QStringLiteral("SELECT count(*) FROM %1 WHERE Iden = ?").arg(table), { iden })
                    .toInt();
    for (const char *table : { "napr", "onko_sl", "consil" })
        rows += clinic.value(QStringLiteral("SELECT count(*) FROM %1 WHERE IDENT = ?").arg(table), { iden })
                    .toInt();
    return rows;
}

} // namespace BrowserFixture
