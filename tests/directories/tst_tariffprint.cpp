// The print of a tariff directory: the rows valid from a date in the columns
// of each form, with the specialty's name.
#include "LibreOffice.h"
#include "TestKit.h"
#include "WorkbookRows.h"
#include "directories/TariffDirectories.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three rows from 01.02.2025 on (S2 of February closed, S2 and S3 of March
// open) and one of January that the print leaves out; S2 of February has an
// unknown specialty.
void fillDirectory(TestClinic &c, const QString &table)
{
    // Both specialty rows share the code 001. The expected prints show "Терапевт", the row whose
    // K_V14 is 1, even though it was inserted second.
    c.insert("spez", { { "Sh_st", "001" }, { "K_V14", "2" }, { "Name_st", "Второй по ключу" } });
    c.insert("spez", { { "Sh_st", "001" }, { "K_V14", "1" }, { "Name_st", "Терапевт" } });
    // fysb gets no Kod_us_mz. For other tables the federal code is "B", then the code, then the
    // start month, so February's S2 gets "BS202".
    const bool federal = table != QLatin1String("fysb");
    const auto row = [&](const QString &code, const QDate &from, const QDate &to, const QString &specialty) {
        QVariantMap r = { { "Kod_usl", code }, { "Nys", "Услуга " + code }, { "Kod_sp", specialty },
            { "Rz", "1" }, { "Typ", "2" }, { "Klas", "3" }, { "Vid", "4" }, { "OMs", "+" }, { "Pos", "-" },
            { "Mkr", "M" }, { "Vrvr", 1.5 }, { "Vrss", 2.25 },
            { "Kd", QVariant::fromValue(Money::fromUnits(1005000)) },
            { "Dvi", QVariant::fromValue(Money::fromUnits(70000)) }, { "Da_n", from }, { "Da_k", to } };
        if (federal)
            r.insert("Kod_us_mz", "B" + code + from.toString("MM"));
        c.insert(table, r);
    };
    // The rows are inserted in no useful order. The print puts S2 of February on row 7, S2 of
    // March on row 8 and S3 on row 9.
    row("S3", QDate(2025, 3, 1), QDate(), "001");
    row("S2", QDate(2025, 3, 1), QDate(), "001");
    row("S2", QDate(2025, 2, 1), QDate(2025, 2, 28), "999");
    row("S1", QDate(2025, 1, 1), QDate(2025, 1, 31), "001");
}

} // namespace

class TestTariffPrint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnsOfEachForm_data();
    void columnsOfEachForm();
    void missingTemplateWritesNothing();
    void opensInLibreOffice();
};

void TestTariffPrint::columnsOfEachForm_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    // The column sets differ by form. The budget form has no federal code, so the service code
    // moves to column 2 and Vrss fits within column 12. The paid form drops the OMs column, so "+"
    // is missing from its first row.
    QTest::addColumn<QStringList>("first");  // row 7, columns 1 to 12
    QTest::addColumn<QStringList>("second"); // row 8, columns 1 to 4

    QTest::newRow("oms") << int(TariffKind::Oms) << "fys"
                         << QStringList { "Услуга S2", "BS202", "S2", "999", "1", "2", "3", "4", "+", "-",
                                "M", "1.5" }
                         << QStringList { "Услуга S2", "BS203", "S2", "Терапевт" };
    QTest::newRow("budget") << int(TariffKind::Budget) << "fysb"
                            << QStringList { "Услуга S2", "S2", "999", "1", "2", "3", "4", "+", "-", "M",
                                   "1.5", "2.25" }
                            << QStringList { "Услуга S2", "S2", "Терапевт", "1" };
    QTest::newRow("paid") << int(TariffKind::Paid) << "fyspl"
                          << QStringList { "Услуга S2", "BS202", "S2", "999", "1", "2", "3", "4", "-", "M",
                                 "1.5", "2.25" }
                          << QStringList { "Услуга S2", "BS203", "S2", "Терапевт" };
}

void TestTariffPrint::columnsOfEachForm()
{
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);

    TestClinic c;
    c.copyTemplates();
    fillDirectory(c, table);
    // Every form is written to Отчеты/spfys.xlsx under the start directory, and that path is
    // returned.
    const QString path = printTariffDirectory(c.db(), c.startDir(), TariffKind(kind), QDate(2025, 2, 1));
    QCOMPARE(path, QDir(c.startDir()).filePath("Отчеты/spfys.xlsx"));

    Workbook wb = Workbook::openExisting(path);
    QCOMPARE(rowTexts(wb, 7, 12), first);
    QCOMPARE(rowTexts(wb, 8, 4), second);
    QVERIFY(rowTexts(wb, 9, 3).contains(QStringLiteral("S3")));
    // January's row ended on 31.01.2025, before the print date of 01.02.2025, so row 10 stays
    // empty.
    QCOMPARE(wb.cellText(10, 1), QString()); // January's row is not printed
    // The 24 tariffs from column 13 on, then the dates; an open end stays empty.
    QCOMPARE(wb.cellText(7, 13), QStringLiteral("100.5"));
    QCOMPARE(wb.cellText(7, 36), QStringLiteral("7"));
    QCOMPARE(rowTexts(wb, 7, 37, 38), QStringList({ "01.02.2025", "28.02.2025" }));
    QCOMPARE(rowTexts(wb, 8, 37, 38), QStringList({ "01.03.2025", "" }));
    // The heading in row 6, column 2 depends on the form.
    QCOMPARE(wb.cellText(6, 2),
        kind == int(TariffKind::Budget) ? QStringLiteral("Код услуги") : QStringLiteral("Код услуги 2015"));
}

void TestTariffPrint::missingTemplateWritesNothing()
{
    // No copyTemplates() here, so the template is absent. The error must name it, and no output
    // file may be left behind.
    TestClinic c;
    fillDirectory(c, "fys");
    try {
        printTariffDirectory(c.db(), c.startDir(), TariffKind::Oms, QDate(2025, 2, 1));
        QFAIL("printed without a template");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains("spfys.xlsx"), qPrintable(e.text()));
    }
    QVERIFY(!QFile::exists(QDir(c.startDir()).filePath("Отчеты/spfys.xlsx")));
}

void TestTariffPrint::opensInLibreOffice()
{
    LibreOffice office;
    // LibreOffice is an optional tool, so its absence skips this test instead of failing it.
    if (!office.installed())
        QSKIP(LibreOffice::notInstalled);
    TestClinic c;
    c.copyTemplates();
    fillDirectory(c, "fys");
    const QString path = printTariffDirectory(c.db(), c.startDir(), TariffKind::Oms, QDate(2025, 2, 1));
    QTemporaryDir out;
    // Converting to PDF checks that LibreOffice can open the workbook. Its error output is shown
    // if no PDF appears.
    QVERIFY(office.convertToPdf({ path }, out.path()));
    QVERIFY2(QFile::exists(out.filePath("spfys.pdf")), office.errors().constData());
}

QTEST_GUILESS_MAIN(TestTariffPrint)
#include "tst_tariffprint.moc"
