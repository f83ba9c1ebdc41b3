// The local register in case mode over a month of a large clinic (60,000
// coupons, 250,000 service lines of one insurer) beside one SQL pass that
// selects the same joined rows; the register of all insurers of the older
// mode beside one pass of its own selection.
//
//   bench_register [COUPONS] [--server CONNINFO]
//   bench_register --start DIR --from DD.MM.YYYY --to DD.MM.YYYY --insurer CODE
// The second form times the case mode and its floor over the database of an
// existing start directory (one made by `veldora-cli demo`), the floor of
// `veldora-cli register local` run there. With --server the clinic database of
// the first form is made in the empty PostgreSQL database the libpq string
// names, and both the jobs and their floors run there.
#include "billing/LocalRegister.h"
#include "billing/OlderRegister.h"
#include "billing/RegisterSelectionWalk.h"
#include "common/BenchReport.h"
#include "common/SelectionPass.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/RowCursor.h"
#include "platform/RowInserter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// This OGRN goes into every licence row and into norm_pd.dbf. The UPDATE below writes the same
// value into D_LPU as a literal.
const QString ogrn = QStringLiteral("1021100000001");

void fillDirectories(TableSet &db)
{
    // With no WHERE clause, every row of D_LPU receives these clinic values.
    db.exec(QStringLiteral(
        "UPDATE \"D_LPU\" SET \"OGRN\" = '1021100000001', \"Name_kr\" = 'ГП № 1', \"GS\" = '1',"
        " \"Mkod\" = '110001', \"NDog\" = 'Э', \"pr_tr\" = 1, \"rent\" = 1, \"Pr_fin\" = 1"));
    // Each call creates its own RowInserter for the named catalogue table and inserts one row
    // given as column-to-value pairs.
    const auto insert = [&db](const QString &table, const QVariantMap &row) {
        RowInserter(db, Catalogue::table(table)).insert(row);
    };
    // Five doctors, each tied to a specialty code. Codes 101 to 105 are the doctors that linesOf
    // uses.
    const QList<std::pair<const char *, const char *>> doctors
        = { { "101", "027" }, { "102", "064" }, { "103", "001" }, { "104", "039" }, { "105", "029" } };
    for (const auto &[code, spez] : doctors)
        insert(QStringLiteral("ffiov"), { { "ShFiov", code }, { "Spez", spez } });
    // Each tariff starts on 2019-01-01 and is marked OMS '+'. Vrss copies Vrvr, and Gd is always
    // Gv + 10.
    const auto tariff
        = [&](const char *code, const char *sp, const char *pos, const char *mkr, double vr, double gv) {
              insert(QStringLiteral("fys"),
                  { { "Kod_us_mz", code }, { "Da_n", QDate(2019, 1, 1) }, { "Kod_sp", sp }, { "OMS", "+" },
                      { "Pos", pos }, { "Mkr", mkr }, { "Vrvr", vr }, { "Vrss", vr }, { "Gv", gv },
                      { "Gd", gv + 10 } });
          };
    tariff("B01.047.001", "027", "+", "П", 0, 350.5);
    tariff("B01.047.002", "027", "+", "П1", 0, 500);
    tariff("B01.029.001", "029", "+", "П", 0, 330);
    tariff("B01.001.001", "001", "+", "П", 0, 420);
    tariff("B01.001.002", "001", "+", "ПР", 0, 300);
    tariff("B01.065.001", "064", "+", "П", 0, 180);
    tariff("A16.07.002", "064", "", "", 2.5, 150);
    tariff("A06.09.005", "039", "", "", 0.5, 200);
    // Filler codes A00.01.001 up to A399.01.001: i = 5 gives A05.01.001 and i = 123 gives
    // A123.01.001. A01.01.001 and A02.01.001, which linesOf uses, are priced from these rows.
    for (int i = 0; i < 400; ++i) // a directory of the usual size
        tariff(
            qPrintable(QStringLiteral("A%1.01.001").arg(i, 2, 10, QLatin1Char('0'))), "029", "", "", 1, 10);
    // Each of the five specialties gets a licence valid from 2010 to 2030 and an sp_obr row of 900
    // from 2019-01-01.
    for (const char *sp : { "027", "029", "001", "064", "039" }) {
        insert(QStringLiteral("licen"),
            { { "OGRN", ogrn }, { "ShSp", sp }, { "Urov", "Г" }, { "Vozr", "О" },
                { "D_na", QDate(2010, 1, 1) }, { "D_k", QDate(2030, 12, 31) }, { "Mz", "1" } });
        insert(QStringLiteral("sp_obr"), { { "Kod_sp", sp }, { "Da_n", QDate(2019, 1, 1) }, { "Gv", 900 } });
    }
    // fillMonth draws its diagnoses from the first four of these codes.
    for (const char *code : { "J06.9", "K02.1", "N76.0", "I10", "C50.9" })
        insert(QStringLiteral("nozolog"), { { "Code", code }, { "Oms", "+" } });
    // Registers the clinics 110001 to 110060: i = 1 gives 110001. This range covers every Mkod
    // that fillMonth gives kind-4 coupons.
    for (int i = 1; i <= 60; ++i)
        insert(QStringLiteral("mo_reestr"),
            { { "KOD_MO", QStringLiteral("11%1").arg(i, 4, 10, QLatin1Char('0')) },
                { "NAME_S", QStringLiteral("Поликлиника %1").arg(i) } });
}

