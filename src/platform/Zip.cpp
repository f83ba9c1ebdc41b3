/*
 * Unpacks and packs zip archives through libzip, turning every failure into an Error that names
 * the archive and the problem. Extraction opens the archive read-only and checks all members
 * before anything is written. Member names are decoded, reduced to paths inside the target folder
 * and deduplicated. Clashes with what already stands in the target are then checked. The members
 * are extracted into a scratch folder inside the target and only then renamed into place. Packing
 * checks its input files first, then lets libzip write the archive on close, and writes an empty
 * archive by hand.
 */
#include "platform/Zip.h"

#include "platform/CodePage.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <optional>
#include <zip.h>

namespace {

// zip_discard frees the archive without writing anything, so an archive that leaves scope through
// an exception writes no changes; createZip releases the pointer once zip_close has succeeded.
struct ZipDiscard
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// Closes a member opened for reading when extraction of that member ends or throws.
struct ZipFileClose
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipMemberFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// Paths shown in messages use the platform's separators.
QString place(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Maps libzip error codes to user-facing messages, grouping related codes under one text; any
// other code falls back to libzip's own description of the error.
QString problemText(zip_error_t *error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOENT:
        return QStringLiteral("файл не найден");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
        return QStringLiteral("файл не читается");
    case ZIP_ER_NOZIP:
        return QStringLiteral("файл не является zip-архивом или обрезан");
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return QStringLiteral("архив повреждён или обрезан");
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("данные в архиве повреждены");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("неизвестный способ сжатия");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("архив защищён паролем");
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("многотомные архивы не поддерживаются");
    default:
        return QString::fromUtf8(zip_error_strerror(error));
    }
}

// zip_open reports failure only as an int code, so a zip_error_t is built from it to reuse
// problemText and is released again. On failure the returned pointer is null, *problem is set, and
// the caller throws.
ZipArchive openArchive(const QString &zipPath, int flags, QString *problem)
{
    int code = 0;
    ZipArchive archive(zip_open(QFile::encodeName(zipPath).constData(), flags, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *problem = problemText(&error);
        zip_error_fini(&error);
    }
    return archive;
}

// Every extraction failure ends here, so all its messages share one sentence naming the archive.
[[noreturn]] void failArchive(const QString &zipPath, const QString &problem)
{
    throw Error(QStringLiteral("Архив «%1» не распакован: %2.").arg(place(zipPath), problem));
}

// The decoder is stateless, so hasError reflects this name only. If any byte is not valid UTF-8,
// the whole name is decoded again as code page 866. A pure ASCII name decodes the same either way.
QString decodeMemberName(const char *raw)
{
    const QByteArrayView bytes(raw);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString name = utf8.decode(bytes);
    return utf8.hasError() ? decodeText(bytes, CodePage::Cp866) : name;
}

// index is libzip's entry number and is used later to stat and open the member.
struct Member
{
    zip_uint64_t index;
    QString path; // relative to the target folder, "/"-separated
    bool isFolder;
};

// The member's path under the target folder, or nothing when it leaves the
// folder. Windows archivers write "\" as the separator.
std::optional<QString> pathInsideFolder(QString name, bool isFolder)
{
    name.replace(u'\\', u'/');
    // A leading "/" or a drive prefix such as "C:x" makes the path absolute, so it is refused.
    if (name.startsWith(u'/') || (name.size() >= 2 && name[1] == u':'))
        return std::nullopt;
    QStringList parts;
    // Empty parts are dropped, so "a//b/" yields "a/b".
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // ".." removes the last kept part. Trace of "a\..\..\x": it becomes "a/../../x", parts go
        // [a] then [], and the second ".." finds nothing to remove, so the member is refused.
        if (part == u"..") {
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // A file whose path reduces to nothing, such as "a/..", is refused. A folder such as "./"
    // returns an empty path, which the caller skips.
    if (parts.isEmpty() && !isFolder)
        return std::nullopt;
    return parts.join(u'/');
}

// Walks every entry in order and fails on the first unreadable name or on any path that leaves the
// folder. The hash maps each path to its position in the list. A repeated path therefore
// overwrites the earlier member in place: members "x", "y", "x" give two members, with the first
// slot holding the third entry's index.
QList<Member> checkedMembers(zip_t *archive, const QString &zipPath)
{
    QList<Member> members;
    QHash<QString, qsizetype> positions;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw bytes are requested so that decodeMemberName alone chooses the encoding.
        const char *raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            failArchive(zipPath, problemText(zip_get_error(archive)));
        const QString name = decodeMemberName(raw);
        // Whether a member is a folder is judged only by the trailing separator of its decoded
        // name.
        const bool isFolder = name.endsWith(u'/') || name.endsWith(u'\\');
        const auto path = pathInsideFolder(name, isFolder);
        if (!path) {
            failArchive(
                zipPath, QStringLiteral("файл «%1» в нём указывает за пределы папки распаковки").arg(name));
        }
        if (path->isEmpty())
            continue;
        // A name met twice: the later member wins, as it would on disk.
        const Member member { zip_uint64_t(i), *path, isFolder };
        const auto seen = positions.constFind(*path);
        if (seen != positions.cend()) {
            members[*seen] = member;
        } else {
            positions.insert(*path, members.size());
            members.append(member);
        }
    }
    return members;
}

// Stats the member to learn its recorded size, opens it and creates the output file with its
// parent folders. It copies the data in 64 KiB chunks, then compares the bytes read with the
// recorded size when libzip reports one. The QFile closes when it leaves scope.
void extractMember(zip_t *archive, const Member &member, const QString &filePath, const QString &zipPath)
{
    const auto failMember = [&](const QString &problem) {
        failArchive(zipPath, QStringLiteral("файл «%1»: %2").arg(member.path, problem));
    };
    zip_stat_t stat;
    if (zip_stat_index(archive, member.index, 0, &stat) != 0)
        failMember(problemText(zip_get_error(archive)));
    ZipMemberFile in(zip_fopen_index(archive, member.index, 0));
    if (!in)
        failMember(problemText(zip_get_error(archive)));
    QFile out(filePath);
    // Parent folders are made here because an archive need not list a folder entry before, or at
    // all, for the files inside it.
    if (!QDir().mkpath(QFileInfo(filePath).path()) || !out.open(QIODevice::WriteOnly))
        failMember(out.errorString());
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            failMember(problemText(zip_file_get_error(in.get())));
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            failMember(out.errorString());
        total += zip_uint64_t(n);
    }
    // A member that reads without error but yields fewer or more bytes than recorded is treated as
    // a truncated archive.
    if ((stat.valid & ZIP_STAT_SIZE) && total != stat.size)
        failMember(QStringLiteral("архив повреждён или обрезан"));
    if (!out.flush())
        failMember(out.errorString());
}

// A member that would land on a folder where a file stands, or on a file
// where a folder stands.
bool clashesWithTarget(const QString &targetDir, const Member &member)
{
    // Checks each prefix of the path in turn: every part but the last must be a folder, and the
    // last part must be a folder only when the member is one. For example, a file member "a/b"
    // clashes with an existing file "a" at the first step.
    const QStringList parts = member.path.split(u'/');
    QString path = targetDir;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path = path + u'/' + parts[i];
        const QFileInfo info(path);
        const bool wantsFolder = member.isFolder || i + 1 < parts.size();
        if (info.exists() && info.isDir() != wantsFolder)
            return true;
    }
    return false;
}

