/*
 * Loads the MES directory from five DBF files into amb_mes, usl_lec and usl_diag, and searches and
 * prints its rows. readSources reads and checks every file first, building an NTX index beside
 * four of them so that their records come in index order. MesPlanner then compares each AmbMes
 * record's ICD codes with the rows already in amb_mes and expands ranges, groups and prefixes into
 * single codes. loadMes writes the planned rows and the new services in one transaction, while
 * findMes and printMes read single amb_mes rows back by Mkb, Mes or (Id, Mkb).
 */
#include "directories/MesDirectory.h"

#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/Listing.h"
#include "platform/Ntx.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Every read error goes through here, so its text names the file with native separators, the
// record number and the field; it throws an Error and never returns.
[[noreturn]] void badField(const DbfTable &file, const DbfRecord &r, int field, const QString &problem)
{
    throw Error(QStringLiteral("Файл %1, запись %2, поле %3: %4")
                    .arg(native(file.path()))
                    .arg(r.recno())
                    .arg(file.fields()[field].name, problem));
}

// A date field of blanks only gives an invalid QDate, meaning absent; any other text that does not
// read as a date throws, with that text quoted.
QDate checkedDate(const DbfTable &file, const DbfRecord &r, int field)
{
    if (r.rawTrimmed(field).trimmed().isEmpty())
        return {};
    const QDate d = r.date(field);
    if (!d.isValid())
        badField(file, r, field, QStringLiteral("«%1» не дата").arg(r.text(field).trimmed()));
    return d;
}

// A blank number reads as 0, unlike a blank date, which stays absent. A readable value is cut
// toward zero by the cast, so 12.7 gives 12 and -3.9 gives -3.
qint64 checkedNumber(const DbfTable &file, const DbfRecord &r, int field)
{
    if (r.rawTrimmed(field).trimmed().isEmpty())
        return 0;
    const std::optional<double> v = r.numeric(field);
    if (!v)
        badField(file, r, field, QStringLiteral("«%1» не число").arg(r.text(field).trimmed()));
    return qint64(*v);
}

// The live records of the file, each parsed once in file order, in the order
// of the index built beside it.
template<typename T>
QList<T> inIndexOrder(const DbfTable &file, const QString &indexName, const QString &expression,
    const std::function<T(const DbfRecord &)> &parse)
{
    // The index file is written into the folder of the DBF file itself, under the given name, and
    // then read back below.
    const QString path = QFileInfo(file.path()).dir().filePath(indexName);
    NtxIndex::build(path, file, expression);
    // There is one slot per record number up to recordCount, slot 0 included, so recno indexes the
    // vector directly. Parsing happens here in file order, so a bad record throws before the index
    // is walked.
    std::vector<std::optional<T>> parsed(file.recordCount() + 1);
    file.forEach([&](const DbfRecord &r) {
        if (!r.isDeleted())
            parsed[r.recno()] = parse(r);
        return true;
    });
    QList<T> ordered;
    ordered.reserve(qsizetype(parsed.size()));
    const NtxIndex index(path);
    // Deleted records left their slot empty and record numbers outside the vector are passed over,
    // so only parsed live records reach the result, in the order the index alone sets.
    index.forEach([&](QByteArrayView, quint32 recno) {
        if (recno < parsed.size() && parsed[recno])
            ordered << *parsed[recno];
        return true;
    });
    return ordered;
}

// One live record of AmbMes.dbf: the counts are 0 and the dates invalid where the file has them
// blank.
struct MesRecord
{
    QString id, code;
    qint64 days = 0, visits = 0, allVisits = 0;
    QDate begin, end;
};

// One record of AmbLech.dbf or AmbDiag.dbf, with count from COUNT_ and flag from ZVEZDA.
struct Service
{
    QString id, code;
    qint64 count = 0, flag = 0;
};

struct SourceFiles
{
    QList<MesRecord> mes;
    QHash<QString, QStringList> codes; // of each G_ID, in index order
    QList<Service> treatment, diagnosis;
    // Raw CODE bytes, not decoded, so that prefix can binary-search them against a Latin-1 code;
    // nozologCodes holds the same records as text at the same positions.
    QList<QByteArray> nozologKeys; // CODE of nozolog.DBF in index order
    QStringList nozologCodes;
};

