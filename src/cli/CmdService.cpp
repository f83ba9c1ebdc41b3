/*
 * Runs the service subcommands: copying the database, repairing coupon links and merging coupons
 * from other machines. It also takes in identification answers, MEK data, policy data and registry
 * fills. Every handler except fill-registry opens ClinicDatabase; fill-registry works on a folder
 * alone. Each handler calls one service routine and prints its counts and caption. Relative file
 * and folder arguments are resolved against the config's start directory, not against the current
 * directory.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "service/AnswerIntake.h"
#include "service/CouponMerge.h"
#include "service/DatabaseCopy.h"
#include "service/LinkRepair.h"
#include "service/PolicyFill.h"

#include <QDir>

namespace {

int copy(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    // --space answers and returns first, so any --drive given along with it is ignored.
    if (args.has(QStringLiteral("--space"))) {
        c.out << copySpaceText(*db) << "\n";
        return 0;
    }
    const QString drive = args.value(QStringLiteral("--drive"));
    if (drive.isEmpty())
        throw Error(QStringLiteral("Задайте диск: --drive КАТАЛОГ (или --space)"));
    // A relative --drive is joined to the start directory. An absolute one comes back from
    // QDir::absoluteFilePath unchanged.
    const CopyRun run = copyDatabase(*db, QDir(c.config.startDir()).absoluteFilePath(drive), c.progress);
    c.out << QDir::toNativeSeparators(run.folder) << ": stat " << run.coupons << ", arxstat " << run.archived
          << "\n"
          << run.caption << "\n";
    return 0;
}

int relink(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    // Without --second, the first repair runs and --from-key is refused, because only the second
    // repair takes a starting key.
    if (!args.has(QStringLiteral("--second"))) {
        if (args.has(QStringLiteral("--from-key")))
            throw Error(QStringLiteral("--from-key задается только с --second"));
        c.out << relinkCoupons(*db, c.progress).caption << "\n";
        return 0;
    }
    // The second repair starts from the SecondRepairFirstKey constant unless --from-key overrides
    // it.
    qint64 firstKey = SecondRepairFirstKey;
    if (args.has(QStringLiteral("--from-key"))) {
        bool ok = false;
        firstKey = args.value(QStringLiteral("--from-key")).toLongLong(&ok);
        // A value that toLongLong cannot parse, for example "12a", throws rather than falling back
        // to the constant.
        if (!ok)
            throw Error(
                QStringLiteral("--from-key: не число: %1").arg(args.value(QStringLiteral("--from-key"))));
    }
    c.out << relinkLinesByDiagnosis(*db, firstKey, c.progress).caption << "\n";
    return 0;
}

int merge(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    const MergeRun run = args.has(QStringLiteral("--health-centre"))
        ? mergeHealthCentre(*db, c.config, c.progress)
        : mergeCoupons(*db, c.config, c.progress);
    c.out << "Добавлено статталонов: " << run.coupons;
    // The skipped count is printed only when it is nonzero.
    if (run.skipped)
        c.out << " (уже добавлены ранее: " << run.skipped << ")";
    c.out << "\n" << run.label << "\n";
    return 0;
}

QString startPath(const CommandContext &c, const QString &path)
{
    // An absolute path is returned as it is; a relative one is joined to the start directory.
    return QDir(c.config.startDir()).absoluteFilePath(path);
}

int acceptIdentificationCommand(CommandContext &c, const CommandArgs &args)
{
    // Exactly one answer file must be given, as a positional argument.
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Задайте файл ответа: service accept-identification ФАЙЛ"));
    auto db = ClinicDatabase::open(c.config);
    const IntakeRun run
        = acceptIdentification(*db, startPath(c, args.positional().first()), c.config.startDir(), c.progress);
    c.out << "Строк ответа: " << run.rows << ", изменено статталонов: " << run.coupons
          << ", записей регистратуры: " << run.registry;
    // Collisions are reported only when there are some; the coupons they concern are left
    // unchanged.
    if (run.collisions)
        c.out << " (не изменено, см. идентификация.prn: " << run.collisions << ")";
    c.out << "\n" << intakeDoneCaption() << "\n";
    return 0;
}

int acceptMekCommand(CommandContext &c, const CommandArgs &args)
{
    auto db = ClinicDatabase::open(c.config);
    // required() throws when --folder is absent, though the database is already open by that
    // point.
    const IntakeRun run
        = acceptMek(*db, startPath(c, args.required(QStringLiteral("--folder"))), c.config.startDir(), c.progress);
    c.out << "Строк МЭК: " << run.rows << ", занесено в статталоны: " << run.coupons << "\n"
          << intakeDoneCaption() << "\n";
    return 0;
}

int fillFromPolicyCommand(CommandContext &c, const CommandArgs &)
{
    auto db = ClinicDatabase::open(c.config);
    c.out << "Изменено статталонов: " << fillFromPolicy(*db, c.config.dbDir(), c.progress) << "\n"
          << intakeDoneCaption() << "\n";
    return 0;
}

int fillRegistryCommand(CommandContext &c, const CommandArgs &args)
{
    // No database is opened here: fillRegistry receives only the resolved folder and the progress
    // sink.
    c.out << "Заполнено записей регистратуры: "
          << fillRegistry(startPath(c, args.required(QStringLiteral("--folder"))), c.progress) << "\n"
          << intakeDoneCaption() << "\n";
    return 0;
}

const CommandRegistrar copyCommand({ QStringLiteral("service copy"),
    QStringLiteral("(--drive КАТАЛОГ | --space)"),
    QStringLiteral(
        "копирование базы данных в папку с текущей датой на диске КАТАЛОГ (--space: сколько нужно места)"),
    { QStringLiteral("--drive") }, { QStringLiteral("--space") }, copy });
const CommandRegistrar relinkCommand(
    { QStringLiteral("service relink"), QStringLiteral("[--second [--from-key N]]"),
        QStringLiteral(
            "восстановление связей статталонов с их строками (--second: Восстановить 2, с услуги ключа N, "
            "по умолчанию 248325)"),
        { QStringLiteral("--from-key") }, { QStringLiteral("--second") }, relink });
const CommandRegistrar mergeCommand({ QStringLiteral("service merge"), QStringLiteral("[--health-centre]"),
    QStringLiteral("добавление статталонов с других ПК из Добавление в каталоге отчетов (--health-centre: из "
                   "центров здоровья, stat.dbf и usl_od.dbf)"),
    {}, { QStringLiteral("--health-centre") }, merge });
const CommandRegistrar acceptIdentificationRegistrar({ QStringLiteral("service accept-identification"),
    QStringLiteral("ФАЙЛ"),
    QStringLiteral("принять ответ идентификации (pol<код>*i*.zip) в статталоны и регистратуру"), {}, {},
    acceptIdentificationCommand });
const CommandRegistrar acceptMekRegistrar({ QStringLiteral("service accept-mek"), QStringLiteral("--folder КАТАЛОГ"),
    QStringLiteral("загрузить МЭКи по ЛПУ из mek.dbf каталога"), { QStringLiteral("--folder") }, {},
    acceptMekCommand });
const CommandRegistrar fillFromPolicyRegistrar({ QStringLiteral("service fill-from-policy"), QString(),
    QStringLiteral("заполнение полей статталонов (СНИЛС, адрес, соц. группа) из polis.dbf"), {}, {},
    fillFromPolicyCommand });
const CommandRegistrar fillRegistryRegistrar({ QStringLiteral("service fill-registry"),
    QStringLiteral("--folder КАТАЛОГ"),
    QStringLiteral("проставить в пустые записи регистратуры каталога данные его статталонов"),
    { QStringLiteral("--folder") }, {}, fillRegistryCommand });

} // namespace