// The source lies in the scratch folder inside the target, so the rename stays within one volume.
// std::filesystem::rename replaces a file of the same name already at the destination.
void moveIntoPlace(const QString &from, const QString &to, const QString &zipPath)
{
    std::error_code error;
    // The destination's parent is created because folders are moved only through their files.
    QDir().mkpath(QFileInfo(to).path());
    std::filesystem::rename(
        QFileInfo(from).filesystemAbsoluteFilePath(), QFileInfo(to).filesystemAbsoluteFilePath(), error);
    if (error)
        failArchive(zipPath,
            QStringLiteral("не удалось записать «%1»: %2")
                .arg(place(to), QString::fromStdString(error.message())));
}

} // namespace

// Works in phases: open the archive, check its members, create the target, and refuse any clash
// before writing. It then extracts everything to scratch and moves the files. The result lists
// files only, not folders, in member order.
QStringList extractZip(const QString &zipPath, const QString &targetDir)
{
    QString problem;
    ZipArchive archive = openArchive(zipPath, ZIP_RDONLY, &problem);
    if (!archive)
        failArchive(zipPath, problem);
    const QList<Member> members = checkedMembers(archive.get(), zipPath);

    if (!QDir().mkpath(targetDir))
        failArchive(zipPath, QStringLiteral("не удалось создать папку «%1»").arg(place(targetDir)));
    for (const Member &member : members) {
        if (clashesWithTarget(targetDir, member)) {
            failArchive(zipPath,
                QStringLiteral("«%1» в папке «%2» мешает файл или папка того же имени")
                    .arg(member.path, place(targetDir)));
        }
    }

    // Everything is extracted into a scratch folder inside the target first,
    // so that a failure leaves the target as it was.
    QTemporaryDir scratch(targetDir + QStringLiteral("/.unzip-XXXXXX"));
    // QTemporaryDir removes the scratch folder and whatever is left in it when the function
    // returns or throws.
    if (!scratch.isValid())
        failArchive(zipPath, scratch.errorString());
    for (const Member &member : members) {
        const QString path = scratch.path() + u'/' + member.path;
        if (member.isFolder) {
            if (!QDir().mkpath(path))
                failArchive(zipPath, QStringLiteral("не удалось создать папку «%1»").arg(member.path));
        } else {
            extractMember(archive.get(), member, path, zipPath);
        }
    }

    // Moving starts only after every member has been extracted successfully. Folders are created
    // directly in the target rather than moved.
    QStringList extracted;
    for (const Member &member : members) {
        const QString target = targetDir + u'/' + member.path;
        if (member.isFolder) {
            QDir().mkpath(target);
        } else {
            moveIntoPlace(scratch.path() + u'/' + member.path, target, zipPath);
            extracted.append(target);
        }
    }
    return extracted;
}

