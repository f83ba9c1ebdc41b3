/*
 * Takes answers back into the clinic's stat coupons. For identification, the answer zip is
 * checked, unpacked into a temporary folder and its stat table read into AnswerRow values.
 * IdentificationIntake then looks up the coupons of those visits through Coupons, edits copies row
 * by row and collects registry changes. Only coupons whose answer fields differ are written,
 * followed by the registry records. For MEK, mek.dbf is read into MekRow values, each matched to a
 * coupon through the same lookup, and the refused amounts go to St_Mek. Coupons fills and empties
 * the intake_visits work table itself.
 */
#include "service/AnswerIntake.h"

#include "db/Catalogue.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/Listing.h"
#include "platform/Money.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "platform/Zip.h"
#include "service/Batches.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>

namespace {

// Territory code compared with the answer's Terr: an answer from this territory is never billed
// away, and only for it is a blank attachment code listed.
const QString localTerritory = QStringLiteral("1137");
// An answer with this insurer code still sets a coupon's territory and K_SUM, but not its insurer,
// attachment code or policy, and it never produces a registry change.
const QString noInsurer = QStringLiteral("1024");
// An answer whose K_SUM equals this text keeps the coupon from being marked as billed away.
const QString centralAnswer = QStringLiteral("ЦС");

QString shortDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// A coupon as the answers find and change it.
struct Coupon
{
    qint64 iden = 0;
    QString card, fam, im, ot, diagnosis, ogrn;
    QDate birth, visit;
    QString terr, company, mkod, policy, kSum;

    // Compares exactly the five fields that writeCoupons stores, so a coupon counts as changed
    // only when one of them differs.
    bool sameAnswerFields(const Coupon &o) const
    {
        return terr == o.terr && company == o.company && mkod == o.mkod && policy == o.policy && kSum == o.kSum;
    }
};

// NUL separators keep different splits apart. Card "A1" with day 23 and card "A" with day 123
// would both read "A123" without them. An invalid date becomes day -1, so undated visits of one
// card and diagnosis share a key.
QString visitKey(const QString &card, const QDate &visit, const QString &diagnosis)
{
    return card + QChar(0) + QString::number(visit.isValid() ? visit.toJulianDay() : -1) + QChar(0) + diagnosis;
}

// A visit as the inputs name it: card, visit date, main diagnosis.
struct Visit
{
    QString card;
    QDate visit;
    QString diagnosis;
};

// The coupons of stat of the visits named, in key order, found by card,
// visit date and main diagnosis. The visits are put in a work table of the
// connection and joined with stat through the Amk_Da index in one pass.
struct Coupons
{
    QList<Coupon> list;
    QHash<QString, QList<qsizetype>> byVisit;

    Coupons(const TableSet &db, const QList<Visit> &visits)
    {
        storeVisits(db, visits);
        // Card and diagnosis are compared without regard to letter case and the visit date
        // exactly. A visit may match several coupons, and repeated visits match the same coupon
        // again.
        const auto row = db.cursor(
            QStringLiteral("SELECT s.\"Iden\", s.\"Nub_k\", s.\"Fam\", s.\"Im\", s.\"Ot\", s.\"D_os\", s.\"Ogrn\", "
                           "s.\"Dr\", s.\"D_za\", s.\"Terr\", s.\"Company\", s.\"Mkod\", s.\"Sn_pol\", s.\"K_SUM\" FROM "
                           "\"intake_visits\" k JOIN \"stat\" s ON s.\"Nub_k\" = %1 AND s.\"D_za\" = k.\"D_za\" AND "
                           "s.\"D_os\" = %2")
                .arg(TableSet::nocase(QStringLiteral("k.\"Nub_k\"")), TableSet::nocase(QStringLiteral("k.\"D_os\""))));
        auto text = [&](int column) { return QString::fromUtf8(row->text(column)); };
        QSet<qint64> seen; // a visit named twice gives its coupons twice
        while (row->next()) {
            if (seen.contains(row->integer(0)))
                continue;
            seen.insert(row->integer(0));
            Coupon c;
            c.iden = row->integer(0);
            c.card = text(1);
            c.fam = text(2);
            c.im = text(3);
            c.ot = text(4);
            c.diagnosis = text(5);
            c.ogrn = text(6);
            c.birth = row->date(7);
            c.visit = row->date(8);
            c.terr = text(9);
            c.company = text(10);
            c.mkod = text(11);
            c.policy = text(12);
            c.kSum = text(13);
            list << c;
        }
        // Sorting by Iden puts the list in key order. The positions stored in byVisit and the
        // position-by-position comparison in IdentificationIntake both rely on that order.
        std::sort(list.begin(), list.end(), [](const Coupon &a, const Coupon &b) { return a.iden < b.iden; });
        // Keys are built from the coupon's own stored card, date and diagnosis, so ofVisit finds a
        // coupon only when the caller's values spell them the same way.
        for (qsizetype i = 0; i < list.size(); ++i)
            byVisit[visitKey(list[i].card, list[i].visit, list[i].diagnosis)] << i;
        // The work table is emptied after the read, so the next lookup on this connection starts
        // from an empty table.
        db.exec(QStringLiteral("DELETE FROM \"intake_visits\""));
    }

