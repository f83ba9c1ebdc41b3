// Loading the tariff directories of services and visits from the fund's DBF
// files: the dated editions, the fields each directory takes, and the files
// refused before anything changes.
#include "TariffFixture.h"
#include "directories/TariffDirectories.h"
#include "platform/Error.h"
#include "platform/Money.h"

#include <QFile>
#include <QTest>

using namespace tariffs;

namespace {

QDate day(const QString &text)
{
    // Reads the dd.MM.yyyy text of the data rows. A text in any other shape gives an invalid
    // QDate.
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

// The little-endian bytes of a dBASE table as another program writes it.
QByteArray foreignDbf(const QList<DbfField> &fields, const QList<QList<QByteArray>> &records,
    const QList<bool> &deleted, quint8 language)
{
    // Starts at 1 because each record begins with a one-byte deletion flag, written as '*' or ' '
    // below.
    int recordLength = 1;
    for (const DbfField &f : fields)
        recordLength += f.length;
    // 32 bytes of file header, 32 bytes per field descriptor, then the one-byte terminator. For
    // example, 3 fields give 32 + 96 + 1 = 129.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = 0x03;
    out[1] = char(124);
    out[2] = 5;
    out[3] = 17;
    const quint32 count = quint32(records.size());
    // The record count goes into bytes 4 to 7, least significant byte first. For example, 4
    // records are written as 04 00 00 00.
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((count >> (8 * i)) & 0xff);
    // Header length and record length are 16-bit little-endian values at offsets 8–9 and 10–11. A
    // header of 129 is written as 0x81, 0x00.
    out[8] = char(headerLength & 0xff);
    out[9] = char(headerLength >> 8);
    out[10] = char(recordLength & 0xff);
    out[11] = char(recordLength >> 8);
    // The language byte the reader uses to choose the text encoding.
    out[29] = char(language);
    // Each descriptor holds the Latin-1 name from byte 0, padded with zeros, the type at byte 11,
    // the length at 16 and the decimals at 17.
    for (const DbfField &f : fields) {
        QByteArray d(32, '\0');
        const QByteArray name = f.name.toLatin1();
        d.replace(0, name.size(), name);
        d[11] = f.type;
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        out += d;
    }
    out += '\r';
    for (int r = 0; r < records.size(); ++r) {
        // QList::value returns false past the end, so records without an entry in `deleted` are
        // written as live.
        out += deleted.value(r) ? '*' : ' ';
        for (int i = 0; i < fields.size(); ++i) {
            // Values are cut to the field width. Numeric fields are right-aligned with leading
            // spaces and the rest are padded on the right, so "450" in an N field of width 6
            // becomes "   450". Each record needs at least as many entries as there are fields.
            QByteArray v = records[r][i].left(fields[i].length);
            if (fields[i].type == 'N')
                v = QByteArray(fields[i].length - v.size(), ' ') + v;
            else
                v += QByteArray(fields[i].length - v.size(), ' ');
            out += v;
        }
    }
    // End-of-file marker after the last record.
    out += '\x1a';
    return out;
}

} // namespace

class TestTariffLoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void datedIssues_data();
    void datedIssues();
    void omsRecords();
    void budgetAndPaidFields();
    void veteransAppendedWholeAndCleared();
    void badSourceChangesNothing_data();
    void badSourceChangesNothing();
    void failedWriteKeepsThePreviousIssueOpen();
    void fileWrittenByAnotherProgram();
};