DbfTable openSource(const QString &dir, const QString &name)
{
    return DbfTable(requireFileAnyCase(dir, name));
}

QList<Service> readServices(
    const QString &dir, const QString &name, const QString &indexName, Feedback &feedback)
{
    const DbfTable file = openSource(dir, name);
    const int id = file.requireField(u"G_ID"), code = file.requireField(u"KOD_USL"),
              flag = file.requireField(u"ZVEZDA"), count = file.requireField(u"COUNT_");
    feedback.throwIfCancelled();
    return inIndexOrder<Service>(file, indexName, QStringLiteral("G_ID+KOD_USL"), [&](const DbfRecord &r) {
        return Service { r.text(id), r.text(code), checkedNumber(file, r, count),
            checkedNumber(file, r, flag) };
    });
}

SourceFiles readSources(const QString &dir, Feedback &feedback)
{
    SourceFiles s;
    feedback.setPhase(QStringLiteral("AmbDiag.dbf"));
    s.diagnosis = readServices(dir, QStringLiteral("AmbDiag.dbf"), QStringLiteral("Did.ntx"), feedback);
    feedback.setPhase(QStringLiteral("AmbLech.dbf"));
    s.treatment = readServices(dir, QStringLiteral("AmbLech.dbf"), QStringLiteral("Dil.ntx"), feedback);

    feedback.setPhase(QStringLiteral("AmbMKB.dbf"));
    {
        const DbfTable file = openSource(dir, QStringLiteral("AmbMKB.dbf"));
        const int id = file.requireField(u"G_ID"), code = file.requireField(u"KOD_MKB");
        using Entry = std::pair<QString, QString>;
        const QList<Entry> entries = inIndexOrder<Entry>(
            file, QStringLiteral("Dimkb.ntx"), QStringLiteral("G_ID+KOD_MKB"), [&](const DbfRecord &r) {
                return Entry { r.text(id), r.text(code) };
            });
        // The codes of one G_ID keep the order of the G_ID+KOD_MKB index, which is the order plan
        // walks them in.
        for (const Entry &e : entries)
            s.codes[e.first] << e.second;
    }
    feedback.setPhase(QStringLiteral("nozolog.DBF"));
    {
        const DbfTable file = openSource(dir, QStringLiteral("nozolog.DBF"));
        const int code = file.requireField(u"CODE");
        using Code = std::pair<QByteArray, QString>;
        const QList<Code> codes = inIndexOrder<Code>(
            file, QStringLiteral("CODN.ntx"), QStringLiteral("CODE"), [&](const DbfRecord &r) {
                return Code { r.raw(code).toByteArray(), r.text(code) };
            });
        for (const Code &c : codes) {
            s.nozologKeys << c.first;
            s.nozologCodes << c.second;
        }
    }
    feedback.setPhase(QStringLiteral("AmbMes.dbf"));
    {
        const DbfTable file = openSource(dir, QStringLiteral("AmbMes.dbf"));
        const int id = file.requireField(u"G_ID"), code = file.requireField(u"KOD_MES"),
                  days = file.requireField(u"SROKI_OBR"), visits = file.requireField(u"COUNT_OBR"),
                  all = file.requireField(u"ALL_C_OBR"), begin = file.requireField(u"ORD_DATE"),
                  end = file.requireField(u"END_DATE");
        // No index is built for AmbMes.dbf, so its live records keep file order, which is the
        // order rows are planned and written.
        file.forEach([&](const DbfRecord &r) {
            if (!r.isDeleted())
                s.mes << MesRecord { r.text(id), r.text(code), checkedNumber(file, r, days),
                    checkedNumber(file, r, visits), checkedNumber(file, r, all), checkedDate(file, r, begin),
                    checkedDate(file, r, end) };
            return true;
        });
    }
    return s;
}