    static void storeVisits(const TableSet &db, const QList<Visit> &visits)
    {
        // The widths 10 and 7 declared here match those passed to Stored::text for the inserted
        // card and diagnosis.
        db.createLocalTable(
            Catalogue::layout(QStringLiteral("intake_visits"), QStringLiteral("Nub_k T10; D_za D; D_os T7")));
        // All inserts share one write transaction, committed once after the last visit.
        WriteTransaction transaction(db);
        const auto insert
            = db.boundStatement(QStringLiteral("INSERT INTO \"intake_visits\" (\"Nub_k\", \"D_za\", \"D_os\") VALUES (?, ?, ?)"));
        for (const Visit &v : visits) {
            insert->bindText(0, Stored::text(v.card, 10).toString());
            insert->bindDate(1, v.visit);
            insert->bindText(2, Stored::text(v.diagnosis, 7).toString());
            insert->run();
        }
        transaction.commit();
    }

    // Positions of the coupons of that visit, in key order.
    QList<qsizetype> ofVisit(const QString &card, const QDate &visit, const QString &diagnosis) const
    {
        return byVisit.value(visitKey(card, visit, diagnosis));
    }
};

// ---------------------------------------------------------------- identification

struct AnswerRow
{
    QString card, fam, im, ot, diagnosis, policy, terr, company, mkod, kSum;
    QDate birth, visit;
};

// These names follow the order of the AnswerRow members: the ten texts first, then Dr as birth
// (index 10) and D_za as visit (index 11). readAnswer builds each row by these indexes.
const QStringList answerFields = { QStringLiteral("Nub_k"), QStringLiteral("Fam"), QStringLiteral("Im"),
    QStringLiteral("Ot"), QStringLiteral("D_os"), QStringLiteral("Sn_pol"), QStringLiteral("Terr"),
    QStringLiteral("Company"), QStringLiteral("Mkod"), QStringLiteral("K_SUM"), QStringLiteral("Dr"),
    QStringLiteral("D_za") };

// The answer's stat read whole, its fields by name; a missing table or field
// or a date that does not read names the zip and the problem.
QList<AnswerRow> readAnswer(const QString &zipPath, const QString &folder)
{
    const QString zip = QDir::toNativeSeparators(zipPath);
    if (!TableSet::existsIn(folder))
        throw Error(QStringLiteral("В архиве %1 нет набора таблиц %2").arg(zip, TableSet::fileName()));
    const auto answer = TableSet::open(folder);
    if (!answer->tableExists(QStringLiteral("stat")))
        throw Error(QStringLiteral("В архиве %1 нет таблицы stat").arg(zip));
    QHash<QString, QString> columns; // lower case → as kept
    for (const QString &name : answer->columnNames(QStringLiteral("stat")))
        columns.insert(name.toLower(), name);
    QStringList selected;
    for (const QString &field : answerFields) {
        // Columns are looked up by lower-case name, so a field is found in any letter case; the
        // first missing field stops the read.
        const QString column = columns.value(field.toLower());
        if (column.isEmpty())
            throw Error(QStringLiteral("В архиве %1 в таблице stat нет поля %2").arg(zip, field));
        selected << quotedName(column);
    }
    // Ordering by row identity reads the rows in the order they are kept, and the row numbers in
    // error messages follow that order.
    const auto row = answer->cursor(QStringLiteral("SELECT %1 FROM \"stat\" ORDER BY %2")
                                        .arg(selected.join(QStringLiteral(", ")), answer->rowIdentity()));
    QList<AnswerRow> rows;
    while (row->next()) {
        // Only trailing spaces are cut; leading spaces stay part of the value.
        auto text = [&](int i) {
            QString value = QString::fromUtf8(row->text(i));
            while (value.endsWith(u' '))
                value.chop(1);
            return value;
        };
        auto date = [&](int i) {
            const QDate day = row->date(i);
            // A blank or null date is allowed and stays an invalid QDate. Only text that is
            // present and does not read as a date stops the read, naming the 1-based row being
            // read.
            if (!day.isValid() && !row->isNull(i) && !row->text(i).trimmed().isEmpty())
                throw Error(QStringLiteral("В архиве %1 в таблице stat, строка %2: поле %3 не дата (%4)")
                                .arg(zip)
                                .arg(rows.size() + 1)
                                .arg(answerFields.at(i), text(i)));
            return day;
        };
        rows << AnswerRow { text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8),
            text(9), date(10), date(11) };
    }
    return rows;
}

