#pragma once

// A small clinic for the coupon checks: the test kit's directories and a few
// more tariffs, staff and diagnoses; March 2019 as the period; today fixed at
// 10.04.2019; a patient whose coupons pass every check unless a case changes them.
#include "platform/Clock.h"
#include "testkit/DocsDbf.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace CheckFixture {

inline const QDate today(2019, 4, 10);
inline QDate march(int day)
{
    return QDate(2019, 3, day);
}
inline const QDate birth(1980, 5, 17);

inline void fillDirectories(TestClinic &clinic)
{
    Clock::setToday(today);
    clinic.fillDirectories();
    clinic.insert("fys",
        { { "Kod_us_mz", "B01.047.002" }, { "Kod_usl", "1002" }, { "Da_n", QDate(2019, 1, 1) },
            { "Kod_sp", "027" }, { "OMS", "+" }, { "Pos", "+" } });
    clinic.insert("fys",
        { { "Kod_us_mz", "B01.001.001" }, { "Kod_usl", "1003" }, { "Da_n", QDate(2019, 1, 1) },
            { "Kod_sp", "001" }, { "OMS", "+" }, { "Pos", "+" } });
    // Services that are no visits: a therapist's and an obstetrician's.
    clinic.insert("fys",
        { { "Kod_us_mz", "A11.12.009" }, { "Kod_usl", "2001" }, { "Da_n", QDate(2019, 1, 1) },
            { "Kod_sp", "027" }, { "OMS", "+" }, { "Pos", "-" } });
    clinic.insert("fys",
        { { "Kod_us_mz", "A04.20.001" }, { "Kod_usl", "2002" }, { "Da_n", QDate(2019, 1, 1) },
            { "Kod_sp", "001" }, { "OMS", "+" }, { "Pos", "-" } });
    // A visit tariff that ended before the period.
    clinic.insert("fys",
        { { "Kod_us_mz", "B01.047.009" }, { "Kod_usl", "1009" }, { "Da_n", QDate(2018, 1, 1) },
            { "Da_k", QDate(2018, 12, 31) }, { "Kod_sp", "027" }, { "OMS", "+" }, { "Pos", "+" } });
    clinic.insert("ffiov", { { "ShFiov", "103" }, { "Grypp", "1" }, { "Spez", "001" } });
    clinic.insert("ffiov", { { "ShFiov", "104" }, { "Grypp", "1" }, { "Spez", "027" } });
    clinic.insert("ffiov", { { "ShFiov", "202" }, { "Grypp", "2" }, { "Spez", "001" } });
    clinic.insert("nozolog", { { "Code", "N76.0" }, { "Oms", "+" } });
}

// The budget licences (Mz "2" or "3") and ambulatory MES the checks of the
// other payment kinds read, beside the test kit's OMS licence of "027":
// therapy "027" at the clinic's level (Г, 4) and obstetrics "001" at level 3;
// "029" at level 5; "031" ending on 04.03.2019; "033" of level 5 then one
// without a level letter; "034" only without one; "040" only for OMS.
// J06.9 has two ambulatory MES that fit an adult treated by "027" and three
// that do not (child, level 5, no budget licence).
inline const QString fittingMes = QStringLiteral("40002710001");
inline void fillMesDirectories(TestClinic &clinic)
{
    const auto licence = [&](const QString &specialty, const QString &level, const QString &mz,
                             const QDate &to = QDate(2030, 12, 31)) {
        clinic.insert("licen",
            { { "OGRN", "1021100000001" }, { "ShSp", specialty }, { "Urov", level }, { "Vozr", "О" },
                { "D_na", QDate(2010, 1, 1) }, { "D_k", to }, { "Mz", mz } });
    };
    licence("027", "г", "2");
    licence("001", "Р", "3");
    licence("029", "К", "2");
    licence("031", "Г", "2", march(4));
    licence("033", "К", "2");
    licence("033", "X", "2");
    licence("034", "X", "3");
    licence("040", "Г", "1");
    for (const QString mes : { "40002710001", "40002720001", "50002710001", "40004010001", "40002710002" })
        clinic.insert("amb_mes", { { "Mkb", "J06.9" }, { "Mes", mes } });
}

// A coupon of the clinic's usual patient, card 100, visit and filling on 04.03.2019.
inline CouponBuilder coupon(TestClinic &clinic, const QString &card = QStringLiteral("100"),
    const QDate &visit = march(4), const QString &kind = QStringLiteral("1"))
{
    CouponBuilder b(clinic.db());
    b.patient("Иванов", "Иван", "Иванович", "М", birth)
        .policy("АБ 123456")
        .card(card)
        .visit(visit, "J06.9")
        .set("Vid_o", kind);
    return b;
}

// The lines of a listing file: Windows-1251, each ending in CR LF.
inline QStringList listingLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return { QStringLiteral("<no file %1>").arg(path) };
    const QByteArray bytes = f.readAll();
    QStringDecoder decoder("windows-1251");
    QString text = decoder.decode(bytes);
    if (!text.endsWith(QStringLiteral("\r\n")))
        return { QStringLiteral("<no CR LF at the end>") };
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

inline void copyErrorTemplate(const QString &startDir)
{
    QDir().mkpath(startDir + QStringLiteral("/Шаблоны"));
    QFile::copy(QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны/ошибки.xlsx"),
        startDir + QStringLiteral("/Шаблоны/ошибки.xlsx"));
}

// docs.dbf with the document types the non-resident check reads.
inline void writeDocumentTypes(const QString &dbDir)
{
    writeDocsDbf(dbDir,
        { { 3, QStringLiteral("СВИД О РОЖДЕНИИ"), QStringLiteral("R-ББ"), QStringLiteral("999999") },
            { 9, QStringLiteral("ИНОСТР ПАСПОРТ"), QStringLiteral("SSSSSSSS"), QStringLiteral("00000000") },
            { 14, QStringLiteral("ПАСПОРТ РОССИИ"), QStringLiteral("99 99"), QStringLiteral("999999") },
            { 21, QStringLiteral("БЕЗ МАСКИ"), QString(), QStringLiteral("999999") } });
}

} // namespace CheckFixture