// Codes of the fifth character that the group rules split into two rows.
bool splitsIntoTwo(const QString &trimmed)
{
    // Example: the trimmed code "S02.1" has five characters and the head S02, so group adds
    // "S02.10" and "S02.11"; "S02.11" has six and goes in unchanged.
    static const QSet<QString> heads = { "S02", "S06", "S12", "S22", "S26", "S27", "S32", "S36", "S37", "S42",
        "S52", "S62", "S72", "S82", "S92", "T02" };
    return trimmed.size() == 5 && heads.contains(trimmed.left(3));
}

QString key(const QString &id, const QString &code)
{
    // The 0x1f separator keeps apart pairs that plain concatenation would merge, such as ("A",
    // "BC") and ("AB", "C").
    return id + QChar(0x1f) + code;
}

class MesPlanner
{
public:
    // The existing amb_mes rows are loaded once into m_present by (Id, Mkb); add extends the same
    // hash, so it stands for both the table and the rows planned so far.
    MesPlanner(const TableSet &db, const SourceFiles &files)
        : m_db(db)
        , m_files(files)
    {
        const std::unique_ptr<RowCursor> rows = db.cursor(
            QStringLiteral("SELECT \"Id\", \"Mkb\", \"Mes\", \"D_beg\", \"D_end\" FROM \"amb_mes\""));
        while (rows->next()) {
            m_present.insert(key(QString::fromUtf8(rows->text(0)), QString::fromUtf8(rows->text(1))),
                Present { QString::fromUtf8(rows->text(2)), rows->date(3), rows->date(4) });
        }
    }

    struct Row
    {
        // Points into SourceFiles::mes, which must outlive rows and stay unchanged until they are
        // written.
        const MesRecord *mes;
        QString mkb;
    };
    QList<Row> rows;
    QStringList listed;

    void plan(const MesRecord &mes)
    {
        bool groups = false;
        for (const QString &code : m_files.codes.value(mes.id)) {
            // The lookup uses the code as AmbMKB.dbf gives it. Any hit, from the table or from an
            // earlier add, is skipped, and it is listed only when the Mes code, begin and end all
            // match.
            const auto present = m_present.constFind(key(mes.id, code));
            if (present != m_present.constEnd()) {
                if (present->mes == mes.code && present->begin == mes.begin && present->end == mes.end)
                    listed << mes.id + QLatin1Char(' ') + mes.code + code + QStringLiteral(" существует ");
                continue;
            }
            if (code.contains(QLatin1Char('-')))
                range(mes, code);
            else if (groups || code.contains(QLatin1Char('.'))) {
                groups = true;
                group(mes, code);
            } else
                prefix(mes, code);
        }
    }

private:
    struct Present
    {
        QString mes;
        QDate begin, end;
    };

    void add(const MesRecord &mes, const QString &mkb)
    {
        // Codes are keyed and stored as Stored::text gives them for a width of 7, so two spellings
        // that come out the same there make one row. The first rule to reach a code wins, and
        // later ones return here.
        const QString stored = Stored::text(mkb, 7).toString();
        const QString k = key(mes.id, stored);
        if (m_present.contains(k))
            return;
        m_present.insert(k, Present { mes.code, mes.begin, mes.end });
        rows << Row { &mes, stored };
    }

    void range(const MesRecord &mes, const QString &code)
    {
        // The text before the dash is the lower bound and the text after it the upper one, both
        // inclusive and compared as text. The codes come from the database table nozolog, not from
        // the nozolog.DBF read earlier.
        const int dash = code.indexOf(QLatin1Char('-'));
        const std::unique_ptr<RowCursor> codes = m_db.cursor(
            QStringLiteral(
                "SELECT \"Code\" FROM \"nozolog\" WHERE \"Code\" >= ? AND \"Code\" <= ? ORDER BY \"Code\""),
            { code.left(dash), code.mid(dash + 1) });
        while (codes->next())
            add(mes, QString::fromUtf8(codes->text(0)));
    }