namespace {

// Every packing failure shares this sentence naming the archive.
[[noreturn]] void failCreate(const QString &zipPath, const QString &problem)
{
    throw Error(QStringLiteral("Архив «%1» не создан: %2.").arg(place(zipPath), problem));
}

// libzip writes no file for an archive without members, so an empty archive
// is written as its bare end-of-directory record.
void writeEmptyZip(const QString &zipPath)
{
    // QSaveFile writes beside the archive and renames on commit, so an older archive stays until
    // the new one is complete.
    QSaveFile file(zipPath);
    // The record is 22 bytes long; only its first four bytes are set, and every count and offset
    // stays zero.
    QByteArray endOfDirectory(22, '\0');
    endOfDirectory.replace(0, 4, "PK\x05\x06");
    if (!file.open(QIODevice::WriteOnly) || file.write(endOfDirectory) != endOfDirectory.size()
        || !file.commit())
        failCreate(zipPath, file.errorString());
}

} // namespace

// Inputs are checked before the archive is opened, so a bad list leaves any older archive
// untouched. Members are stored under base names only, so "a/x.txt" and "b/x.txt" together are
// refused.
void createZip(const QString &zipPath, const QStringList &filePaths)
{
    if (filePaths.isEmpty()) {
        writeEmptyZip(zipPath);
        return;
    }
    QSet<QString> names;
    for (const QString &path : filePaths) {
        if (!QFileInfo(path).isFile())
            failCreate(zipPath, QStringLiteral("нет файла «%1»").arg(place(path)));
        const QString name = QFileInfo(path).fileName();
        if (names.contains(name))
            failCreate(zipPath, QStringLiteral("два файла с именем «%1»").arg(name));
        names.insert(name);
    }

    // libzip writes into a temporary file beside the archive and renames it
    // into place when closing, so an older archive survives a failure.
    QString problem;
    ZipArchive archive = openArchive(zipPath, ZIP_CREATE | ZIP_TRUNCATE, &problem);
    if (!archive)
        failCreate(zipPath, problem);
    for (const QString &path : filePaths) {
        // Start 0 and length -1 take the whole file.
        zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            failCreate(zipPath, problemText(zip_get_error(archive.get())));
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        // When zip_file_add fails, the source still belongs to the caller and is freed here; on
        // success the archive owns it.
        if (zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            failCreate(zipPath, problemText(zip_get_error(archive.get())));
        }
    }
    // On failure the archive is still open, and the deleter discards it when the exception leaves
    // scope.
    if (zip_close(archive.get()) != 0)
        failCreate(zipPath, problemText(zip_get_error(archive.get())));
    // zip_close has already freed the archive, so the pointer is released to keep the deleter from
    // freeing it again.
    archive.release();
}
