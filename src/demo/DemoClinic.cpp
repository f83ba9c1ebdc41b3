/*
 * Creates a demo clinic start directory from options. It builds everything in a marked, hidden
 * staging folder beside the target and renames the folder into place only at the end.
 * fillStartDirectory lays out the folders, the ini file, the templates, the clinic database with
 * its directories, the insured population and the fund and RMIS files. addDemoMonths optionally
 * adds months of coupons. The resulting DemoSummary becomes the note file. The mark file lets a
 * later run find and remove staging folders that a killed run left behind; it is deleted just
 * before the rename.
 */
#include "demo/DemoClinic.h"

#include "db/ClinicDatabase.h"
#include "demo/DemoDirectories.h"
#include "demo/DemoFundFiles.h"
#include "demo/DemoModel.h"
#include "demo/DemoMonth.h"
#include "demo/DemoRmis.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "platform/TemplateFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Created under the start directory by makeFolders; the ini file names the first three relative to
// it.
const QString databaseFolder = QStringLiteral("База");
const QString reportsFolder = QStringLiteral("Отчеты");
const QString scratchFolder = QStringLiteral("Временные");
const QString templatesFolder = QStringLiteral("Шаблоны");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

void checkOptions(const DemoOptions &options)
{
    // For example, persons 0 or months above DemoOptions::maxMonths are refused before anything is
    // written.
    if (options.persons < 1 || options.persons > DemoPopulation::maxPersons)
        throw Error(QStringLiteral("Число застрахованных должно быть от 1 до %1, задано %2")
                        .arg(DemoPopulation::maxPersons)
                        .arg(options.persons));
    if (options.months < 1 || options.months > DemoOptions::maxMonths)
        throw Error(QStringLiteral("Число месяцев должно быть от 1 до %1, задано %2")
                        .arg(DemoOptions::maxMonths)
                        .arg(options.months));
}

// The target must be absent or an empty folder.
void checkTarget(const QString &target)
{
    // A missing target is accepted; the final rename creates it.
    const QFileInfo info(target);
    if (!info.exists())
        return;
    if (!info.isDir())
        throw Error(QStringLiteral("%1 уже существует и не является папкой").arg(native(target)));
    // Hidden and system entries count too, so a folder holding only a hidden file is not empty.
    if (!QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw Error(QStringLiteral("Папка %1 не пуста: демонстрационная поликлиника создается только в новой "
                                   "или пустой папке")
                        .arg(native(target)));
}

void makeFolders(const QString &start)
{
    for (const QString &folder : { databaseFolder, reportsFolder, scratchFolder, templatesFolder }) {
        // mkpath succeeds for a folder that already exists, so only a real failure throws.
        if (!QDir(start).mkpath(folder))
            throw Error(QStringLiteral("Не удалось создать папку %1").arg(native(joinPath(start, folder))));
    }
}

void writeIni(const QString &start)
{
    QFile ini(joinPath(start, QStringLiteral("veldora.ini")));
    // CRLF line ends; the folders are given relative to the start directory, as makeFolders
    // creates them.
    const QString text = QStringLiteral("[Options]\r\nIBDBase=%1\r\nRBDIR=%2\r\nTEMP=%3\r\n")
                             .arg(databaseFolder, reportsFolder, scratchFolder);
    if (!ini.open(QIODevice::WriteOnly) || ini.write(text.toUtf8()) < 0)
        throw Error(
            QStringLiteral("Не удалось записать файл %1: %2").arg(native(ini.fileName()), ini.errorString()));
}

// The first persons attached to the clinic with an ENP, an old policy and a temporary certificate.
QList<DemoPerson> samplesOf(const DemoPopulation &population, const QString &mkod)
{
    QList<DemoPerson> samples;
    // Policy types in the order ENP (3), old policy (1), temporary certificate (2), matching
    // policyText. A type with no match among the first 100000 persons is simply missing, so there
    // can be fewer than three samples.
    for (int type : { 3, 1, 2 }) {
        for (int i = 0; i < population.count() && i < 100000; ++i) {
            const DemoPerson p = population.person(quint32(i));
            if (p.policyType == type && p.mcod == mkod) {
                samples << p;
                break;
            }
        }
    }
    return samples;
}

QString period(const DemoMonthSummary &month)
{
    // Both ends as dd.MM.yyyy, joined by " - ".
    return QStringLiteral("%1 - %2").arg(
        month.from.toString(QStringLiteral("dd.MM.yyyy")), month.to.toString(QStringLiteral("dd.MM.yyyy")));
}

// What the months hold, then where to try it, menu by menu.
QStringList monthLines(const QList<DemoMonthSummary> &months)
{
    // No months, no lines: the menu hints below all need a period.
    if (months.isEmpty())
        return {};
    QStringList out;
    QStringList archived;
    for (const DemoMonthSummary &month : months) {
        out << month.lines();
        if (month.archived)
            archived << period(month);
    }
    // The menu hints name the last month, since the months come in order and that one holds the
    // current coupons.
    const QString last = period(months.last());
    out << QStringLiteral("Работа со статталонами > Просмотр: статталоны за %1 (отказанные по МЭК, "
                          "повторное предъявление, K_SUM иногородних, Id_RMIS)")
               .arg(last);
    if (!archived.isEmpty())
        out << QStringLiteral("Работа со статталонами > Просмотр архива, Сервис > Добавить из архива: %1")
                   .arg(archived.join(QStringLiteral(", ")));
    out << QStringLiteral(
        "Отчетные формы > Формирование реестра и счет фактуры > Местное населения, "
        "Иногородние, Бюджет (ОМС, обращения, бюджетные лицензии); Отчетные формы > Реестр по "
        "участкам: за %1")
               .arg(last);
    out << QStringLiteral("Отчетные формы > Реестр оказанных услуг: ОМС, Бюджет, Платные (платные, ДМС, "
                          "другие; по организациям - места работы): за %1")
               .arg(last);
    out << QStringLiteral("Сервис > Проверка ошибок: ОМС (полисы с ошибкой, иногородние, участники ВОВ), "
                          "Бюджет, Платные; Проверка двойных статалонов: за %1")
               .arg(last);
    return out;
}

QString policyText(const DemoPerson &p)
{
    switch (p.policyType) {
    case 1:
        return QStringLiteral("серия %1 № %2").arg(p.typedSeries, p.typedNumber);
    case 2:
        return QStringLiteral("временное свидетельство %1").arg(p.typedNumber);
    default:
        return QStringLiteral("ЕНП %1").arg(p.typedNumber);
    }
}

// The note is read on the clinic's machines as it is: UTF-8, lines ended as there.
void writeNote(const QString &path, const DemoSummary &summary)
{
    QFile note(path);
    // Every line ends with CRLF, the last one too; the write must return the full length or it
    // fails.
    const QByteArray text = (summary.lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size())
        throw Error(QStringLiteral("Не удалось записать файл %1: %2")
                        .arg(native(note.fileName()), note.errorString()));
}

} // namespace