    void group(const MesRecord &mes, const QString &code)
    {
        const QString trimmed = code.trimmed();
        if (splitsIntoTwo(trimmed)) {
            add(mes, trimmed + QLatin1Char('0'));
            add(mes, trimmed + QLatin1Char('1'));
        } else {
            add(mes, code);
        }
    }

    // The codes of nozolog.DBF from the first that begins with the code.
    void prefix(const MesRecord &mes, const QString &code)
    {
        // wanted keeps any trailing blanks of code, and the comparison looks only at the first
        // wanted.size() bytes of each key, finding the first key whose prefix is not below wanted;
        // this relies on nozologKeys being in CODE order.
        const QByteArray wanted = code.toLatin1();
        const auto &keys = m_files.nozologKeys;
        auto at = std::lower_bound(keys.begin(), keys.end(), wanted,
            [](const QByteArray &k, const QByteArray &w) { return k.left(w.size()) < w; });
        if (at == keys.end() || !at->startsWith(wanted))
            return;
        qsizetype i = at - keys.begin();
        const QStringList &codes = m_files.nozologCodes;
        const QString trimmed = code.trimmed();
        // With a '+' in the code, the codes whose first four characters equal it are taken first.
        // The next loop carries on from where this one stopped, taking codes whose first three
        // characters equal the code; for "A01" that is A01.0, A01.1 and so on, up to the first
        // code not starting with A01.
        if (trimmed.contains(QLatin1Char('+'))) {
            for (; i < codes.size() && codes[i].left(4) == trimmed; ++i)
                add(mes, codes[i]);
        }
        for (; i < codes.size() && codes[i].left(3) == trimmed; ++i)
            add(mes, codes[i]);
    }

    const TableSet &m_db;
    const SourceFiles &m_files;
    QHash<QString, Present> m_present;
};

// The services not yet in the table by (Id, Kod_us), appended.
int addServices(const TableSet &db, const QString &table, const QList<Service> &services, Feedback &feedback)
{
    // Holds the existing (Id, Kod_us) pairs. Each inserted pair is added too, so a service
    // repeated in the file is inserted once, and the first one wins.
    QSet<QString> present;
    {
        const std::unique_ptr<RowCursor> rows
            = db.cursor(QStringLiteral("SELECT \"Id\", \"Kod_us\" FROM %1").arg(quotedName(table)));
        while (rows->next())
            present.insert(key(QString::fromUtf8(rows->text(0)), QString::fromUtf8(rows->text(1))));
    }
    const std::unique_ptr<BoundStatement> insert = db.boundStatement(
        QStringLiteral("INSERT INTO %1 (\"Id\", \"Kod_us\", \"Count\", \"Zvezda\") VALUES (?, ?, ?, ?)")
            .arg(quotedName(table)));
    int added = 0;
    for (const Service &s : services) {
        // Kod_us is compared and stored as Stored::text gives it for a width of 8.
        const QString code = Stored::text(s.code, 8).toString();
        if (!present.contains(key(s.id, code))) {
            present.insert(key(s.id, code));
            insert->bindText(0, s.id);
            insert->bindText(1, code);
            insert->bindInteger(2, s.count);
            insert->bindInteger(3, s.flag);
            insert->run();
            ++added;
        }
        // The check runs whenever the added count is a multiple of 5000, which includes every
        // service passed over before the first insert.
        if (added % 5000 == 0)
            feedback.throwIfCancelled();
    }
    return added;
}

} // namespace

