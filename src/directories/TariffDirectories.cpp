/*
 * Describes the four service-and-tariff directories and works on them: each kind maps to its
 * table, its DBF file and the fields taken from that file. The 24 tariff names serve both the
 * load, as upper-case DBF fields, and the print, as the columns after the kind's twelve leading
 * ones. tariffSource feeds planTariffLoad for the three dated kinds and loadVeteranTariffs for the
 * undated supplement. tariffGrid shows a kind's table, loadedDirectoryDates builds the two-line
 * label of loaded dates, and printTariffDirectory reads the rows from one date onwards and writes
 * them into a template workbook.
 */
#include "directories/TariffDirectories.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/Money.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QHash>

namespace {

// The order here fixes both the DBF field list built by tariffFields and the print columns after
// the twelfth; the names come in six groups of four, one group per leading letter.
const char *const tariffNames[] = { "Kd", "Kv", "Kdi", "Kvi", "Gd", "Gv", "Gdi", "Gvi", "Rd", "Rv", "Rdi",
    "Rvi", "Sd", "Sv", "Sdi", "Svi", "Hd", "Hv", "Hdi", "Hvi", "Dd", "Dv", "Ddi", "Dvi" };

QList<FieldMapping> descriptiveFields()
{
    return {
        { QStringLiteral("KOD_SP"), QStringLiteral("Kod_sp") },
        { QStringLiteral("KOD_USL"), QStringLiteral("Kod_usl") },
        { QStringLiteral("NAME_YSL"), QStringLiteral("Nys") },
        { QStringLiteral("RZ"), QStringLiteral("Rz") },
        { QStringLiteral("TYP"), QStringLiteral("Typ") },
        { QStringLiteral("KLAS"), QStringLiteral("Klas") },
        { QStringLiteral("VID"), QStringLiteral("Vid") },
        { QStringLiteral("OMS"), QStringLiteral("OMs") },
        { QStringLiteral("POS"), QStringLiteral("Pos") },
        { QStringLiteral("MKR"), QStringLiteral("Mkr") },
    };
}

QList<FieldMapping> federalFields()
{
    return { { QStringLiteral("PVID"), QStringLiteral("Pvid") },
        { QStringLiteral("KOD_USL_MZ"), QStringLiteral("Kod_us_mz") } };
}

QList<FieldMapping> tariffFields()
{
    QList<FieldMapping> fields;
    for (const char *name : tariffNames)
        fields << FieldMapping { QString::fromLatin1(name).toUpper(), QString::fromLatin1(name) };
    return fields;
}

// A federal code keyed with the Russian layout: А or В in place of the Latin letter.
QString wrongLetter(const DirectoryRows &rows, int row)
{
    // Upper-casing the first character also catches a lower-case а or в, and an empty code gives
    // no remark. A code such as "В01.001" that starts with a Cyrillic В yields "Не та буква
    // В01.001".
    const QString code = rows.text(row, rows.column(QStringLiteral("Kod_us_mz"))).trimmed();
    if (code.isEmpty())
        return {};
    const QChar first = code.front().toUpper();
    if (first == QChar(0x0410) || first == QChar(0x0412))
        return QStringLiteral("Не та буква ") + code;
    return {};
}

QString shortDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The print's columns of a kind: the field of each column, "" for the specialty name.
QStringList printedFields(TariffKind kind)
{
    // Each kind has twelve leading columns, followed by the 24 tariff columns and the two dates,
    // 38 columns in all. The empty entry stands for the specialty column, which prints Kod_sp
    // through its name. Veterans throws, so that directory has no print.
    QStringList head;
    switch (kind) {
    case TariffKind::Oms:
        head = { "Nys", "Kod_us_mz", "Kod_usl", "", "Rz", "Typ", "Klas", "Vid", "OMs", "Pos", "Mkr", "Vrvr" };
        break;
    case TariffKind::Budget:
        head = { "Nys", "Kod_usl", "", "Rz", "Typ", "Klas", "Vid", "OMs", "Pos", "Mkr", "Vrvr", "Vrss" };
        break;
    case TariffKind::Paid:
        head
            = { "Nys", "Kod_us_mz", "Kod_usl", "", "Rz", "Typ", "Klas", "Vid", "Pos", "Mkr", "Vrvr", "Vrss" };
        break;
    case TariffKind::Veterans:
        throw Error(QStringLiteral("Дополнительный справочник для участников ВОВ не печатается"));
    }
    for (const char *name : tariffNames)
        head << QString::fromLatin1(name);
    head << QStringLiteral("Da_n") << QStringLiteral("Da_k");
    return head;
}

// The heading of a printed column (row 6 of the template) that differs between the forms.
QString printedCaption(const QString &field)
{
    static const QHash<QString, QString> captions = {
        { QStringLiteral("Nys"), QStringLiteral("Наименование") },
        { QStringLiteral("Kod_us_mz"), QStringLiteral("Код услуги 2015") },
        { QStringLiteral("Kod_usl"), QStringLiteral("Код услуги") },
        { QString(), QStringLiteral("Специальность") },
        { QStringLiteral("Rz"), QStringLiteral("Раздел") },
        { QStringLiteral("Typ"), QStringLiteral("Тип") },
        { QStringLiteral("Klas"), QStringLiteral("Класс") },
        { QStringLiteral("Vid"), QStringLiteral("Вид") },
        { QStringLiteral("OMs"), QStringLiteral("ОМС") },
        { QStringLiteral("Pos"), QStringLiteral("Посещение") },
        { QStringLiteral("Mkr"), QStringLiteral("Тип услуги") },
        { QStringLiteral("Vrvr"), QStringLiteral("УЕТ взр.") },
        { QStringLiteral("Vrss"), QStringLiteral("УЕТ дет.") },
    };
    // A field without a heading here gets an empty caption.
    return captions.value(field);
}

// Name_st of the first spez row of each specialty code.
QHash<QString, QString> specialtyNames(const TableSet &db)
{
    QHash<QString, QString> names;
    const std::unique_ptr<RowCursor> rows = db.cursor(
        QStringLiteral("SELECT \"Sh_st\", \"Name_st\" FROM \"spez\" ORDER BY \"Sh_st\", \"K_V14\""));
    while (rows->next()) {
        const QString code = QString::fromUtf8(rows->text(0));
        if (!names.contains(code))
            names.insert(code, QString::fromUtf8(rows->text(1)));
    }
    return names;
}

} // namespace

