/*
 * Loads the small directories and person lists into the database, searches those lists, and
 * rewrites registry policies. Each load first reads its whole source file into memory, checking
 * fields, dates and duplicate persons. Only then does it open a WriteTransaction over its target
 * table, so a bad record throws before anything is written. Each person search turns a
 * PersonSearch into one SQL query that returns the row identity of the first match. The leave
 * functions normalise what was typed in a field before it is searched. fixNonResidentPolicies
 * likewise computes every new policy and checks for collisions before its single transaction.
 */
#include "directories/DirectoryLoads.h"

#include "db/Catalogue.h"
#include "directories/DirectorySource.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Letters.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// ---------------------------------------------------------------- specialties, territories, insurers

QString printSpecialties(const TableSet &db, const QString &startDir, Feedback &feedback)
{
    // Ordering by the case-insensitive Name_st and then the row identity gives one fixed order
    // when names repeat; query columns 0 to 3 are text and 4 to 5 are numbers, matching the two
    // loops below.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT Name_st, Sh_st, Name_mz, Vr_sp, Vr_dop, SS_dop FROM spez ORDER BY %1, %2")
            .arg(TableSet::nocase(QStringLiteral("Name_st")), db.rowIdentity()));
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("спец.xls"));
    book.save(); // saved right after it is opened, as the form has always been
    // Data starts on sheet row 7; query column c goes to sheet column c + 1, so columns 1 to 6 are
    // filled.
    int row = 7;
    while (q.next()) {
        for (int c = 0; c < 4; ++c) {
            const QString text = Stored::toText(q.value(c));
            // Empty text leaves the cell untouched instead of writing an empty string.
            if (!text.isEmpty())
                book.setCell(row, c + 1, text);
        }
        for (int c = 4; c < 6; ++c) {
            // A NULL number leaves the cell empty instead of writing 0.
            if (!q.value(c).isNull())
                book.setCell(row, c + 1, q.value(c).toDouble());
        }
        ++row;
        feedback.throwIfCancelled();
    }
    // Borders are set only when at least one row was written: with 3 rows, row ends at 10 and the
    // range is rows 7 to 9, columns 1 to 6.
    if (row > 7)
        book.setBorders(XlsxRange(7, 1, row - 1, 6));
    book.save();
    return book.outputPath();
}

int loadSpecialties(const TableSet &db, const QString &dir, Feedback &feedback)
{
    // O_KOD fills both Sh_st and Kod_vr; with replace false the file's rows are appended and
    // existing spez rows stay.
    const DirectorySource source { QStringLiteral("sp_new.dbf"), QStringLiteral("spez"),
        { { QStringLiteral("O_KOD"), QStringLiteral("Sh_st") },
            { QStringLiteral("O_NAME"), QStringLiteral("Name_st") },
            { QStringLiteral("O_KOD"), QStringLiteral("Kod_vr") },
            { QStringLiteral("N_KOD"), QStringLiteral("K_V14") },
            { QStringLiteral("N_NAME"), QStringLiteral("Name_new") },
            { QStringLiteral("V015_CODE"), QStringLiteral("K_V15") } },
        {}, {} };
    return writeDirectorySource(db, source, dir, false, feedback);
}

int loadTerritories(const TableSet &db, const QString &dbDir, Feedback &feedback)
{
    const DirectorySource source { QStringLiteral("TERR.dbf"), QStringLiteral("Terr"),
        { { QStringLiteral("KOD_T"), QStringLiteral("Kod") },
            { QStringLiteral("NAIM"), QStringLiteral("Name") } },
        {}, {} };
    // With replace true, Terr is emptied inside the same transaction just before the file's rows
    // go in.
    return writeDirectorySource(db, source, dbDir, true, feedback);
}

int loadInsurers(const TableSet &db, const QString &dbDir, Feedback &feedback)
{
    const DirectorySource source { QStringLiteral("COMPANY.dbf"), QStringLiteral("Compan"),
        { { QStringLiteral("TERR"), QStringLiteral("Kod_ter") },
            { QStringLiteral("SHCOMPANY"), QStringLiteral("Kod_Kom") },
            { QStringLiteral("COMPANY"), QStringLiteral("Name") } },
        {}, {} };
    return writeDirectorySource(db, source, dbDir, true, feedback);
}