MesLoad loadMes(const TableSet &db, const QString &dbDir, const QString &listingDir, Feedback &feedback)
{
    Listing listing(QDir(listingDir).filePath(QStringLiteral("mes.prn")));
    // All five files are read and checked here, before planning or any write, so a bad record
    // throws while the database is untouched.
    const SourceFiles files = readSources(dbDir, feedback);
    feedback.setPhase(QStringLiteral("Отбор МЭСов"));
    // The planner reads amb_mes before the write transaction begins; of the rows this load writes,
    // it knows only those it plans itself.
    MesPlanner planner(db, files);
    for (const MesRecord &mes : files.mes)
        planner.plan(mes);
    for (const QString &line : planner.listed)
        listing.writeLine(line);

    feedback.setPhase(QStringLiteral("Запись МЭСов"));
    MesLoad outcome;
    outcome.present = planner.listed;
    // All three tables are written under one transaction, with usl_lec and usl_diag filled after
    // amb_mes.
    WriteTransaction t(
        db, { QStringLiteral("amb_mes"), QStringLiteral("usl_lec"), QStringLiteral("usl_diag") });
    const std::unique_ptr<BoundStatement> insert = db.boundStatement(QStringLiteral(
        "INSERT INTO \"amb_mes\" (\"Id\", \"Mkb\", \"Mes\", \"Sroki\", \"Kol_pos\", \"All_kol_p\", "
        "\"D_beg\", \"D_end\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const MesPlanner::Row &row : planner.rows) {
        const MesRecord &m = *row.mes;
        insert->bindText(0, m.id);
        insert->bindText(1, row.mkb);
        // The Mes code is stored for a width of 11; Mkb was already made for a width of 7 in add.
        insert->bindText(2, Stored::text(m.code, 11).toString());
        insert->bindInteger(3, m.days);
        insert->bindInteger(4, m.visits);
        insert->bindInteger(5, m.allVisits);
        insert->bindDate(6, m.begin);
        // A blank END_DATE becomes NULL in D_end.
        if (m.end.isValid())
            insert->bindDate(7, m.end);
        else
            insert->bindNull(7);
        insert->run();
        // Counting rows in outcome.mes also drives a cancellation check every 5000 rows.
        if (++outcome.mes % 5000 == 0)
            feedback.throwIfCancelled();
    }
    outcome.treatment = addServices(db, QStringLiteral("usl_lec"), files.treatment, feedback);
    outcome.diagnosis = addServices(db, QStringLiteral("usl_diag"), files.diagnosis, feedback);
    // A cancel after the last periodic check still stops the load here, before anything is
    // committed.
    feedback.throwIfCancelled();
    t.commit();
    // The listing is finished only after the commit succeeds.
    listing.finish();
    return outcome;
}

// ---------------------------------------------------------------- search

QString leaveMesSearch(const QString &text)
{
    return text.toUpper();
}

QStringList mesOrder(MesSearchBy by)
{
    return { by == MesSearchBy::Mkb ? QStringLiteral("Mkb") : QStringLiteral("Mes") };
}

std::optional<QVariant> findMes(const TableSet &db, MesSearchBy by, const QString &text)
{
    const QString identity = db.rowIdentity();
    std::optional<QSqlRecord> row;
    // The Mkb search takes the first row whose Mkb is at or after the text, with ties broken by
    // row identity, so "A0" would find "A00" before "A01". The Mes search needs an exact match and
    // takes the lowest identity.
    if (by == MesSearchBy::Mkb)
        row = db.firstRow(
            QStringLiteral("SELECT %1 FROM \"amb_mes\" WHERE \"Mkb\" >= ? ORDER BY \"Mkb\", %1 LIMIT 1")
                .arg(identity),
            { text });
    else
        row = db.firstRow(
            QStringLiteral("SELECT %1 FROM \"amb_mes\" WHERE \"Mes\" = ? ORDER BY %1 LIMIT 1").arg(identity),
            { text });
    if (!row)
        return std::nullopt;
    // The row's identity value is returned, not its fields.
    return row->value(0);
}

// ---------------------------------------------------------------- print

namespace {

// Writes the services of the MES from the row; returns the first free row.
int writeServices(const TableSet &db, Workbook &book, const QString &table, const QString &id, int row)
{
    // Returns the services of the MES id in row identity order: Kod_us goes to column 1, Count to
    // 2 and Zvezda to 3, and a NULL leaves its cell empty. With no services, the start row is
    // returned unchanged.
    const std::unique_ptr<RowCursor> rows = db.cursor(
        QStringLiteral("SELECT \"Kod_us\", \"Count\", \"Zvezda\" FROM %1 WHERE \"Id\" = ? ORDER BY %2")
            .arg(quotedName(table), db.rowIdentity()),
        { id });
    while (rows->next()) {
        book.setCell(row, 1, QString::fromUtf8(rows->text(0)));
        if (!rows->isNull(1))
            book.setCell(row, 2, rows->integer(1));
        if (!rows->isNull(2))
            book.setCell(row, 3, rows->integer(2));
        ++row;
    }
    return row;
}

void setHeadings(Workbook &book, int row)
{
    book.setCell(row, 1, "Код услуги");
    book.setCell(row, 2, "Кол-во");
    book.setCell(row, 3, "Флаг");
}

} // namespace

QString printMes(
    const TableSet &db, const QString &startDir, const QString &id, const QString &mkb, Feedback &)
{
    // Several rows may share (Id, Mkb); the one with the lowest identity is printed.
    const std::optional<QSqlRecord> mes = db.firstRow(
        QStringLiteral(
            "SELECT \"Mes\", \"Mkb\", \"Sroki\", \"Kol_pos\", \"All_kol_p\", \"D_beg\", \"D_end\" FROM "
            "\"amb_mes\" WHERE \"Id\" = ? AND \"Mkb\" = ? ORDER BY %1 LIMIT 1")
            .arg(db.rowIdentity()),
        { id, mkb });
    if (!mes)
        throw Error(QStringLiteral("Нет МЭСа %1 с кодом МКБ %2").arg(id, mkb));
    const QString code = Stored::toText(mes->value(0));
    // The output is named mes plus the trimmed Mes code, so a Mes of "12.3" followed by blanks
    // gives mes12.3.
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("mes.xls"), QStringLiteral("Отчеты"),
        QStringLiteral("mes") + code.trimmed());
    book.save();
    book.setCell(
        1, 1, QStringLiteral("дата печати") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    book.setCell(1, 3, "МЭС ");
    book.setCell(1, 4, code);
    book.setCell(1, 5, "МКБ ");
    book.setCell(1, 6, Stored::toText(mes->value(1)));
    // Rows 2 to 4 take Sroki, Kol_pos and All_kol_p (query columns 2 to 4) into column 3, left
    // blank when NULL.
    const char *const captions[]
        = { "сроки лечения по МЭСу", "кол-во посещений", "общее кол-во посещений (с консультациями)" };
    for (int i = 0; i < 3; ++i) {
        book.setCell(2 + i, 1, captions[i]);
        if (!mes->value(2 + i).isNull())
            book.setCell(2 + i, 3, mes->value(2 + i).toLongLong());
    }
    book.setCell(5, 1, "Дата начала ");
    const QDate begin = Stored::toDate(mes->value(5)), end = Stored::toDate(mes->value(6));
    if (begin.isValid())
        book.setCell(5, 3, begin);
    book.setCell(6, 1, "Дата окончания");
    if (end.isValid())
        book.setCell(6, 3, end);
    book.setCell(7, 1, "Услуги, оказываемые при лечении");
    setHeadings(book, 8);
    // Applies bold Times New Roman 11 to columns 1 to 6, for the header block in rows 1 to 8 and
    // again for the diagnosis caption and headings.
    const auto headFont = [&](const XlsxRange &range) {
        book.setFont(range, XlsxFontSpec { QStringLiteral("Times New Roman"), 11, true });
    };
    headFont(XlsxRange(1, 1, 8, 6));
    // Example: three treatment services fill rows 9 to 11, so n is 12. The treatment borders then
    // span rows 8 to 11, the diagnosis caption goes to row 12, its headings to row 13 and its
    // services from row 14. With no treatment service, n is 9 and the border covers only heading
    // row 8.
    const int n = writeServices(db, book, QStringLiteral("usl_lec"), id, 9);
    book.setBorders(XlsxRange(8, 1, n - 1, 3));
    headFont(XlsxRange(n, 1, n + 1, 6));
    book.setCell(n, 1, "Услуги, оказываемые при диагностике");
    setHeadings(book, n + 1);
    const int last = writeServices(db, book, QStringLiteral("usl_diag"), id, n + 2);
    book.setBorders(XlsxRange(n + 1, 1, last - 1, 3));
    book.save();
    return book.outputPath();
}