TariffKind tariffKindNamed(const QString &word)
{
    // The words are matched exactly and case-sensitively, as in staffOrderNamed.
    if (word == QLatin1String("oms"))
        return TariffKind::Oms;
    if (word == QLatin1String("budget"))
        return TariffKind::Budget;
    if (word == QLatin1String("paid"))
        return TariffKind::Paid;
    if (word == QLatin1String("veterans"))
        return TariffKind::Veterans;
    throw Error(QStringLiteral("Неизвестный справочник «%1»: oms, budget, paid или veterans").arg(word));
}

QString tariffTable(TariffKind kind)
{
    switch (kind) {
    case TariffKind::Oms:
        return QStringLiteral("fys");
    case TariffKind::Budget:
        return QStringLiteral("fysb");
    case TariffKind::Paid:
        return QStringLiteral("fyspl");
    case TariffKind::Veterans:
        break;
    }
    // Veterans, and any value outside the enum, gives fysv.
    return QStringLiteral("fysv");
}

DirectorySource tariffSource(TariffKind kind)
{
    // Every kind starts from FYS.DBF, with NAME_YSL required and the ten descriptive fields; the
    // cases below then add to or replace these.
    DirectorySource s;
    s.table = tariffTable(kind);
    s.fileName = QStringLiteral("FYS.DBF");
    s.requiredFields = { QStringLiteral("NAME_YSL") };
    s.fields = descriptiveFields();
    const FieldMapping vrvr { QStringLiteral("VRVR"), QStringLiteral("Vrvr") };
    const FieldMapping vrss { QStringLiteral("VRSS"), QStringLiteral("Vrss") };
    switch (kind) {
    case TariffKind::Oms:
        s.fields << federalFields() << vrvr << vrss << tariffFields();
        s.remark = wrongLetter;
        break;
    case TariffKind::Budget:
        s.fileName = QStringLiteral("FYSB.DBF");
        s.fields << vrvr << vrss << tariffFields();
        break;
    case TariffKind::Paid:
        // Paid services take the federal fields and VRVR only, with no VRSS and no tariffs.
        s.fields << federalFields() << vrvr;
        break;
    case TariffKind::Veterans:
        s.fileName = QStringLiteral("FYSV.DBF");
        // Veterans drop the required field and replace the whole field list with four fields, with
        // STOIM stored as St.
        s.requiredFields.clear();
        s.fields = { { QStringLiteral("KOD_USL"), QStringLiteral("Kod_usl") },
            { QStringLiteral("NAME_YSL"), QStringLiteral("Nys") },
            { QStringLiteral("KOD_SP"), QStringLiteral("Kod_sp") },
            { QStringLiteral("STOIM"), QStringLiteral("St") } };
        break;
    }
    return s;
}