void TestTariffLoad::datedIssues_data()
{
    // `expected` is the editions() text. Each edition appears as "from to count", with "-" for an
    // open end, and editions are joined by '|'. For example, the January edition loaded before the
    // March one ends on 2025-02-28, the day before March, or on 2024-02-29 in a leap year.
    QTest::addColumn<QStringList>("dates"); // edition k loaded on dates[k]; all but the last answered OK
    QTest::addColumn<bool>("again");        // the answer to the last load's question
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("appended");
    QTest::addColumn<QString>("expected");

    // In the "same date again" rows the repeated date triggers the question. OK loads edition 2
    // into the March slot, giving 4 rows. No appends nothing and leaves the earlier count of 3. In
    // the "earlier date" row a February load after March is asked about, and it leaves the March
    // edition open.
    QTest::newRow("march over january") << QStringList { "01.01.2025", "01.03.2025" } << false << false << 3
                                        << "2025-01-01 2025-02-28 2|2025-03-01 - 3";
    QTest::newRow("leap year") << QStringList { "01.01.2024", "01.03.2024" } << false << false << 3
                               << "2024-01-01 2024-02-29 2|2024-03-01 - 3";
    QTest::newRow("same date again, OK") << QStringList { "01.01.2025", "01.03.2025", "01.03.2025" } << true
                                         << true << 4 << "2025-01-01 2025-02-28 2|2025-03-01 - 4";
    QTest::newRow("same date again, No") << QStringList { "01.01.2025", "01.03.2025", "01.03.2025" } << false
                                         << true << 0 << "2025-01-01 2025-02-28 2|2025-03-01 - 3";
    QTest::newRow("earlier date closes nothing")
        << QStringList { "01.03.2025", "01.02.2025" } << true << true << 3 << "2025-02-01 - 3|2025-03-01 - 2";
    QTest::newRow("empty target") << QStringList { "01.03.2025" } << false << false << 2 << "2025-03-01 - 2";
}

void TestTariffLoad::datedIssues()
{
    QFETCH(QStringList, dates);
    QFETCH(bool, again);
    QFETCH(bool, asked);
    QFETCH(int, appended);
    QFETCH(QString, expected);

    TestClinic c;
    // FYS.DBF is rewritten with edition k before each plan. Every round except the last answers
    // true, so a repeated question cannot stall the setup. Only the last plan is checked and run
    // with `again`.
    for (int k = 0; k < dates.size(); ++k) {
        writeDbf(dbFile(c, "FYS.DBF"), fysFields(), edition(k));
        const DatedLoadPlan plan = planTariffLoad(c.db(), TariffKind::Oms, day(dates[k]));
        const bool last = k == dates.size() - 1;
        if (last) {
            QCOMPARE(plan.asks(), asked);
            if (asked)
                QCOMPARE(plan.question(), QStringLiteral("С %1 уже был. Загрузить снова").arg(dates[k]));
        }
        // runDatedLoad returns the number of rows it appended, which is 0 when the answer is No.
        const int n = runDatedLoad(c.db(), plan, last ? again : true);
        if (last)
            QCOMPARE(n, appended);
    }
    QCOMPARE(editions(c.db()), expected);
}

void TestTariffLoad::omsRecords()
{
    TestClinic c;
    // The leading space in " S2" is kept in the stored key, which is why the queries below match '
    // S2'.
    Record cyrillic = service(" S2", QStringLiteral("в01.047.001"), "Прием терапевта");
    cyrillic["KD"] = "1234.5678";
    cyrillic["DVI"] = "";
    cyrillic["PVID"] = "12";
    cyrillic["MKR"] = "P";
    writeDbf(dbFile(c, "FYS.DBF"), fysFields(),
        { service("S1", "A01.01.001", "Осмотр"), service("S9", "A09", "  "), cyrillic,
            service("S3", QStringLiteral("А03.01.001"), "Рентген") });
    const DatedLoadPlan plan = planTariffLoad(c.db(), TariffKind::Oms, QDate(2025, 3, 1));
    // Reported, and loaded all the same; the blank name is skipped.
    QCOMPARE(plan.rows.remarks(),
        QStringList({ QStringLiteral("Не та буква в01.047.001"), QStringLiteral("Не та буква А03.01.001") }));
    // Of the four records only S9, whose name is blank, is left out, so 3 rows load even though
    // two codes are reported.
    QCOMPARE(runDatedLoad(c.db(), plan, false), 3);
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"fys\" WHERE \"Kod_usl\" IN (' S2', 'S1', 'S3')").toInt(), 3);

    // Kod_sp "001" and the Vrvr and Vrss values come from the service() helper. The four flag
    // columns are concatenated into one string: OMS "+", Pos "+", Mkr "P", Pvid "12".
    QSqlQuery q
        = c.db().exec(QStringLiteral("SELECT \"Kod_us_mz\", \"Nys\", \"Kod_sp\", \"OMS\", \"Pos\", \"Mkr\", "
                                     "\"Pvid\", \"Vrvr\", \"Vrss\", \"Kd\","
                                     " \"Dvi\", \"Da_n\", \"Da_k\" FROM \"fys\" WHERE \"Kod_usl\" = ' S2'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("в01.047.001"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Прием терапевта"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("001"));
    QCOMPARE(q.value(3).toString() + q.value(4).toString() + q.value(5).toString() + q.value(6).toString(),
        QStringLiteral("++P12"));
    QCOMPARE(q.value(7).toDouble(), 1.25);
    QCOMPARE(q.value(8).toDouble(), 1.5);
    // Money keeps four decimals as units, so KD "1234.5678" is stored as 12345678.
    QCOMPARE(Stored::toMoney(q.value(9)), Money::fromUnits(12345678));
    QVERIFY(q.value(10).isNull()); // a blank price stays absent
    // Da_n takes the plan's date, and Da_k stays null because this edition is open.
    QCOMPARE(Stored::toDate(q.value(11)), QDate(2025, 3, 1));
    QVERIFY(q.value(12).isNull());
}

