/*
 * Holds the lines of the coupon being entered in five working tables of a separate scratch file
 * under the temp directory: services, companion diagnoses, prescriptions, veteran services and
 * oncology referrals. The constructor opens or creates that file and creates the tables in one
 * transaction. The append overloads add one row each, read returns all five tables in insertion
 * order as CouponLines, and empty clears their rows in one transaction. ScratchGrids builds the
 * captioned grid queries that show the same tables in entry order.
 */
#include "entry/ScratchTables.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/GridQuery.h"
#include "platform/RowInserter.h"

#include <QDir>
#include <QFile>

namespace {

// The constructor and empty() both walk this list, so a table added here is created and emptied
// with the others.
const QStringList &workTableNames()
{
    static const QStringList names = { QStringLiteral("temp"), QStringLiteral("temp_sop"),
        QStringLiteral("temp_rec"), QStringLiteral("temp_ve"), QStringLiteral("temp_napr") };
    return names;
}

// If the directory cannot be made, an Error is thrown. A missing file is created. A file that
// fails to open is deleted and created afresh, and if deletion fails, the original open error is
// rethrown.
std::unique_ptr<TableSet> openScratchSet(const QString &tempDir)
{
    if (!QDir().mkpath(tempDir))
        throw Error(
            QStringLiteral("Не удалось создать рабочий каталог %1").arg(QDir::toNativeSeparators(tempDir)));
    const QString file = TableSet::scratchFileName();
    if (!TableSet::existsIn(tempDir, file))
        return TableSet::create(tempDir, file);
    try {
        return TableSet::open(tempDir, file);
    } catch (const Error &) {
        // the working tables are made anew at every opening: a damaged file is replaced
        if (!QFile::remove(TableSet::filePath(tempDir, file)))
            throw;
        return TableSet::create(tempDir, file);
    }
}

// The boolean columns are stored as 1 and 0, and read back as true for any nonzero value.
QVariant flag(bool value)
{
    return value ? 1 : 0;
}

// Reads 11 consecutive columns starting at from, in this order: date, diagnosis, doctor, nurse,
// older code, current code, quantity, level, round-the-clock, telemedicine, dental. Every SELECT
// that feeds it in read() keeps that layout, filling constants where its table has no such column.
EnteredService serviceOf(const QSqlQuery &q, int from)
{
    EnteredService s;
    s.date = Stored::toDate(q.value(from));
    s.diagnosis = Stored::toText(q.value(from + 1));
    s.doctor = Stored::toText(q.value(from + 2));
    s.nurse = Stored::toText(q.value(from + 3));
    s.olderCode = Stored::toText(q.value(from + 4));
    s.currentCode = Stored::toText(q.value(from + 5));
    s.quantity = q.value(from + 6).toInt();
    s.level = Stored::toText(q.value(from + 7));
    s.roundTheClock = q.value(from + 8).toInt() != 0;
    s.telemedicine = q.value(from + 9).toInt() != 0;
    s.dental = q.value(from + 10).toInt() != 0;
    return s;
}

} // namespace

ScratchTables::ScratchTables(const QString &tempDir)
    : m_set(openScratchSet(tempDir))
{
    // The tables are made anew at every opening: what a crash would lose is never read again.
    m_set->relaxDurability();
    // All the work tables are created in one transaction, so the set is made in a single commit.
    WriteTransaction tx(*m_set);
    for (const QString &name : workTableNames())
        m_set->createTable(Catalogue::workTable(name));
    tx.commit();
}

ScratchTables::~ScratchTables() = default;

void ScratchTables::append(const EnteredService &l)
{
    // Only the current service code is trimmed before storing; the older code is stored as given.
    RowInserter(*m_set, Catalogue::workTable(QStringLiteral("temp")))
        .insert({ { "Data_ok", l.date }, { "Diag", l.diagnosis }, { "Kod_vr", l.doctor },
            { "Kod_ss", l.nurse }, { "Kod_ys", l.olderCode }, { "Kod_ys_mz", l.currentCode.trimmed() },
            { "Kol", l.quantity }, { "Urov", l.level }, { "Pr_tr", flag(l.roundTheClock) },
            { "Tele", flag(l.telemedicine) }, { "Pr_stom", flag(l.dental) } });
}