// A coupon's lines by its kind: a therapy case, dental work, obstetrics with
// X-ray, emergency and therapy, or therapy of a patient of another clinic.
struct Line
{
    const char *doctor;
    const char *service;
    // day is an offset in days from the visit date. count is written to Kol and roundTheClock to
    // pr_tr.
    int day;
    int count;
    int roundTheClock;
};

// kind selects one of four fixed line sets; 4 and any other value take the default set. A non-zero
// extra appends a fifth line on day 7.
QList<Line> linesOf(int kind, int extra)
{
    QList<Line> lines;
    switch (kind) {
    case 0:
        lines = { { "101", "B01.047.001", 0, 1, 0 }, { "101", "B01.047.001", 3, 1, 0 },
            { "105", "B01.029.001", 1, 1, 0 }, { "105", "A01.01.001", 1, 2, 0 } };
        break;
    case 1:
        lines = { { "102", "A16.07.002", 0, 2, 0 }, { "102", "B01.065.001", 0, 1, 0 },
            { "102", "A16.07.002", 2, 1, 0 }, { "102", "B01.065.001", 2, 1, 0 } };
        break;
    case 2:
        lines = { { "103", "B01.001.001", 0, 1, 0 }, { "103", "B01.001.001", 4, 1, 0 },
            { "103", "B01.001.002", 6, 1, 0 }, { "104", "A06.09.005", 1, 2, 0 } };
        break;
    case 3:
        lines = { { "101", "B01.047.002", 0, 1, 1 }, { "101", "B01.047.002", 1, 1, 1 },
            { "101", "B01.047.001", 2, 1, 0 }, { "101", "B01.047.001", 5, 1, 0 } };
        break;
    default:
        lines = { { "101", "B01.047.001", 0, 1, 0 }, { "101", "B01.047.001", 2, 1, 0 },
            { "102", "A16.07.002", 1, 1, 0 }, { "104", "A06.09.005", 3, 1, 0 } };
    }
    if (extra)
        lines << Line { "105", "A02.01.001", 7, 1, 0 };
    return lines;
}

void fillMonth(TableSet &db, int coupons)
{
    // The whole month is written inside one write transaction and committed after the last coupon.
    WriteTransaction tx(db);
    // These column lists fix the order of the values that insertValues receives below.
    RowInserter stat(db, Catalogue::table(QStringLiteral("stat")),
        { "Nub_k", "Fam", "Im", "Ot", "W", "Dr", "Sn_pol", "D_za", "D_os", "D_zapol", "D_P_Usl", "Sp1",
            "Vid_o", "Terr", "Company", "Mkod", "SL" });
    RowInserter usl(db, Catalogue::table(QStringLiteral("usl_od")),
        { "Iden", "O_s", "K_vr", "K_usl_mz", "D_okaz", "Diag", "Kol", "Urov", "pr_tr", "Pr_stom" });
    static const char *const diagnoses[] = { "J06.9", "K02.1", "N76.0", "I10", "J06.9" };
    for (int i = 0; i < coupons; ++i) {
        // Kinds cycle through 0 to 4, so each kind makes up one fifth of the coupons.
        const int kind = i % 5;
        const QDate visit(2019, 3, 1 + i % 20);
        // Every sixth coupon has a fifth line. With 60,000 coupons that is 60,000 × 4 + 10,000 =
        // 250,000 service lines.
        const QList<Line> lines = linesOf(kind, i % 6 == 0);
        // Kind-4 coupons carry another clinic's Mkod, from 110002 to 110060 depending on i % 59.
        // All other coupons carry 110001.
        const QString mkod = kind == 4 ? QStringLiteral("11%1").arg(2 + i % 59, 4, 10, QLatin1Char('0'))
                                       : QStringLiteral("110001");
        const QString diagnosis = QString::fromLatin1(diagnoses[kind]);
        // Nub_k is 100000 + i, Sn_pol is a 16-digit number, and D_P_Usl falls seven days after the
        // visit. Sp1 is the first line's doctor, and every 50th coupon gets SL 'ON'. The birth day
        // stays within 1 to 28.
        const qint64 iden = stat.insertValues({ QString::number(100000 + i), QStringLiteral("Иванов"),
            QStringLiteral("Иван"), QStringLiteral("Иванович"),
            kind == 2 ? QStringLiteral("Ж") : QStringLiteral("М"),
            QDate(1950 + i % 60, 1 + i % 12, 1 + i % 28), QStringLiteral("%1").arg(1000000000000000LL + i),
            visit, diagnosis, visit, visit.addDays(7), QString::fromLatin1(lines.first().doctor), "1", "1137",
            "2778", mkod, i % 50 == 0 ? QStringLiteral("ON") : QString() });
        // Each line is tied to its coupon through the Iden that insertValues returned for the stat
        // row.
        for (const Line &l : lines)
            usl.insertValues({ iden, "1", l.doctor, l.service, visit.addDays(l.day), diagnosis, l.count, "4",
                l.roundTheClock, 0 });
    }
    tx.commit();
}