DatedLoadPlan planTariffLoad(const TableSet &db, TariffKind kind, const QDate &date, Feedback &feedback)
{
    // The supplement has no Da_n, so only the dated kinds reach planDatedLoad, which reads from
    // the database's own folder.
    if (kind == TariffKind::Veterans)
        throw Error(QStringLiteral("Дополнительный справочник для участников ВОВ загружается без даты"));
    return planDatedLoad(db, db.dir(), tariffSource(kind), date, feedback);
}

int loadVeteranTariffs(const TableSet &db, Feedback &feedback)
{
    const DirectorySource source = tariffSource(TariffKind::Veterans);
    feedback.setPhase(QStringLiteral("Чтение %1").arg(source.fileName));
    // Reading finishes before the transaction opens, so the write transaction spans only the
    // append.
    const DirectoryRows rows = readDirectorySource(db.dir(), source, feedback);
    feedback.setPhase(QStringLiteral("Загрузка в %1").arg(source.table));
    WriteTransaction tx(db, { source.table });
    const int appended = appendDirectoryRows(db, source, rows, {}, feedback);
    // A cancel after the append throws before commit, which leaves the appended rows uncommitted.
    feedback.throwIfCancelled();
    tx.commit();
    return appended;
}

GridQuery tariffGrid(TariffKind kind)
{
    const TableLayout &layout = Catalogue::table(tariffTable(kind));
    QList<GridQuery::CaptionedField> fields;
    // Each column is captioned with its bare field name.
    for (const FieldDef &f : layout.fields)
        fields << GridQuery::CaptionedField { f.name, f.name };
    GridQuery query(layout, fields);
    QStringList key;
    // The key is the field list of the primary index, taken from the last one if several are
    // marked; with none, the key stays empty.
    for (const IndexDef &index : layout.indexes) {
        if (index.primary)
            key = index.fields;
    }
    query.inInsertionOrder(key);
    return query;
}

QStringList loadedTariffDates(const TableSet &db)
{
    return loadedDirectoryDates(db, QStringLiteral("fys"));
}

QStringList loadedDirectoryDates(const TableSet &db, const QString &table)
{
    QString first;
    QString second;
    const std::unique_ptr<RowCursor> rows = db.cursor(
        QStringLiteral("SELECT DISTINCT \"Da_n\" FROM %1 WHERE \"Da_n\" IS NOT NULL ORDER BY \"Da_n\"")
            .arg(quotedName(table)));
    while (rows->next()) {
        const QString entry = shortDate(rows->date(0)) + QStringLiteral("  ");
        // Each entry is ten date characters plus two blanks, and the size is checked before
        // appending. Twenty entries make 240 characters, the 21st still goes in (252), and every
        // later date goes to the second line, which has no limit.
        if (first.size() > 244)
            second += entry;
        else
            first += entry;
    }
    return { first, second };
}