void TestTariffLoad::budgetAndPaidFields()
{
    TestClinic c;
    // 130 characters, longer than the 120 the budget directory keeps.
    const QString longName = QString(130, QChar(0x0416));
    // FYSB.DBF: no federal code; its name of 120 characters.
    writeDbf(dbFile(c, "FYSB.DBF"), fysFields(false, 254), { service("B1", "", longName, "55.5") });
    QCOMPARE(runDatedLoad(c.db(), planTariffLoad(c.db(), TariffKind::Budget, QDate(2025, 1, 1)), false), 1);
    QCOMPARE(c.value("SELECT \"Nys\" FROM \"fysb\"").toString(), longName.left(120));
    // "55.5" is 555000 units, four decimals as above.
    QCOMPARE(Stored::toMoney(c.value("SELECT \"Kd\" FROM \"fysb\"")), Money::fromUnits(555000));
    QCOMPARE(c.value("SELECT \"Vrss\" FROM \"fysb\"").toDouble(), 1.5);

    // The paid directory reads FYS.DBF and takes no tariffs and no children's units.
    writeDbf(dbFile(c, "FYS.DBF"), fysFields(), { service("P1", "A05", "Массаж", "99") });
    QCOMPARE(runDatedLoad(c.db(), planTariffLoad(c.db(), TariffKind::Paid, QDate(2025, 1, 1)), false), 1);
    QCOMPARE(c.value("SELECT \"Kod_us_mz\" FROM \"fyspl\"").toString(), QStringLiteral("A05"));
    QCOMPARE(c.value("SELECT \"Vrvr\" FROM \"fyspl\"").toDouble(), 1.25);
    QVERIFY(c.value("SELECT \"Kd\" FROM \"fyspl\"").isNull());
    QVERIFY(c.value("SELECT \"Vrss\" FROM \"fyspl\"").isNull());
    // The paid load writes only to fyspl, so the OMS table fys stays empty even though the source
    // file is FYS.DBF.
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"fys\"").toInt(), 0);
}

void TestTariffLoad::veteransAppendedWholeAndCleared()
{
    TestClinic c;
    const QList<DbfField> fields
        = { { "KOD_USL", 'C', 8 }, { "NAME_YSL", 'C', 90 }, { "KOD_SP", 'C', 3 }, { "STOIM", 'N', 10, 2 } };
    writeDbf(dbFile(c, "fysv.dbf"), fields,
        { { { "KOD_USL", "V1" }, { "NAME_YSL", "Осмотр" }, { "KOD_SP", "001" }, { "STOIM", "250.75" } },
            { { "KOD_USL", "V2" }, { "STOIM", "10" } } });
    // Veteran tariffs have no dated editions and no question. Each load appends every record, so
    // two loads give four rows.
    QCOMPARE(loadVeteranTariffs(c.db()), 2); // no filter: the nameless record goes too
    QCOMPARE(loadVeteranTariffs(c.db()), 2); // a second load adds the rows again
    QCOMPARE(
        c.joined("SELECT \"Kod_usl\" FROM \"fysv\" ORDER BY \"Kod_usl\""), QStringLiteral("V1,V1,V2,V2"));
    // 250.75 is stored as 2507500 units.
    QCOMPARE(Stored::toMoney(c.value("SELECT MAX(\"St\") FROM \"fysv\"")), Money::fromUnits(2507500));
    clearDirectory(c.db(), "fysv");
    QCOMPARE(c.value("SELECT COUNT(*) FROM \"fysv\"").toInt(), 0);
}