// Who the answer names for the registry: the record of that card, names and
// birth date gets the answer's policy and insurer.
struct RegistryChange
{
    QString card, fam, im, ot, policy, company, terr;
    QDate birth;
};

class IdentificationIntake
{
public:
    // The coupon lookup runs in the member initializer, before the body, using the visits of all
    // rows. visitsOf is static so it can be called there.
    IdentificationIntake(const TableSet &db, const QList<AnswerRow> &rows, const QString &zipPath, Listing &listing)
        : m_coupons(db, visitsOf(rows))
        , m_mark(centralServiceMark(zipPath))
        , m_listing(listing)
    {
        // m_changed starts as a copy of the found coupons and is edited in place, while
        // m_coupons.list keeps the values as read. changedCoupons compares the two position by
        // position.
        m_changed = m_coupons.list;
    }

    void take(const AnswerRow &row)
    {
        // Rows of the local territory with no attachment code go to the listing; the row is still
        // applied below.
        if (row.mkod.trimmed().isEmpty() && row.terr.trimmed() == localTerritory)
            m_listing.writeLine(QStringLiteral("по карте ") + row.card + u' ' + row.fam + u' ' + row.im + u' '
                + row.ot + u' ' + shortDate(row.birth) + u' ' + row.policy + QStringLiteral(" код прикрепления ")
                + row.mkod);
        // A path containing "i_cs" marks a central-service answer. Its names are respelled with
        // localSpelling before being compared with the coupon's, and only such answers add
        // registry changes.
        const bool central = m_mark > 0;
        const QString fam = central ? localSpelling(row.fam) : row.fam;
        const QString im = central ? localSpelling(row.im) : row.im;
        const QString ot = central ? localSpelling(row.ot) : row.ot;
        // The patronymic is compared only when the answer gives one, so a blank answer patronymic
        // matches a coupon with any patronymic.
        const bool withPatronymic = !row.ot.trimmed().isEmpty();
        bool found = false;
        // Every matching coupon of the visit is changed, not only the first. A later row for the
        // same coupon changes it again, over the earlier change.
        for (qsizetype at : m_coupons.ofVisit(row.card, row.visit, row.diagnosis)) {
            Coupon &c = m_changed[at];
            if (c.fam != fam || c.im != im || (withPatronymic && c.ot != ot) || c.birth != row.birth)
                continue;
            found = true;
            apply(row, c);
        }
        const QString company = row.company.trimmed();
        // A registry change is recorded only when at least one coupon matched, the answer is
        // central and it names an insurer other than noInsurer. The respelled names are carried
        // into the change.
        if (found && central && !company.isEmpty() && company != noInsurer)
            m_registry << RegistryChange { row.card, fam, im, ot, row.policy.trimmed(), row.company, row.terr,
                row.birth };
    }