QString printTariffDirectory(
    const TableSet &db, const QString &startDir, TariffKind kind, const QDate &date, Feedback &feedback)
{
    if (!date.isValid())
        throw Error(QStringLiteral("Не задана дата начала действия справочника"));
    const TableLayout &layout = Catalogue::table(tariffTable(kind));
    const QStringList printed = printedFields(kind);
    QStringList selected;
    QList<FieldType> types;
    for (const QString &name : printed) {
        // The specialty column selects Kod_sp as text. Every other printed field takes its type
        // from the layout, so it must be a field of the kind's table.
        const QString field = name.isEmpty() ? QStringLiteral("Kod_sp") : name;
        selected << quotedName(field);
        types << (name.isEmpty() ? FieldType::Text : layout.field(field)->type);
    }
    feedback.setPhase(QStringLiteral("Печать справочника"));
    const QHash<QString, QString> specialties = specialtyNames(db);
    // One short pass reads the rows; the workbook is written after it.
    QList<QVariantList> values;
    {
        const std::unique_ptr<RowCursor> rows = db.cursor(
            QStringLiteral("SELECT %1 FROM %2 WHERE \"Da_n\" >= ? ORDER BY \"Kod_usl\", \"Da_n\", %3")
                .arg(selected.join(QStringLiteral(", ")), quotedName(layout.name), db.rowIdentity()),
            { Stored::date(date) });
        while (rows->next()) {
            QVariantList row;
            row.reserve(printed.size());
            for (int c = 0; c < printed.size(); ++c) {
                if (rows->isNull(c)) {
                    row << QVariant();
                    continue;
                }
                switch (types[c]) {
                case FieldType::Text: {
                    const QString text = QString::fromUtf8(rows->text(c));
                    // The specialty code is shown by its name, or as the code itself when spez has
                    // no row for it.
                    row << (printed[c].isEmpty() ? specialties.value(text, text) : text);
                    break;
                }
                case FieldType::Money:
                    row << QVariant::fromValue(Money::fromDouble(rows->real(c)));
                    break;
                case FieldType::Date:
                    row << rows->date(c);
                    break;
                default:
                    row << rows->real(c);
                    break;
                }
            }
            values << row;
        }
    }
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("spfys.xls"));
    // Only the twelve leading headings differ by kind and are written into row 6; the tariff and
    // date headings are left as the template has them.
    for (int c = 0; c < 12; ++c)
        book.setCell(6, c + 1, printedCaption(printed[c]));
    for (int r = 0; r < values.size(); ++r) {
        const QVariantList &row = values[r];
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row[c];
            if (v.isNull())
                continue;
            switch (types[c]) {
            case FieldType::Text:
                // An empty text leaves its cell blank, as a null does.
                if (!v.toString().isEmpty())
                    book.setCell(7 + r, c + 1, v.toString());
                break;
            case FieldType::Money:
                book.setMoney(7 + r, c + 1, v.value<Money>().toDouble());
                break;
            case FieldType::Date:
                book.setCell(7 + r, c + 1, v.toDate());
                break;
            default:
                book.setCell(7 + r, c + 1, v.toDouble());
                break;
            }
        }
        // Cancel and progress are checked every thousand rows: after row index 999, progress reads
        // 1000 of the total.
        if (r % 1000 == 999) {
            feedback.throwIfCancelled();
            feedback.setProgress(r + 1, values.size());
        }
    }
    feedback.throwIfCancelled();
    // Names and specialties wrap in their columns: each row as high as its lines.
    if (!values.isEmpty())
        book.fitRowHeights(XlsxRange(7, 1, 6 + int(values.size()), 12));
    book.save();
    feedback.setProgress(100);
    return book.outputPath();
}