void writeFundFiles(const QString &dbDir)
{
    // neotl.dbf gets one tariff record starting on 2019-01-01; its D_END field is never set.
    DbfWriter neotl(QDir(dbDir).filePath(QStringLiteral("neotl.dbf")),
        { { "D_NA", 'D', 8, 0, 0 }, { "D_END", 'D', 8, 0, 0 }, { "TARIF", 'N', 10, 2, 0 } }, CodePage::Cp866);
    neotl.setValue(0, QDate(2019, 1, 1));
    neotl.setValue(2, 333.35);
    neotl.appendRecord();
    neotl.commit();
    // norm_pd.dbf gets one record for the OGRN, dated 2019-03-01, with a count for each of the two
    // insurer columns and a tariff.
    DbfWriter norm(QDir(dbDir).filePath(QStringLiteral("norm_pd.dbf")),
        { { "OGRN", 'C', 15, 0, 0 }, { "D_N", 'D', 8, 0, 0 }, { "CHIS_2778", 'N', 10, 0, 0 },
            { "CHIS_2779", 'N', 10, 0, 0 }, { "TAR", 'N', 12, 2, 0 } },
        CodePage::Cp866);
    norm.setText(0, ogrn);
    norm.setValue(1, QDate(2019, 3, 1));
    norm.setValue(2, 40000);
    norm.setValue(3, 20000);
    norm.setValue(4, 125.5);
    norm.appendRecord();
    norm.commit();
}

void copyTemplates(const QString &startDir)
{
    // The templates are read from a Шаблоны folder one level above the program's own folder.
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../Шаблоны");
    QDir().mkpath(startDir + QStringLiteral("/Шаблоны"));
    for (const QString &name : { QStringLiteral("Реестр.xlsx"), QStringLiteral("Счет-факт.xlsx"),
             QStringLiteral("Реестр по всем.xlsx") }) {
        // Any template that fails to copy stops the program through qFatal, and its message names
        // the build target.
        if (!QFile::copy(built + QLatin1Char('/') + name, startDir + QStringLiteral("/Шаблоны/") + name))
            qFatal("Шаблон %s не найден в %s: соберите цель veldora_templates", qPrintable(name),
                qPrintable(built));
    }
}

// The same pass through the row cursor the registers read with: the engine's
// own share of the floor.
Timing cursorPass(const TableSet &db, const RegisterSelection &selection)
{
    Timing t;
    t.measure([&] {
        // Only the first SelFirstOwnColumn columns of each row are read as text, which keeps the
        // work down to the cursor's own cost.
        const std::unique_ptr<RowCursor> rows = db.cursor(selection.sql, selection.params);
        while (rows->next()) {
            for (int c = 0; c < SelFirstOwnColumn; ++c)
                rows->text(c);
        }
    });
    return t;
}

const QString floorName = QStringLiteral("one SQL pass over the joined rows");
const QString floorCpuName = QStringLiteral("the same, processor time");