// A companion row combines the diagnosis with its service; the service's own diagnosis and the
// telemedicine flag are not stored.
void ScratchTables::append(const CompanionLine &line)
{
    const CompanionDiagnosis &c = line.companion;
    const EnteredService &l = line.service;
    RowInserter(*m_set, Catalogue::workTable(QStringLiteral("temp_sop")))
        .insert({ { "Diag", c.diagnosis }, { "XarZab", c.character }, { "Disp", c.dispensary },
            { "Data_ok", l.date }, { "Kod_Vr", l.doctor }, { "Kod_ss", l.nurse }, { "Kod_usl", l.olderCode },
            { "Kol", l.quantity }, { "ZA_g", c.firstThisYear }, { "Urov", l.level }, { "K_mes", c.mes },
            { "Pr_tr", flag(l.roundTheClock) }, { "Kod_usl_mz", l.currentCode.trimmed() },
            { "Pr_stom", flag(l.dental) } });
}

void ScratchTables::append(const Prescription &p)
{
    RowInserter(*m_set, Catalogue::workTable(QStringLiteral("temp_rec")))
        .insert({ { "RSer", p.series }, { "RNumb", p.number }, { "Data_v", p.date } });
}

// Veteran rows have no current code and no flags; read() fills an empty string and zeros in their
// place.
void ScratchTables::appendVeteran(const EnteredService &l)
{
    RowInserter(*m_set, Catalogue::workTable(QStringLiteral("temp_ve")))
        .insert({ { "Data_ok", l.date }, { "Diag", l.diagnosis }, { "Kod_vr", l.doctor },
            { "Kod_ss", l.nurse }, { "Kod_ys", l.olderCode }, { "Kol", l.quantity }, { "Urov", l.level } });
}

void ScratchTables::append(const OncologyReferral &r)
{
    RowInserter(*m_set, Catalogue::workTable(QStringLiteral("temp_napr")))
        .insert({ { "NAPR_V", r.kind }, { "NAPR_DATE", r.date }, { "NAPR_MO", r.clinic },
            { "MET_ISSL", r.method }, { "NAPR_USL", r.service } });
}

// Each statement's rows are walked to their end at once: they stay prepared.
CouponLines ScratchTables::read() const
{
    // ORDER BY rowIdentity returns the rows in the order they were appended.
    CouponLines lines;
    QSqlQuery q = m_set->execCached(QStringLiteral(
        "SELECT Data_ok, Diag, Kod_vr, Kod_ss, Kod_ys, Kod_ys_mz, Kol, Urov, Pr_tr, Tele, Pr_stom"
        " FROM temp ORDER BY %1")
                                        .arg(m_set->rowIdentity()));
    while (q.next())
        lines.main << serviceOf(q, 0);

    // A literal 0 stands in the telemedicine place so serviceOf can read this row. The companion
    // diagnosis is copied from the Diag column the service read.
    q = m_set->execCached(QStringLiteral(
        "SELECT Data_ok, Diag, Kod_Vr, Kod_ss, Kod_usl, Kod_usl_mz, Kol, Urov, Pr_tr, 0, Pr_stom,"
        " XarZab, Disp, ZA_g, K_mes FROM temp_sop ORDER BY %1")
                              .arg(m_set->rowIdentity()));
    while (q.next()) {
        CompanionLine c;
        c.service = serviceOf(q, 0);
        c.companion.diagnosis = c.service.diagnosis;
        c.companion.character = Stored::toText(q.value(11));
        c.companion.dispensary = Stored::toText(q.value(12));
        c.companion.firstThisYear = Stored::toText(q.value(13));
        c.companion.mes = Stored::toText(q.value(14));
        lines.companions << c;
    }

    q = m_set->execCached(
        QStringLiteral("SELECT RSer, RNumb, Data_v FROM temp_rec ORDER BY %1").arg(m_set->rowIdentity()));
    while (q.next())
        lines.prescriptions << Prescription { Stored::toText(q.value(0)), Stored::toText(q.value(1)),
            Stored::toDate(q.value(2)) };

    // The literals '' and 0, 0, 0 keep the serviceOf layout for a table without those columns.
    q = m_set->execCached(QStringLiteral(
        "SELECT Data_ok, Diag, Kod_vr, Kod_ss, Kod_ys, '', Kol, Urov, 0, 0, 0 FROM temp_ve ORDER BY %1")
                              .arg(m_set->rowIdentity()));
    while (q.next())
        lines.veterans << serviceOf(q, 0);

    q = m_set->execCached(
        QStringLiteral("SELECT NAPR_V, NAPR_DATE, NAPR_MO, MET_ISSL, NAPR_USL FROM temp_napr ORDER BY %1")
            .arg(m_set->rowIdentity()));
    while (q.next())
        lines.referrals << OncologyReferral { q.value(0).toInt(), Stored::toDate(q.value(1)),
            Stored::toText(q.value(2)), q.value(3).toInt(), Stored::toText(q.value(4)) };
    return lines;
}