    // The coupons whose answer fields changed, in key order.
    QList<Coupon> changedCoupons() const
    {
        // Positions line up because m_changed was copied from m_coupons.list and neither list is
        // reordered afterwards.
        QList<Coupon> changed;
        for (qsizetype i = 0; i < m_changed.size(); ++i)
            if (!m_changed.at(i).sameAnswerFields(m_coupons.list.at(i)))
                changed << m_changed.at(i);
        return changed;
    }
    const QList<RegistryChange> &registryChanges() const { return m_registry; }

private:
    // The K_SUM mark is territory, comma, insurer, slash, path mark. Territory "45", insurer "12"
    // and "i_cs" at position 7 give "45,12/7"; a mark of 0 ends in "/0".
    QString kSum(const QString &terr, const QString &company) const
    {
        return terr + u',' + company + u'/' + QString::number(m_mark);
    }

    void apply(const AnswerRow &row, Coupon &c) const
    {
        const QString company = row.company.trimmed();
        // Billed away means the answer's territory is not the local one and its K_SUM is not the
        // central-answer text.
        const bool billedAway = row.terr.trimmed() != localTerritory && row.kSum.trimmed() != centralAnswer;
        // A named insurer other than noInsurer replaces territory, insurer, attachment code and
        // the trimmed policy.
        if (!company.isEmpty() && company != noInsurer) {
            c.terr = row.terr;
            c.company = row.company;
            c.mkod = row.mkod;
            c.policy = row.policy.trimmed();
        }
        // Any non-empty insurer, noInsurer included, sets the territory and either sets K_SUM to
        // the mark or clears it. With no insurer, only a billed-away answer touches the coupon,
        // marking K_SUM with the coupon's current territory and insurer. Example: noInsurer with
        // the local territory sets Terr and clears K_SUM only.
        if (!company.isEmpty()) {
            c.terr = row.terr;
            c.kSum = billedAway ? kSum(row.terr, row.company) : QString();
        } else if (billedAway) {
            c.kSum = kSum(c.terr, c.company);
        }
    }

    static QList<Visit> visitsOf(const QList<AnswerRow> &rows)
    {
        QList<Visit> visits;
        for (const AnswerRow &row : rows)
            visits << Visit { row.card, row.visit, row.diagnosis };
        return visits;
    }

    Coupons m_coupons;
    QList<Coupon> m_changed;
    int m_mark;
    Listing &m_listing;
    QList<RegistryChange> m_registry;
};

// Writes the five answer fields of each coupon by Iden. The statement is prepared on the first
// coupon and reused for the rest, and the widths 4, 4, 6, 25 and 32 go to Stored::text.
void writeCoupons(const TableSet &db, const QList<Coupon> &coupons, int batchSize, Feedback &feedback)
{
    std::unique_ptr<BoundStatement> update;
    inWriteBatches(db, coupons.size(), batchSize, feedback, [&](qsizetype i) {
        if (!update)
            update = db.boundStatement(QStringLiteral("UPDATE \"stat\" SET \"Terr\" = ?, \"Company\" = ?, "
                                                      "\"Mkod\" = ?, \"Sn_pol\" = ?, \"K_SUM\" = ? WHERE \"Iden\" = ?"));
        const Coupon &c = coupons.at(i);
        update->bindText(0, Stored::text(c.terr, 4).toString());
        update->bindText(1, Stored::text(c.company, 4).toString());
        update->bindText(2, Stored::text(c.mkod, 6).toString());
        update->bindText(3, Stored::text(c.policy, 25).toString());
        update->bindText(4, Stored::text(c.kSum, 32).toString());
        update->bindInteger(5, c.iden);
        update->run();
    });
}

enum class RegistryOutcome { Changed, Absent, Listed };

