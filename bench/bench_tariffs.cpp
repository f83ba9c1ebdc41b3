// The OMS tariff directory: a FYS.DBF of 20,000 records (code page 866, 24
// price columns) loaded into a fys of 60,000 rows, beside a bare decode of the
// same file plus one prepared INSERT of the same rows in one transaction; and
// the print of those 20,000 rows beside the same cells written by the
// workbook component alone.
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "directories/TariffDirectories.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/Money.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Records sets both the number of records writeFys puts in FYS.DBF and the counts main checks
// after each load; fillEarlierIssues appends the file's rows three times, which gives the 60,000
// rows.
constexpr int Records = 20000;
// The 24 price fields in file order; they follow twelve leading fields, so they take DBF indexes
// 12 to 35, the range that decodeAndInsert and writeCells test for.
const char *const Prices[] = { "KD", "KV", "KDI", "KVI", "GD", "GV", "GDI", "GVI", "RD", "RV", "RDI", "RVI",
    "SD", "SV", "SDI", "SVI", "HD", "HV", "HDI", "HVI", "DD", "DV", "DDI", "DVI" };
// The date of the measured load: undoLoad deletes rows with this Da_n and clears Da_k where it
// equals the day before, 2025-02-28, the value main counts after each load.
const QDate LoadDate(2025, 3, 1);

QList<DbfField> fysFields()
{
    QList<DbfField> f = { { "KOD_SP", 'C', 3 }, { "KOD_USL", 'C', 8 }, { "NAME_YSL", 'C', 254 },
        { "RZ", 'C', 1 }, { "TYP", 'C', 3 }, { "KLAS", 'C', 3 }, { "VID", 'C', 5 }, { "OMS", 'C', 1 },
        { "POS", 'C', 1 }, { "MKR", 'C', 5 }, { "VRVR", 'N', 8, 2 }, { "VRSS", 'N', 8, 2 } };
    for (const char *p : Prices)
        f << DbfField { p, 'N', 12, 2 };
    // Twelve leading fields, 24 prices, then PVID and KOD_USL_MZ at 36 and 37: 38 fields in all,
    // the indexes the setters in writeFys use.
    f << DbfField { "PVID", 'C', 3 } << DbfField { "KOD_USL_MZ", 'C', 16 };
    return f;
}