// The file that tells a staging folder of the demo from anything else of that name.
QString demoStagingMarkName()
{
    // Written at the start of a staging folder and removed just before the rename;
    // removeLeftStaging deletes only folders that still hold it.
    return QStringLiteral(".veldora-demo-staging");
}

QString demoNoteName()
{
    return QStringLiteral("Демонстрационная поликлиника.txt");
}

QStringList DemoSummary::lines() const
{
    QStringList out;
    out << QStringLiteral("Демонстрационная поликлиника: %1").arg(clinicName);
    out << QStringLiteral("Врачей: %1, медицинских сестер: %2, услуг в тарифе ОМС: %3, диагнозов МКБ-10: %4")
               .arg(doctors)
               .arg(nurses)
               .arg(services)
               .arg(diagnoses);
    int total = 0;
    QStringList byInsurer;
    // Only these three insurer codes enter the total; a code with no count in the summary reads as
    // 0.
    for (const QString &insurer :
        { QStringLiteral("2778"), QStringLiteral("2779"), QStringLiteral("2989") }) {
        total += population.byInsurer.value(insurer);
        byInsurer << QStringLiteral("%1: %2").arg(insurer).arg(population.byInsurer.value(insurer));
    }
    out << QStringLiteral("Застрахованных в polis.dbf: %1 (%2), прикреплено к поликлинике: %3")
               .arg(total)
               .arg(byInsurer.join(QStringLiteral(", ")))
               .arg(population.attachedTo2778 + population.attachedToOthers);
    out << QStringLiteral("Справочники > Участников ВОВ: %1, Работающих граждан: %2 (из базы застрахованных)")
               .arg(population.veterans.size())
               .arg(population.workers.size());
    out << QStringLiteral("Работа со статталонами > Ввод: полисы для пробы ввода статталона:");
    // One line per sample; the command-line search hint uses the first sample's number.
    for (const DemoPerson &p : samples)
        out << QStringLiteral("  %1: %2 %3 %4, %5, участок %6")
                   .arg(policyText(p), p.family, p.name, p.father, p.birthday, p.section);
    if (!samples.isEmpty())
        out << QStringLiteral("  Поиск из командной строки: veldora-cli polis find --number %1")
                   .arg(samples.first().typedNumber);
    out << notes;
    out << monthLines(months);
    return out;
}

