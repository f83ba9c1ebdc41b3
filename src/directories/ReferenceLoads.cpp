/*
 * Loads reference directories from the dBASE files of a directory into the tables of a TableSet,
 * and prints one of them to a workbook. The diagnosis, clinic and case-cost directories go through
 * the shared DirectorySource helpers. Licences, staff and modernisation tariffs are first read in
 * full into lists through CheckedFile, which names the file, record and field of any unreadable
 * value, and are then written inside one WriteTransaction. Licence and tariff records whose OGRN
 * differs from the clinic's are skipped; the clinic's own records update a row with the same key,
 * or are inserted when there is none. An exception thrown before commit leaves the transaction
 * uncommitted.
 */
#include "directories/ReferenceLoads.h"

#include "directories/DirectorySource.h"
#include "directories/TariffDirectories.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/Money.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"
#include "service/Batches.h"

#include <QDir>
#include <QHash>

namespace {

QString shortDate(const QDate &date)
{
    // For example, 5 March 2024 becomes "05.03.2024".
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// A dBASE file read record by record with every problem named by file, record and field.
class CheckedFile
{
public:
    // requireFileAnyCase finds the file whatever the case of the letters in its name.
    CheckedFile(const QString &dir, const QString &name)
        : m_table(requireFileAnyCase(dir, name))
    {
    }
    const DbfTable &table() const { return m_table; }
    QString path() const { return QDir::toNativeSeparators(m_table.path()); }
    int field(const char *name) const { return m_table.requireField(QString::fromLatin1(name)); }

    // Marked noreturn so callers can end a branch with it. A sample message is "Файл …, запись 12,
    // поле MZ: «ab» не число".
    [[noreturn]] void fail(const DbfRecord &r, int field, const QString &problem) const
    {
        throw Error(QStringLiteral("Файл %1, запись %2, поле %3: %4")
                        .arg(path())
                        .arg(r.recno())
                        .arg(m_table.fields()[field].name, problem));
    }
    // A date; a blank one is invalid, an unreadable one an Error.
    QDate date(const DbfRecord &r, int field) const
    {
        // A blank field gives an invalid QDate with no error, while non-blank text that does not
        // read as a date stops the load.
        if (r.rawTrimmed(field).trimmed().isEmpty())
            return {};
        const QDate d = r.date(field);
        if (!d.isValid())
            fail(r, field, QStringLiteral("«%1» не дата").arg(r.text(field).trimmed()));
        return d;
    }
    double number(const DbfRecord &r, int field) const
    {
        // A blank number reads as 0. Only non-blank text that does not read as a number is an
        // error.
        if (r.rawTrimmed(field).trimmed().isEmpty())
            return 0;
        const std::optional<double> v = r.numeric(field);
        if (!v)
            fail(r, field, QStringLiteral("«%1» не число").arg(r.text(field).trimmed()));
        return *v;
    }
    Money money(const DbfRecord &r, int field) const
    {
        // A blank amount gives a default Money. Otherwise exactMoney reports through ok whether
        // the text could be read.
        if (r.rawTrimmed(field).trimmed().isEmpty())
            return {};
        bool ok = true;
        const Money m = exactMoney(r, field, &ok);
        if (!ok)
            fail(r, field, QStringLiteral("«%1» не число").arg(r.text(field).trimmed()));
        return m;
    }

private:
    DbfTable m_table;
};

// Name_st (or another field) of the first spez row of each specialty code Sh_st.
QHash<QString, QString> specialtyField(const TableSet &db, const char *keyField, const char *valueField)
{
    QHash<QString, QString> found;
    // Rows come in row-identity order, so the first stored row wins when a key repeats. Keys are
    // trimmed and values are kept as stored.
    const std::unique_ptr<RowCursor> rows
        = db.cursor(QStringLiteral("SELECT %1, %2 FROM \"spez\" ORDER BY %3")
                        .arg(quotedName(QLatin1String(keyField)), quotedName(QLatin1String(valueField)),
                            db.rowIdentity()));
    while (rows->next()) {
        const QString key = QString::fromUtf8(rows->text(0)).trimmed();
        if (!found.contains(key))
            found.insert(key, QString::fromUtf8(rows->text(1)));
    }
    return found;
}

QString foreignLabel(const QString &own, const QString &word, const QString &other)
{
    // For example, own "111", word " ОГРН в лицензии" and other "222" give "Код ОГРН ЛПУ 111 ОГРН
    // в лицензии222". The word supplies its own spacing.
    return QStringLiteral("Код ОГРН ЛПУ ") + own + word + other;
}

QVariant nullableDate(const QDate &d)
{
    return Stored::date(d);
}

// "= ?" for a value, "IS NULL" for none: the key of a row whose date may be empty.
QString equalsOrNull(const QString &field, const QDate &value, QVariantList &params)
{
    // An invalid date matches a NULL column instead of binding a parameter. params gains the date
    // only when a placeholder is added, so the two stay in step; the caller must append this
    // before any later parameters.
    if (!value.isValid())
        return quotedName(field) + QStringLiteral(" IS NULL");
    params << Stored::date(value);
    return quotedName(field) + QStringLiteral(" = ?");
}

} // namespace

QString clinicOgrn(const TableSet &db)
{
    // The clinic is the first D_LPU row in row-identity order. Its OGRN is trimmed, as the OGRN
    // values read from the files are, before they are compared.
    return Stored::toText(
        db.scalar(QStringLiteral("SELECT \"OGRN\" FROM \"D_LPU\" ORDER BY %1 LIMIT 1").arg(db.rowIdentity())))
        .trimmed();
}

// ---------------------------------------------------------------- ICD-10, clinics

int loadDiagnoses(const TableSet &db, const QString &dbDir, Feedback &feedback)
{
    QList<FieldMapping> fields = { { QStringLiteral("CODE"), QStringLiteral("Code") },
        { QStringLiteral("NAIM"), QStringLiteral("Name") } };
    // Each dBASE field name is the upper-cased column name, for example "Oms_vz" is read from
    // "OMS_VZ".
    for (const char *f : { "Oms", "Oms_vz", "Oms_d", "M", "F", "Bud", "D_0", "B_vz", "B_d" })
        fields << FieldMapping { QString::fromLatin1(f).toUpper(), QString::fromLatin1(f) };
    const DirectorySource source { QStringLiteral("nozolog.dbf"), QStringLiteral("nozolog"), fields, {}, {},
        {} };
    return writeDirectorySource(db, source, dbDir, true, feedback);
}

int loadClinics(const TableSet &db, const QString &dbDir, Feedback &feedback)
{
    QList<FieldMapping> fields;
    for (const char *f : { "KOD_MO", "NAME_F", "NAME_S", "INN", "OGRN", "KPP", "ADRESS", "PRAV_PR", "VED_PR",
             "POD_PR", "F_RUK", "N_RUK", "O_RUK" })
        fields << FieldMapping { QString::fromLatin1(f), QString::fromLatin1(f) };
    const DirectorySource source { QStringLiteral("mo_reestr.dbf"), QStringLiteral("mo_reestr"), fields, {},
        {}, { QStringLiteral("KOD_MO") } };
    feedback.setPhase(source.fileName);
    // The whole file is read before the transaction opens, so a bad record stops the load before
    // anything is written.
    const DirectoryRows rows = readDirectorySource(dbDir, source, feedback);
    WriteTransaction t(db, { source.table });
    // The existing rows of each incoming code are deleted, and then every row read is appended.
    // Clinics missing from the file keep their rows, and a code repeated in the file is appended
    // once per record.
    const std::unique_ptr<BoundStatement> drop
        = db.boundStatement(QStringLiteral("DELETE FROM \"mo_reestr\" WHERE \"KOD_MO\" = ?"));
    const int code = rows.column(QStringLiteral("KOD_MO"));
    for (int row = 0; row < rows.count(); ++row) {
        drop->bindText(0, rows.text(row, code));
        drop->run();
    }
    const int written = appendDirectoryRows(db, source, rows, {}, feedback);
    feedback.throwIfCancelled();
    t.commit();
    return written;
}

// ---------------------------------------------------------------- licences

namespace {

struct Licence
{
    QString ogph, spez, kateg, urov, vozr, vozB, urB, mz;
    QDate begin, end;
};

QList<Licence> readLicences(const QString &dbDir, Feedback &feedback)
{
    const CheckedFile file(dbDir, QStringLiteral("license.dbf"));
    const int ogph = file.field("OGPH"), spez = file.field("SPEZ_CODE"), kateg = file.field("KATEGOR"),
              urov = file.field("UROV"), vozr = file.field("VOZRAST"), beg = file.field("DATE_BEG"),
              end = file.field("DATE_END"), mz = file.field("MZ"), vozB = file.field("VOZ_B"),
              urB = file.field("UR_B");
    QList<Licence> out;
    file.table().forEach([&](const DbfRecord &r) {
        if (r.recno() % 1000 == 0)
            feedback.throwIfCancelled();
        // Codes are cut to their first characters: SPEZ_CODE to 3, the others to 1. MZ is read as
        // a number, truncated to an integer and cut to its first character, so 12 gives "1" and a
        // blank gives "0".
        out << Licence { r.text(ogph).trimmed(), r.text(spez).left(3), r.text(kateg).left(1),
            r.text(urov).left(1), r.text(vozr).left(1), r.text(vozB).left(1), r.text(urB).left(1),
            QString::number(qint64(file.number(r, mz))).left(1), file.date(r, beg), file.date(r, end) };
        return true;
    });
    return out;
}

} // namespace

ForeignRecordsLoad loadLicences(const TableSet &db, const QString &dbDir, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("license"));
    const QList<Licence> records = readLicences(dbDir, feedback);
    const QString own = clinicOgrn(db);
    const QHash<QString, QString> names = specialtyField(db, "Sh_st", "Name_st");
    ForeignRecordsLoad outcome;
    WriteTransaction t(db, { QStringLiteral("licen") });
    for (const Licence &l : records) {
        // The label is cleared for every record and set again for a foreign one, so after the loop
        // it describes the last record only.
        outcome.label.clear();
        if (l.ogph != own) {
            outcome.label = foreignLabel(own, QStringLiteral(" ОГРН в лицензии"), l.ogph);
            continue;
        }
        // The parameters follow the WHERE order: OGRN, ShSp and Urov, then the date that
        // equalsOrNull adds only when D_na is not blank, then Mz.
        QVariantList key { Stored::text(own), Stored::text(l.spez), Stored::text(l.urov) };
        const QString dateKey = equalsOrNull(QStringLiteral("D_na"), l.begin, key);
        key << Stored::text(l.mz);
        const QString where
            = QStringLiteral("\"OGRN\" = ? AND \"ShSp\" = ? AND \"Urov\" = ? AND %1 AND \"Mz\" = ?")
                  .arg(dateKey);
        const bool present
            = db.firstRow(QStringLiteral("SELECT 1 FROM \"licen\" WHERE %1").arg(where), key).has_value();
        // These values are in the order of both the SET list and the INSERT column list. OGRN is
        // cut to 14 characters.
        QVariantList values { Stored::text(l.ogph, 14), Stored::text(l.spez), Stored::text(l.urov),
            Stored::text(l.vozr), Stored::text(l.kateg), nullableDate(l.begin), nullableDate(l.end),
            Stored::text(l.vozB), Stored::text(l.mz), Stored::text(l.urB) };
        const auto name = names.constFind(l.spez.trimmed());
        if (present) {
            QString set
                = QStringLiteral("\"OGRN\" = ?, \"ShSp\" = ?, \"Urov\" = ?, \"Vozr\" = ?, \"Kateg\" = ?, "
                                 "\"D_na\" = ?, \"D_k\" = ?, \"Voz_b\" = ?, \"Mz\" = ?, \"Urov_b\" = ?");
            QVariantList params = values;
            // On update NameSp changes only when the specialty has a name, so an unknown code
            // keeps the stored name. On insert an unknown code gives an empty name.
            if (name != names.constEnd()) {
                set += QStringLiteral(", \"NameSp\" = ?");
                params << Stored::text(*name, 45);
            }
            // The SET parameters come first and the key parameters after them, matching the
            // placeholders of SET before those of WHERE.
            db.exec(QStringLiteral("UPDATE \"licen\" SET %1 WHERE %2").arg(set, where), params + key);
        } else {
            db.exec(
                QStringLiteral("INSERT INTO \"licen\" (\"OGRN\", \"ShSp\", \"Urov\", \"Vozr\", \"Kateg\", "
                               "\"D_na\", \"D_k\", \"Voz_b\", \"Mz\", \"Urov_b\", \"NameSp\") "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values << (name != names.constEnd() ? Stored::text(*name, 45) : Stored::text(QString())));
        }
        // written counts only the clinic's own records, whether they were updated or inserted.
        ++outcome.written;
        feedback.throwIfCancelled();
    }
    t.commit();
    return outcome;
}

// ---------------------------------------------------------------- staff

namespace {

struct StaffRecord
{
    QString code, name, group, specialtyName, district;
    // Index i of hours matches index i of staffHours, the file's fields, and of staffHourFields,
    // the table's columns.
    double hours[7] = {}; // NNP, NND, NNF, NNK, NNV, NNS, NPR
};

const char *const staffHours[] = { "NNP", "NND", "NNF", "NNK", "NNV", "NNS", "NPR" };
const char *const staffHourFields[] = { "Nnp", "Nnd", "Nnf", "Nnk", "Nnv", "Nns", "Npr" };

QList<StaffRecord> readStaff(const QString &dir, Feedback &feedback)
{
    const CheckedFile file(dir, QStringLiteral("FFIOV.dbf"));
    const int code = file.field("SHFIOV"), name = file.field("FIOVI"), group = file.field("GRYPP"),
              spez = file.field("SPEZ"), ny = file.field("NY");
    int hours[7];
    for (int i = 0; i < 7; ++i)
        hours[i] = file.field(staffHours[i]);
    QList<StaffRecord> out;
    QHash<QString, quint32> seen;
    file.table().forEach([&](const DbfRecord &r) {
        if (r.recno() % 1000 == 0)
            feedback.throwIfCancelled();
        StaffRecord s;
        // SHFIOV is read as a number and truncated to an integer, so "17" and "17.4" both give
        // "17". Two such records are then reported as a duplicate key, with both record numbers.
        s.code = QString::number(qint64(file.number(r, code)));
        const auto twice = seen.constFind(s.code);
        if (twice != seen.constEnd())
            throw Error(QStringLiteral("Файл %1: записи %2 и %3 с одним ключом (SHFIOV): «%4»")
                            .arg(file.path())
                            .arg(twice.value())
                            .arg(r.recno())
                            .arg(s.code));
        seen.insert(s.code, r.recno());
        s.name = r.text(name);
        s.group = r.text(group);
        s.specialtyName = r.text(spez).trimmed();
        s.district = r.text(ny);
        for (int i = 0; i < 7; ++i)
            s.hours[i] = file.number(r, hours[i]);
        out << s;
        return true;
    });
    return out;
}

} // namespace

int loadStaff(const TableSet &db, const QString &dir, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("FFIOV"));
    const QList<StaffRecord> records = readStaff(dir, feedback);
    // This maps a specialty name, as FFIOV's SPEZ holds it, to its code. A name not found in spez
    // is stored as empty text.
    const QHash<QString, QString> codes = specialtyField(db, "Vr_sp", "Sh_st");
    QStringList columns { "ShFiov", "Fiovi", "Grypp", "Spez", "Ny" };
    for (const char *f : staffHourFields)
        columns << QString::fromLatin1(f);
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quotedName(c);
    WriteTransaction t(db, { QStringLiteral("ffiov") });
    // The table is replaced wholesale: every row is deleted, then the file's records are inserted
    // in file order, all in one transaction.
    db.exec(QStringLiteral("DELETE FROM \"ffiov\""));
    const std::unique_ptr<BoundStatement> insert = db.boundStatement(
        QStringLiteral("INSERT INTO \"ffiov\" (%1) VALUES (%2)")
            .arg(quoted.join(QStringLiteral(", ")),
                QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
    for (const StaffRecord &s : records) {
        insert->bindText(0, s.code);
        // The name is cut to 20 characters, the group to 1 and the district to 2. The code is
        // bound as already converted.
        insert->bindText(1, Stored::text(s.name, 20).toString());
        insert->bindText(2, Stored::text(s.group, 1).toString());
        insert->bindText(3, codes.value(s.specialtyName));
        insert->bindText(4, Stored::text(s.district, 2).toString());
        // The hours go to placeholders 5 to 11, after the five text columns, in the order of
        // staffHourFields.
        for (int i = 0; i < 7; ++i)
            insert->bindReal(5 + i, s.hours[i]);
        insert->run();
    }
    feedback.throwIfCancelled();
    t.commit();
    return int(records.size());
}

// ---------------------------------------------------------------- cost of a case

namespace {

// The order of these prices fixes the cursor columns of printCaseCosts: 1 to 12 are prices, and Dd
// and Dv are cursor columns 11 and 12.
const char *const casePrices[] = { "Kd", "Kv", "Gd", "Gv", "Rd", "Rv", "Sd", "Sv", "Hd", "Hv", "Dd", "Dv" };

DirectorySource caseCostSource()
{
    QList<FieldMapping> fields { { QStringLiteral("KOD_SP"), QStringLiteral("Kod_sp") } };
    for (const char *f : casePrices)
        fields << FieldMapping { QString::fromLatin1(f).toUpper(), QString::fromLatin1(f) };
    return { QStringLiteral("obrc.DBF"), QStringLiteral("sp_obr"), fields, { QStringLiteral("KOD_SP") }, {},
        {} };
}

} // namespace

DatedLoadPlan planCaseCostLoad(
    const TableSet &db, const QString &dbDir, const QDate &date, Feedback &feedback)
{
    return planDatedLoad(db, dbDir, caseCostSource(), date, feedback);
}

QStringList loadedCaseCostDates(const TableSet &db)
{
    return loadedDirectoryDates(db, QStringLiteral("sp_obr"));
}

QString printCaseCosts(const TableSet &db, const QString &startDir, const QDate &date, Feedback &feedback)
{
    // Every row whose start date is on or after this date is printed, so a missing date is refused
    // before the template is opened.
    if (!date.isValid())
        throw Error(QStringLiteral("Не задана дата начала действия справочника"));
    QStringList prices;
    for (const char *f : casePrices)
        prices << quotedName(QString::fromLatin1(f));
    const std::unique_ptr<RowCursor> rows = db.cursor(
        QStringLiteral("SELECT \"Kod_sp\", %1, \"Da_n\", \"Da_k\" FROM \"sp_obr\" WHERE \"Da_n\" >= ? "
                       "ORDER BY %2")
            .arg(prices.join(QStringLiteral(", ")), db.rowIdentity()),
        { Stored::date(date) });
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("spobr.xls"));
    book.save();
    // Data starts at sheet row 7 of the template.
    int row = 7;
    while (rows->next()) {
        book.setCell(row, 1, QString::fromUtf8(rows->text(0)));
        // Prices go to sheet columns 2 to 13, and a NULL price leaves its cell empty.
        for (int c = 0; c < 12; ++c) {
            if (!rows->isNull(1 + c))
                book.setMoney(row, 2 + c, rows->real(1 + c));
        }
        for (int c = 0; c < 2; ++c) { // Dd and Dv once more
            if (!rows->isNull(11 + c))
                book.setMoney(row, 14 + c, rows->real(11 + c));
        }
        // Cursor columns 13 and 14 are Da_n and Da_k, written as dd.MM.yyyy text in sheet columns
        // 16 and 17.
        if (!rows->isNull(13))
            book.setCell(row, 16, shortDate(rows->date(13)));
        if (!rows->isNull(14))
            book.setCell(row, 17, shortDate(rows->date(14)));
        ++row;
        feedback.throwIfCancelled();
    }
    // Borders are drawn only when at least one row was written. For example, three rows give the
    // range from row 7 to row 9, columns 1 to 17.
    if (row > 7)
        book.setBorders(XlsxRange(7, 1, row - 1, 17));
    book.save();
    return book.outputPath();
}

// ---------------------------------------------------------------- modernisation tariffs

namespace {

struct ModernisationTariff
{
    QString ogrn, specialty;
    Money adults, children;
    QDate from, to;
};

QList<ModernisationTariff> readModernisationTariffs(const QString &dbDir, Feedback &feedback)
{
    const CheckedFile file(dbDir, QStringLiteral("f_tarif.dbf"));
    const int ogrn = file.field("OGRN"), sp = file.field("SH_SP"), v = file.field("ST_V"),
              d = file.field("ST_D"), from = file.field("D_N"), to = file.field("D_K");
    QList<ModernisationTariff> out;
    file.table().forEach([&](const DbfRecord &r) {
        if (r.recno() % 1000 == 0)
            feedback.throwIfCancelled();
        // ST_V is stored as adults and ST_D as children, and the values list below places them in
        // St_d and St_v accordingly.
        out << ModernisationTariff { r.text(ogrn).trimmed(), r.text(sp).left(3), file.money(r, v),
            file.money(r, d), file.date(r, from), file.date(r, to) };
        return true;
    });
    return out;
}

// Shared by both tariff loads, so the foreign-record label reads the same in each.
const QString otherClinicWord = QStringLiteral(" ОГРН в справочнике ");

} // namespace

ForeignRecordsLoad loadModernisationTariffs(const TableSet &db, const QString &dbDir, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("f_tarif.dbf"));
    const QList<ModernisationTariff> records = readModernisationTariffs(dbDir, feedback);
    const QString own = clinicOgrn(db);
    ForeignRecordsLoad outcome;
    WriteTransaction t(db, { QStringLiteral("f_tar") });
    for (const ModernisationTariff &r : records) {
        outcome.label.clear();
        if (r.ogrn != own) {
            outcome.label = foreignLabel(own, otherClinicWord, r.ogrn);
            continue;
        }
        QVariantList key { Stored::text(own), Stored::text(r.specialty) };
        // The key is OGRN, Sh_spez and Da_n, and a blank start date matches rows whose Da_n is
        // NULL.
        const QString where = QStringLiteral("\"OGRN\" = ? AND \"Sh_spez\" = ? AND ")
            + equalsOrNull(QStringLiteral("Da_n"), r.from, key);
        // OGRN is cut to 15 characters here. The children's price comes before the adults' price,
        // matching St_d and then St_v in the statements.
        const QVariantList values { Stored::text(r.ogrn, 15), Stored::text(r.specialty),
            Stored::money(r.children), Stored::money(r.adults), Stored::date(r.from), Stored::date(r.to) };
        if (db.firstRow(QStringLiteral("SELECT 1 FROM \"f_tar\" WHERE %1").arg(where), key))
            db.exec(QStringLiteral(
                        "UPDATE \"f_tar\" SET \"OGRN\" = ?, \"Sh_spez\" = ?, \"St_d\" = ?, \"St_v\" = ?, "
                        "\"Da_n\" = ?, \"Da_k\" = ? WHERE %1")
                        .arg(where),
                values + key);
        else
            db.exec(
                QStringLiteral("INSERT INTO \"f_tar\" (\"OGRN\", \"Sh_spez\", \"St_d\", \"St_v\", \"Da_n\", "
                               "\"Da_k\") VALUES (?, ?, ?, ?, ?, ?)"),
                values);
        ++outcome.written;
    }
    // Cancellation is checked only once, after every record has been written.
    feedback.throwIfCancelled();
    t.commit();
    return outcome;
}

