/*
 * Builds a new polis.dbf from whichever insurers' files are in the database directory, then builds
 * its two indexes, and only then swaps them in for the old files. appendInsurer copies one source
 * file into a shared DbfWriter, matching fields by name and reporting progress. rebuildPopulation
 * sets the order of work: write and commit the table, build the policy index and then the name
 * index from that committed file, put everything in place, and finally delete the insurers' files.
 * All three new files are written under temporary names held by PendingFiles, so an exception
 * before putInPlace leaves only the temporaries to be removed.
 */
#include "directories/PopulationRebuild.h"

#include "db/PolisFile.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/Ntx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Progress is reported, and cancellation checked, once per this many copied records rather than on
// every record.
constexpr quint32 kProgressStep = 1000;

// "polis2778.dbf" -> "2778"
QString insurerCodeOf(const QString &fileName)
{
    // mid(5) drops the first five characters of the base name, the "polis" of "polis2778". A base
    // name of five characters or fewer gives an empty code.
    return QFileInfo(fileName).completeBaseName().mid(5);
}

// The files being written under temporary names; removed unless put in place.
class PendingFiles
{
public:
    explicit PendingFiles(const QString &dbDir)
        : m_dbDir(dbDir)
    {
    }
    // Any file still listed here was never put in place, so it is removed. putInPlace clears the
    // list once every rename has succeeded.
    ~PendingFiles()
    {
        for (const auto &[temporary, final] : m_files)
            QFile::remove(temporary);
    }

    QString add(const QString &finalName)
    {
        // The temporary name is the final name with "~new~" in front, in the same directory, so
        // the later rename stays within one directory.
        const QString temporary = joinPath(m_dbDir, QStringLiteral("~new~") + finalName);
        // A temporary left by an earlier interrupted run is removed so that the new file starts
        // empty.
        QFile::remove(temporary);
        m_files.push_back({ temporary, joinPath(m_dbDir, finalName) });
        return temporary;
    }

    // Each file replaces its old one, in the order they were added.
    void putInPlace()
    {
        for (const auto &[temporary, final] : m_files) {
            std::error_code error;
            // The error_code form of std::filesystem::rename replaces an existing file at the
            // destination. A failure is turned into an Error that names the final file.
            std::filesystem::rename(temporary.toStdU16String(), final.toStdU16String(), error);
            if (error)
                throw Error(
                    QStringLiteral("Не удалось заменить файл %1: %2")
                        .arg(QDir::toNativeSeparators(final), QString::fromLocal8Bit(error.message())));
        }
        // The list is cleared only after every rename succeeds. If a rename throws, the destructor
        // still removes the temporaries that were not renamed yet.
        m_files.clear();
    }

private:
    QString m_dbDir;
    std::vector<std::pair<QString, QString>> m_files;
};

// Copies the live records of one insurer's file into the writer, field by name.
quint32 appendInsurer(DbfWriter &writer, const QString &path, Feedback &feedback)
{
    const DbfTable source(path, CodePage::Cp866);
    // The source is checked against the polis layout before anything is copied from it, so a bad
    // file stops the whole rebuild.
    PolisLayout::check(source);
    // The mapping is resolved once per file, by field name, so the source may hold its fields in a
    // different order from the writer.
    std::vector<std::pair<int, int>> fields; // source field -> writer field
    for (const DbfField &f : writer.fields())
        fields.push_back({ source.requireField(f.name), writer.fieldIndex(f.name) });
    quint32 copied = 0;
    const quint32 total = source.recordCount();
    source.forEach([&](const DbfRecord &record) {
        for (const auto &[from, to] : fields)
            writer.setRaw(to, record.raw(from));
        writer.appendRecord();
        if (++copied % kProgressStep == 0) {
            // The record number is measured against recordCount, so the progress bar follows the
            // position in the file rather than the number of records copied.
            feedback.setProgress(record.recno(), total);
            feedback.throwIfCancelled();
        }
        return true;
    });
    return copied;
}

} // namespace

PopulationRebuild rebuildPopulation(const QString &dbDir, Feedback &feedback)
{
    // present keeps the order of insurerFileNames(), so the insurers' records follow one another
    // in the new file in that order.
    const QStringList names = PolisLayout::insurerFileNames();
    QStringList present;
    for (const QString &name : names) {
        const QString path = findFileAnyCase(dbDir, name);
        if (!path.isEmpty())
            present << path;
    }
    if (present.isEmpty())
        throw Error(QStringLiteral("В папке %1 нет файлов страховых компаний %2: база не пополнена")
                        .arg(QDir::toNativeSeparators(dbDir), names.join(QStringLiteral(", "))));

    // From this point on, an exception unwinds pending and deletes the temporaries, leaving the
    // old population files and the insurers' files untouched.
    PendingFiles pending(dbDir);
    const QString polisPath = pending.add(PolisLayout::fileName());
    PopulationRebuild result;
    {
        // The writer lives in its own block so that it is finished and closed before the same file
        // is reopened below for indexing.
        DbfWriter writer(polisPath, PolisLayout::fields(), CodePage::Cp866);
        for (const QString &path : present) {
            appendInsurer(writer, path, feedback);
            result.captions << insurerCodeOf(path) + QStringLiteral(" загружен");
            feedback.setPhase(result.captions.last());
        }
        writer.commit();
        result.persons = writer.recordCount();
    }
    {
        // Both indexes are built from the committed temporary table. The order of the add() calls
        // makes polis.dbf go into place first, then SnPol, then Fio.
        const DbfTable table(polisPath, CodePage::Cp866);
        NtxIndex::build(
            pending.add(PolisLayout::policyIndexName()), table, PolisLayout::policyIndexExpression());
        feedback.throwIfCancelled();
        NtxIndex::build(pending.add(PolisLayout::nameIndexName()), table, PolisLayout::nameIndexExpression());
    }
    feedback.throwIfCancelled();
    pending.putInPlace();
    for (const QString &path : present) {
        // The insurers' files are deleted only after the new files are in place. A failed delete
        // throws even though the new population is already installed.
        if (!QFile::remove(path))
            throw Error(QStringLiteral("Не удалось удалить файл %1").arg(QDir::toNativeSeparators(path)));
    }
    result.captions << QStringLiteral("Закончено");
    feedback.setPhase(result.captions.last());
    return result;
}

QString populationIndexedText()
{
    return QStringLiteral("Индексация закончена");
}
