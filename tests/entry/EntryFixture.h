/*
 * Builds the clinic the coupon entry tests run on. fill fixes the clock's today, fills the test
 * kit's directories and adds the rows that entry reads. It then writes polis.dbf and docs.dbf into
 * the database directory. writePolis writes two policy records in CP866 and builds the indexes
 * only after commit, so the index covers both records.
 */
#pragma once

// A small clinic for the coupon entry tests: the test kit's directories plus
// what entry reads (social statuses, a non-resident insurer, benefit codes,
// veterans' tariffs, docs.dbf) and a polis.dbf of two people with its index.
#include "DocsDbf.h"
#include "TestKit.h"
#include "db/PolisFile.h"
#include "platform/Clock.h"
#include "platform/Dbf.h"

#include <QDir>

namespace EntryFixture {

// A fixed today keeps entry's date and age checks independent of the real clock. fill installs it
// through Clock::setToday before anything is written.
inline const QDate today(2024, 3, 20);

inline void writePolis(const QString &dbDir)
{
    DbfWriter w(QDir(dbDir).filePath(QStringLiteral("polis.dbf")), PolisLayout::fields(), CodePage::Cp866);
    // set finds the field's position by name in the polis layout and writes the text into the
    // record being built. The record is stored only when appendRecord runs.
    auto set = [&](const char16_t *field, const QString &value) { w.setText(w.fieldIndex(field), value); };
    set(u"SERIA", QStringLiteral("    АБ"));
    set(u"NUMBER", QStringLiteral("         0000123"));
    set(u"FAMILY", QStringLiteral("ЖУКОВА"));
    set(u"NAME", QStringLiteral("АННА"));
    set(u"FATHER", QStringLiteral("ПЕТРОВНА"));
    set(u"SEX", QStringLiteral("Ж"));
    set(u"BIRTHDAY", QStringLiteral("05.03.1961"));
    set(u"SOCIUM", QStringLiteral("01"));
    set(u"ILS", QStringLiteral("123-456-789 01"));
    set(u"DISTRICT", QStringLiteral("кировский"));
    set(u"CITY", QStringLiteral("Самара"));
    set(u"STREET", QStringLiteral("Ленина"));
    set(u"HOUSE", QStringLiteral("5"));
    set(u"COURP", QStringLiteral("1"));
    set(u"FLAT", QStringLiteral("12"));
    set(u"GOR", QStringLiteral("1"));
    set(u"SHCOMPANY", QStringLiteral("2779"));
    // The second record has no series, patronymic or sex, a birth date that gives only the year,
    // and another insurer code.
    w.appendRecord();
    set(u"SERIA", QString());
    set(u"NUMBER", QStringLiteral("         0012345"));
    set(u"FAMILY", QStringLiteral("ОРЛОВ"));
    set(u"NAME", QStringLiteral("ОЛЕГ"));
    set(u"FATHER", QString());
    set(u"SEX", QString());
    set(u"BIRTHDAY", QStringLiteral("  .  .1950"));
    set(u"SOCIUM", QStringLiteral("09"));
    set(u"SHCOMPANY", QStringLiteral("2778"));
    w.appendRecord();
    // commit finishes the file before buildIndexes reads it, so the indexes cover both records.
    w.commit();
    PolisFile::buildIndexes(dbDir);
}

inline void writeDocs(const QString &dbDir)
{
    // Two document types, each given as a code, a name, a series pattern and a number pattern.
    writeDocsDbf(dbDir,
        { { 3, QStringLiteral("СВИД О РОЖДЕНИИ"), QStringLiteral("RR-ББ"), QStringLiteral("999999") },
            { 14, QStringLiteral("ПАСПОРТ РОССИИ"), QStringLiteral("99 99"), QStringLiteral("999999") } });
}

inline void fill(TestClinic &clinic)
{
    // The clock is set first, so every step after it sees the fixed today.
    Clock::setToday(today);
    clinic.fillDirectories();
    // Adds social statuses 2, 3, 4 and 9 beside whatever fillDirectories provides. All four share
    // one name.
    for (const char *soc : { "2", "3", "4", "9" })
        clinic.insert(QStringLiteral("socium"), { { "Soc", soc }, { "Name", QStringLiteral("статус") } });
    // Territory 4501 and its insurer 0001 supply a non-resident case next to the kit's own
    // territory.
    clinic.insert(QStringLiteral("Terr"), { { "Kod", "4501" }, { "Name", "Чужая" } });
    clinic.insert(
        QStringLiteral("Compan"), { { "Kod_ter", "4501" }, { "Kod_Kom", "0001" }, { "Name", "Чужая СК" } });
    clinic.insert(QStringLiteral("OKSM"), { { "KOD", "643" }, { "NAME11", "РОССИЯ" } });
    clinic.insert(QStringLiteral("Kat_Lg"), { { "C_Katl", "011" }, { "Name_Katl", "Инвалиды войны" } });
    clinic.insert(QStringLiteral("fysv"), { { "Kod_usl", "А1234567" }, { "Nys", "Осмотр ветерана" } });
    // A single OMS tariff row with a specialty code, used to look up a service by its ministry
    // code.
    clinic.insert(QStringLiteral("fys"),
        { { "Kod_us_mz", "A04.16.001" }, { "Kod_usl", "2002" }, { "Da_n", QDate(2019, 1, 1) },
            { "Nys", "УЗИ" }, { "Kod_sp", "039" } });
    clinic.insert(QStringLiteral("tip_delegat"), { { "CODE", 1 }, { "NAIM", "отсутствует" } });
    clinic.insert(QStringLiteral("tip_delegat"), { { "CODE", 2 }, { "NAIM", "мать" } });
    // The policy and document files go last, into the database directory.
    writePolis(clinic.dbDir());
    writeDocs(clinic.dbDir());
}

} // namespace EntryFixture