void TestTariffLoad::badSourceChangesNothing_data()
{
    // The fault tag picks how edition 1 or its file is spoiled. `named` lists pieces that must all
    // appear in the error text.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("named"); // parts of the message

    QTest::newRow("missing file") << "missing" << QStringList { "Не найден файл FYS.DBF" };
    QTest::newRow("missing field") << "no KD" << QStringList { "FYS.DBF", "нет поля KD" };
    QTest::newRow("KD of type C") << "KD is C" << QStringList { "FYS.DBF", "KD", "символьное (C)" };
    QTest::newRow("letter in a number")
        << "12,5О" << QStringList { "FYS.DBF", "запись 2", "поле KD", "«12,5О»" };
    QTest::newRow("two records of one key")
        << "duplicate"
        << QStringList { "FYS.DBF", "записи 1 и 3", "KOD_USL_MZ, KOD_USL", "«B01.0.0», «S00»" };
    QTest::newRow("truncated file") << "truncated" << QStringList { "FYS.DBF", "повреждён" };
}

void TestTariffLoad::badSourceChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, named);

    TestClinic c;
    const QString path = dbFile(c, "FYS.DBF");
    writeDbf(path, fysFields(), edition(0));
    // A good January load first, so `before` is a non-empty state that a rejected file must leave
    // untouched.
    runDatedLoad(c.db(), planTariffLoad(c.db(), TariffKind::Oms, QDate(2025, 1, 1)), false);
    const QString before = editions(c.db());

    QList<DbfField> fields = fysFields();
    QList<Record> records = edition(1);
    // Index 12 of fysFields() is the KD field, as the expected messages of these two cases show.
    if (fault == "no KD") {
        fields.removeAt(12);
    } else if (fault == "KD is C") {
        fields[12].type = 'C';
    } else if (fault == "12,5О") {
        // The last character is a letter, not a digit. records[1] appears in the message as
        // "запись 2", because records are numbered from 1.
        records[1]["KD"] = QStringLiteral("12,5О");
    } else if (fault == "duplicate") {
        // Records 0 and 2 share the pair KOD_USL_MZ and KOD_USL, reported as "записи 1 и 3".
        records[2]["KOD_USL"] = "S00";
        records[2]["KOD_USL_MZ"] = "B01.0.0";
        records[0]["KOD_USL"] = "S00";
        records[0]["KOD_USL_MZ"] = "B01.0.0";
    }
    writeDbf(path, fields, records);
    // These faults act on the written file itself: it is deleted, or its last 100 bytes are cut
    // off.
    if (fault == "missing") {
        QFile::remove(path);
    } else if (fault == "truncated") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - 100);
    }

    // The error may come from planning or from the run. QFAIL is reached only if both accept the
    // file.
    try {
        const DatedLoadPlan plan = planTariffLoad(c.db(), TariffKind::Oms, QDate(2025, 3, 1));
        runDatedLoad(c.db(), plan, true);
        QFAIL("the file was accepted");
    } catch (const Error &e) {
        for (const QString &piece : named)
            QVERIFY2(e.text().contains(piece), qPrintable(e.text()));
    }
    QCOMPARE(editions(c.db()), before);
}