// Only the rows are removed; the tables stay in place for the next coupon.
void ScratchTables::empty()
{
    WriteTransaction tx(*m_set);
    for (const QString &name : workTableNames())
        m_set->emptyTable(name);
    tx.commit();
}

namespace ScratchGrids {

namespace {

// inInsertionOrder makes each grid list rows in the order read() returns them.
GridQuery inEntryOrder(const QString &table, const QList<GridQuery::CaptionedField> &fields)
{
    return GridQuery(Catalogue::workTable(table), fields).inInsertionOrder();
}

} // namespace

// The grid shows the current code ("Услуга 2015") before the older one; the telemedicine flag is
// not shown.
GridQuery services()
{
    return inEntryOrder(QStringLiteral("temp"),
        { { QStringLiteral("Дата"), QStringLiteral("Data_ok") },
            { QStringLiteral("Диагноз"), QStringLiteral("Diag") },
            { QStringLiteral("Врач"), QStringLiteral("Kod_vr") },
            { QStringLiteral("М/сестра"), QStringLiteral("Kod_ss") },
            { QStringLiteral("Услуга 2015"), QStringLiteral("Kod_ys_mz") },
            { QStringLiteral("Услуга"), QStringLiteral("Kod_ys") },
            { QStringLiteral("Кол-во"), QStringLiteral("Kol") },
            { QStringLiteral("Уровень"), QStringLiteral("Urov") },
            { QStringLiteral("Кругл."), QStringLiteral("Pr_tr") },
            { QStringLiteral("Стом."), QStringLiteral("Pr_stom") } });
}

GridQuery veterans()
{
    return inEntryOrder(QStringLiteral("temp_ve"),
        { { QStringLiteral("Дата"), QStringLiteral("Data_ok") },
            { QStringLiteral("Диагноз"), QStringLiteral("Diag") },
            { QStringLiteral("Врач"), QStringLiteral("Kod_vr") },
            { QStringLiteral("М/сестра"), QStringLiteral("Kod_ss") },
            { QStringLiteral("Услуга"), QStringLiteral("Kod_ys") },
            { QStringLiteral("Кол-во"), QStringLiteral("Kol") },
            { QStringLiteral("Уровень"), QStringLiteral("Urov") } });
}

// The companion grid starts with the diagnosis columns, then the service columns, unlike the order
// in which read() builds a CompanionLine.
GridQuery companions()
{
    return inEntryOrder(QStringLiteral("temp_sop"),
        { { QStringLiteral("Диагноз"), QStringLiteral("Diag") },
            { QStringLiteral("Характер"), QStringLiteral("XarZab") },
            { QStringLiteral("Дисп.учет"), QStringLiteral("Disp") },
            { QStringLiteral("Впервые"), QStringLiteral("ZA_g") },
            { QStringLiteral("МЭС"), QStringLiteral("K_mes") },
            { QStringLiteral("Дата"), QStringLiteral("Data_ok") },
            { QStringLiteral("Врач"), QStringLiteral("Kod_Vr") },
            { QStringLiteral("М/сестра"), QStringLiteral("Kod_ss") },
            { QStringLiteral("Услуга 2015"), QStringLiteral("Kod_usl_mz") },
            { QStringLiteral("Услуга"), QStringLiteral("Kod_usl") },
            { QStringLiteral("Кол-во"), QStringLiteral("Kol") },
            { QStringLiteral("Уровень"), QStringLiteral("Urov") } });
}

GridQuery prescriptions()
{
    return inEntryOrder(QStringLiteral("temp_rec"),
        { { QStringLiteral("Серия"), QStringLiteral("RSer") },
            { QStringLiteral("Номер"), QStringLiteral("RNumb") },
            { QStringLiteral("Дата выписки"), QStringLiteral("Data_v") } });
}

GridQuery referrals()
{
    return inEntryOrder(QStringLiteral("temp_napr"),
        { { QStringLiteral("Дата"), QStringLiteral("NAPR_DATE") },
            { QStringLiteral("МО"), QStringLiteral("NAPR_MO") },
            { QStringLiteral("Вид"), QStringLiteral("NAPR_V") },
            { QStringLiteral("Метод"), QStringLiteral("MET_ISSL") },
            { QStringLiteral("Услуга"), QStringLiteral("NAPR_USL") } });
}

} // namespace ScratchGrids
