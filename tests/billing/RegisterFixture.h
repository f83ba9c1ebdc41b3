#pragma once

// A clinic and a month of coupons for the local register, whose register and
// invoice cells were worked out by hand (see tst_localregister.cpp).
#include "billing/LocalRegister.h"
#include "platform/Dbf.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QFile>

namespace RegisterFixture {

inline const QString builtTemplates = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");

inline void copyTemplates(const QString &startDir)
{
    QDir().mkpath(startDir + QStringLiteral("/Шаблоны"));
    for (const QString &name : { QStringLiteral("Реестр.xlsx"), QStringLiteral("Счет-факт.xlsx"),
             QStringLiteral("Реестр по всем.xlsx"), QStringLiteral("Счет-факт по всем.xlsx") })
        QFile::copy(builtTemplates + QLatin1Char('/') + name, startDir + QStringLiteral("/Шаблоны/") + name);
}

// neotl.dbf: TARIF 333.35 from 2019 on, open-ended (and an older row).
inline void writeEmergencyTariff(const QString &dbDir)
{
    DbfWriter w(QDir(dbDir).filePath(QStringLiteral("neotl.dbf")),
        { { QStringLiteral("D_NA"), 'D', 8, 0, 0 }, { QStringLiteral("D_END"), 'D', 8, 0, 0 },
            { QStringLiteral("TARIF"), 'N', 10, 2, 0 } },
        CodePage::Cp866);
    w.setValue(0, QDate(2018, 1, 1));
    w.setValue(1, QDate(2018, 12, 31));
    w.setValue(2, 300.0);
    w.appendRecord();
    w.setValue(0, QDate(2019, 1, 1));
    w.setValue(2, 333.35);
    w.appendRecord();
    w.commit();
}

// norm_pd.dbf: 1000 persons of insurer 2778 and 500 of the others at 12.50
// for March 2019 (and another month, another clinic).
inline void writePerHeadNorm(const QString &dbDir)
{
    DbfWriter w(QDir(dbDir).filePath(QStringLiteral("norm_pd.dbf")),
        { { QStringLiteral("OGRN"), 'C', 15, 0, 0 }, { QStringLiteral("D_N"), 'D', 8, 0, 0 },
            { QStringLiteral("CHIS_2778"), 'N', 10, 0, 0 }, { QStringLiteral("CHIS_2779"), 'N', 10, 0, 0 },
            { QStringLiteral("TAR"), 'N', 12, 2, 0 } },
        CodePage::Cp866);
    const auto row = [&w](const QString &ogrn, const QDate &month, int a, int b, double tar) {
        w.setText(0, ogrn);
        w.setValue(1, month);
        w.setValue(2, a);
        w.setValue(3, b);
        w.setValue(4, tar);
        w.appendRecord();
    };
    row(QStringLiteral("1021100000001"), QDate(2019, 2, 1), 990, 490, 11.0);
    row(QStringLiteral("9999999999999"), QDate(2019, 3, 1), 5, 5, 99.0);
    row(QStringLiteral("1021100000001"), QDate(2019, 3, 1), 1000, 500, 12.5);
    w.commit();
}

// The clinic: level Г (GS 1), financed per head (Mkod 110001), round-the-clock
// reception, X-ray paid per line; doctors 101 therapy, 102 dentistry,
// 103 obstetrics, 104 X-ray; tariffs, case costs, licences, diagnoses.
inline void fillClinic(TestClinic &clinic)
{
    clinic.fillDirectories();
    TableSet &db = clinic.db();
    db.exec(QStringLiteral(
        "UPDATE \"D_LPU\" SET \"Pr_fin\" = 1, \"rent\" = 1, \"Adres\" = 'г. Сыктывкар, ул. Первая, 1',"
        " \"Tel\" = '211111', \"INN\" = '1101000001', \"Kpp\" = '110101001', \"BIK\" = '048702001',"
        " \"Rach_Sh\" = '40702810000000000001'"));
    clinic.insert(
        QStringLiteral("ffiov"), { { "ShFiov", "103" }, { "Fiovi", "Белова Г.Г." }, { "Spez", "001" } });
    clinic.insert(
        QStringLiteral("ffiov"), { { "ShFiov", "104" }, { "Fiovi", "Рентгенов Д.Д." }, { "Spez", "039" } });
    const auto tariff = [&clinic](const QString &code, const QString &sp, const QString &pos,
                            const QString &mkr, double vrvr, double vrss, double gv, double gd) {
        clinic.insert(QStringLiteral("fys"),
            { { "Kod_us_mz", code }, { "Kod_usl", code.right(4) }, { "Da_n", QDate(2019, 1, 1) },
                { "Kod_sp", sp }, { "OMS", "+" }, { "Pos", pos }, { "Mkr", mkr }, { "Vrvr", vrvr },
                { "Vrss", vrss }, { "Gv", gv }, { "Gd", gd } });
    };
    // B01.047.001 (027, visit, П, 350.50 / 400.25) comes with the directories
    tariff("B01.047.002", "027", "+", "П1", 0, 0, 500, 550);
    tariff("B01.001.001", "001", "+", "П", 0, 0, 420, 0);
    tariff("B01.001.002", "001", "+", "ПР", 0, 0, 300, 0);
    tariff("B01.065.001", "064", "+", "П", 0, 0, 180, 200);
    tariff("A16.07.002", "064", "", "", 2.5, 3, 150, 170);
    tariff("A16.07.051", "064", "", "ПР", 1, 1.5, 80, 90);
    tariff("A06.09.005", "039", "", "", 0.5, 0.5, 200, 200);
    const auto caseCost = [&clinic](const QString &sp, double gv, double gd) {
        clinic.insert(QStringLiteral("sp_obr"),
            { { "Kod_sp", sp }, { "Da_n", QDate(2019, 1, 1) }, { "Gv", gv }, { "Gd", gd }, { "Kv", 1 } });
    };
    caseCost("027", 900, 950);
    caseCost("001", 1200, 0);
    const auto licence = [&clinic](const QString &sp, const QString &age) {
        clinic.insert(QStringLiteral("licen"),
            { { "OGRN", "1021100000001" }, { "ShSp", sp }, { "Urov", "Г" }, { "Vozr", age },
                { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "1" } });
    };
    licence("064", "О");
    licence("001", "В");
    licence("039", "О");
    for (const char *code : { "N76.0", "Z00.0", "C50.9", "I10" })
        clinic.insert(QStringLiteral("nozolog"), { { "Code", code }, { "Oms", "+" } });
    clinic.insert(QStringLiteral("nozolog"), { { "Code", "R69" }, { "Oms", "-" } });
    clinic.insert(QStringLiteral("Prazd"), { { "DaPrazd", QDate(2019, 3, 8) } });
    clinic.insert(QStringLiteral("mo_reestr"), { { "KOD_MO", "110001" }, { "NAME_S", "ГП № 1" } });
    clinic.insert(QStringLiteral("mo_reestr"), { { "KOD_MO", "110002" }, { "NAME_S", "Поликлиника № 2" } });
    clinic.insert(QStringLiteral("mo_reestr"), { { "KOD_MO", "110003" }, { "NAME_S", "Поликлиника № 3" } });
    clinic.insert(QStringLiteral("D_str"),
        { { "Kod_s", "2778" }, { "Name", "АО СК А" }, { "Adres", "г. Сыктывкар, ул. Вторая, 2" },
            { "INN", "1101000002" }, { "Kpp", "110102002" } });
    writeEmergencyTariff(clinic.dbDir());
    writePerHeadNorm(clinic.dbDir());
    copyTemplates(clinic.startDir());
}

inline QDate march(int day)
{
    return QDate(2019, 3, day);
}

// The local register of March 2019: of one insurer, or of all when none is named.
inline LocalRegisterRequest marchRequest(RegisterMode mode, const QString &insurer = QString())
{
    LocalRegisterRequest r;
    r.mode = mode;
    r.scope = insurer.isEmpty() ? InsurerScope::All : InsurerScope::One;
    r.from = march(1);
    r.to = march(31);
    r.insurer = InsurerCode(insurer);
    return r;
}

// The month of insurer 2778 (and coupons that stay out of its register).
inline void addMonth(TestClinic &clinic)
{
    TableSet &db = clinic.db();
    const QString own = QStringLiteral("110001");
    // 1001: two therapist visits, one case (900); a nurse line and an unknown service stay out
    CouponBuilder(db)
        .patient("Иванов", "Иван", "Иванович", "М", QDate(1980, 5, 10))
        .policy("1234567890123456")
        .card("1001")
        .visit(march(4), "J06.9")
        .filled(march(15))
        .set("Mkod", own)
        .line("101", "B01.047.001", march(4))
        .line("101", "B01.047.001", march(11))
        .line("201", "B01.047.001", march(11), 1, "3")
        .line("101", "A99.99.999", march(11))
        .save();
    // 1002: obstetrics case (1200), a prophylactic obstetrics visit (300), X-ray by itself (2 x 200)
    CouponBuilder(db)
        .patient("Петрова", "Анна", "Сергеевна", "Ж", QDate(1990, 2, 1))
        .policy("ЕР 123456")
        .card("1002")
        .visit(march(5), "N76.0")
        .filled(march(20))
        .set("Mkod", own)
        .line("103", "B01.001.001", march(5))
        .line("103", "B01.001.001", march(12))
        .line("103", "B01.001.002", march(19))
        .line("104", "A06.09.005", march(6), 2)
        .save();
    // 1003: a child at the dentist: 2 fillings (6 units, 340), prophylaxis (1.5 units, 90), the visit (200)
    CouponBuilder(db)
        .patient("Сидоров", "Петр", "Петрович", "М", QDate(2012, 6, 1))
        .policy("77000000000000019999")
        .card("1003")
        .visit(march(6), "K02.1")
        .set("Mkod", own)
        .line("102", "A16.07.002", march(6), 2)
        .line("102", "A16.07.051", march(6))
        .line("102", "B01.065.001", march(6))
        .save();
    // 1004: two round-the-clock emergency visits (366.68 each)
    CouponBuilder(db)
        .patient("Кузнецов", "Олег", "Павлович", "М", QDate(1975, 1, 1))
        .policy("1111")
        .card("1004")
        .visit(march(7), "I10")
        .set("Mkod", own)
        .line("101", "B01.047.002", march(7))
        .lineField("pr_tr", 1)
        .line("101", "B01.047.002", march(14))
        .lineField("pr_tr", 1)
        .save();
    // 1005: last service before the cutoff (20.02.2019): left out
    CouponBuilder(db)
        .patient("Поздний", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("1005")
        .visit(QDate(2019, 2, 10), "J06.9")
        .filled(march(1))
        .set("Mkod", own)
        .line("101", "B01.047.001", QDate(2019, 2, 10))
        .save();
    // 1006: the same but marked for billing again, with a MEK amount, filled in January: taken (350.50)
    CouponBuilder(db)
        .patient("Возвратов", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("1006")
        .visit(QDate(2019, 2, 10), "J06.9")
        .filled(QDate(2019, 1, 15))
        .set("Mkod", own)
        .set("VIB", true)
        .set("St_Mek", 100.0)
        .line("101", "B01.047.001", QDate(2019, 2, 10))
        .save();
    // 1007: main diagnosis not payable: left out
    CouponBuilder(db)
        .patient("Неоплатный", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("1007")
        .visit(march(8), "R69")
        .set("Mkod", own)
        .line("101", "B01.047.001", march(8), 1, "1", "J06.9")
        .save();
    // 2001: another clinic, oncology: a case (900) and a filling (2.5 units, 150)
    CouponBuilder(db)
        .patient("Орлова", "Мария", "Ивановна", "Ж", QDate(1960, 1, 1))
        .card("2001")
        .visit(march(11), "C50.9")
        .filled(march(12))
        .set("Mkod", "110002")
        .set("SL", "ON")
        .line("101", "B01.047.001", march(11))
        .line("101", "B01.047.001", march(18))
        .line("102", "A16.07.002", march(12))
        .save();
    // 2002: another clinic, an obstetrics visit (420)
    CouponBuilder(db)
        .patient("Зайцева", "Ольга", "Олеговна", "Ж", QDate(1970, 1, 1))
        .card("2002")
        .visit(march(14), "N76.0")
        .set("Mkod", "110002")
        .line("103", "B01.001.001", march(14))
        .save();
    // 3001: a third clinic, one visit (350.50)
    CouponBuilder(db)
        .patient("Новиков", "Илья", "Ильич", "М", QDate(1985, 1, 1))
        .card("3001")
        .visit(march(13), "J06.9")
        .set("Mkod", "110003")
        .line("101", "B01.047.001", march(13))
        .save();
    // out of the register: another insurer, a clinic missing from mo_reestr, an unknown first doctor
    CouponBuilder(db)
        .patient("Чужой", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("4001")
        .visit(march(13), "J06.9")
        .set("Mkod", own)
        .set("Company", "2779")
        .line("101", "B01.047.001", march(13))
        .save();
    CouponBuilder(db)
        .patient("Безмо", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("4002")
        .visit(march(13), "J06.9")
        .set("Mkod", "119999")
        .line("101", "B01.047.001", march(13))
        .save();
    CouponBuilder(db)
        .patient("Безврача", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("4003")
        .visit(march(13), "J06.9")
        .set("Mkod", own)
        .set("Sp1", "999")
        .line("101", "B01.047.001", march(13))
        .save();
}

// Coupons the older modes show apart (to be added after addMonth): a baby of
// insurer 1775 under its mother's policy, a baby too old for that, a war
// veteran, an emergency obstetrics visit, dental work of class "Ш", and a
// baby of insurer 2989 under its father's policy.
inline void addOlderModeCoupons(TestClinic &clinic)
{
    TableSet &db = clinic.db();
    const QString own = QStringLiteral("110001");
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", "B01.001.003" }, { "Da_n", QDate(2019, 1, 1) }, { "Kod_sp", "001" }, { "OMS", "+" },
            { "Pos", "+" }, { "Mkr", "ПН" }, { "Gv", 450 } });
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", "A16.07.060" }, { "Da_n", QDate(2019, 1, 1) }, { "Kod_sp", "064" }, { "OMS", "+" },
            { "Mkr", "Ш" }, { "Vrvr", 1 }, { "Vrss", 1 }, { "Gv", 50 }, { "Gd", 60 } });
    clinic.insert(QStringLiteral("Nerpen"),
        { { "FAm", "Ветеранов" }, { "Im", "Петр" }, { "Ot", "Ильич" }, { "Dr", QDate(1925, 5, 9) } });
    // 1008: insurer 1775, 43 days old: its mother's policy, per head (400.25)
    CouponBuilder(db)
        .patient("Малышев", "Иван", "Петрович", "М", QDate(2019, 1, 20))
        .card("1008")
        .visit(march(4), "J06.9")
        .set("Mkod", own)
        .set("Company", "1775")
        .parent("Мамина", "Анна", "Ивановна", QDate(1990, 5, 5))
        .line("101", "B01.047.001", march(4))
        .save();
    db.exec(QStringLiteral("UPDATE \"family\" SET \"Sn_pol\" = '1100 123456' WHERE \"Fam\" = 'Мамина'"));
    // 1009: 105 days old: no parent columns although the parent is known (400.25, per head)
    CouponBuilder(db)
        .patient("Старшенький", "Иван", "Петрович", "М", QDate(2018, 11, 20))
        .card("1009")
        .visit(march(5), "J06.9")
        .set("Mkod", own)
        .parent("Мамина", "Ольга", "Ивановна", QDate(1991, 1, 1))
        .line("101", "B01.047.001", march(5))
        .save();
    // 1010: a war veteran (350.50, per head)
    CouponBuilder(db)
        .patient("Ветеранов", "Петр", "Ильич", "М", QDate(1925, 5, 9))
        .policy("1100 777777")
        .card("1010")
        .visit(march(6), "I10")
        .set("Mkod", own)
        .set("K_Mes", "10002701001")
        .line("101", "B01.047.001", march(6))
        .save();
    // 1011: emergency obstetrics (450)
    CouponBuilder(db)
        .patient("Срочная", "Анна", "Сергеевна", "Ж", QDate(1988, 1, 1))
        .card("1011")
        .visit(march(7), "N76.0")
        .set("Mkod", own)
        .line("103", "B01.001.003", march(7))
        .save();
    // 1012: dental work of class "Ш" (1 unit, 50)
    CouponBuilder(db)
        .patient("Школьная", "Анна", "Сергеевна", "Ж", QDate(1980, 1, 1))
        .card("1012")
        .visit(march(8), "K02.1")
        .set("Mkod", own)
        .line("102", "A16.07.060", march(8))
        .save();
    // 6001: insurer 2989, 42 days old: its father's policy (400.25)
    CouponBuilder(db)
        .patient("Крохин", "Петр", "Олегович", "М", QDate(2019, 2, 1))
        .card("6001")
        .visit(march(15), "J06.9")
        .set("Mkod", own)
        .set("Company", "2989")
        .parent("Папин", "Олег", "Олегович", QDate(1985, 1, 1))
        .line("101", "B01.047.001", march(15))
        .save();
    db.exec(QStringLiteral("UPDATE \"family\" SET \"Sn_pol\" = '1100 654321' WHERE \"Fam\" = 'Папин'"));
    // out of every register: an insurer of another territory
    CouponBuilder(db)
        .patient("Приезжий", "Иван", "Иванович", "М", QDate(1970, 1, 1))
        .card("7001")
        .visit(march(13), "J06.9")
        .set("Mkod", own)
        .set("Company", "5001")
        .line("101", "B01.047.001", march(13))
        .save();
}

} // namespace RegisterFixture
