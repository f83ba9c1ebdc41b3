#pragma once

#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QDate>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

// A new database on the tests' PostgreSQL cluster, dropped at the end. The
// cluster is named by VELDORA_TEST_SERVER, the libpq connection string of its
// maintenance database (scripts/test starts one).
class TestServerDatabase
{
public:
    static bool available();
    TestServerDatabase();
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase &) = delete;
    TestServerDatabase &operator=(const TestServerDatabase &) = delete;
    QString connection() const; // of the new database
    QString name() const { return m_name; }
    void drop(); // at once, connections or not

private:
    QString m_name;
};

// A temporary start directory: veldora.ini with IBDBase "db", RBDIR "reports"
// and TEMP "temp", and (unless asked not to) a new clinic database: the
// veldora.sqlite of db/, or a database on the tests' PostgreSQL cluster.
class TestClinic
{
public:
    enum Database { WithDatabase, WithoutDatabase };
    enum Storage { InFile, OnServer };
    static constexpr int busyTimeoutMs = 200; // of the connections a test opens
    // OnServer when VELDORA_TEST_ENGINE names PostgreSQL: the suite's second pass.
    static Storage defaultStorage();
    static bool serverPass() { return defaultStorage() == OnServer; }
    explicit TestClinic(Database database = WithDatabase, Storage storage = defaultStorage());
    ~TestClinic();

    QString startDir() const { return m_dir.path(); }
    QString dbDir() const;
    Config config() const { return Config::read(startDir()); }
    TableSet &db(); // opened on first use

    // A small clinic: the clinic row, specialties, doctors and nurses, users,
    // districts, tariffs, licences, diagnoses, insurers, holidays.
    void fillDirectories();
    // The built spreadsheet templates copied into the start directory's "Шаблоны".
    void copyTemplates();

    void insert(const QString &table, const QVariantMap &values);
    QVariant value(const QString &sql, const QVariantList &params = {});
    // The first column of every row, joined by the separator.
    QString joined(const QString &sql, const QVariantList &params = {}, const QString &separator = QStringLiteral(","));
    // How the operator's messages name this clinic's database: its file, or its name on the server.
    QString databaseLabel() const;
    // The [Database] section of veldora.ini that names the server's database (empty for a file).
    QByteArray databaseSection() const;
    // The database goes away under the program (its file deleted; the server's database dropped).
    void loseDatabase();

    // Makes inserts into the table fail with the message while the condition
    // (over the new row's fields, NEW."Field") holds, or lose the row
    // silently when the message is empty; allowInserts takes it back.
    void refuseInserts(const QString &table, const QString &condition, const QString &message);
    void allowInserts(const QString &table);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestServerDatabase> m_server;
    std::unique_ptr<TableSet> m_db;
};

// A coupon with its service lines, companion diagnoses, referrals,
// prescriptions and parent, written in one transaction.
class CouponBuilder
{
public:
    explicit CouponBuilder(TableSet &db);

    CouponBuilder &patient(
        const QString &fam, const QString &im, const QString &ot, const QString &sex, const QDate &birth);
    CouponBuilder &policy(const QString &snPol);
    CouponBuilder &card(const QString &nubK);
    CouponBuilder &visit(const QDate &dZa, const QString &mainDiagnosis);
    CouponBuilder &filled(const QDate &dZapol);
    CouponBuilder &set(const QString &field, const QVariant &value); // any stat field
    CouponBuilder &line(const QString &doctor, const QString &serviceCode, const QDate &date, int count = 1,
        const QString &kind = QStringLiteral("1"), const QString &diagnosis = QString());
    CouponBuilder &lineField(const QString &field, const QVariant &value); // on the last line
    CouponBuilder &companion(const QString &diagnosis);
    CouponBuilder &referral(int kind, const QDate &date, const QString &clinic);
    CouponBuilder &prescription(const QString &series, const QString &number, const QDate &date);
    CouponBuilder &parent(const QString &fam, const QString &im, const QString &ot, const QDate &birth);

    qint64 save(); // the new coupon's Iden

private:
    TableSet &m_db;
    QVariantMap m_stat;
    QList<QVariantMap> m_lines;
    QStringList m_companions;
    QList<QVariantMap> m_referrals;
    QList<QVariantMap> m_prescriptions;
    QVariantMap m_parent;
};

// Runs veldora-cli in a start directory.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
CliRun runCli(const QString &startDir, const QStringList &args);

// Whether an engine's text tells of a row refused by a unique key, as either engine says it.
bool saysDuplicateKey(const QString &text);
