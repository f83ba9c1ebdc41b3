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
    explicit LocalTransaction(const TableSet &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("BEGIN"));
    }
    ~LocalTransaction()
    {
        if (m_open)
            m_db.db().rollback();
    }
    void commit()
    {
        m_db.exec(QStringLiteral("COMMIT"));
        m_open = false;
    }

private:
    const TableSet &m_db;
    bool m_open = true;
};

// The rows' insert, five hundred rows to a statement: a server then takes the
// table in a few round trips rather than one per row.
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
        const std::unique_ptr<BoundStatement> full = statement(rowsPerStatement);
        for (qsizetype first = 0; first < table.rows.size(); first += rowsPerStatement) {
            const qsizetype count = qMin<qsizetype>(rowsPerStatement, table.rows.size() - first);
            std::unique_ptr<BoundStatement> part;
            BoundStatement &s = count == rowsPerStatement ? *full : *(part = statement(int(count)));
            for (qsizetype i = 0; i < count; ++i) {
                const WorkRow &r = table.rows[first + i];
                bindCoupon(s, int(i) * columns, table.couponOf(r));
                bindRow(s, int(i) * columns, r);
            }
            s.run();
        }
    }

private:
    static constexpr int rowsPerStatement = 500; // 17,000 values: within both engines' limits
    static constexpr int columns = 34;

    std::unique_ptr<BoundStatement> statement(int rows) const
    {
        const QString row = QLatin1Char('(') + QStringList(columns, QStringLiteral("?")).join(QLatin1Char(','))
            + QLatin1Char(')');
        return m_db.boundStatement(QStringLiteral(
            "INSERT INTO %1 (Id_st, Nub_k, Diag_os, Mkod, Fam, Im, Ot, Dr, Vozr, Srok, D_zap, Polis, D_obr, "
            "SL, Sex, Pasp, Adr, Terr,"
            " Data_ok, Kod_VS, Kod_usl_mz, Kol, Diag_S, Pos, Kd_sp, Kd_sp_usl, Stoim, Opl, YET, Pr_tr, St_ob,"
            " Obrac, MKR_U, Urov) VALUES ")
                                       .arg(quotedName(m_table))
            + QStringList(rows, row).join(QLatin1Char(',')));
    }

    static void bindCoupon(BoundStatement &s, int at, const WorkCoupon &c)
    {
        s.bindInteger(at + 0, c.id);
        s.bindText(at + 1, c.card);
        s.bindText(at + 2, c.mainDiagnosis);
        s.bindText(at + 3, c.clinic);
        s.bindText(at + 4, c.fam);
        s.bindText(at + 5, c.im);
        s.bindText(at + 6, c.ot);
        s.bindDate(at + 7, c.birth);
        s.bindInteger(at + 8, c.age);
        s.bindInteger(at + 9, c.duration);
        s.bindDate(at + 10, c.filled);
        s.bindText(at + 11, c.policy);
        s.bindDate(at + 12, c.visitDate);
        s.bindText(at + 13, c.caseKind);
        s.bindText(at + 14, c.sex);
        s.bindText(at + 15, c.document);
        s.bindText(at + 16, c.address);
        s.bindText(at + 17, c.territory);
    }

    static void bindRow(BoundStatement &s, int at, const WorkRow &r)
    {
        s.bindDate(at + 18, r.dateRendered);
        s.bindText(at + 19, r.doctor);
        s.bindText(at + 20, r.serviceCode);
        s.bindInteger(at + 21, r.count);
        s.bindText(at + 22, r.lineDiagnosis);
        s.bindText(at + 23, r.visitPos ? u"П" : u"");
        s.bindText(at + 24, r.doctorSpecialty);
        s.bindText(at + 25, r.tariffSpecialty);
        s.bindReal(at + 26, r.cost.toDouble());
        s.bindText(at + 27, r.paid ? u"+" : u"");
        s.bindReal(at + 28, r.labourUnits.toDouble());
        s.bindInteger(at + 29, r.roundTheClock);
        s.bindReal(at + 30, r.caseCost.toDouble());
        if (r.caseNumber > 0)
            s.bindInteger(at + 31, r.caseNumber);
        else
            s.bindNull(at + 31);
        s.bindText(at + 32, r.tariffClass);
        s.bindText(at + 33, r.level);
    }

    const TableSet &m_db;
    QString m_table;
};

} // namespace

void storeWorkTable(const TableSet &db, const WorkTable &table, const QString &layoutName)
{
    const TableLayout &layout = Catalogue::workTable(layoutName);
    db.createLocalTable(layout);
    LocalTransaction tx(db);
    WorkRowWriter(db, layout.name).write(table);
    tx.commit();
}