namespace {

// Everything of the start directory, in a folder of its own.
DemoSummary fillStartDirectory(const QString &start, const DemoOptions &options, Feedback &feedback)
{
    // The cancellation check runs before each phase, so a cancel stops the run between phases and
    // not inside one.
    auto say = [&](const QString &text) {
        feedback.throwIfCancelled();
        feedback.setPhase(text);
    };
    const QString dbDir = joinPath(start, databaseFolder);
    // The model is made from the seed and today's date; everything below derives from it and from
    // the seed.
    const DemoClinicModel model = DemoClinicModel::make(options.seed, Clock::today());
    // The folders must exist before the ini, the templates and the database are written into them.
    makeFolders(start);
    writeIni(start);
    copyTemplates(options.templatesDir, joinPath(start, templatesFolder));
    say(QStringLiteral("Справочники поликлиники"));
    const std::unique_ptr<TableSet> db = ClinicDatabase::create(dbDir);
    writeDemoDirectories(*db, model, options.seed);
    say(QStringLiteral("Застрахованные: %1").arg(options.persons));
    const DemoPopulation population(model, options.seed, options.persons);
    DemoSummary summary;
    // The population's own files are written before its lists go into the database; the fund files
    // below need the attachment counts of this summary.
    summary.population = population.write(dbDir, feedback);
    population.writeLists(*db, summary.population);
    say(QStringLiteral("Файлы фонда"));
    writeDemoFundFiles(dbDir, model,
        DemoAttachment { summary.population.attachedTo2778, summary.population.attachedToOthers },
        options.seed);
    writeDemoRmisFolder(dbDir, model);

    summary.clinicName = model.name;
    // Group "1" counts as a doctor; every other group counts as a nurse.
    for (const DemoEmployee &e : model.staff)
        ++(e.group == QLatin1String("1") ? summary.doctors : summary.nurses);
    summary.services = int(model.services.size());
    summary.diagnoses = int(model.diagnoses.size());
    summary.samples = samplesOf(population, model.mkod);
    return summary;
}

// The staging folder of a target: hidden, beside it, named after it.
QString stagingTemplate(const QString &parent, const QString &targetName)
{
    // A dot, the target's name and six characters that QTemporaryDir replaces with random ones.
    return joinPath(parent, QStringLiteral(".%1-XXXXXX").arg(targetName));
}

void markStaging(const QString &staging)
{
    QFile mark(joinPath(staging, demoStagingMarkName()));
    // An empty file; only its presence matters.
    if (!mark.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Не удалось записать файл %1: %2")
                        .arg(native(mark.fileName()), mark.errorString()));
}

// Removes the staging folders of the target that a run killed half-way left behind.
void removeLeftStaging(const QString &parent, const QString &targetName)
{
    const QStringList pattern { QFileInfo(stagingTemplate(parent, targetName))
                                    .fileName()
                                    .replace(QStringLiteral("XXXXXX"), QStringLiteral("??????")) };
    for (const QFileInfo &left :
        QDir(parent).entryInfoList(pattern, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Folders of that name without the mark are left alone, as is a staging folder that
        // already lost its mark before its rename.
        if (!QFileInfo::exists(joinPath(left.filePath(), demoStagingMarkName())))
            continue;
        if (!QDir(left.filePath()).removeRecursively())
            throw Error(QStringLiteral("Не удалось удалить папку %1, оставшуюся от прерванного создания")
                            .arg(native(left.filePath())));
    }
}

// Replaces an empty target folder (or none) by the finished one.
void putInPlace(const QString &finished, const QString &target)
{
    // rmdir removes only an empty folder; checkTarget already required the target to be empty or
    // absent.
    if (QFileInfo::exists(target) && !QDir().rmdir(target))
        throw Error(QStringLiteral("Не удалось заменить пустую папку %1").arg(native(target)));
    if (!QDir().rename(finished, target))
        throw Error(QStringLiteral("Не удалось переименовать %1 в %2").arg(native(finished), native(target)));
}

} // namespace

DemoSummary makeDemoClinic(const QString &dir, const DemoOptions &options, Feedback &feedback)
{
    // Every check comes before anything is created on disk.
    checkOptions(options);
    const QString target = QFileInfo(dir).absoluteFilePath();
    checkTarget(target);
    const QString parent = QFileInfo(target).absolutePath();
    // The staging folder is made in the target's parent, so the parent must exist.
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(native(parent)));
    removeLeftStaging(parent, QFileInfo(target).fileName());
    // Built beside the target and renamed into place: a failure leaves no half-made directory.
    QTemporaryDir staging(stagingTemplate(parent, QFileInfo(target).fileName()));
    // If the staging folder cannot be made, the error carries QTemporaryDir's reason.
    if (!staging.isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку в %1: %2")
                        .arg(native(parent), staging.errorString()));
    // QTemporaryDir creates its folder for the owner only; this widens it to read and traverse for
    // group and others, since the folder becomes the target itself.
    QFile::setPermissions(staging.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
    // Marked before any filling, so a run killed from here on leaves a folder that the next run
    // removes.
    markStaging(staging.path());
    DemoSummary summary = fillStartDirectory(staging.path(), options, feedback);
    if (options.coupons > 0)
        summary.months = addDemoMonths(staging.path(), options, feedback);
    writeNote(joinPath(staging.path(), demoNoteName()), summary);
    // The mark goes before the rename, so the finished directory never holds it. If the rename
    // then fails, the staging folder is still removed when QTemporaryDir is destroyed.
    QFile::remove(joinPath(staging.path(), demoStagingMarkName()));
    putInPlace(staging.path(), target);
    // After the rename the folder is the target; auto-removal is turned off so the destructor
    // leaves it alone.
    staging.setAutoRemove(false);
    summary.startDir = target;
    return summary;
}
