/*
 * Writes a register's work table into a freshly made connection-local table. storeWorkTable
 * creates the table from the catalogue layout and opens a transaction. It then hands the rows to a
 * bulk writer that binds each row's coupon fields, then its own fields, into one 34-column insert.
 * The transaction is committed only after every row has been run and the bulk load finished; if
 * anything throws first, the guard's destructor rolls it back.
 */
#include "billing/RegisterWorkTable.h"

#include "db/Catalogue.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

namespace {

// A transaction on the connection's own tables only: it takes no lock on the
// shared database file.
class LocalTransaction
{
public:
    // BEGIN is issued on construction, so every statement run while the guard lives falls inside
    // the transaction.
    explicit LocalTransaction(const TableSet &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("BEGIN"));
    }
    // Rolls back whenever commit was not reached, e.g. when a bind or run throws part way through
    // the rows, so a half-filled table is not committed.
    ~LocalTransaction()
    {
        if (m_open)
            m_db.db().rollback();
    }
    void commit()
    {
        m_db.exec(QStringLiteral("COMMIT"));
        // The flag is cleared only after COMMIT returns; if COMMIT itself throws, the destructor
        // still rolls back.
        m_open = false;
    }

private:
    const TableSet &m_db;
    bool m_open = true;
};

// The rows written in bulk: a server takes the whole table in one COPY
// rather than a round trip per row.
class WorkRowWriter
{
public:
    WorkRowWriter(const TableSet &db, const QString &table)
        : m_db(db)
        , m_table(table)
    {
    }

    void write(const WorkTable &table)
    {
        // The order of these names fixes the bind indexes below: 0 to 17 are the coupon's fields,
        // 18 to 33 the row's own.
        const std::unique_ptr<BulkRows> rows = m_db.bulkRows(m_table,
            { QStringLiteral("Id_st"), QStringLiteral("Nub_k"), QStringLiteral("Diag_os"),
                QStringLiteral("Mkod"), QStringLiteral("Fam"), QStringLiteral("Im"), QStringLiteral("Ot"),
                QStringLiteral("Dr"), QStringLiteral("Vozr"), QStringLiteral("Srok"), QStringLiteral("D_zap"),
                QStringLiteral("Polis"), QStringLiteral("D_obr"), QStringLiteral("SL"), QStringLiteral("Sex"),
                QStringLiteral("Pasp"), QStringLiteral("Adr"), QStringLiteral("Terr"),
                QStringLiteral("Data_ok"), QStringLiteral("Kod_VS"), QStringLiteral("Kod_usl_mz"),
                QStringLiteral("Kol"), QStringLiteral("Diag_S"), QStringLiteral("Pos"),
                QStringLiteral("Kd_sp"), QStringLiteral("Kd_sp_usl"), QStringLiteral("Stoim"),
                QStringLiteral("Opl"), QStringLiteral("YET"), QStringLiteral("Pr_tr"),
                QStringLiteral("St_ob"), QStringLiteral("Obrac"), QStringLiteral("MKR_U"),
                QStringLiteral("Urov") });
        for (const WorkRow &r : table.rows) {
            // The coupon's fields are bound again for every row, so each stored row carries its
            // coupon's card, patient, policy and dates.
            bindCoupon(*rows, table.couponOf(r));
            bindRow(*rows, r);
            rows->run();
        }
        // The bulk load is complete only after finish; the caller commits once this returns.
        rows->finish();
    }

private:
    static void bindCoupon(BoundStatement &s, const WorkCoupon &c)
    {
        s.bindInteger(0, c.id);
        s.bindText(1, c.card);
        s.bindText(2, c.mainDiagnosis);
        s.bindText(3, c.clinic);
        s.bindText(4, c.fam);
        s.bindText(5, c.im);
        s.bindText(6, c.ot);
        s.bindDate(7, c.birth);
        s.bindInteger(8, c.age);
        s.bindInteger(9, c.duration);
        s.bindDate(10, c.filled);
        s.bindText(11, c.policy);
        s.bindDate(12, c.visitDate);
        s.bindText(13, c.caseKind);
        s.bindText(14, c.sex);
        s.bindText(15, c.document);
        s.bindText(16, c.address);
        s.bindText(17, c.territory);
    }

    static void bindRow(BoundStatement &s, const WorkRow &r)
    {
        s.bindDate(18, r.dateRendered);
        s.bindText(19, r.doctor);
        s.bindText(20, r.serviceCode);
        s.bindInteger(21, r.count);
        s.bindText(22, r.lineDiagnosis);
        // Pos is "П" for a visit line and empty otherwise; Opl below is "+" for a paid row and
        // empty otherwise.
        s.bindText(23, r.visitPos ? u"П" : u"");
        s.bindText(24, r.doctorSpecialty);
        s.bindText(25, r.tariffSpecialty);
        s.bindReal(26, r.cost.toDouble());
        s.bindText(27, r.paid ? u"+" : u"");
        s.bindReal(28, r.labourUnits.toDouble());
        s.bindInteger(29, r.roundTheClock);
        s.bindReal(30, r.caseCost.toDouble());
        // A case number of zero or below is stored as NULL, so a row outside a case has no case
        // number.
        if (r.caseNumber > 0)
            s.bindInteger(31, r.caseNumber);
        else
            s.bindNull(31);
        s.bindText(32, r.tariffClass);
        s.bindText(33, r.level);
    }

    const TableSet &m_db;
    QString m_table;
};

} // namespace

void storeWorkTable(const TableSet &db, const WorkTable &table, const QString &layoutName)
{
    const TableLayout &layout = Catalogue::workTable(layoutName);
    // The table is made before the transaction opens, and only the filling happens inside it.
    db.createLocalTable(layout);
    LocalTransaction tx(db);
    WorkRowWriter(db, layout.name).write(table);
    tx.commit();
}
