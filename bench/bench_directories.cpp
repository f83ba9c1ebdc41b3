// Times the plain directories on a registry of 200,000 people (or the count
// given as the first argument): the registry viewer opened until its grid
// shows its first rows beside a bare read of that page, each registry search
// beside the bare indexed select, and the war veterans load of 50,000 people
// beside decoding the same file and one prepared insert per row.
#include "common/BenchReport.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "directories/DirectoryLoads.h"
#include "platform/EditableRows.h"
#include "directories/ui/RegStU.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "widgets/EditGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// A single stdout stream used by the whole program.
QTextStream out(stdout);

const QStringList families
    = { "Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Лебедев", "Козлов" };
const QStringList names = { "Иван", "Пётр", "Сергей", "Анна", "Мария", "Ольга" };

QString family(int i)
{
    // The surname cycles through the eight families, and i / 8 is appended, so every i gets a
    // different name. For i = 19: families[3] + "2" = "Кузнецов2".
    return families[i % families.size()] + QString::number(i / families.size());
}

void fillRegistry(TableSet &db, int count)
{
    // The whole fill runs in one transaction, with one prepared statement rebound for each row.
    WriteTransaction t(db);
    auto insert = db.boundStatement(QStringLiteral("INSERT INTO registrat (SNPOL, NubKar, Family, Name, "
                                                   "Father, Sex, Dr, ShTerr, C_DOC) VALUES (?, ?, ?, ?, "
                                                   "?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        // The policy is a series, i % 90000 + 10000, then a space, then i padded to 7 digits. For
        // i = 5 that gives "10005 0000005".
        insert->bindText(0, QStringLiteral("%1 %2").arg(i % 90000 + 10000).arg(i, 7, 10, QLatin1Char('0')));
        insert->bindText(1, QString::number(100000 + i));
        insert->bindText(2, family(i));
        insert->bindText(3, names[i % names.size()]);
        insert->bindText(4, QStringLiteral("Отчество"));
        insert->bindText(5, i % 2 ? QStringLiteral("М") : QStringLiteral("Ж"));
        // Birth dates repeat every 20,000 days from 1950-01-01. The territory is "1101" for every
        // tenth person and "1137" for the rest.
        insert->bindDate(6, QDate(1950, 1, 1).addDays(i % 20000));
        insert->bindText(7, i % 10 ? QStringLiteral("1137") : QStringLiteral("1101"));
        insert->bindInteger(8, 14);
        insert->run();
    }
    t.commit();
}

// Character fields with their widths, and dates 8 wide. Index 9, DS, is never set by
// writeVeterans.
const QList<DbfField> veteranFields
    = { { "SERIA", 'C', 5 }, { "NUMBER", 'C', 7 }, { "FAM", 'C', 40 }, { "IM", 'C', 40 }, { "OT", 'C', 40 },
          { "W", 'C', 1 }, { "DR", 'D', 8 }, { "ADRES", 'C', 254 }, { "SS", 'C', 14 }, { "DS", 'D', 8 } };

// Writes count records in CP866, and commit finishes the file.
void writeVeterans(const QString &path, int count)
{
    DbfWriter w(path, veteranFields, CodePage::Cp866);
    for (int i = 0; i < count; ++i) {
        w.setText(0, QString::number(10000 + i % 80000));
        w.setText(1, QString::number(1000000 + i));
        w.setText(2, family(i));
        w.setText(3, names[i % names.size()]);
        w.setText(4, QStringLiteral("Отчество"));
        w.setText(5, QStringLiteral("М"));
        w.setValue(6, QDate(1920, 1, 1).addDays(i % 3000));
        w.setText(7, QStringLiteral("г. Нижнереченск"));
        w.setText(8, QStringLiteral("123-456-789 01"));
        w.appendRecord();
    }
    w.commit();
}

// Floor of the load: the file decoded and every row inserted by one prepared statement.
void decodeAndInsert(TableSet &db, const QString &path)
{
    const DbfTable file(path);
    WriteTransaction t(db);
    auto insert = db.boundStatement(QStringLiteral("INSERT INTO Nerpen (S_pol, N_pol, SS, Sex, D_obnov, FAm, "
                                                   "Im, Ot, Dr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Returning true keeps the walk going. Fields map by index: 0 and 1 go to the policy, 8 to SS,
    // 5 to Sex, 9 to D_obnov, 2–4 to the names and 6 to Dr. ADRES (7) is not inserted, and only
    // the first three values are trimmed.
    file.forEach([&](const DbfRecord &r) {
        insert->bindText(0, r.text(0).trimmed());
        insert->bindText(1, r.text(1).trimmed());
        insert->bindText(2, r.text(8).trimmed());
        insert->bindText(3, r.text(5));
        insert->bindDate(4, r.date(9));
        insert->bindText(5, r.text(2));
        insert->bindText(6, r.text(3));
        insert->bindText(7, r.text(4));
        insert->bindDate(8, r.date(6));
        insert->run();
        return true;
    });
    t.commit();
}

double openRegistry()
{
    QElapsedTimer t;
    // The elapsed time is taken before the window is destroyed. It covers construction, show, one
    // cell read through the model and one pass of events, but not teardown.
    t.start();
    TFRegSt window;
    window.show();
    window.grid()->model()->index(0, 0).data();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Unlike the browser bench, this forces offscreen whatever the caller has set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    const int veterans = 50000;
    QTemporaryDir tmp;
    const QString start = tmp.path();
    const QString dbDir = joinPath(start, QStringLiteral("db"));
    QDir().mkpath(dbDir);
    // The ini names the db subdirectory created above, which Config::read(start) then opens.
    QFile ini(joinPath(start, QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Options]\nIBDBase=db\n");
    ini.close();
    ClinicDatabase::create(dbDir);
    // The registry window is built without arguments, so the start directory is made current and
    // recorded before any window opens.
    QDir::setCurrent(start);
    Config::recordStartDir(start);
    auto db = ClinicDatabase::open(Config::read(start));
    fillRegistry(*db, count);
    out << "registry of " << count << " people\n";
    out.flush();

    printHeader();
    // The floor's page has the same size and order as the editable grid's first page: policy,
    // card, then row identity.
    const QString firstPage = QStringLiteral("SELECT * FROM registrat ORDER BY SNPOL, NubKar, %1 LIMIT %2")
                                  .arg(db->rowIdentity())
                                  .arg(EditableRows::pageSize);
    // Values from all the timed loops are summed so their reads are used. The comparison with 42
    // only ever writes an empty string.
    qint64 sum = 0;
    const double floorOpen = timeMs(
        [&] {
            QSqlQuery q = db->exec(firstPage);
            while (q.next())
                sum += q.value(0).toString().size();
        },
        5);
    printRow(QStringLiteral("TFRegSt opened, first rows shown"), timeMs(openRegistry, 5),
        QStringLiteral("SELECT its first page"), floorOpen);

    {
        // A cell of a row deep in the grid typed and posted, beside the bare update of that row.
        EditableRows rows(
            std::make_unique<TableRowSource>(*db, Catalogue::table(QStringLiteral("registrat")), QString(),
                QVariantList(), QStringList { QStringLiteral("SNPOL"), QStringLiteral("NubKar") }),
            { EditColumn::of(QStringLiteral("SNPOL")), EditColumn::of(QStringLiteral("Pasp")) });
        // A row three quarters down the grid: 150,000 of 200,000.
        const int deep = rows.rowCount() * 3 / 4;
        // The row's identity is fetched once, before timing, so the bare UPDATE does no lookup of
        // its own.
        const QVariant id = rows.id(deep);
        // Both loops share n, so every write stores a new value. The floor writes "1" to "5", and
        // the post writes "6" to "10".
        int n = 0;
        const double floorPost = timeMs(
            [&] {
                WriteTransaction t(*db);
                db->exec(QStringLiteral("UPDATE registrat SET Pasp = ? WHERE %1 = ?").arg(db->rowIdentity()),
                    { QString::number(++n), id });
                t.commit();
            },
            5);
        const double post = timeMs(
            [&] {
                // Column 1 is Pasp, following the column list given above.
                rows.setData(rows.index(deep, 1), QString::number(++n));
                sum += rows.post();
            },
            5);
        printRow(QStringLiteral("registry row typed and posted"), post,
            QStringLiteral("bare UPDATE of the row"), floorPost);
    }

    struct Search
    {
        QString name;
        QString bare;
        std::function<PersonSearch(int)> search;
        std::function<QVariantList(int)> key;
    };
    // Each search is timed over 2,000 lookups, three times.
    const int lookups = 2000;
    const QList<Search> searches = {
        { QStringLiteral("registry search by surname"),
            QStringLiteral(
                "SELECT %1 FROM registrat WHERE Family COLLATE RU_NOCASE = ? AND Name COLLATE RU_NOCASE = ?"),
            [](int i) {
                // Keys step by 97 through the registry. With 200,000 people, count / 97 = 2,061,
                // so i * 97 stays below 199,900 and every key names a filled row.
                return PersonSearch { SearchBy::Name, family(i * 97), names[(i * 97) % names.size()] };
            },
            [](int i) {
                return QVariantList { family(i * 97), names[(i * 97) % names.size()] };
            } },
        { QStringLiteral("registry search by policy"),
            QStringLiteral("SELECT %1 FROM registrat WHERE SNPOL = ?"),
            [](int i) {
                const int p = i * 97;
                // The search gets series and number apart. The bare key joins them with a space,
                // as the fill stored them.
                return PersonSearch { SearchBy::Policy, QString::number(p % 90000 + 10000),
                    QStringLiteral("%1").arg(p, 7, 10, QLatin1Char('0')) };
            },
            [](int i) {
                const int p = i * 97;
                return QVariantList {
                    QStringLiteral("%1 %2").arg(p % 90000 + 10000).arg(p, 7, 10, QLatin1Char('0'))
                };
            } },
        { QStringLiteral("registry search by card"),
            QStringLiteral("SELECT %1 FROM registrat WHERE NubKar COLLATE RU_NOCASE = ?"),
            [](int i) {
                return PersonSearch { SearchBy::Card, QString::number(100000 + i * 97), {} };
            },
            [](int i) { return QVariantList { QString::number(100000 + i * 97) }; } },
    };
    for (const Search &s : searches) {
        // %1 becomes the row identity, so each bare lookup returns the row's identity as its
        // scalar.
        const QString bare = s.bare.arg(db->rowIdentity());
        const double floor = timeMs(
            [&] {
                for (int i = 0; i < lookups; ++i)
                    sum += db->scalar(bare, s.key(i % (count / 97))).toLongLong();
            },
            3);
        const double found = timeMs(
            [&] {
                for (int i = 0; i < lookups; ++i)
                    sum += RegistrySearch::find(*db, s.search(i % (count / 97))).value_or(0).toLongLong();
            },
            3);
        printRow(s.name + QStringLiteral(" x%1").arg(lookups), found, QStringLiteral("bare indexed SELECT"),
            floor);
    }

    const QString file = joinPath(start, QStringLiteral("vov.dbf"));
    // The file is written once, and every load below reads it.
    writeVeterans(file, veterans);
    const double floorLoad = timeMs(
        [&] {
            // The list is cleared before every run, so the floor and the first load each start
            // from an empty list.
            clearVeterans(*db);
            decodeAndInsert(*db, file);
        },
        3);
    const double load = timeMs(
        [&] {
            clearVeterans(*db);
            loadVeterans(*db, file);
        },
        3);
    printRow(QStringLiteral("veterans load of %1 (empty list)").arg(veterans), load,
        QStringLiteral("decode + prepared INSERT"), floorLoad);
    // No clear here, so every row of the file is already present. This run is compared with the
    // same empty-list floor.
    const double again = timeMs([&] { loadVeterans(*db, file); }, 3);
    printRow(QStringLiteral("veterans load of %1 again (every row edited)").arg(veterans), again,
        QStringLiteral("decode + prepared INSERT"), floorLoad);
    if (sum == 42)
        out << "";
    return 0;
}