// The record of the card whose names and birth date the answer gave gets its
// policy and insurer, unless another record of the card already holds that
// policy: then the card is listed and the record left alone.
RegistryOutcome changeRegistryRecord(const TableSet &db, const RegistryChange &r, Listing &listing)
{
    const QString id = db.rowIdentity();
    // Finds the first record, by row identity, of that card whose family, name and patronymic
    // match without regard to case and whose birth date matches. The names are upper-cased and
    // fitted to 30, 15 and 20 characters first.
    const std::optional<QSqlRecord> record = db.firstRow(
        QStringLiteral("SELECT %1 FROM \"registrat\" WHERE \"NubKar\" = ? AND \"Family\" = %2 AND \"Name\" = %2 "
                       "AND \"Father\" = %2 AND \"Dr\" = ? ORDER BY %1 LIMIT 1")
            .arg(id, TableSet::nocase(QStringLiteral("?"))),
        { r.card, Stored::text(r.fam.toUpper(), 30).toString(), Stored::text(r.im.toUpper(), 15).toString(), Stored::text(r.ot.toUpper(), 20).toString(),
            Stored::date(r.birth) });
    if (!record)
        return RegistryOutcome::Absent;
    const QVariant own = record->value(0);
    // Looks for any record of the same card that already holds the policy; when there is none, or
    // it is the record found above, the change goes ahead.
    const std::optional<QSqlRecord> holder
        = db.firstRow(QStringLiteral("SELECT %1 FROM \"registrat\" WHERE \"SNPOL\" = ? AND \"NubKar\" = ?").arg(id),
            { Stored::text(r.policy, 25).toString(), r.card });
    if (holder && holder->value(0).toLongLong() != own.toLongLong()) {
        listing.writeLine(QStringLiteral("по карте ") + r.card + u' ' + r.fam + u' ' + r.im + u' ' + r.ot + u' '
            + shortDate(r.birth) + QStringLiteral(" полис ") + r.policy
            + QStringLiteral(" уже записан в регистратуре на другую запись этой карты, запись не изменена"));
        return RegistryOutcome::Listed;
    }
    // Only policy, insurer and territory change, on the one record found, addressed by its row
    // identity.
    db.exec(QStringLiteral("UPDATE \"registrat\" SET \"SNPOL\" = ?, \"ShKomp\" = ?, \"ShTerr\" = ? WHERE %1 = ?")
                .arg(id),
        { Stored::text(r.policy, 25).toString(), Stored::text(r.company, 4).toString(), Stored::text(r.terr, 4).toString(), own });
    return RegistryOutcome::Changed;
}

// ---------------------------------------------------------------- MEK

struct MekRow
{
    QString ogrn, card, fam, im, ot, diagnosis;
    QDate birth, visit;
    Money amount;
};

// Blank raw text gives an invalid date without error. Non-blank text that does not read as a date
// stops the read with the file path, record number, field name and raw text.
QDate mekDate(const DbfTable &table, const DbfRecord &r, int field)
{
    const QDate day = r.date(field);
    if (!day.isValid() && !r.rawTrimmed(field).trimmed().isEmpty())
        throw Error(QStringLiteral("В файле %1 запись %2: поле %3 не дата (%4)")
                        .arg(QDir::toNativeSeparators(table.path()))
                        .arg(r.recno())
                        .arg(table.fields().at(field).name, QString::fromLatin1(r.rawTrimmed(field))));
    return day;
}

