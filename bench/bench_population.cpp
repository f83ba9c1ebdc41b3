// Times the insured population base on the demo population of 1,000,000
// people (or the count given as the first argument): the rebuild from the
// insurers' files beside copying the same records and building both indexes,
// the attachment act's walk beside a bare read of the fields it reads, and
// opening the window until its grid shows rows.
#include "common/BenchReport.h"
#include "db/ClinicDatabase.h"
#include "db/PolisFile.h"
#include "demo/DemoModel.h"
#include "demo/DemoPopulation.h"
#include "directories/PopulationAct.h"
#include "directories/PopulationRebuild.h"
#include "directories/ui/SpZastrU.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Ntx.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QTextStream out(stdout);

void copyInsurersFiles(const QString &from, const QString &to)
{
    for (const QString &name : PolisLayout::insurerFileNames()) {
        QFile::remove(joinPath(to, name));
        QFile::copy(joinPath(from, name), joinPath(to, name));
    }
}

// Floor of the rebuild: the same records copied into one file by the writer, and both indexes built.
void copyAndIndex(const QString &from, const QString &to)
{
    {
        DbfWriter writer(joinPath(to, PolisLayout::fileName()), PolisLayout::fields(), CodePage::Cp866);
        for (const QString &name : PolisLayout::insurerFileNames()) {
            const DbfTable source(joinPath(from, name), CodePage::Cp866);
            source.forEach([&](const DbfRecord &r) {
                for (int i = 0; i < writer.fields().size(); ++i)
                    writer.setRaw(i, r.raw(i));
                writer.appendRecord();
                return true;
            });
        }
        writer.commit();
    }
    PolisFile::buildIndexes(to);
}

// Floor of the act: MCOD, BIRTHDAY and SEX of every record read.
qint64 readActFields(const QString &dbDir)
{
    const DbfTable table(joinPath(dbDir, PolisLayout::fileName()), CodePage::Cp866);
    const int mcod = table.requireField(u"MCOD"), birthday = table.requireField(u"BIRTHDAY"),
              sex = table.requireField(u"SEX");
    qint64 sum = 0;
    table.forEach([&](const DbfRecord &r) {
        sum += r.rawTrimmed(mcod).size() + r.raw(birthday)[0] + r.raw(sex)[0];
        return true;
    });
    return sum;
}

// Floor of the window: the bytes of SnPol.ntx read once.
qint64 readIndexBytes(const QString &dbDir)
{
    QFile file(joinPath(dbDir, PolisLayout::policyIndexName()));
    file.open(QIODevice::ReadOnly);
    return file.readAll().size();
}

double openWindow(const QString &startDir)
{
    QElapsedTimer t;
    t.start();
    TFSpZastr window;
    window.show();
    while (window.model()->rowCount() == 0 && t.elapsed() < 60000)
        QApplication::processEvents();
    window.grid()->model()->index(0, 0).data();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir tmp;
    const QString delivered = tmp.filePath(QStringLiteral("delivered"));
    const QString start = tmp.filePath(QStringLiteral("start"));
    const QString db = joinPath(start, QStringLiteral("db"));
    const QString floorDir = tmp.filePath(QStringLiteral("floor"));
    for (const QString &dir : { delivered, db, floorDir })
        QDir().mkpath(dir);

    QElapsedTimer t;
    t.start();
    const QDate today(2024, 3, 15);
    const DemoClinicModel model = DemoClinicModel::make(1, today);
    DemoPopulation(model, 1, count).write(delivered, Feedback::none());
    out << "generated " << count << " people in " << t.elapsed() << " ms\n";
    out.flush();

    printHeader();
    const double floorRebuild = timeMs([&] { copyAndIndex(delivered, floorDir); }, 3);
    double rebuild = 0;
    for (int i = 0; i < 3; ++i) {
        copyInsurersFiles(delivered, db); // the rebuild deletes them
        const double ms = timeMs([&] { rebuildPopulation(db); });
        rebuild = i == 0 ? ms : std::min(rebuild, ms);
    }
    printRow(QStringLiteral("rebuild polis.dbf + 2 indexes"), rebuild,
        QStringLiteral("DbfWriter copy + NtxIndex::build x2"), floorRebuild);

    qint64 sum = 0;
    const double floorAct = timeMs([&] { sum += readActFields(db); }, 3);
    // The act reads its template beside the program: the build puts the templates one folder up.
    const QString templates = QApplication::applicationDirPath() + QStringLiteral("/Шаблоны");
    QDir().mkpath(templates);
    QFile::copy(QApplication::applicationDirPath() + QStringLiteral("/../Шаблоны/числ_прикрепл_по_мо.xlsx"),
        templates + QStringLiteral("/числ_прикрепл_по_мо.xlsx"));
    const QString program = tmp.filePath(QStringLiteral("program"));
    const double act
        = timeMs([&] { makeAttachmentAct(db, start, model.mkod, today, Feedback::none(), program); }, 3);
    printRow(QStringLiteral("attachment act"), act, QStringLiteral("read MCOD, BIRTHDAY, SEX"), floorAct);

    QFile ini(joinPath(start, QStringLiteral("veldora.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Options]\nIBDBase=db\n");
    ini.close();
    ClinicDatabase::create(db);
    QDir::setCurrent(start);
    Config::recordStartDir(start);
    const double floorWindow = timeMs([&] { sum += readIndexBytes(db); }, 3);
    const double window = timeMs([&] { openWindow(start); }, 3);
    printRow(
        QStringLiteral("open the population window"), window, QStringLiteral("read SnPol.ntx"), floorWindow);
    if (sum == 42)
        out << "";
    return 0;
}
