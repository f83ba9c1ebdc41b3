/*
 * Lists, prints and exports the staff directory ffiov in one of three orders. staffOrder gives the
 * sort fields of an order, and orderBy turns them into an ORDER BY list that ends in the row
 * identity; printStaff and exportDistrictDoctors both put that list into their queries. printStaff
 * reads every staff row with its specialty and district names and fills the template workbook from
 * row 7. exportDistrictDoctors copies the rows with pr = 1 into ffiov of another table set in one
 * write transaction and adds the clinic's OGRN to each.
 */
#include "directories/StaffDirectory.h"

#include "db/Catalogue.h"
#include "directories/ReferenceLoads.h"
#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QDir>

namespace {

// The ORDER BY list of the order over ffiov named by the prefix ("f." or none).
QString orderBy(const TableSet &db, StaffOrder order, const QString &prefix = {})
{
    // The row identity closes the list, so rows that are equal on every named field still come out
    // in a fixed order; for Specialty with the prefix "f." the list is Spez, ShFiov, Grypp and
    // then the identity, each prefixed and quoted.
    QStringList fields;
    for (const QString &f : staffOrder(order))
        fields << prefix + quotedName(f);
    fields << prefix + db.rowIdentity();
    return fields.join(QStringLiteral(", "));
}

} // namespace

QStringList staffOrder(StaffOrder order)
{
    // Name, and any value outside the three cases, falls out of the switch to Fiovi.
    switch (order) {
    case StaffOrder::Specialty:
        return { QStringLiteral("Spez"), QStringLiteral("ShFiov"), QStringLiteral("Grypp") };
    case StaffOrder::Code:
        return { QStringLiteral("ShFiov") };
    case StaffOrder::Name:
        break;
    }
    return { QStringLiteral("Fiovi") };
}

StaffOrder staffOrderNamed(const QString &word)
{
    // The match is exact and case-sensitive, so "Name" or " name" ends in the Error.
    if (word == QLatin1String("name"))
        return StaffOrder::Name;
    if (word == QLatin1String("specialty"))
        return StaffOrder::Specialty;
    if (word == QLatin1String("code"))
        return StaffOrder::Code;
    throw Error(QStringLiteral("Неизвестный порядок «%1»: name, specialty или code").arg(word));
}

QString printStaff(const TableSet &db, const QString &startDir, StaffOrder order, Feedback &feedback)
{
    // When several spez rows share a Kod_vr, the specialty subquery takes the first by row
    // identity; a staff row whose Spez or Ny matches nothing gets null in that column.
    const std::unique_ptr<RowCursor> rows
        = db.cursor(QStringLiteral(
            "SELECT f.\"Fiovi\", f.\"ShFiov\", f.\"Grypp\", "
            "(SELECT s.\"Vr_sp\" FROM \"spez\" s WHERE s.\"Kod_vr\" = f.\"Spez\" ORDER BY s.%1 LIMIT 1), "
            "f.\"Nnv\", f.\"Nns\", (SELECT u.\"Name\" FROM \"uchas\" u WHERE u.\"Sh\" = f.\"Ny\"), "
            "f.\"K_RMIS\" FROM \"ffiov\" f ORDER BY %2")
                        .arg(db.rowIdentity(), orderBy(db, order, QStringLiteral("f."))));
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("врачи.xls"));
    book.save();
    int row = 7;
    while (rows->next()) {
        book.setCell(row, 1, QString::fromUtf8(rows->text(0)));
        book.setCell(row, 2, QString::fromUtf8(rows->text(1)));
        // A Grypp of "1" prints as doctor; any other value, empty included, prints as nurse.
        book.setCell(row, 3, QString::fromUtf8(rows->text(2)) == QLatin1String("1") ? "врач" : "м/сестра");
        book.setCell(
            row, 4, rows->isNull(3) ? QStringLiteral("не извест") : QString::fromUtf8(rows->text(3)));
        // Null numbers and null district names leave their cells blank.
        if (!rows->isNull(4))
            book.setCell(row, 5, rows->real(4));
        if (!rows->isNull(5))
            book.setCell(row, 6, rows->real(5));
        if (!rows->isNull(6))
            book.setCell(row, 7, QString::fromUtf8(rows->text(6)));
        const QString rmis = QString::fromUtf8(rows->text(7));
        if (!rmis.isEmpty())
            book.setCell(row, 8, rmis);
        ++row;
        feedback.throwIfCancelled();
    }
    // Borders are drawn only when at least one row was written: three staff rows fill rows 7 to 9,
    // framed as 7..9 over columns 1..8.
    if (row > 7)
        book.setBorders(XlsxRange(7, 1, row - 1, 8));
    book.save();
    return book.outputPath();
}

int exportDistrictDoctors(const TableSet &db, const QString &folder, StaffOrder order, Feedback &feedback)
{
    QDir().mkpath(folder);
    const QString ogrn = clinicOgrn(db);
    const QStringList copied { "ShFiov", "Fiovi", "Grypp", "Spez", "Ny", "Nnd", "Nnp", "Nnf", "Nnk", "Nnv",
        "Nns", "Npr", "pr" };
    QStringList quoted;
    for (const QString &f : copied)
        quoted << quotedName(f);
    const std::unique_ptr<RowCursor> rows
        = db.cursor(QStringLiteral("SELECT %1 FROM \"ffiov\" WHERE \"pr\" = 1 ORDER BY %2")
                        .arg(quoted.join(QStringLiteral(", ")), orderBy(db, order)));
    const TableLayout layout = Catalogue::districtDoctorsTable();
    const std::unique_ptr<TableSet> set
        = TableSet::existsIn(folder) ? TableSet::open(folder) : TableSet::create(folder);
    set->createTable(layout, false);
    WriteTransaction t(*set, { layout.name });
    const std::unique_ptr<BoundStatement> insert
        = set->boundStatement(QStringLiteral("INSERT INTO \"ffiov\" (%1, \"OGRN\") VALUES (%2)")
                                  .arg(quoted.join(QStringLiteral(", ")),
                                      QStringList(copied.size() + 1, QStringLiteral("?")).join(u',')));
    int written = 0;
    while (rows->next()) {
        // The first five fields are text, each shaped by Stored::text to the width of the layout
        // field with the same index, so the layout must list ShFiov, Fiovi, Grypp, Spez and Ny
        // first, in the order of copied.
        for (int c = 0; c < 5; ++c)
            insert->bindText(
                c, Stored::text(QString::fromUtf8(rows->text(c)), layout.fields[c].width).toString());
        // Nnd through Npr are numeric, and a null stays null rather than becoming zero.
        for (int c = 5; c < 12; ++c) {
            if (rows->isNull(c))
                insert->bindNull(c);
            else
                insert->bindReal(c, rows->real(c));
        }
        insert->bindInteger(12, rows->integer(12));
        // Parameter 13 is the added OGRN column, held to 15 characters.
        insert->bindText(13, Stored::text(ogrn, 15).toString());
        insert->run();
        ++written;
        feedback.throwIfCancelled();
    }
    // Commit comes only after every row, so a cancel thrown inside the loop skips it.
    t.commit();
    return written;
}

QStringList districtExportLabels(int rows)
{
    return { QStringLiteral("Файл ffiov.db выгрузился в каталог \"Отчеты\""),
        QStringLiteral("записей ") + QString::number(rows) };
}
