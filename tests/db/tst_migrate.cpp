// The clinic database moves from its file onto a server and back: every row
// of every table arrives equal (money and dates included), a target that is
// not empty is refused, and a connection the program cannot use is a message
// with a non-zero exit, never a crash.
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/Money.h"
#include "platform/SqlDialect.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// Every row of every catalogue table, in key and insertion order, as text.
QStringList contents(TableSet &db)
{
    QStringList out;
    for (const TableLayout &t : Catalogue::tables()) {
        QStringList cols;
        for (const FieldDef &f : t.fields)
            cols << quotedName(f.name);
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                  .arg(cols.join(QStringLiteral(", ")), quotedName(t.name), db.rowIdentity()));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < t.fields.size(); ++i) {
                const QVariant v = q.value(i);
                values << (v.isNull() ? QStringLiteral("~")
                               : t.fields[i].type == FieldType::Money ? Stored::toMoney(v).toString()
                               : t.fields[i].type == FieldType::Logical ? QString::number(Stored::toLogical(v))
                                                                         : v.toString());
            }
            out << t.name + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return out;
}

void fillClinic(TestClinic &clinic)
{
    clinic.fillDirectories();
    for (int i = 0; i < 30; ++i) {
        CouponBuilder(clinic.db())
            .patient(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QString(), QStringLiteral("М"),
                QDate(1970, 1, 1 + i % 28))
            .policy(QStringLiteral("ЕР %1").arg(100000 + i))
            .card(QString::number(i))
            .visit(QDate(2024, 3, 1 + i % 28), QStringLiteral("J06.9"))
            .filled(i % 5 == 0 ? QDate() : QDate(2024, 3, 20))
            .set(QStringLiteral("St"), 1234.5678 + i)
            .set(QStringLiteral("VIB"), i % 3 == 0)
            .line(QStringLiteral("101"), QStringLiteral("B01.047.001"), QDate(2024, 3, 1 + i % 28), 2)
            .lineField(QStringLiteral("St"), 0.01 * i)
            .companion(QStringLiteral("K02.1"))
            .save();
    }
}

} // namespace

class TestMigrate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void toTheServerAndBackKeepsEveryRow();
    void refusals_data();
    void refusals();
};

void TestMigrate::initTestCase()
{
    if (!TestServerDatabase::available())
        QSKIP("no PostgreSQL cluster named by VELDORA_TEST_SERVER (scripts/test starts one)");
}

void TestMigrate::toTheServerAndBackKeepsEveryRow()
{
    TestClinic clinic(TestClinic::WithDatabase, TestClinic::InFile);
    fillClinic(clinic);
    const QStringList before = contents(clinic.db());
    TestServerDatabase server;

    const CliRun there = runCli(clinic.startDir(), { "migrate", "--to-postgres", server.connection() });
    QVERIFY2(there.exitCode == 0, qPrintable(there.err));
    QVERIFY(there.out.contains(QStringLiteral("stat: строк 30\n")));
    QVERIFY(there.out.endsWith("[Database]\nEngine=PostgreSQL\nConnection=" + server.connection() + "\n"));
    const std::unique_ptr<TableSet> onServer = TableSet::connect(clinic.dbDir(), server.connection());
    QCOMPARE(contents(*onServer), before);
    // new coupons on the server get keys after the copied ones
    QCOMPARE(onServer->counterValue(QStringLiteral("stat")),
        clinic.value(QStringLiteral("SELECT max(Iden) FROM stat")).toLongLong());

    // the way back, from a start directory that works on the server
    TestClinic serverSide(TestClinic::WithoutDatabase, TestClinic::InFile);
    QFile ini(QDir(serverSide.startDir()).filePath(QStringLiteral("veldora.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("[Database]\r\nEngine=PostgreSQL\r\nConnection=" + server.connection().toUtf8() + "\r\n");
    ini.close();
    const QString back = QDir(serverSide.startDir()).filePath(QStringLiteral("back"));
    const CliRun home = runCli(serverSide.startDir(), { "migrate", "--to-sqlite", back });
    QVERIFY2(home.exitCode == 0, qPrintable(home.err));
    QCOMPARE(contents(*TableSet::open(back)), before);
}

void TestMigrate::refusals_data()
{
    QTest::addColumn<QString>("connection"); // %1: a database of the test cluster that holds a clinic
    QTest::addColumn<QString>("message");
    QTest::newRow("target not empty") << "%1" << "не пуста";
    QTest::newRow("password given") << "%1 password=secret" << "Пароль не передается в командной строке";
    QTest::newRow("no such database") << "%1_missing" << "Нет связи с базой данных";
}

void TestMigrate::refusals()
{
    QFETCH(QString, connection);
    QFETCH(QString, message);
    TestClinic clinic(TestClinic::WithDatabase, TestClinic::InFile);
    TestServerDatabase server;
    ClinicDatabase::createOnServer(clinic.dbDir(), server.connection());
    const CliRun run = runCli(clinic.startDir(), { "migrate", "--to-postgres", connection.arg(server.connection()) });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // the clinic's server database is as it was: its one clinic row, no coupon copied or dropped
    const std::unique_ptr<TableSet> onServer = TableSet::connect(clinic.dbDir(), server.connection());
    QCOMPARE(onServer->scalar(QStringLiteral("SELECT count(*) FROM \"D_LPU\"")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestMigrate)
#include "tst_migrate.moc"