QString firstTerritory(const TableSet &db)
{
    // The row identity after Kod picks a single row when codes repeat.
    return Stored::toText(
        db.scalar(QStringLiteral("SELECT Kod FROM Terr ORDER BY Kod, %1 LIMIT 1").arg(db.rowIdentity())));
}

// ---------------------------------------------------------------- holidays

void addHoliday(const TableSet &db, const QDate &day)
{
    WriteTransaction t(db, { QStringLiteral("Prazd") });
    // The existence check runs before the insert, so a duplicate day throws an Error carrying its
    // date rather than reaching the INSERT; the throw happens before commit.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Prazd WHERE DaPrazd = ?"), { Stored::date(day) })
            .toInt()
        > 0)
        throw Error(QStringLiteral("Таблица Prazd: запись с ключом DaPrazd = %1 уже есть")
                        .arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
    db.exec(QStringLiteral("INSERT INTO Prazd (DaPrazd) VALUES (?)"), { Stored::date(day) });
    t.commit();
}

void deleteHoliday(const TableSet &db, const QDate &day)
{
    WriteTransaction t(db, { QStringLiteral("Prazd") });
    // Zero affected rows means the day was not stored; the Error is thrown before commit.
    if (db.exec(QStringLiteral("DELETE FROM Prazd WHERE DaPrazd = ?"), { Stored::date(day) })
            .numRowsAffected()
        == 0)
        throw Error(QStringLiteral("Дня %1 нет в справочнике праздников")
                        .arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
    t.commit();
}

// ---------------------------------------------------------------- person files

namespace {

// The fields of a person file by name; a missing one is an Error naming the file.
QList<int> requireFields(const DbfTable &file, const QStringList &names)
{
    // Positions are returned in the order of names, so the caller indexes them by the position of
    // each name in its list.
    QList<int> found;
    for (const QString &name : names)
        found << file.requireField(name);
    return found;
}

[[noreturn]] void badRecord(const QString &path, quint32 recno, const QString &problem)
{
    // The message carries the native path and the record number; being [[noreturn]], it can end
    // any branch of a reader.
    throw Error(QStringLiteral("Файл %1, запись %2: %3").arg(native(path)).arg(recno).arg(problem));
}

QString personKey(const QString &fam, const QString &im, const QString &ot, const QDate &dr)
{
    // The 0x1F separator keeps parts apart, so surname "AB" with name "C" and surname "A" with
    // name "BC" give different keys; the ISO date separates namesakes.
    return fam + QLatin1Char('\x1f') + im + QLatin1Char('\x1f') + ot + QLatin1Char('\x1f')
        + dr.toString(Qt::ISODate);
}

// Two records of one person are refused naming both.
void checkUnique(QHash<QString, quint32> &seen, const QString &key, const QString &path, quint32 recno,
    const QString &fields)
{
    // The first record number stays stored, so the message names the earlier record as well as the
    // current one.
    auto it = seen.constFind(key);
    if (it != seen.cend())
        badRecord(path, recno,
            QStringLiteral("тот же человек (%1), что и в записи %2").arg(fields).arg(it.value()));
    seen.insert(key, recno);
}

struct Veteran
{
    QString series, number, ss, fam, im, ot, sex;
    QDate dr, ds;
    QString key; // of Nerpen: FAm, Im, Ot, Dr
};

QList<Veteran> readVeterans(const QString &path, Feedback &feedback)
{
    const DbfTable file(path);
    // f follows this list: f[0] SERIA, f[1] NUMBER, f[2] FAM, f[3] IM, f[4] OT, f[5] W, f[6] DR,
    // f[7] SS, f[8] DS.
    const QList<int> f = requireFields(file, { "SERIA", "NUMBER", "FAM", "IM", "OT", "W", "DR", "SS", "DS" });
    const TableLayout &t = Catalogue::table(QStringLiteral("Nerpen"));
    // Widths come from the Nerpen layout in the Catalogue, and each value below is cut to its
    // column with left().
    auto width = [&](const char *field) { return t.field(QLatin1String(field))->width; };
    const int series = width("S_pol"), number = width("N_pol"), ss = width("SS"), fam = width("FAm"),
              im = width("Im"), ot = width("Ot");
    QList<Veteran> rows;
    rows.reserve(file.recordCount());
    QHash<QString, quint32> seen;
    file.forEach([&](const DbfRecord &r) {
        // Series, number and SS are trimmed before cutting. Surname, name and patronymic are only
        // cut, so their trailing blanks stay in the stored values and in the key. Sex keeps one
        // character.
        Veteran v { r.text(f[0]).trimmed().left(series), r.text(f[1]).trimmed().left(number),
            r.text(f[7]).trimmed().left(ss), r.text(f[2]).left(fam), r.text(f[3]).left(im),
            r.text(f[4]).left(ot), r.text(f[5]).left(1), r.date(f[6]), r.date(f[8]), {} };
        v.key = personKey(v.fam, v.im, v.ot, v.dr);
        // The key is built before this check, but an invalid birth date throws before the key is
        // used.
        if (!v.dr.isValid())
            badRecord(path, r.recno(), QStringLiteral("поле DR \"%1\" не является датой").arg(r.text(f[6])));
        // A blank DS is allowed and stays an invalid date; only non-blank text that is not a date
        // is refused.
        if (!v.ds.isValid() && !r.text(f[8]).trimmed().isEmpty())
            badRecord(path, r.recno(), QStringLiteral("поле DS \"%1\" не является датой").arg(r.text(f[8])));
        checkUnique(seen, v.key, path, r.recno(), QStringLiteral("FAM, IM, OT, DR"));
        rows << v;
        // Cancellation is checked once every 5000 records read.
        if (rows.size() % 5000 == 0)
            feedback.throwIfCancelled();
        return true;
    });
    return rows;
}

QSet<QString> personKeys(const TableSet &db, const QString &table, const QStringList &fields)
{
    QSet<QString> keys;
    // The fields must come as surname, name, patronymic and birth date, because the values are
    // read by position into personKey.
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2").arg(fields.join(QStringLiteral(", ")), table));
    while (q.next())
        keys.insert(personKey(Stored::toText(q.value(0)), Stored::toText(q.value(1)),
            Stored::toText(q.value(2)), Stored::toDate(q.value(3))));
    return keys;
}

QString countText(int count)
{
    // Zero gives the empty-list text; any other count, for example 12, gives "12 записей".
    return count == 0 ? QStringLiteral("справочник пустой") : QStringLiteral("%1 записей").arg(count);
}

} // namespace

int loadVeterans(const TableSet &db, const QString &file, Feedback &feedback)
{
    feedback.setPhase(QFileInfo(file).fileName());
    // The file is read and checked before the transaction starts, so a bad record leaves Nerpen as
    // it was.
    const QList<Veteran> rows = readVeterans(file, feedback);
    WriteTransaction tx(db, { QStringLiteral("Nerpen") });
    // Keys present before the load decide update or insert; since the file was checked for
    // duplicate keys, each existing person is updated at most once.
    const QSet<QString> present = personKeys(db, QStringLiteral("Nerpen"),
        { QStringLiteral("FAm"), QStringLiteral("Im"), QStringLiteral("Ot"), QStringLiteral("Dr") });
    // COALESCE keeps the stored D_obnov when the bound DS value is null.
    auto update = db.boundStatement(QStringLiteral(
        "UPDATE Nerpen SET S_pol = ?, N_pol = ?, SS = ?, Sex = ?, D_obnov = COALESCE(?, D_obnov) "
        "WHERE FAm = ? AND Im = ? AND Ot = ? AND Dr = ?"));
    auto insert = db.boundStatement(QStringLiteral("INSERT INTO Nerpen (S_pol, N_pol, SS, Sex, D_obnov, FAm, "
                                                   "Im, Ot, Dr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows.size(); ++i) {
        const Veteran &v = rows[i];
        // Both statements take the same nine values in the same order, the five written values
        // first and then the four key fields, so one block of binds fills either.
        BoundStatement &s = !present.isEmpty() && present.contains(v.key) ? *update : *insert;
        s.bindText(0, v.series);
        s.bindText(1, v.number);
        s.bindText(2, v.ss);
        s.bindText(3, v.sex);
        s.bindDate(4, v.ds);
        s.bindText(5, v.fam);
        s.bindText(6, v.im);
        s.bindText(7, v.ot);
        s.bindDate(8, v.dr);
        s.run();
        // Every 2000 rows, starting with row 0, the cancel is checked and progress shows the
        // current surname and name.
        if (i % 2000 == 0) {
            feedback.throwIfCancelled();
            feedback.setPhase(v.fam + QLatin1Char(' ') + v.im);
            feedback.setProgress(i, rows.size());
        }
    }
    feedback.throwIfCancelled();
    tx.commit();
    // Returns the table's total row count after the load, not the number of rows in the file.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Nerpen")).toInt();
}

void clearVeterans(const TableSet &db)
{
    WriteTransaction t(db, { QStringLiteral("Nerpen") });
    db.exec(QStringLiteral("DELETE FROM Nerpen"));
    t.commit();
}

QString veteransCountText(const TableSet &db)
{
    return countText(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Nerpen")).toInt());
}

namespace {

struct Worker
{
    QString series, number, ss, fam, im, ot, sex, inn, kpp;
    QDate dr;
};

// "yyyy-mm-dd": characters 1 to 4 the year, 6 and 7 the month, 9 and 10 the day.
QDate workerBirth(const QString &text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return {};
    bool y = false, m = false, d = false;
    // Example: "1980-02-30" parses all three numbers, but QDate gives an invalid date, which the
    // caller refuses; "1980/02/03" fails the dash check.
    const QDate date(text.left(4).toInt(&y), text.mid(5, 2).toInt(&m), text.mid(8, 2).toInt(&d));
    return y && m && d ? date : QDate();
}

} // namespace

int loadWorkers(const TableSet &db, const QString &path, Feedback &feedback)
{
    feedback.setPhase(QFileInfo(path).fileName());
    // The file's modification date becomes D_obnov of every inserted row.
    const QDateTime changed = QFileInfo(path).lastModified();
    QList<Worker> rows;
    {
        // The DbfTable lives only in this block, so it is destroyed before the database is
        // written.
        const DbfTable file(path);
        const QList<int> f
            = requireFields(file, { "SS", "SN_POL", "FAM", "IM", "OT", "W", "DR", "PS_INN", "PS_KPP" });
        QHash<QString, quint32> seen;
        file.forEach([&](const DbfRecord &r) {
            // The policy splits at its first blank: "AB 123" gives series AB and number 123; with
            // no blank the series is empty and the whole text is the number.
            const QString policy = r.text(f[1]).trimmed();
            const qsizetype blank = policy.indexOf(QLatin1Char(' '));
            // Names are upper-cased here, so both the duplicate key and the stored values do not
            // depend on the case used in the file.
            Worker w { blank < 0 ? QString() : policy.left(blank), blank < 0 ? policy : policy.mid(blank + 1),
                r.text(f[0]).trimmed(), r.text(f[2]).toUpper(), r.text(f[3]).toUpper(),
                r.text(f[4]).toUpper(), r.text(f[5]), r.text(f[7]), r.text(f[8]),
                workerBirth(r.text(f[6]).trimmed()) };
            if (!w.dr.isValid())
                badRecord(path, r.recno(),
                    QStringLiteral("поле DR \"%1\" не является датой ГГГГ-ММ-ДД").arg(r.text(f[6])));
            checkUnique(
                seen, personKey(w.fam, w.im, w.ot, w.dr), path, r.recno(), QStringLiteral("FAM, IM, OT, DR"));
            rows << w;
            if (rows.size() % 5000 == 0)
                feedback.throwIfCancelled();
            return true;
        });
    }
    const TableLayout &t = Catalogue::table(QStringLiteral("rabot"));
    auto width = [&](const char *field) { return t.field(QLatin1String(field))->width; };
    WriteTransaction tx(db, { QStringLiteral("rabot") });
    // The list is replaced whole: it is emptied and refilled in the same transaction.
    db.exec(QStringLiteral("DELETE FROM rabot"));
    auto insert = db.boundStatement(
        QStringLiteral("INSERT INTO rabot (S_pol, N_pol, Ss, Fam, Im, Ot, Sex, Dr, "
                       "D_obnov, S_inn, S_kpp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows.size(); ++i) {
        const Worker &w = rows[i];
        // Each value is cut to its rabot column width here rather than at reading, and sex to one
        // character.
        insert->bindText(0, w.series.left(width("S_pol")));
        insert->bindText(1, w.number.left(width("N_pol")));
        insert->bindText(2, w.ss.left(width("Ss")));
        insert->bindText(3, w.fam.left(width("Fam")));
        insert->bindText(4, w.im.left(width("Im")));
        insert->bindText(5, w.ot.left(width("Ot")));
        insert->bindText(6, w.sex.left(1));
        insert->bindDate(7, w.dr);
        insert->bindDate(8, changed.date());
        insert->bindText(9, w.inn.left(width("S_inn")));
        insert->bindText(10, w.kpp.left(width("S_kpp")));
        insert->run();
        if (i % 2000 == 0) {
            feedback.throwIfCancelled();
            feedback.setProgress(i, rows.size());
            feedback.setPhase(QString::number(i));
        }
    }
    feedback.throwIfCancelled();
    tx.commit();
    // Returns the rows inserted, which is the number of records read, since none are skipped.
    return int(rows.size());
}

QString workersCountText(const TableSet &db)
{
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM rabot")).toInt();
    if (count == 0)
        return countText(0);
    const QDate loaded = Stored::toDate(
        db.scalar(QStringLiteral("SELECT D_obnov FROM rabot ORDER BY %1 LIMIT 1").arg(db.rowIdentity())));
    return QStringLiteral("загружен файл от %1  %2 записей")
        .arg(loaded.toString(QStringLiteral("dd.MM.yyyy")))
        .arg(count);
}

// ---------------------------------------------------------------- searches

namespace {

// The series padded to 5 (zeros before a digit, blanks otherwise) and a
// blank after; the number padded with zeros to 7 and blanks to 10.
QString paddedSeries(const QString &series)
{
    if (series.isEmpty())
        return series;
    // Examples: "12" becomes "00012" and then "00012 "; "AB" becomes "   AB "; a series longer
    // than 5 is not cut and gets no blank.
    QString s = series.rightJustified(5, series.front().isDigit() ? QLatin1Char('0') : QLatin1Char(' '));
    if (s.size() == 5)
        s += QLatin1Char(' ');
    return s;
}

QString paddedNumber(const QString &number)
{
    if (number.isEmpty())
        return number;
    QString n = number.rightJustified(7, QLatin1Char('0'));
    // Example: "123" becomes "0000123" and then "0000123   "; a number already longer than 7 is
    // left as it is.
    if (n.size() == 7)
        n = n.leftJustified(10, QLatin1Char(' '));
    return n;
}

QString capitaliseFirstWith(const QString &text, bool alsoYu)
{
    if (text.isEmpty())
        return text;
    const QChar c = text.front();
    // The first character is upper-cased only if Letters::isRussianLower27 accepts it or, with
    // alsoYu, it is U+044E; the rest stays as typed.
    if (Letters::isRussianLower27(c) || (alsoYu && c == QChar(0x044E)))
        return c.toUpper() + text.mid(1);
    return text;
}

std::optional<QVariant> firstId(const TableSet &db, const QString &sql, const QVariantList &params)
{
    const QVariant id = db.scalar(sql, params);
    // A null id becomes nullopt, so callers only need to test the optional.
    return id.isNull() ? std::nullopt : std::optional<QVariant>(id);
}

// The row nearest to (surname, name) in the order of the key: the first not before it, else the last.
std::optional<QVariant> nearestPerson(
    const TableSet &db, const QString &table, const QStringList &key, const QString &fam, const QString &im)
{
    // The row identity ends the order, so rows with equal keys still have one fixed place.
    const QString order = key.join(QStringLiteral(", ")) + QStringLiteral(", ") + db.rowIdentity();
    // A row-value comparison on the first two key fields finds the first row at or after (fam,
    // im).
    if (auto found = firstId(db,
            QStringLiteral("SELECT %1 FROM %2 WHERE (%3, %4) >= (?, ?) ORDER BY %5 LIMIT 1")
                .arg(db.rowIdentity(), table, key[0], key[1], order),
            { fam, im }))
        return found;
    // If nothing is at or after, the last row is taken by reversing every column: "FAm, Im, Ot,
    // Dr, id" becomes "FAm DESC, Im DESC, Ot DESC, Dr DESC, id", and the query text adds DESC to
    // the last.
    QString descending = order;
    descending.replace(QStringLiteral(", "), QStringLiteral(" DESC, "));
    return firstId(db,
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 DESC LIMIT 1").arg(db.rowIdentity(), table, descending),
        {});
}

} // namespace

QString RegistrySearch::leaveFirst(SearchBy by, const QString &text)
{
    if (by == SearchBy::Name)
        return capitaliseFirstWith(text, false);
    if (by == SearchBy::Policy)
        return Letters::upperRussian27(text);
    return text;
}

QString RegistrySearch::leaveSecond(SearchBy by, const QString &text)
{
    if (by == SearchBy::Name)
        return capitaliseFirstWith(text, true);
    // For a policy the number is padded, for example "123" to "0000123   ".
    if (by == SearchBy::Policy)
        return paddedNumber(text);
    return text;
}

QString RegistrySearch::leaveSeries(const QString &series, const QString &)
{
    return paddedSeries(series);
}

std::optional<QVariant> RegistrySearch::find(const TableSet &db, const PersonSearch &s)
{
    const QString first = s.first.trimmed(), second = s.second.trimmed();
    const QString id = db.rowIdentity();
    switch (s.by) {
    case SearchBy::Name: {
        // A name search needs both surname and name; they are matched exactly through nocase, and
        // the order by patronymic picks one row.
        if (first.isEmpty() || second.isEmpty())
            return std::nullopt;
        const QString family = TableSet::nocase(QStringLiteral("Family"));
        const QString name = TableSet::nocase(QStringLiteral("Name"));
        return firstId(db,
            QStringLiteral("SELECT %1 FROM registrat WHERE %2 = ? AND %3 = ? ORDER BY %2, %3, %4, %1 LIMIT 1")
                .arg(id, family, name, TableSet::nocase(QStringLiteral("Father"))),
            { first, second });
    }
    case SearchBy::Policy:
        if (first.isEmpty() || second.isEmpty())
            return std::nullopt;
        // SNPOL is matched against series and number joined by one blank.
        return firstId(db,
            QStringLiteral("SELECT %1 FROM registrat WHERE SNPOL = ? ORDER BY SNPOL, NubKar, %1 LIMIT 1")
                .arg(id),
            { first + QLatin1Char(' ') + second });
    default:
        // Any other kind of search matches the card number NubKar through nocase.
        if (first.isEmpty())
            return std::nullopt;
        return firstId(db,
            QStringLiteral("SELECT %1 FROM registrat WHERE %2 = ? ORDER BY %2, %1 LIMIT 1")
                .arg(id, TableSet::nocase(QStringLiteral("NubKar"))),
            { first });
    }
}

QString VeteranSearch::leaveFirst(SearchBy by, const QString &text)
{
    if (by == SearchBy::Name)
        return Letters::capitaliseFirst(text);
    if (by == SearchBy::Policy)
        return text.toUpper();
    return text;
}

QString VeteranSearch::leaveSecond(SearchBy by, const QString &text)
{
    if (by == SearchBy::Name)
        return Letters::capitaliseFirst(text);
    // A non-empty number is zero-padded to 7, for example "45" to "0000045", with no trailing
    // blanks.
    if (by == SearchBy::Policy && !text.isEmpty())
        return text.rightJustified(7, QLatin1Char('0'));
    return text;
}

QString VeteranSearch::leaveSeries(const QString &series, const QString &)
{
    // Only a series that starts with a digit is padded, for example "12" to "00012".
    if (!series.isEmpty() && series.front().isDigit())
        return series.rightJustified(5, QLatin1Char('0'));
    return series;
}

namespace {

std::optional<QVariant> findPerson(
    const TableSet &db, const QString &table, const PersonOrders &orders, const PersonSearch &s)
{
    const QString first = s.first.trimmed(), second = s.second.trimmed();
    const QString id = db.rowIdentity();
    switch (s.by) {
    case SearchBy::Name:
        // A name search needs only the surname and moves to the nearest row instead of requiring
        // an exact match.
        if (first.isEmpty())
            return std::nullopt;
        return nearestPerson(db, table, orders.byName, first, second);
    case SearchBy::Policy:
        if (first.isEmpty() || second.isEmpty())
            return std::nullopt;
        return firstId(db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? ORDER BY %3, %4, %1 LIMIT 1")
                .arg(id, table, orders.byPolicy[0], orders.byPolicy[1]),
            { first, second });
    // Any other kind matches the first field of the SNILS order exactly.
    default:
        return firstId(db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %3, %1 LIMIT 1")
                .arg(id, table, orders.bySnils[0]),
            { s.first });
    }
}

} // namespace

PersonOrders veteranOrders()
{
    // The three lists fill byName, byPolicy and bySnils in that order; the Nerpen name order uses
    // the columns as stored, while the policy and SNILS orders use nocase forms.
    return { { QStringLiteral("FAm"), QStringLiteral("Im"), QStringLiteral("Ot"), QStringLiteral("Dr") },
        { TableSet::nocase(QStringLiteral("S_pol")), TableSet::nocase(QStringLiteral("N_pol")) },
        { TableSet::nocase(QStringLiteral("SS")) } };
}

PersonOrders workerOrders()
{
    return { { TableSet::nocase(QStringLiteral("Fam")), TableSet::nocase(QStringLiteral("Im")),
                 TableSet::nocase(QStringLiteral("Ot")), QStringLiteral("Dr") },
        { TableSet::nocase(QStringLiteral("S_pol")), TableSet::nocase(QStringLiteral("N_pol")) },
        { TableSet::nocase(QStringLiteral("Ss")) } };
}

QStringList PersonOrders::of(SearchBy by) const
{
    // Card and Name both get byName, since only Policy and Snils have lists of their own.
    return by == SearchBy::Policy ? byPolicy : by == SearchBy::Snils ? bySnils : byName;
}

std::optional<QVariant> VeteranSearch::find(const TableSet &db, const PersonSearch &s)
{
    return findPerson(db, QStringLiteral("Nerpen"), veteranOrders(), s);
}

QString WorkerSearch::leaveName(const QString &text)
{
    return Letters::upperRussian27(text);
}

std::optional<QVariant> WorkerSearch::find(const TableSet &db, const PersonSearch &s)
{
    return findPerson(db, QStringLiteral("rabot"), workerOrders(), s);
}

// ---------------------------------------------------------------- non-resident policies

namespace {

QString withoutLeadingZeros(QString text)
{
    qsizetype i = 0;
    // Example: "000120" becomes "120", and "000" becomes empty.
    while (i < text.size() && text[i] == QLatin1Char('0'))
        ++i;
    return text.mid(i);
}

QString fixedPolicy(const QString &policy)
{
    const qsizetype blank = policy.indexOf(QLatin1Char(' '));
    const QString series = blank < 0 ? QString() : policy.left(blank);
    const QString number = blank < 0 ? policy : policy.mid(blank + 1);
    // Example: "00012 0000123" gives "12 123"; "000123" has no series and gives "123" after
    // trimming the leading blank.
    return (withoutLeadingZeros(series) + QLatin1Char(' ') + withoutLeadingZeros(number)).trimmed();
}

} // namespace

int fixNonResidentPolicies(const TableSet &db, Feedback &feedback)
{
    struct Row
    {
        QVariant id;
        QString policy, card, fixed;
    };
    QList<Row> rows;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1, SNPOL, NubKar, ShTerr FROM registrat ORDER BY %1")
                                  .arg(db.rowIdentity()));
        while (q.next()) {
            const QString policy = Stored::toText(q.value(1));
            // Rows whose trimmed ShTerr is "1137" keep their policy unchanged; every other row
            // gets the rewritten one.
            const bool local = Stored::toText(q.value(3)).trimmed() == QLatin1String("1137");
            // The rewritten policy goes through Stored::text with 25 and back to text, so it is
            // compared in the form it would be written.
            rows << Row { q.value(0), policy, Stored::toText(q.value(2)),
                local ? policy : Stored::toText(Stored::text(fixedPolicy(policy), 25)) };
        }
    }
    feedback.throwIfCancelled();
    QHash<QString, int> keys;
    auto record
        = [](const Row &r) { return QStringLiteral("полис \"%1\", карта \"%2\"").arg(r.policy, r.card); };
    // Every row takes part, changed or not, so a rewritten row colliding with an untouched one is
    // also refused; the first row with each key is kept, so the message names both rows.
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = rows[i].fixed + QLatin1Char('\x1f') + rows[i].card;
        auto it = keys.constFind(key);
        if (it != keys.cend())
            throw Error(
                QStringLiteral("Полисы не исправлены: записи регистратуры (%1) и (%2) получили бы один "
                               "полис \"%3\" и карту \"%4\"")
                    .arg(record(rows[it.value()]), record(rows[i]), rows[i].fixed, rows[i].card));
        keys.insert(key, i);
    }
    // The transaction opens only after every collision check has passed.
    WriteTransaction t(db, { QStringLiteral("registrat") });
    auto update = db.boundStatement(
        QStringLiteral("UPDATE registrat SET SNPOL = ? WHERE %1 = ?").arg(db.rowIdentity()));
    int changed = 0;
    for (const Row &r : rows) {
        // Rows whose policy does not change are neither written nor counted.
        if (r.fixed == r.policy)
            continue;
        update->bindText(0, r.fixed);
        update->bindInteger(1, r.id.toLongLong());
        update->run();
        ++changed;
    }
    feedback.throwIfCancelled();
    t.commit();
    return changed;
}