QList<MekRow> readMek(const QString &path)
{
    // The file is read in code page 866, and every field used is required before any record is
    // read.
    const DbfTable table(path, CodePage::Cp866);
    auto field = [&](const char16_t *name) { return table.requireField(name); };
    const int ogrn = field(u"OGRN"), card = field(u"NUB_K"), fam = field(u"FAM"), im = field(u"IM"),
              ot = field(u"OT"), birth = field(u"DR"), diagnosis = field(u"D_OS"), visit = field(u"D_ZA"),
              amount = field(u"S_SUM");
    QList<MekRow> rows;
    table.forEach([&](const DbfRecord &r) {
        bool ok = false;
        // The amount must read exactly as money; one bad amount stops the whole read, so nothing
        // is written from that file.
        const Money sum = exactMoney(r, amount, &ok);
        if (!ok)
            throw Error(QStringLiteral("В файле %1 запись %2: поле S_SUM не число (%3)")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(r.recno())
                            .arg(QString::fromLatin1(r.rawTrimmed(amount)).trimmed()));
        // Texts are trimmed at both ends here, unlike the answer's texts, which lose only trailing
        // spaces.
        auto text = [&](int f) { return r.text(f).trimmed(); };
        rows << MekRow { text(ogrn), text(card), text(fam), text(im), text(ot), text(diagnosis),
            mekDate(table, r, birth), mekDate(table, r, visit), sum };
        return true;
    });
    return rows;
}

} // namespace

QString intakeDoneCaption()
{
    return QStringLiteral("Все");
}

QString identificationAnswerPattern(const QString &clinicCode)
{
    // The code is trimmed first: " 123 " gives "pol123*i*.zip".
    return QStringLiteral("pol") + clinicCode.trimmed() + QStringLiteral("*i*.zip");
}

int centralServiceMark(const QString &zipPath)
{
    // indexOf gives -1 when the text is absent, so the mark is 0; otherwise it is the 0-based
    // index plus one, e.g. index 3 gives 4. The search is case-sensitive and covers folders as
    // well as the file name.
    return int(QFileInfo(zipPath).absoluteFilePath().indexOf(QStringLiteral("i_cs"))) + 1;
}

QString localSpelling(const QString &name)
{
    // The first character is left as given, not upper-cased; an empty part stays empty.
    auto respelt = [](const QString &part) { return part.left(1) + part.mid(1).toLower(); };
    const qsizetype dash = name.indexOf(u'-');
    // Only the first dash splits the name: "АННА-МАРИЯ-ЛУИЗА" gives "Анна-Мария-луиза".
    if (dash < 0)
        return respelt(name);
    return respelt(name.left(dash)) + u'-' + respelt(name.mid(dash + 1));
}

void requireAnswerFile(const QString &zipPath)
{
    const QString fullPath = QFileInfo(zipPath).absoluteFilePath();
    // This is a plain substring test on the full path in these two casings only. A folder name
    // merely containing them is refused too, while "Base" passes.
    if (fullPath.contains(QStringLiteral("BASE")) || fullPath.contains(QStringLiteral("base")))
        throw Error(QStringLiteral("Вы скопировали в каталог BASE, невозможно разархивировать"));
    if (!QFileInfo(zipPath).isFile())
        throw Error(QStringLiteral("Отсутствует файл (") + QDir::toNativeSeparators(zipPath) + u')');
}

QString requireMekFile(const QString &folder)
{
    // Without QDir::CaseSensitive the name filter matches any letter case. Hidden files count, and
    // with several matches the first by name is taken.
    const QStringList found
        = QDir(folder).entryList({ QStringLiteral("mek.dbf") }, QDir::Files | QDir::Hidden, QDir::Name);
    if (found.isEmpty())
        throw Error(QStringLiteral("Отсутствует файл с МЭКами (mek.dbf)"));
    return QDir(folder).absoluteFilePath(found.first());
}

