/*
 * Builds the material for one demo month that comes from outside the clinic, from the same seed
 * the clinic was made with. It rebuilds the clinic model and the population and writes the two
 * RMIS packages into the packages folder of the reports directory. It then opens the clinic
 * database, so that the fund's identification answer and MEK result cover the coupons already
 * stored there. It returns the note lines that name each file with its counts. Each folder is made
 * before its files are written, and makeFolder throws an Error when it cannot make one.
 */
#include "demo/DemoRmis.h"

#include "db/ClinicDatabase.h"
#include "demo/DemoAnswers.h"
#include "demo/DemoClinic.h"
#include "demo/DemoModel.h"
#include "demo/DemoPopulation.h"
#include "demo/DemoRmisFiles.h"
#include "demo/DemoRmisPackages.h"
#include "platform/Clock.h"
#include "platform/Config.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Paths in the note are shown relative to the start directory, with the platform's separators.
QString relative(const Config &config, const QString &path)
{
    return QDir::toNativeSeparators(QDir(config.startDir()).relativeFilePath(path));
}

} // namespace

QStringList writeDemoPackagesAndAnswers(
    const QString &startDir, const DemoOptions &options, const QDate &monthStart)
{
    const Config config = Config::read(startDir);
    // The model is rebuilt from the seed and Clock::today(), and the population from the same seed
    // and options.persons. A person drawn for a package by index is then the person the clinic
    // holds under that index.
    const DemoClinicModel model = DemoClinicModel::make(options.seed, Clock::today());
    const DemoPopulation population(model, options.seed, options.persons);
    const DemoRmisMonth month { model, population, options.seed, monthStart };

    const QString packages = demoRmisPackagesFolder(config.reportsDir());
    DemoRmisFiles::makeFolder(packages);
    const DemoRmisPackage package31 = writeDemoRmisPackage31(packages, month);
    const DemoRmisPackage package21 = writeDemoRmisPackage21(packages, month);

    const QString answers = demoFundAnswersFolder(config.reportsDir());
    DemoRmisFiles::makeFolder(answers);
    // The answers read the coupons of the month from this database; unique_ptr closes it when the
    // function returns.
    const std::unique_ptr<TableSet> db = ClinicDatabase::open(config);
    const DemoFundAnswer identification = writeDemoIdentificationAnswer(answers, *db, month);
    const DemoFundAnswer mek = writeDemoMekResult(answers, *db, month);

    // Each file is named without its folder, and each package line reports the record count and
    // the planted fault count returned by its writer.
    return { QStringLiteral("Пакеты РМИС в папке %1:").arg(relative(config, packages)),
        QStringLiteral("  %1 (формат 3.1, случаев: %2) - «Преобразовать для добавления в базу поликлиники»; "
                       "внесенные ошибки (%3) перечислены в «%4»")
            .arg(fileName(package31.zipPath))
            .arg(package31.records)
            .arg(package31.faults)
            .arg(fileName(package31.faultsPath)),
        QStringLiteral("  %1 (формат 2.1, случаев: %2) - «Сформировать реестр и счет-фактуру» и проверка "
                       "формата; внесенные ошибки (%3) перечислены в «%4»")
            .arg(fileName(package21.zipPath))
            .arg(package21.records)
            .arg(package21.faults)
            .arg(fileName(package21.faultsPath)),
        QStringLiteral("Справочники РМИС (isx_rz, sp_terr, sp_new, kladr, street, cel_pos) в папке %1")
            .arg(relative(config, demoXmlWorkFolder(config.dbDir()))),
        QStringLiteral("Ответы фонда в папке %1:").arg(relative(config, answers)),
        QStringLiteral("  %1 (статталонов: %2) - «Принять после идентификации»")
            .arg(fileName(identification.path))
            .arg(identification.rows),
        QStringLiteral("  %1 (строк: %2) - «Загрузить МЭКи»").arg(fileName(mek.path)).arg(mek.rows) };
}
