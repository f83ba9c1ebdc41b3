#include "billing/RegisterWorkTable.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <QSqlDriver>
#include <cstdio>
#include <sqlite3.h>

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

// Writes the rows through the engine's own prepared statement: Qt's binding
// costs twice what the engine does for a month of rows.
class RowBinder
{
public:
    RowBinder(const TableSet &db, const QString &table)
    {
        const QVariant handle = db.db().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            throw Error(QStringLiteral("Рабочая таблица %1: база данных не SQLite").arg(table));
        m_db = *static_cast<sqlite3 *const *>(handle.data());
        const QByteArray sql = QStringLiteral(
            "INSERT INTO \"%1\" (Id_st, Nub_k, Diag_os, Data_ok, Kod_VS, Kod_usl_mz, Kol, Diag_S, Pos, Kd_sp,"
            " Kd_sp_usl, Stoim, Opl, YET, Mkod, Pr_tr, Fam, Im, Ot, Dr, St_ob, Obrac, Vozr, Srok, D_zap, "
            "Polis,"
            " MKR_U, Urov, D_obr, SL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?,"
            " ?, ?, ?, ?, ?, ?, ?)")
                                   .arg(table)
                                   .toUtf8();
        check(sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_statement, nullptr));
    }
    ~RowBinder() { sqlite3_finalize(m_statement); }

    void insert(const WorkRow &r, const WorkCoupon &c)
    {
        m_column = 0;
        bind(c.id);
        bind(c.card);
        bind(c.mainDiagnosis);
        bind(r.dateRendered);
        bind(r.doctor);
        bind(r.serviceCode);
        bind(r.count);
        bind(r.lineDiagnosis);
        bind(r.visitPos ? m_pos : QString());
        bind(r.doctorSpecialty);
        bind(r.tariffSpecialty);
        bind(r.cost);
        bind(r.paid ? m_paid : QString());
        sqlite3_bind_double(m_statement, ++m_column, r.labourUnits.toDouble());
        bind(c.clinic);
        bind(r.roundTheClock);
        bind(c.fam);
        bind(c.im);
        bind(c.ot);
        bind(c.birth);
        bind(r.caseCost);
        if (r.caseNumber > 0)
            bind(r.caseNumber);
        else
            sqlite3_bind_null(m_statement, ++m_column);
        bind(c.age);
        bind(c.duration);
        bind(c.filled);
        bind(c.policy);
        bind(r.tariffClass);
        bind(r.level);
        bind(c.visitDate);
        bind(c.caseKind);
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE)
            check(rc);
    }

private:
    // Texts are never NULL, an empty one is ''.
    void bind(const QString &text)
    {
        sqlite3_bind_text16(m_statement, ++m_column,
            text.isEmpty() ? static_cast<const void *>(u"") : text.utf16(), int(text.size() * sizeof(QChar)),
            SQLITE_STATIC);
    }
    void bind(const QDate &date)
    {
        if (!date.isValid()) {
            sqlite3_bind_null(m_statement, ++m_column);
            return;
        }
        char iso[11];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date.year(), date.month(), date.day());
        sqlite3_bind_text(m_statement, ++m_column, iso, 10, SQLITE_TRANSIENT);
    }
    void bind(Money money) { sqlite3_bind_double(m_statement, ++m_column, money.toDouble()); }
    void bind(qint64 number) { sqlite3_bind_int64(m_statement, ++m_column, number); }
    void bind(int number) { sqlite3_bind_int64(m_statement, ++m_column, number); }
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw Error(QStringLiteral("temp_rees: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    int m_column = 0;
    const QString m_pos = QStringLiteral("П");
    const QString m_paid = QStringLiteral("+");
};

} // namespace

void storeWorkTable(const TableSet &db, const WorkTable &table)
{
    const TableLayout &layout = Catalogue::workTable(QStringLiteral("temp_rees"));
    createTempTable(db, layout);
    LocalTransaction tx(db);
    RowBinder binder(db, layout.name);
    for (const WorkRow &r : table.rows)
        binder.insert(r, table.couponOf(r));
    tx.commit();
}