// Prints two rows, wall time and processor time, against the selection floor; named lets the
// caller prefix the labels.
void printCursorRows(
    const Timing &cursor, const Timing &floor, const std::function<QString(const QString &)> &named)
{
    printRow(named(QStringLiteral("the same pass through the row cursor")), cursor.wall, floorName, floor.wall);
    printRow(named(QStringLiteral("processor time: the pass through the cursor")), cursor.cpu, floorCpuName,
        floor.cpu);
}

// The case mode over the database of an existing start directory.
int benchStartDir(const QStringList &args)
{
    // Returns the argument that follows the named flag.
    const auto option
        = [&args](const char *name) { return args.value(args.indexOf(QLatin1String(name)) + 1); };
    const QString startDir = option("--start");
    QDir::setCurrent(startDir);
    const Config config = Config::read(startDir);
    auto db = ClinicDatabase::open(config);
    LocalRegisterRequest request;
    request.scope = InsurerScope::One;
    // The dates are parsed as dd.MM.yyyy; text in any other form gives a null QDate.
    request.from = QDate::fromString(option("--from"), QStringLiteral("dd.MM.yyyy"));
    request.to = QDate::fromString(option("--to"), QStringLiteral("dd.MM.yyyy"));
    request.insurer = InsurerCode(option("--insurer"));
    const RegisterSelection selection = caseModeSelection(request.period(), request.insurer);
    qint64 selected = 0;
    // In this form the floor, the cursor pass and the whole run each execute once, not as
    // best-of-three.
    const Timing floor = selectionPass(*db, selection, selected);
    const Timing cursor = cursorPass(*db, selection);
    LocalRegisterOutcome outcome;
    Timing whole;
    whole.measure([&] { outcome = makeLocalRegister(*db, config, request); });
    QTextStream(stdout) << QStringLiteral("%1: %2 lines selected, %3 work rows, %4 coupons in the register\n")
                               .arg(QDir::toNativeSeparators(startDir))
                               .arg(selected)
                               .arg(outcome.workRows)
                               .arg(outcome.coupons);
    printHeader();
    printCursorRows(cursor, floor, [](const QString &job) { return job; });
    printRow(QStringLiteral("case mode, whole run"), whole.wall, floorName, floor.wall);
    printRow(QStringLiteral("processor time: whole run"), whole.cpu, floorCpuName, floor.cpu);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --start anywhere on the command line selects the second form; all other arguments are then
    // read by benchStartDir.
    if (app.arguments().contains(QStringLiteral("--start")))
        return benchStartDir(app.arguments());
    const QStringList args = app.arguments();
    const qsizetype serverAt = args.indexOf(QStringLiteral("--server"));
    // Position 0 holds the program path, so only an index above 0 counts as the flag.
    const QString server = serverAt > 0 ? args.value(serverAt + 1) : QString();
    // argv[1] is taken as the coupon count unless it is --server itself; for example,
    // "bench_register --server X" makes 60,000 coupons.
    const int coupons = argc > 1 && serverAt != 1 ? QByteArray(argv[1]).toInt() : 60000;
    // Today is fixed at 2 April 2019, after the March the month is filled in.
    Clock::setToday(QDate(2019, 4, 2));
    QTemporaryDir start;
    QDir(start.path()).mkpath(QStringLiteral("db"));
    QFile ini(QDir(start.path()).filePath(QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    // IBDBase names the db folder created just above; with a server, a Database section is added
    // after it.
    ini.write("[Options]\nIBDBase=db\n");
    if (!server.isEmpty())
        ini.write("[Database]\nEngine=PostgreSQL\nConnection=" + server.toUtf8() + "\n");
    ini.close();
    QDir::setCurrent(start.path());
    const Config config = Config::read(start.path());
    {
        // The handle that creates and fills the database is destroyed at the end of this block,
        // before the database is opened again through config.
        auto db = server.isEmpty() ? ClinicDatabase::create(config.dbDir())
                                   : ClinicDatabase::createOnServer(config.dbDir(), server);
        fillDirectories(*db);
        fillMonth(*db, coupons);
    }
    // The fund files go into the database folder and the templates into the start folder, both
    // before the first register run.
    writeFundFiles(config.dbDir());
    copyTemplates(start.path());

    auto db = ClinicDatabase::open(config);
    qint64 selected = 0;
    LocalRegisterRequest request;
    request.scope = InsurerScope::One;
    request.from = QDate(2019, 3, 1);
    request.to = QDate(2019, 3, 31);
    request.insurer = InsurerCode("2778");
    const RegisterSelection caseSelection = caseModeSelection(request.period(), request.insurer);
    const Timing floorTiming = selectionPass(*db, caseSelection, selected);
    const double floor = floorTiming.wall, floorCpu = floorTiming.cpu;
    // The cursor pass runs over the same selection as the floor, so the two are compared on equal
    // rows.
    const Timing cursor = cursorPass(*db, caseSelection);
    double pricing = 1e300, documents = 1e300, whole = 1e300;
    double pricingCpu = 1e300, documentsCpu = 1e300, wholeCpu = 1e300;
    LocalRegisterOutcome outcome;
    // Three runs; each phase's wall time and processor time keeps its own minimum.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        const double cpu = cpuMs();
        t.start();
        PhaseClock clock(t, QStringLiteral("Формируем реестр"));
        outcome = makeLocalRegister(*db, config, request, clock);
        const qint64 documentsStart = clock.start;
        const double documentsStartCpu = clock.startCpu;
        const qint64 end = t.nsecsElapsed();
        const double endCpu = cpuMs();
        pricing = qMin(pricing, documentsStart / 1e6);
        documents = qMin(documents, (end - documentsStart) / 1e6);
        whole = qMin(whole, end / 1e6);
        // clock.startCpu is taken as processor milliseconds, on the same scale as cpuMs, at the
        // phase mark.
        pricingCpu = qMin(pricingCpu, documentsStartCpu - cpu);
        documentsCpu = qMin(documentsCpu, endCpu - documentsStartCpu);
        wholeCpu = qMin(wholeCpu, endCpu - cpu);
    }

    qint64 olderSelected = 0;
    const Timing olderFloorTiming = selectionPass(*db, allInsurersSelection(request.period()), olderSelected);
    const double olderFloor = olderFloorTiming.wall, olderFloorCpu = olderFloorTiming.cpu;
    // The older run copies the March request, then switches it to PatientRegister over all
    // insurers.
    LocalRegisterRequest older = request;
    older.mode = RegisterMode::PatientRegister;
    older.scope = InsurerScope::All;
    double olderWhole = 1e300, olderCpu = 1e300;
    LocalRegisterOutcome olderOutcome;
    for (int i = 0; i < 3; ++i) {
        const double cpu = cpuMs();
        // Wall time comes from timeMs, and processor time from the cpuMs readings taken around the
        // same call.
        olderWhole = qMin(olderWhole, timeMs([&] { olderOutcome = makeLocalRegister(*db, config, older); }));
        olderCpu = qMin(olderCpu, cpuMs() - cpu);
    }

    // The engine label fills %5 even though it appears first in the text, because each arg call
    // fills the lowest-numbered placeholder still open.
    QTextStream(stdout) << QStringLiteral(
        "%1 coupons (%5), %2 lines selected, %3 work rows, %4 coupons in the register\n")
                               .arg(coupons)
                               .arg(selected)
                               .arg(outcome.workRows)
                               .arg(outcome.coupons)
                               .arg(server.isEmpty() ? QStringLiteral("SQLite file")
                                                     : QStringLiteral("PostgreSQL"));
    // The server's rows are told from the file's in the one table of scripts/bench.
    const auto onEngine
        = [&server](const QString &job) { return server.isEmpty() ? job : QStringLiteral("server: ") + job; };
    printHeader();
    printCursorRows(cursor, floorTiming, onEngine);
    printRow(onEngine(QStringLiteral("case mode: selection, prices, cases, work table")), pricing, floorName,
        floor);
    printRow(
        onEngine(QStringLiteral("case mode: register and invoice workbooks")), documents, floorName, floor);
    printRow(onEngine(QStringLiteral("case mode, whole run")), whole, floorName, floor);
    printRow(onEngine(QStringLiteral("processor time: prices, cases, work table")), pricingCpu, floorCpuName,
        floorCpu);
    printRow(
        onEngine(QStringLiteral("processor time: the two workbooks")), documentsCpu, floorCpuName, floorCpu);
    printRow(onEngine(QStringLiteral("processor time: whole run")), wholeCpu, floorCpuName, floorCpu);
    QTextStream(stdout) << QStringLiteral("older register of all insurers: %1 lines selected, %2 coupons\n")
                               .arg(olderSelected)
                               .arg(olderOutcome.coupons);
    printRow(onEngine(QStringLiteral("older register of all insurers, whole run")), olderWhole,
        QStringLiteral("one SQL pass over its joined rows"), olderFloor);
    // Like the older register's wall row, its processor time is measured against the floor of
    // allInsurersSelection, not the case-mode floor.
    printRow(onEngine(QStringLiteral("processor time: older register of all insurers")), olderCpu,
        floorCpuName, olderFloorCpu);
    return 0;
}