ForeignRecordsLoad loadModernisationTariffsOn(
    const TableSet &db, const QString &dbDir, const QDate &date, bool loadAgain, Feedback &feedback)
{
    const DirectorySource source { QStringLiteral("f_tarif.dbf"), QStringLiteral("f_tar"),
        { { QStringLiteral("OGRN"), QStringLiteral("OGRN") },
            { QStringLiteral("SH_SP"), QStringLiteral("Sh_spez") },
            { QStringLiteral("ST_D"), QStringLiteral("St_d") },
            { QStringLiteral("ST_V"), QStringLiteral("St_v") } },
        {}, {}, {} };
    const DatedLoadPlan plan = planDatedLoad(db, dbDir, source, date, feedback);
    const QString own = clinicOgrn(db);
    const int ogrn = plan.rows.column(QStringLiteral("OGRN"));
    const int children = plan.rows.column(QStringLiteral("St_d"));
    const int adults = plan.rows.column(QStringLiteral("St_v"));
    ForeignRecordsLoad outcome;
    const auto accept = [&](int row) {
        // A price counts as zero when it is NULL or reads as a zero Money. For example, St_d
        // "0.00" with St_v NULL is skipped, with no label set.
        const auto zero = [&](int column) {
            return plan.rows.isNull(row, column) || Money::fromString(plan.rows.text(row, column)).isZero();
        };
        if (zero(children) && zero(adults))
            return false;
        const QString other = plan.rows.text(row, ogrn).trimmed();
        // The label is cleared only for rows with a price, so a skipped zero row leaves the
        // previous label unchanged.
        outcome.label.clear();
        if (other == own)
            return true;
        outcome.label = foreignLabel(own, otherClinicWord, other);
        return false;
    };
    // runDatedLoad calls accept for each planned row and returns the number it wrote.
    outcome.written = runDatedLoad(db, plan, loadAgain, feedback, accept);
    return outcome;
}

