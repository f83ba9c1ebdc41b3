/*
 * Sets up throw-away clinics for tests: a temporary start directory with veldora.ini and either an
 * SQLite file or a fresh database on the PostgreSQL cluster named by the environment. TestClinic
 * owns the server database and the open TableSet, and it closes the set before the database is
 * dropped. CouponBuilder collects a coupon's fields and child rows in memory and writes them in
 * one transaction on save(). runCli launches the command-line program against a start directory
 * and collects its exit code and output.
 */
#include "TestKit.h"

#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/RowInserter.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QTest>

namespace {

QString maintenanceServer()
{
    // This is empty when unset, which is how available() tells that no cluster is configured.
    return qEnvironmentVariable("VELDORA_TEST_SERVER");
}

// Runs one statement on the cluster's maintenance database.
void onMaintenanceDatabase(const QString &sql)
{
    // Each call gets its own connection name, so repeated calls never collide in Qt's connection
    // registry. The first call uses maintenance0, the next maintenance1.
    static QAtomicInt counter;
    const QString name = QStringLiteral("maintenance%1").arg(counter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The whole libpq string, including its dbname, is passed as the connect options.
        db.setConnectOptions(maintenanceServer());
        // Any failure to connect or execute aborts the test process instead of returning.
        if (!db.open())
            qFatal("the test cluster cannot be reached: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

bool TestServerDatabase::available()
{
    return !maintenanceServer().isEmpty();
}

TestServerDatabase::TestServerDatabase()
{
    static QAtomicInt counter;
    // The process id plus a counter keeps names apart across parallel test processes and within
    // one. Pid 4242 gives clinic_4242_0, then clinic_4242_1.
    m_name = QStringLiteral("clinic_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1));
    // The database is created in the constructor, so it exists for the object's whole life.
    onMaintenanceDatabase(QStringLiteral("CREATE DATABASE %1").arg(m_name));
}

TestServerDatabase::~TestServerDatabase()
{
    drop();
}

void TestServerDatabase::drop()
{
    // IF EXISTS lets the destructor drop again after loseDatabase() has already dropped it. FORCE
    // ends any sessions still connected.
    onMaintenanceDatabase(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

QString TestServerDatabase::connection() const
{
    QString c = maintenanceServer();
    // Removes any dbname=... from the maintenance string before appending the new name, so only
    // one dbname is left. "host=h dbname=postgres port=5" becomes "host=h port=5 dbname=clinic_…",
    // because simplified() folds the double blank.
    c.replace(QRegularExpression(QStringLiteral("\\bdbname\\s*=\\s*\\S+")), QString());
    return c.simplified() + QStringLiteral(" dbname=") + m_name;
}

TestClinic::Storage TestClinic::defaultStorage()
{
    // Only "postgresql", in any case, selects the server. An unset or different value keeps the
    // file.
    return qEnvironmentVariable("VELDORA_TEST_ENGINE").compare(QStringLiteral("postgresql"), Qt::CaseInsensitive) == 0
        ? OnServer
        : InFile;
}

TestClinic::TestClinic(Database database, Storage storage)
{
    QDir root(m_dir.path());
    // These three directories are the ones the ini lines below point to.
    root.mkpath(QStringLiteral("db"));
    root.mkpath(QStringLiteral("reports"));
    root.mkpath(QStringLiteral("temp"));
    QFile ini(root.filePath(QStringLiteral("veldora.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Options]\r\nIBDBase=db\r\nRBDIR=reports\r\nTEMP=temp\r\n");
    if (storage == OnServer) {
        // The server database must exist before databaseSection(), which returns nothing without
        // m_server.
        m_server = std::make_unique<TestServerDatabase>();
        ini.write(databaseSection());
    }
    ini.close();
    // Sets the shared busy timeout that DatabaseHold raises and later puts back to this same
    // value.
    TableSet::setBusyTimeout(busyTimeoutMs);
    if (database == WithDatabase) {
        // With WithoutDatabase, m_db stays empty, and db() later opens whatever veldora.ini names.
        m_db = m_server ? ClinicDatabase::createOnServer(dbDir(), m_server->connection())
                        : ClinicDatabase::create(dbDir());
    }
}

QString TestClinic::dbDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("db"));
}

TableSet &TestClinic::db()
{
    // Opening goes through config(), so it follows veldora.ini and, on the server pass, its
    // [Database] section.
    if (!m_db)
        m_db = ClinicDatabase::open(config());
    return *m_db;
}

TestClinic::~TestClinic()
{
    m_db.reset(); // before its database goes
}

void TestClinic::copyTemplates()
{
    // VELDORA_BINARY_DIR comes from the build. Only .xlsx files at the top level are copied, and
    // QFile::copy leaves a file already at the target unchanged.
    const QDir built(QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны"));
    const QString target = QDir(startDir()).filePath(QStringLiteral("Шаблоны"));
    QDir().mkpath(target);
    for (const QString &name : built.entryList({ QStringLiteral("*.xlsx") }, QDir::Files))
        QFile::copy(built.filePath(name), QDir(target).filePath(name));
}

void TestClinic::insert(const QString &table, const QVariantMap &values)
{
    // Catalogue::table supplies the table's description that RowInserter builds the insert from.
    RowInserter(db(), Catalogue::table(table)).insert(values);
}

QVariant TestClinic::value(const QString &sql, const QVariantList &params)
{
    return db().scalar(sql, params);
}

bool saysDuplicateKey(const QString &text)
{
    // SQLite reports "UNIQUE constraint failed" and PostgreSQL reports "duplicate key value", so
    // either case-sensitive substring matches.
    return text.contains(QStringLiteral("UNIQUE")) || text.contains(QStringLiteral("duplicate key"));
}

QString TestClinic::joined(const QString &sql, const QVariantList &params, const QString &separator)
{
    QStringList values;
    // Only column 0 is read, and a NULL turns into an empty string: rows 1, NULL, 3 join as
    // "1,,3".
    QSqlQuery q = db().exec(sql, params);
    while (q.next())
        values << q.value(0).toString();
    return values.join(separator);
}

QByteArray TestClinic::databaseSection() const
{
    if (!m_server)
        return {};
    // The section uses CRLF key lines and is written after [Options] by the constructor.
    return "[Database]\r\nEngine=PostgreSQL\r\nConnection=" + m_server->connection().toUtf8() + "\r\n";
}

void TestClinic::loseDatabase()
{
    // The set is closed first, so that the file can be removed and none of this object's sessions
    // remain on the server.
    m_db.reset();
    if (m_server)
        m_server->drop();
    else
        QFile::remove(TableSet::filePath(dbDir()));
}

QString TestClinic::databaseLabel() const
{
    return m_server ? m_server->name() : TableSet::fileName();
}

void TestClinic::refuseInserts(const QString &table, const QString &condition, const QString &message)
{
    // The trigger name depends only on the table, so one refusal per table can exist at a time.
    const QString trigger = QStringLiteral("refuse_") + table;
    if (!m_server) {
        // On SQLite, RAISE(IGNORE) drops the row without an error, and RAISE(ABORT, ...) fails the
        // statement with the message.
        const QString action = message.isEmpty() ? QStringLiteral("RAISE(IGNORE)")
                                                 : QStringLiteral("RAISE(ABORT, '%1')").arg(message);
        db().exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON \"%2\" WHEN %3 BEGIN SELECT %4; END")
                      .arg(trigger, table, condition, action));
        return;
    }
    // On PostgreSQL, a BEFORE ROW trigger that returns NULL skips the row, and RAISE EXCEPTION
    // fails the insert. Otherwise NEW passes through unchanged.
    const QString action = message.isEmpty() ? QStringLiteral("RETURN NULL;")
                                             : QStringLiteral("RAISE EXCEPTION '%1';").arg(message);
    db().exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN %3 "
                             "END IF; RETURN NEW; END $$")
                  .arg(trigger, condition, action));
    // The trigger and its function share the name refuse_<table>.
    db().exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON \"%2\" FOR EACH ROW EXECUTE FUNCTION %1()")
                  .arg(trigger, table));
}

void TestClinic::allowInserts(const QString &table)
{
    const QString trigger = QStringLiteral("refuse_") + table;
    if (!m_server) {
        db().exec(QStringLiteral("DROP TRIGGER %1").arg(trigger));
        return;
    }
    // PostgreSQL requires the table in DROP TRIGGER, and the function can only be dropped after
    // the trigger that uses it.
    db().exec(QStringLiteral("DROP TRIGGER %1 ON \"%2\"").arg(trigger, table));
    db().exec(QStringLiteral("DROP FUNCTION %1()").arg(trigger));
}

void TestClinic::fillDirectories()
{
    TableSet &s = db();
    // insert() works on this same TableSet, so every row below joins this one transaction.
    WriteTransaction tx(s);
    s.exec(QStringLiteral(
        "UPDATE \"D_LPU\" SET \"OGRN\" = '1021100000001', \"Name\" = 'ГБУЗ Городская поликлиника № 1',"
        " \"Name_kr\" = 'ГП № 1', \"Urov\" = 'Г', \"GS\" = '1', \"Mkod\" = '110001', \"NDog\" = 'Э',"
        " \"pr_tr\" = 1, \"GL_Vr\" = 'Иванов И.И.', \"GL_Bux\" = 'Петрова П.П.'"));
    // The codes refer to each other: doctors' Spez and the tariff's Kod_sp name these specialties,
    // the licence's OGRN names the clinic row, and the insurers' Kod_ter names the territory
    // inserted below.
    insert(QStringLiteral("spez"), { { "Sh_st", "027" }, { "Name_st", "терапия" }, { "K_V14", "27" } });
    insert(QStringLiteral("spez"), { { "Sh_st", "064" }, { "Name_st", "стоматология" }, { "K_V14", "64" } });
    insert(QStringLiteral("ffiov"),
        { { "ShFiov", "101" }, { "Fiovi", "Смирнов А.А." }, { "Grypp", "1" }, { "Spez", "027" } });
    insert(QStringLiteral("ffiov"),
        { { "ShFiov", "102" }, { "Fiovi", "Кузнецова Б.Б." }, { "Grypp", "1" }, { "Spez", "064" } });
    insert(QStringLiteral("ffiov"),
        { { "ShFiov", "201" }, { "Fiovi", "Орлова В.В." }, { "Grypp", "2" }, { "Spez", "027" } });
    insert(QStringLiteral("sp_polz"), { { "Polz", "Оператор" } });
    insert(QStringLiteral("uchas"), { { "Sh", "1" }, { "Name", "Первый участок" } });
    insert(QStringLiteral("Terr"), { { "Kod", "1137" }, { "Name", "Местная" } });
    insert(QStringLiteral("Compan"),
        { { "Kod_ter", "1137" }, { "Kod_Kom", "2778" }, { "Name", "Страховая компания А" } });
    insert(QStringLiteral("Compan"),
        { { "Kod_ter", "1137" }, { "Kod_Kom", "2779" }, { "Name", "Страховая компания Б" } });
    insert(QStringLiteral("nozolog"), { { "Code", "J06.9" }, { "Name", "ОРВИ" }, { "Oms", "+" } });
    insert(QStringLiteral("nozolog"), { { "Code", "K02.1" }, { "Name", "Кариес дентина" }, { "Oms", "+" } });
    insert(QStringLiteral("fys"),
        { { "Kod_us_mz", "B01.047.001" }, { "Kod_usl", "1001" }, { "Da_n", QDate(2019, 1, 1) },
            { "Nys", "Прием терапевта" }, { "Kod_sp", "027" }, { "OMS", "+" }, { "Pos", "+" }, { "Mkr", "П" },
            { "Gv", 350.5 }, { "Gd", 400.25 } });
    insert(QStringLiteral("licen"),
        { { "OGRN", "1021100000001" }, { "ShSp", "027" }, { "Urov", "Г" }, { "Vozr", "О" },
            { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "1" } });
    insert(QStringLiteral("Prazd"), { { "DaPrazd", QDate(2019, 1, 1) } });
    tx.commit();
}

CouponBuilder::CouponBuilder(TableSet &db)
    : m_db(db)
{
    // These are the stat row's defaults. Terr and Company match the territory and the first
    // insurer that fillDirectories inserts.
    m_stat = { { "Vid_o", "1" }, { "Terr", "1137" }, { "Company", "2778" }, { "M_obsl", "1" },
        { "Cel_p", "9" }, { "Disp_ra", "1" }, { "Pol", 1 }, { "Vet", 0 } };
}

CouponBuilder &CouponBuilder::patient(
    const QString &fam, const QString &im, const QString &ot, const QString &sex, const QDate &birth)
{
    m_stat.insert("Fam", fam);
    m_stat.insert("Im", im);
    m_stat.insert("Ot", ot);
    m_stat.insert("W", sex);
    m_stat.insert("Dr", birth);
    return *this;
}

CouponBuilder &CouponBuilder::policy(const QString &snPol)
{
    m_stat.insert("Sn_pol", snPol);
    return *this;
}

CouponBuilder &CouponBuilder::card(const QString &nubK)
{
    m_stat.insert("Nub_k", nubK);
    return *this;
}

CouponBuilder &CouponBuilder::visit(const QDate &dZa, const QString &mainDiagnosis)
{
    m_stat.insert("D_za", dZa);
    m_stat.insert("D_os", mainDiagnosis);
    // D_zapol defaults to the visit date only when filled() or set() has not given it. Calling
    // filled() after visit() still replaces it.
    if (!m_stat.contains("D_zapol"))
        m_stat.insert("D_zapol", dZa);
    return *this;
}

CouponBuilder &CouponBuilder::filled(const QDate &dZapol)
{
    m_stat.insert("D_zapol", dZapol);
    return *this;
}

CouponBuilder &CouponBuilder::set(const QString &field, const QVariant &value)
{
    m_stat.insert(field, value);
    return *this;
}

CouponBuilder &CouponBuilder::line(const QString &doctor, const QString &serviceCode, const QDate &date,
    int count, const QString &kind, const QString &diagnosis)
{
    // Every line starts with these fixed values, and lineField() can change any of them
    // afterwards.
    m_lines << QVariantMap { { "K_vr", doctor }, { "K_usl_mz", serviceCode }, { "D_okaz", date },
        { "Kol", count }, { "O_s", kind }, { "Diag", diagnosis }, { "Urov", "4" }, { "pr_tr", 0 },
        { "tele", 0 }, { "npl", 0 }, { "Pr_stom", 0 } };
    return *this;
}

CouponBuilder &CouponBuilder::lineField(const QString &field, const QVariant &value)
{
    // When there is no line yet, the call does nothing.
    if (!m_lines.isEmpty())
        m_lines.last().insert(field, value);
    return *this;
}

CouponBuilder &CouponBuilder::companion(const QString &diagnosis)
{
    m_companions << diagnosis;
    return *this;
}

CouponBuilder &CouponBuilder::referral(int kind, const QDate &date, const QString &clinic)
{
    m_referrals << QVariantMap { { "NAPR_V", kind }, { "NAPR_DATE", date }, { "NAPR_MO", clinic },
        { "MET_ISSL", 0 } };
    return *this;
}

CouponBuilder &CouponBuilder::prescription(const QString &series, const QString &number, const QDate &date)
{
    m_prescriptions << QVariantMap { { "S_re", series }, { "N_re", number }, { "D_vi", date } };
    return *this;
}

CouponBuilder &CouponBuilder::parent(
    const QString &fam, const QString &im, const QString &ot, const QDate &birth)
{
    m_parent = { { "Fam", fam }, { "Im", im }, { "Ot", ot }, { "Dr", birth } };
    return *this;
}

qint64 CouponBuilder::save()
{
    // save() works on a copy, so the builder's own fields stay as they were.
    QVariantMap stat = m_stat;
    QDate last;
    // Takes the latest service date, and takes Sp1 and Sp2 from the first line that has a doctor,
    // unless Sp1 was set. Lines dated the 3rd and the 5th give D_P_Usl the 5th.
    for (const QVariantMap &l : std::as_const(m_lines)) {
        if (!last.isValid() || l.value("D_okaz").toDate() > last)
            last = l.value("D_okaz").toDate();
        if (!stat.contains("Sp1") && !l.value("K_vr").toString().isEmpty()) {
            stat.insert("Sp1", l.value("K_vr"));
            // line() never sets K_ss, so Sp2 gets what lineField() gave it, or an invalid variant.
            stat.insert("Sp2", l.value("K_ss"));
        }
    }
    if (last.isValid() && !stat.contains("D_P_Usl"))
        stat.insert("D_P_Usl", last);
    // Any referral at all sets SL to "ON".
    if (!m_referrals.isEmpty())
        stat.insert("SL", "ON");

    // Copies of the patient's data: the policy always as series + blank + number.
    const QString snPol = stat.value("Sn_pol").toString();
    // A policy without a blank gets one in front: "1234567" becomes " 1234567", while "AB 123"
    // stays as it is.
    const QString linePolicy = snPol.contains(QLatin1Char(' ')) ? snPol : QLatin1Char(' ') + snPol;
    const QVariantMap copies = { { "Ss", stat.value("Ss") }, { "Sn_pol", linePolicy },
        { "Nub_k", stat.value("Nub_k") }, { "D_za", stat.value("D_za") } };

    // Every insert below runs in this transaction, which commits only after all child rows are
    // written.
    WriteTransaction tx(m_db);
    // The Iden returned for the stat row links every child row.
    const qint64 iden = RowInserter(m_db, Catalogue::table("stat")).insert(stat);
    RowInserter lines(m_db, Catalogue::table("usl_od"));
    for (QVariantMap l : std::as_const(m_lines)) {
        // The patient copies replace any keys of the same name that lineField() had set.
        l.insert(copies);
        l.insert("Iden", iden);
        // A line without its own diagnosis takes the coupon's main one.
        if (l.value("Diag").toString().isEmpty())
            l.insert("Diag", stat.value("D_os"));
        lines.insert(l);
    }
    RowInserter soput(m_db, Catalogue::table("soput"));
    for (const QString &d : std::as_const(m_companions)) {
        QVariantMap row = copies;
        row.insert("Iden", iden);
        row.insert("Diag", d);
        soput.insert(row);
    }
    RowInserter napr(m_db, Catalogue::table("napr"));
    for (QVariantMap r : std::as_const(m_referrals)) {
        // napr links by IDENT rather than Iden and receives no patient copies.
        r.insert("IDENT", iden);
        napr.insert(r);
    }
    RowInserter recepr(m_db, Catalogue::table("recepr"));
    for (QVariantMap r : std::as_const(m_prescriptions)) {
        r.insert(copies);
        r.insert("Iden", iden);
        recepr.insert(r);
    }
    // The family row is written only if parent() was called.
    if (!m_parent.isEmpty()) {
        QVariantMap p = m_parent;
        p.insert("Iden", iden);
        RowInserter(m_db, Catalogue::table("family")).insert(p);
    }
    tx.commit();
    return iden;
}

CliRun runCli(const QString &startDir, const QStringList &args)
{
    QProcess p;
    // VELDORA_CLI_PATH comes from the build, and --start and the directory come before the
    // caller's arguments.
    p.setProgram(QStringLiteral(VELDORA_CLI_PATH));
    p.setArguments(QStringList { QStringLiteral("--start"), startDir } + args);
    p.start();
    p.waitForFinished(120000);
    CliRun r;
    // A crash reports -1, since exitCode() has no meaning then.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