void TestTariffLoad::failedWriteKeepsThePreviousIssueOpen()
{
    TestClinic c;
    const QString path = dbFile(c, "FYS.DBF");
    writeDbf(path, fysFields(), edition(0));
    runDatedLoad(c.db(), planTariffLoad(c.db(), TariffKind::Oms, QDate(2025, 1, 1)), false);
    writeDbf(path, fysFields(), edition(1));
    // Inserting S12 fails mid-run. The expected result is January's edition alone, still open with
    // 2 rows, so closing January and any rows of March already added must both be undone.
    c.refuseInserts("fys", "NEW.Kod_usl = 'S12'", "disk full");
    const DatedLoadPlan plan = planTariffLoad(c.db(), TariffKind::Oms, QDate(2025, 3, 1));
    QVERIFY_THROWS_EXCEPTION(Error, runDatedLoad(c.db(), plan, false));
    QCOMPARE(editions(c.db()), QStringLiteral("2025-01-01 - 2"));
}

void TestTariffLoad::fileWrittenByAnotherProgram()
{
    TestClinic c;
    // Fields in an order of its own, numbers of other widths, two deleted
    // records, the language byte of code page 1251 and a lower-case name.
    const QList<DbfField> fields
        = { { "KD", 'N', 6, 0 }, { "NAME_YSL", 'C', 40 }, { "KOD_USL_MZ", 'C', 16 }, { "VRSS", 'N', 3, 1 },
              { "KOD_USL", 'C', 8 }, { "DVI", 'N', 15, 5 }, { "KOD_SP", 'C', 3 }, { "VRVR", 'N', 4, 0 } };
    // The tariff fields other than KD and DVI, and the character fields below, are added empty so
    // that the file carries every field the loader checks.
    QList<DbfField> all = fields;
    for (const QString &name : tariffNames) {
        if (name != "KD" && name != "DVI")
            all << DbfField { name, 'N', 9, 2 };
    }
    for (const char *name : { "RZ", "TYP", "KLAS", "VID", "OMS", "POS", "MKR", "PVID" })
        all << DbfField { name, 'C', 3 };
    // Values follow the order of `fields`, with the name encoded in code page 1251. The remaining
    // fields are filled with empty values.
    const auto record = [&](const QString &name, const QByteArray &code, const QByteArray &kd) {
        QList<QByteArray> r
            = { kd, encodeText(name, CodePage::Cp1251), "B" + code, "2.5", code, "12.34567", "033", "3" };
        while (r.size() < all.size())
            r << QByteArray();
        return r;
    };
    QFile f(dbFile(c, "fys.dbf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(foreignDbf(all,
        { record("Удалённая", "X1", "1"), record("Прием хирурга", "X2", "450"), record("Снятая", "X2", "3"),
            record("Ёлочная игрушка", "X3", "7") },
        { true, false, true, false }, 0xC9));
    f.close();

    const DatedLoadPlan plan = planTariffLoad(c.db(), TariffKind::Oms, QDate(2025, 3, 1));
    QCOMPARE(runDatedLoad(c.db(), plan, false), 2);
    QCOMPARE(c.joined("SELECT \"Nys\" FROM \"fys\" ORDER BY \"Kod_usl\""),
        QStringLiteral("Прием хирурга,Ёлочная игрушка"));
    // "450" in an N(6,0) field gives 4500000 units.
    QCOMPARE(Stored::toMoney(c.value("SELECT \"Kd\" FROM \"fys\" WHERE \"Kod_usl\" = 'X2'")),
        Money::fromUnits(4500000));
    // 12.34567 from an N(15,5) field is stored as 123457 units, rounded to the four decimals that
    // Money keeps.
    QCOMPARE(Stored::toMoney(c.value("SELECT \"Dvi\" FROM \"fys\" WHERE \"Kod_usl\" = 'X2'")),
        Money::fromUnits(123457));
    QCOMPARE(c.value("SELECT \"Vrss\" FROM \"fys\" WHERE \"Kod_usl\" = 'X3'").toDouble(), 2.5);
    QCOMPARE(
        c.value("SELECT \"Kod_sp\" FROM \"fys\" WHERE \"Kod_usl\" = 'X3'").toString(), QStringLiteral("033"));
}

QTEST_GUILESS_MAIN(TestTariffLoad)
#include "tst_tariffload.moc"