IntakeRun acceptIdentification(
    const TableSet &clinic, const QString &zipPath, const QString &listingDir, Feedback &feedback, int batchSize)
{
    requireAnswerFile(zipPath);
    feedback.setPhase(QStringLiteral("Чтение ответа"));
    QList<AnswerRow> rows;
    {
        // The temporary folder lives only in this block, so it and the unpacked files go away once
        // the rows are read, before anything is written.
        QTemporaryDir unpacked(QDir::temp().filePath(QStringLiteral("veldora-answer-XXXXXX")));
        if (!unpacked.isValid())
            throw Error(QStringLiteral("Не удалось создать папку для распаковки %1: %2")
                            .arg(QDir::toNativeSeparators(zipPath), unpacked.errorString()));
        extractZip(zipPath, unpacked.path());
        rows = readAnswer(zipPath, unpacked.path());
    }
    // A cancel during reading stops here, before coupons are looked up or changed.
    feedback.throwIfCancelled();
    Listing listing(joinPath(listingDir, QStringLiteral("идентификация.prn")));
    // Constructing the intake already queries the clinic's coupons for all rows of the answer.
    IdentificationIntake intake(clinic, rows, zipPath, listing);
    for (const AnswerRow &row : rows)
        intake.take(row);
    IntakeRun run;
    run.rows = int(rows.size());
    // Coupons are written before the registry. run.coupons counts only coupons whose answer fields
    // differ from what was read.
    const QList<Coupon> changed = intake.changedCoupons();
    feedback.setPhase(QStringLiteral("Запись статталонов"));
    writeCoupons(clinic, changed, batchSize, feedback);
    run.coupons = int(changed.size());
    feedback.setPhase(QStringLiteral("Запись регистратуры"));
    const QList<RegistryChange> &registry = intake.registryChanges();
    // Each registry change is counted by its outcome; a record not found is neither changed nor
    // listed.
    inWriteBatches(clinic, registry.size(), batchSize, feedback, [&](qsizetype i) {
        switch (changeRegistryRecord(clinic, registry.at(i), listing)) {
        case RegistryOutcome::Changed:
            ++run.registry;
            break;
        case RegistryOutcome::Listed:
            ++run.collisions;
            break;
        case RegistryOutcome::Absent:
            break;
        }
    });
    listing.finish();
    return run;
}

IntakeRun acceptMek(
    const TableSet &clinic, const QString &folder, const QString &listingDir, Feedback &feedback, int batchSize)
{
    feedback.setPhase(QStringLiteral("Чтение МЭК"));
    const QList<MekRow> rows = readMek(requireMekFile(folder));
    QList<Visit> visits;
    for (const MekRow &row : rows)
        visits << Visit { row.card, row.visit, row.diagnosis };
    const Coupons coupons(clinic, visits);
    Listing listing(joinPath(listingDir, QStringLiteral("mek.prn")));
    QHash<qint64, Money> refused; // by coupon key; a later row for the same coupon stands
    QList<qint64> order;
    for (const MekRow &row : rows) {
        // Matching here needs exact names, birth date and OGRN, with no respelling. The break
        // takes only the first matching coupon in key order for each row.
        for (qsizetype at : coupons.ofVisit(row.card, row.visit, row.diagnosis)) {
            const Coupon &c = coupons.list.at(at);
            if (c.fam != row.fam || c.im != row.im || c.ot != row.ot || c.birth != row.birth || c.ogrn != row.ogrn)
                continue;
            // order keeps each coupon's first appearance, while the amount stored for it comes
            // from the last matching row.
            if (!refused.contains(c.iden))
                order << c.iden;
            refused.insert(c.iden, row.amount);
            listing.writeLine(QStringLiteral("По карте ") + row.card + u' ' + row.fam + u' ' + row.im + u' '
                + row.ot + QStringLiteral("дата рождения ") + shortDate(row.birth) + QStringLiteral(" диагноз ")
                + row.diagnosis + QStringLiteral(" дата обращения ") + shortDate(row.visit)
                + QStringLiteral(" занесен МЭК "));
            break;
        }
    }
    feedback.setPhase(QStringLiteral("Запись статталонов"));
    std::unique_ptr<BoundStatement> update;
    inWriteBatches(clinic, order.size(), batchSize, feedback, [&](qsizetype i) {
        if (!update)
            update = clinic.boundStatement(QStringLiteral("UPDATE \"stat\" SET \"St_Mek\" = ? WHERE \"Iden\" = ?"));
        // The amount is bound as a double.
        update->bindReal(0, refused.value(order.at(i)).toDouble());
        update->bindInteger(1, order.at(i));
        update->run();
    });
    listing.finish();
    // rows counts every MEK row read and coupons the distinct coupons given an amount; registry
    // and collisions stay 0.
    return IntakeRun { int(rows.size()), int(order.size()), 0, 0 };
}