void writeFys(const QString &path)
{
    DbfWriter w(path, fysFields(), CodePage::Cp866);
    for (int i = 0; i < Records; ++i) {
        // i % 90 padded to three digits, so codes repeat: record 95 gets 005.
        w.setText(0, QStringLiteral("%1").arg(i % 90, 3, 10, QLatin1Char('0')));
        w.setText(1, QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')));
        w.setText(
            2, QStringLiteral("Прием (осмотр, консультация) врача-специалиста первичный, вариант %1").arg(i));
        w.setText(3, QStringLiteral("1"));
        w.setText(4, QStringLiteral("2"));
        w.setText(5, QStringLiteral("3"));
        w.setText(6, QStringLiteral("4"));
        w.setText(7, QStringLiteral("+"));
        w.setText(8, QStringLiteral("+"));
        w.setText(9, QStringLiteral("1"));
        w.setValue(10, 1.25);
        w.setValue(11, 1.5);
        // Prices differ by record and by column: record 1234, column 5 gives 100 + 234 + 1.25 =
        // 335.25; the pattern repeats every 1000 records.
        for (int p = 0; p < 24; ++p)
            w.setValue(12 + p, 100.0 + i % 1000 + p / 4.0);
        w.setText(36, QStringLiteral("1"));
        // Record 42 gets B01.000042.
        w.setText(37, QStringLiteral("B01.%1").arg(i, 6, 10, QLatin1Char('0')));
        w.appendRecord();
    }
    w.commit();
}

// Three earlier editions of the same services: two closed, the last open.
void fillEarlierIssues(TableSet &db, const QString &dir)
{
    // The file is read once and its rows appended three times in one transaction, each time with
    // its own Da_n.
    const DirectorySource source = tariffSource(TariffKind::Oms);
    const DirectoryRows rows = readDirectorySource(dir, source);
    WriteTransaction tx(db);
    appendDirectoryRows(db, source, rows, { { QStringLiteral("Da_n"), QDate(2024, 1, 1) } });
    appendDirectoryRows(db, source, rows, { { QStringLiteral("Da_n"), QDate(2024, 6, 1) } });
    appendDirectoryRows(db, source, rows, { { QStringLiteral("Da_n"), QDate(2025, 1, 1) } });
    // The first two editions get a Da_k; the 2025-01-01 edition is left as appended.
    db.exec(QStringLiteral("UPDATE \"fys\" SET \"Da_k\" = '2024-05-31' WHERE \"Da_n\" = '2024-01-01'"));
    db.exec(QStringLiteral("UPDATE \"fys\" SET \"Da_k\" = '2024-12-31' WHERE \"Da_n\" = '2024-06-01'"));
    tx.commit();
}

// The table as it was before the load.
void undoLoad(TableSet &db)
{
    WriteTransaction tx(db);
    // Both statements run in one transaction, so each timed load starts from the same 60,000 rows.
    db.exec(QStringLiteral("DELETE FROM \"fys\" WHERE \"Da_n\" = ?"), { Stored::date(LoadDate) });
    db.exec(QStringLiteral("UPDATE \"fys\" SET \"Da_k\" = NULL WHERE \"Da_k\" = ?"),
        { Stored::date(LoadDate.addDays(-1)) });
    tx.commit();
}

// The floor of the load: each record decoded, then one prepared INSERT per row
// of the same fields in one transaction.
void decodeAndInsert(TableSet &db, const QString &path, const QDate &date)
{
    const DbfTable table(path, CodePage::Cp866);
    const QList<DbfField> &fields = table.fields();
    // Texts of the C fields in file order, numbers of the rest; the column list below follows that
    // order.
    struct Row
    {
        QStringList texts;
        QList<double> numbers;
    };
    QList<Row> rows;
    rows.reserve(Records);
    table.forEach([&](const DbfRecord &r) {
        Row row;
        for (int i = 0; i < fields.size(); ++i) {
            // Prices go through exactMoney and then to double; other numeric fields that read as
            // empty become 0.
            if (fields[i].type == 'C')
                row.texts << r.text(i);
            else if (i >= 12 && i < 36)
                row.numbers << exactMoney(r, i).toDouble();
            else
                row.numbers << r.numeric(i).value_or(0);
        }
        rows << row;
        return true;
    });
    // 12 text columns for the C fields (indexes 0 to 9, then PVID and KOD_USL_MZ), then Vrvr, Vrss
    // and the 24 prices, then Da_n: 39 columns.
    QStringList columns = { "Kod_sp", "Kod_usl", "Nys", "Rz", "Typ", "Klas", "Vid", "OMS", "Pos", "Mkr",
        "Pvid", "Kod_us_mz", "Vrvr", "Vrss" };
    for (const char *p : Prices)
        columns << QString::fromLatin1(p);
    columns << QStringLiteral("Da_n");
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quotedName(c);
    WriteTransaction tx(db);
    const std::unique_ptr<BoundStatement> insert = db.boundStatement(
        QStringLiteral("INSERT INTO \"fys\" (%1) VALUES (%2)")
            .arg(quoted.join(QStringLiteral(", ")),
                QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
    // Texts bind to parameters 0 to 11 and numbers to 12 to 37; Da_n is parameter 38 and the same
    // for every row, so it is bound once, before the loop.
    insert->bindDate(int(columns.size()) - 1, date);
    for (const Row &row : rows) {
        for (int i = 0; i < row.texts.size(); ++i)
            insert->bindText(i, row.texts[i]);
        for (int i = 0; i < row.numbers.size(); ++i)
            insert->bindReal(int(row.texts.size()) + i, row.numbers[i]);
        insert->run();
    }
    tx.commit();
}

// The floor of the print: the same cells from memory into the template.
void writeCells(const QString &start, const QList<QVariantList> &rows)
{
    // Data goes from row 7, with list index c written to column c + 1.
    Workbook book = Workbook::fromTemplate(start, QStringLiteral("spfys.xls"));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            // Columns 12 to 35 hold the prices and go through setMoney; the null that ends each
            // row leaves its cell unwritten.
            if (v.typeId() == QMetaType::QString)
                book.setCell(7 + r, c + 1, v.toString());
            else if (v.typeId() == QMetaType::QDate)
                book.setCell(7 + r, c + 1, v.toDate());
            else if (c >= 12 && c < 36)
                book.setMoney(7 + r, c + 1, v.toDouble());
            else if (!v.isNull())
                book.setCell(7 + r, c + 1, v.toDouble());
        }
    }
    book.save();
}

// Each row: name, two codes, the padded code, seven flags, 1.25, the 24 prices, LoadDate and a
// null: 38 cells built from the same formulas as writeFys.
QList<QVariantList> printedCells(int rows)
{
    QList<QVariantList> out;
    for (int i = 0; i < rows; ++i) {
        QVariantList r
            = { QStringLiteral("Прием (осмотр, консультация) врача-специалиста первичный, вариант %1").arg(i),
                  QStringLiteral("B01.%1").arg(i, 6, 10, QLatin1Char('0')),
                  QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
                  QStringLiteral("%1").arg(i % 90, 3, 10, QLatin1Char('0')), QStringLiteral("1"),
                  QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("+"),
                  QStringLiteral("+"), QStringLiteral("1"), 1.25 };
        for (int p = 0; p < 24; ++p)
            r << 100.0 + i % 1000 + p / 4.0;
        r << LoadDate << QVariant();
        out << r;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir start;
    const QString dbDir = makeBenchStart(start.path());
    // The template is copied from Шаблоны beside the build's directory into the start directory
    // that writeCells and the print are given.
    QDir(start.path()).mkpath(QStringLiteral("Шаблоны"));
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны/spfys.xlsx"),
        QDir(start.path()).filePath(QStringLiteral("Шаблоны/spfys.xlsx")));
    const QString fys = QDir(dbDir).filePath(QStringLiteral("FYS.DBF"));
    writeFys(fys);
    auto db = TableSet::open(dbDir);
    // 60,000 rows are in fys before any timing.
    fillEarlierIssues(*db, dbDir);

    printHeader();
    double floor = 1e12;
    for (int i = 0; i < 3; ++i) {
        // The bare load uses Da_n 2030-01-01, so its rows can be deleted without touching the
        // editions; the delete after each run keeps 60,000 rows for the next.
        floor = std::min(floor, timeMs([&] { decodeAndInsert(*db, fys, QDate(2030, 1, 1)); }));
        db->exec(QStringLiteral("DELETE FROM \"fys\" WHERE \"Da_n\" = '2030-01-01'"));
    }
    double load = 1e12;
    for (int i = 0; i < 3; ++i) {
        int appended = 0;
        load = std::min(load, timeMs([&] {
            appended = runDatedLoad(*db, planTariffLoad(*db, TariffKind::Oms, LoadDate), false);
        }));
        // A run counts only if it appended 20,000 rows and 20,000 rows now carry Da_k 2025-02-28;
        // otherwise the bench stops.
        if (appended != Records
            || db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"fys\" WHERE \"Da_k\" = '2025-02-28'"))
                    .toInt()
                != Records)
            qFatal("the load appended %d rows", appended);
        // The third load is kept, so the print below finds rows with Da_n LoadDate.
        if (i < 2)
            undoLoad(*db);
    }
    printRow(QStringLiteral("tariffs load oms, 20k records into 60k rows"), load,
        QStringLiteral("bare decode + one prepared INSERT, one transaction"), floor);

    // The cells are built before timing, so the cellsOnly time covers only the workbook writes.
    const QList<QVariantList> cells = printedCells(Records);
    const double cellsOnly = timeMs([&] { writeCells(start.path(), cells); }, 3);
    const double print
        = timeMs([&] { printTariffDirectory(*db, start.path(), TariffKind::Oms, LoadDate); }, 3);
    printRow(QStringLiteral("tariffs print oms, 20k rows"), print,
        QStringLiteral("the same cells written by the workbook alone"), cellsOnly);
    return 0;
}