// ---------------------------------------------------------------- night reception

QString nightReceptionSpecialty(const TableSet &db)
{
    const QVariant tr = db.scalar(
        QStringLiteral("SELECT \"pr_tr\" FROM \"D_LPU\" ORDER BY %1 LIMIT 1").arg(db.rowIdentity()));
    // A "0" is put in front of the number: pr_tr 5 gives "05", 12 gives "012", and NULL reads as 0
    // and gives "00".
    return QStringLiteral("0") + QString::number(tr.toLongLong());
}

int markNightReception(const TableSet &db, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("Отбор услуг"));
    QList<QVariant> lines;
    {
        // The query selects the service lines of stat records filled in on or after 1 August 2014
        // whose doctor, found through ffiov, has that specialty. The cursor is closed at the end
        // of this block, before any writing starts.
        const std::unique_ptr<RowCursor> rows = db.cursor(
            QStringLiteral("SELECT u.%1 FROM \"stat\" s INNER JOIN \"usl_od\" u ON s.\"Iden\" = u.\"Iden\" "
                           "INNER JOIN \"ffiov\" f ON f.\"ShFiov\" = u.\"K_vr\" "
                           "WHERE s.\"D_zapol\" >= ? AND f.\"Spez\" = ?")
                .arg(db.rowIdentity()),
            { Stored::date(QDate(2014, 8, 1)), nightReceptionSpecialty(db) });
        while (rows->next())
            lines << QVariant(rows->integer(0));
    }
    feedback.setPhase(QStringLiteral("Признак ночного приема"));
    // The lines in chunks of one statement each.
    constexpr qsizetype chunk = 500;
    // Rounds up: 1,201 lines give 3 chunks of 500, 500 and 201 lines.
    const qsizetype chunks = (lines.size() + chunk - 1) / chunk;
    inWriteBatches(db, chunks, 20, feedback, [&](qsizetype i) {
        // Chunk i updates lines i*500 up to i*500+499, with one placeholder for each id.
        const QVariantList ids = lines.mid(i * chunk, chunk);
        db.exec(QStringLiteral("UPDATE \"usl_od\" SET \"pr_tr\" = 1 WHERE %1 IN (%2)")
                    .arg(db.rowIdentity(), QStringList(ids.size(), QStringLiteral("?")).join(u',')),
            ids);
    });
    // The count is of the lines selected, including any whose pr_tr was already 1.
    return int(lines.size());
}
