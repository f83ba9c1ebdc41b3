#include "billing/RegisterWorkTable.h"

#include "db/Catalogue.h"
#include "platform/RowInserter.h"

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

void createTempTable(const TableSet &db, const TableLayout &layout)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(layout.name));
    QString sql = db.createTableSql(layout);
    sql.replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TEMP TABLE"));
    db.exec(sql);
}

} // namespace

void storeWorkTable(const TableSet &db, const WorkTable &table, const QString &name)
{
    const TableLayout layout = Catalogue::workTable(QStringLiteral("temp_rees")).renamed(name);
    createTempTable(db, layout);
    LocalTransaction tx(db);
    RowInserter insert(db, layout);
    const QVariant none;
    QVariantList values;
    for (const WorkRow &r : table.rows) {
        const WorkCoupon &c = table.couponOf(r);
        values = { c.id, c.card, c.mainDiagnosis, r.dateRendered, r.doctor, r.serviceCode, r.count,
            r.lineDiagnosis, r.visitPos ? QStringLiteral("П") : QString(), r.doctorSpecialty,
            r.tariffSpecialty, r.cost.toDouble(), r.paid ? QStringLiteral("+") : QString(), r.labourUnits,
            c.clinic, r.roundTheClock, c.fam, c.im, c.ot, c.birth, r.caseCost.toDouble(),
            r.caseNumber > 0 ? QVariant(r.caseNumber) : none, c.age, c.duration, c.filled, c.policy,
            r.tariffClass, r.level, c.visitDate, none, none, none, none, c.caseKind };
        insert.insertValues(values);
    }
    tx.commit();
}
