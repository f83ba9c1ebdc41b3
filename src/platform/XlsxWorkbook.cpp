/*
 * Reads and writes spreadsheet packages (xlsx), which are ZIP archives opened through libzip over
 * the file's bytes held in memory. The workbook, relations and content-type parts are parsed into
 * node trees when the package opens; sheets, styles and shared strings are loaded only when first
 * asked for. Public methods reach a sheet through worksheet(), which checks and loads it, then
 * change it and mark it dirty; styling methods take new style indices from the shared XlsxStyles
 * table. Saving first stretches print areas, then copies the original bytes into a hidden staging
 * file beside the target and replaces only the dirty parts in that copy. It drops the calculation
 * chain when a sheet changed and renames the finished package over the target. Dates convert
 * between QDate and day serials of the 1900 or 1904 calendar, and column widths between characters
 * and the stored file width.
 */
#include "platform/XlsxWorkbook.h"

#include "platform/Error.h"
#include "platform/XlsxDeflate.h"
#include "platform/XlsxSheet.h"
#include "platform/XlsxTextFit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <cmath>
#include <filesystem>
#include <optional>
#include <zip.h>

namespace {

// Namespace URIs and content types written into parts this code creates. Relation types are
// matched by their last path segment, so RelationTypeBase is needed only when adding a relation.
const QString MainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelationsNamespace
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString PackageRelationsNamespace
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString ContentTypesNamespace
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString RelationTypeBase
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString WorksheetType
    = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString StylesType
    = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");

// Paths in error messages use the platform's separators, backslashes on Windows.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A workbook is written into hidden files of its folder named after it
// (".~Реестр.xlsx.XXXXXX", its sheets ".~Реестр.xlsx.sheet.XXXXXX") and the
// package is renamed over the target when complete.
QString stagingPrefix(const QFileInfo &target)
{
    // For a target "/data/book.xlsx" this gives "/data/.~book.xlsx.", and the QTemporaryFile
    // patterns in write() append "XXXXXX" or "sheet.XXXXXX" to it.
    return target.absolutePath() + QStringLiteral("/.~") + target.fileName() + QLatin1Char('.');
}

// What a write of the same workbook killed half-way left behind. A staging
// file younger than a minute may be another workstation's write of the same
// workbook in progress, and stays.
void removeStagingLeftovers(const QFileInfo &target)
{
    // The prefix matches the package and sheet staging files of this target only; hidden files of
    // other workbooks in the same folder start differently and are left alone.
    const QString prefix = QStringLiteral(".~") + target.fileName() + QLatin1Char('.');
    QDir folder(target.absolutePath());
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList hidden
        = folder.entryInfoList({ QStringLiteral(".~*") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : hidden) {
        if (file.fileName().startsWith(prefix) && file.lastModified().toUTC() < stale)
            folder.remove(file.fileName());
    }
}

// Raised when the bytes are no ZIP package or a required part is missing; damaged() below is for a
// package whose parts fail to read.
Error notWorkbook(const QString &fileName, const QString &reason)
{
    return Error(QStringLiteral("Файл %1 не является книгой Excel (xlsx): %2").arg(native(fileName), reason));
}

Error damaged(const QString &fileName, const QString &reason)
{
    return Error(QStringLiteral("Файл %1 повреждён: %2").arg(native(fileName), reason));
}

// libzip's text for the error, taken from the local 8-bit encoding.
QString zipErrorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// The most a part of a workbook may unpack to. The largest register sheet is
// a few tens of megabytes; a part beyond this is no workbook of ours, and
// reading it would take several times its size in memory.
constexpr qint64 MaxPartBytes = qint64(256) << 20;

// Reads one member of the package as a stream.
class ZipPartDevice : public QIODevice
{
public:
    // Opens itself read-only at once, so callers can read without calling open(). It takes over
    // the libzip file handle and closes it in the destructor.
    explicit ZipPartDevice(zip_file_t *file)
        : m_file(file)
    {
        open(QIODevice::ReadOnly);
    }
    ~ZipPartDevice() override { zip_fclose(m_file); }
    // Sequential because the inflated stream can only be read forward, with no seeking and no
    // known size.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            setErrorString(QString::fromLocal8Bit(zip_file_strerror(m_file)));
            return n;
        }
        // A part that unpacks to more than its directory entry says stops too.
        m_read += n;
        // With the limit of 256 << 20 bytes, a read that takes the running count to 268435457 or
        // more returns -1. readPart and QXmlStreamReader then see an error instead of reading on.
        // openPart's check catches parts whose directory entry already declares too much.
        return m_read > MaxPartBytes ? -1 : n;
    }
    // The device is read-only, so every write fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    qint64 m_read = 0;
};

// A sheet packed already (XlsxDeflate.h): its deflate stream in a file,
// handed to the archive as it stands, with the sizes, the CRC and the level
// class its headers give.
class PackedMember
{
public:
    // The sizes, CRC and level are copied from the writer at construction. The member must
    // therefore be built after the whole stream has been written, as write() does.
    PackedMember(const QString &path, const XlsxDeflateWriter &packed)
        : m_file(path)
        , m_rawSize(packed.rawSize())
        , m_packedSize(packed.packedSize())
        , m_crc(packed.crc())
        , m_level(packed.level())
    {
        zip_error_init(&m_error);
    }
    ~PackedMember() { zip_error_fini(&m_error); }

    // The source calls back into this object until the archive is closed, so the object must
    // outlive zip_close; write() keeps it in packedSheets for that reason.
    zip_source_t *source(zip_t *archive)
    {
        return zip_source_function(archive, &PackedMember::callback, this);
    }

private:
    // General-purpose bits 1 and 2: the deflate level class, as zlib's
    // levels map onto it.
    zip_uint16_t levelFlags() const
    {
        // Traced: levels 0 to 2 give 4 (bit 2 alone), 8 and 9 give 2 (bit 1 alone), and 3 to 7
        // give 0. The mask set in the attributes command covers just these two bits.
        if (m_level < 3)
            return 2 << 1;
        return m_level > 7 ? 1 << 1 : 0;
    }

    // libzip drives the source through these commands. It opens the staging file, reads the
    // deflate bytes in chunks, closes it, and asks STAT for the sizes and CRC its headers need.
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *m = static_cast<PackedMember *>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (m->m_file.open(QIODevice::ReadOnly))
                return 0;
            // A failed open is recorded as ZIP_ER_OPEN, and the archive later fetches it through
            // ZIP_SOURCE_ERROR.
            zip_error_set(&m->m_error, ZIP_ER_OPEN, 0);
            return -1;
        case ZIP_SOURCE_READ: {
            // Returns the count read, 0 at the end of the file; a negative count also records a
            // read error.
            const qint64 n = m->m_file.read(static_cast<char *>(data), qint64(length));
            if (n < 0)
                zip_error_set(&m->m_error, ZIP_ER_READ, 0);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            m->m_file.close();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            // Declares the data as already deflated, with its compressed size, uncompressed size
            // and CRC known, so the member's headers can be filled from these values.
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = zip_uint64_t(m->m_rawSize);
            st->comp_size = zip_uint64_t(m->m_packedSize);
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = m->m_crc;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
            auto *attributes = static_cast<zip_file_attributes_t *>(data);
            // Adds the flags bit to what libzip has marked valid, rather than replacing it.
            attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            attributes->general_purpose_bit_flags = m->levelFlags();
            attributes->general_purpose_bit_mask = 3 << 1;
            return sizeof(zip_file_attributes_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m->m_error, data, length);
        case ZIP_SOURCE_FREE:
            // FREE does nothing, because the object belongs to write()'s packedSheets and not to
            // the source.
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Only these commands are announced; any other one falls to default and fails with
            // ZIP_ER_OPNOTSUPP.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                ZIP_SOURCE_STAT, ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&m->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    QFile m_file;
    qint64 m_rawSize;
    qint64 m_packedSize;
    quint32 m_crc;
    int m_level;
    zip_error_t m_error;
};

// The part a relation points at, from the folder of the part that holds it.
QString resolveTarget(const QString &baseFolder, const QString &target)
{
    // Examples: "/xl/styles.xml" gives "xl/styles.xml" from any folder. "worksheets/sheet1.xml"
    // from "xl" gives "xl/worksheets/sheet1.xml". Because cleanPath folds "..",
    // "../docProps/app.xml" from "xl" gives "docProps/app.xml".
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + QLatin1Char('/') + target);
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // "xl/workbook.xml" gives "xl"; a part at the package root gives an empty folder.
    return slash < 0 ? QString() : part.left(slash);
}

QString relationsPartOf(const QString &part)
{
    // Traced: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "workbook.xml" gives
    // "_rels/workbook.xml.rels".
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + name
        + QStringLiteral(".rels");
}

// The pointers lead into parent's children and stay valid only while that list is not changed.
QList<XlsxNode *> childElements(XlsxNode &parent, const QString &local)
{
    QList<XlsxNode *> items;
    for (XlsxNode &c : parent.children) {
        if (!c.isText() && c.localName() == local)
            items.append(&c);
    }
    return items;
}

// The relation id of a sheet entry, whatever prefix the relations namespace has.
QString relationIdOf(const XlsxNode &sheet)
{
    for (const auto &a : sheet.attributes) {
        // Any prefix is accepted, so "r:id" or "x:id" matches; the first attribute ending in ":id"
        // wins.
        if (a.first.endsWith(QLatin1String(":id")))
            return a.second;
    }
    return {};
}

bool isTrue(const QString &value)
{
    // "1" and "true" in any case are true; "0", "false", an empty value and anything else are
    // false.
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// File width of a column given in characters of a font whose digits are 7
// pixels wide (Arial 10, Calibri 11), with the 5 pixels of padding.
double fileColumnWidth(double characters)
{
    if (characters <= 0)
        return 0;
    // Trace for 10 characters: (10*7+5)/7 = 10.714…; times 256 gives 2742.86, truncated to 2742;
    // divided by 256 gives 10.7109375. Zero or negative characters give 0.
    return std::trunc((characters * 7 + 5) / 7 * 256) / 256;
}

// The characters of a file width, the inverse of fileColumnWidth: the whole
// pixels the column shows less the padding, in digit widths.
double charactersOfFileWidth(double width)
{
    // Trace: 10.7109375*7 = 74.98, rounded to 75 pixels; less 5 is 70; divided by 7 gives back 10
    // characters. A width of 0 stays 0.
    return width > 0 ? (std::round(width * 7) - 5) / 7 : 0;
}

// Built-in defined names that hold a sheet's print area and the rows repeated at the top of each
// printed page.
const QString PrintAreaName = QStringLiteral("_xlnm.Print_Area");
const QString PrintTitlesName = QStringLiteral("_xlnm.Print_Titles");

// Elements of a workbook part that come after its defined names.
const QStringList AfterDefinedNames { QStringLiteral("calcPr"), QStringLiteral("oleSize"),
    QStringLiteral("customWorkbookViews"), QStringLiteral("pivotCaches"), QStringLiteral("smartTagPr"),
    QStringLiteral("smartTagTypes"), QStringLiteral("webPublishing"), QStringLiteral("fileRecoveryPr"),
    QStringLiteral("webPublishObjects"), QStringLiteral("extLst") };

// A sheet name as a formula writes it: quoted, its quotes doubled.
QString quotedSheetName(const QString &name)
{
    QString quoted = name;
    // "it's" becomes "'it''s'". Every name is quoted, including one that would need no quotes.
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The cells of "'Лист'!$A$1:$T$5" (the sheet left out), false for anything else.
bool parseAreaReference(const QString &text, XlsxRange *range)
{
    // Keeps everything after the last "!" and removes "$", so "'Data'!$A$1:$T$5" leaves "A1:T5"
    // for XlsxRange::tryParse. Text without "!" is parsed whole.
    const QString cells = text.mid(text.lastIndexOf(QLatin1Char('!')) + 1).remove(QLatin1Char('$'));
    return XlsxRange::tryParse(cells, range);
}

// The rows of "'Лист'!$5:$6", false for anything else.
bool parseRowsReference(const QString &text, XlsxRange *range)
{
    const QStringList rows
        = text.mid(text.lastIndexOf(QLatin1Char('!')) + 1).remove(QLatin1Char('$')).split(QLatin1Char(':'));
    bool firstOk = false, lastOk = false;
    const int first = rows.value(0).toInt(&firstOk);
    const int last = rows.value(1).toInt(&lastOk);
    // "'Data'!$5:$6" splits into "5" and "6", giving rows 5 to 6 across all columns. These are
    // rejected: "5:4", "0:3", a third part, or a row beyond XlsxMaxRow.
    if (rows.size() != 2 || !firstOk || !lastOk || first < 1 || last < first || last > XlsxMaxRow)
        return false;
    *range = XlsxRange(first, 1, last, XlsxMaxColumn);
    return true;
}

// Cells are dated on the 1900 calendar; day 60 stands for 29 February 1900,
// a day that did not exist.
const QDate Day0(1899, 12, 31);
// Serial 61 is 1 March 1900. Day0.daysTo gives 60, and one is added to skip slot 60, while 28
// February 1900 stays at 59.
const QDate Day61(1900, 3, 1);

} // namespace

// Invalid dates and years outside 1900 to 9999 give 0, which setDate reads as no serial and writes
// the date as text instead.
double xlsxDaySerial(const QDate &date)
{
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return 0;
    const qint64 days = Day0.daysTo(date);
    return double(date >= Day61 ? days + 1 : days);
}

QVariant xlsxDateFromSerial(double serial, bool date1904)
{
    // NaN, infinities, negatives and serials from 2958466 up give an invalid QVariant, so value()
    // falls back to the plain number.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return {};
    const double whole = std::floor(serial);
    const qint64 days = qint64(whole);
    QDate date;
    // On the 1904 calendar, serial 0 is 1 January 1904 and days follow without a gap. On the 1900
    // calendar, 1 to 59 count from Day0, 60 is shown as 28 February 1900, and 61 and up are
    // shifted back one day.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 60)
        date = Day0.addDays(days);
    else if (days == 60)
        date = QDate(1900, 2, 28);
    else
        date = Day0.addDays(days - 1);
    // The fraction is the time of day, rounded to a millisecond: 45000.5 gives 43200000 ms, which
    // is noon. A whole serial returns a QDate, and a fraction that rounds up to a full day returns
    // the next QDate.
    const qint64 ms = std::llround((serial - whole) * 86400000.0);
    if (ms == 0)
        return date;
    if (ms >= 86400000)
        return date.addDays(1);
    return QDateTime(date, QTime(0, 0).addMSecs(int(ms)));
}

namespace {

// A package part kept as a parsed tree: name is its path inside the package, and dirty makes
// write() serialize and store it.
struct XmlPart
{
    QString name;
    XlsxNode root;
    bool dirty = false;
};

// One tab of the workbook: loaded stays null until worksheet() reads the part, and dirty makes
// write() store the sheet and stretchPrintAreas look at it.
struct SheetEntry
{
    QString name;
    QString part; // empty when the relation names no part
    // Also true when no relation matched the entry's id; such an entry then fails in worksheet()
    // because its part is empty.
    bool isWorksheet = true;
    std::unique_ptr<XlsxSheet> loaded;
    bool dirty = false;
};

} // namespace

// State shared by the workbook's methods: the open archive, the parsed structural parts, lazily
// loaded styles and shared strings, and the sheet list.
struct XlsxWorkbook::Private
{
    QString fileName;
    // Must outlive zip, whose buffer source reads these bytes without a copy; write() also copies
    // them as the starting content of the new package.
    QByteArray source; // the file as read, empty for a new workbook
    // Null for a workbook made by create(); hasPart then answers false and openPart returns null.
    zip_t *zip = nullptr;

    XmlPart contentTypes;
    XmlPart packageRelations;
    XmlPart workbook;
    XmlPart workbookRelations;
    // Paths of the styles and shared-strings parts taken from the workbook's relations, empty when
    // it has none; styles() sets stylesPart when it creates the part.
    QString stylesPart;
    QString sharedStringsPart;
    // Empty until the first styles() call; sharedStrings below stays empty until value() first
    // meets a shared-string cell.
    std::optional<XlsxStyles> styles;
    // Makes write() store the styles part even if the standard table is never modified.
    bool stylesNew = false;
    std::optional<QStringList> sharedStrings;
    bool date1904 = false;
    // Index of the tab shown on opening; it is 0 when activeTab is missing or out of range.
    int activeSheet = 0;
    // Kept in the order of the sheets element; a sheet's index here is also the localSheetId of
    // its defined names.
    std::vector<SheetEntry> sheets;

    ~Private()
    {
        if (zip)
            zip_discard(zip);
    }

    bool hasPart(const QString &name) const
    {
        // ZIP_FL_NOCASE makes the lookup ignore case, so "XL/Workbook.xml" finds
        // "xl/workbook.xml".
        return zip && zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    std::unique_ptr<QIODevice> openPart(const QString &name) const
    {
        if (!zip)
            return nullptr;
        const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_stat_t stat;
        // A part whose directory entry declares more than 256 MiB is refused before anything is
        // inflated; ZipPartDevice applies the same limit to the bytes actually read.
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > zip_uint64_t(MaxPartBytes))
            throw damaged(fileName,
                QStringLiteral("часть %1 распаковывается в %2 МБ, больше допустимых %3 МБ")
                    .arg(name)
                    .arg(stat.size >> 20)
                    .arg(MaxPartBytes >> 20));
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!file)
            throw damaged(fileName,
                QStringLiteral("часть %1 не читается: %2").arg(name, zipErrorText(zip_get_error(zip))));
        return std::make_unique<ZipPartDevice>(file);
    }

    // A missing part gives an empty array. The part is read in 64 KiB chunks until read returns 0;
    // a negative return, including the size limit, throws damaged.
    QByteArray readPart(const QString &name) const
    {
        const std::unique_ptr<QIODevice> device = openPart(name);
        if (!device)
            return {};
        QByteArray bytes;
        char buffer[64 * 1024];
        qint64 n = 0;
        while ((n = device->read(buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        if (n < 0)
            throw damaged(
                fileName, QStringLiteral("часть %1 не читается: %2").arg(name, device->errorString()));
        return bytes;
    }

    XmlPart readXmlPart(const QString &name, bool required) const
    {
        // An absent optional part yields an XmlPart with an empty name and an empty root.
        if (!hasPart(name)) {
            if (required)
                throw notWorkbook(fileName, QStringLiteral("нет части %1").arg(name));
            return {};
        }
        return XmlPart { name, parseXlsxPart(readPart(name), name, native(fileName)), false };
    }

    // The part of the first relation whose type ends with this name.
    QString relationTarget(const XmlPart &relations, const QString &from, const QString &type) const
    {
        for (const XlsxNode &r : relations.root.children) {
            // Only the type's last segment is compared, so "/styles" matches whatever base URI
            // comes before it. Target is resolved against the folder of the part that holds the
            // relations (from).
            if (!r.isText() && r.attribute(QStringLiteral("Type")).endsWith(QLatin1Char('/') + type))
                return resolveTarget(folderOf(from), r.attribute(QStringLiteral("Target")));
        }
        return {};
    }

    QString newRelationId() const
    {
        // Starts one past the number of children and counts up to the first unused id. With rId1
        // to rId3 present the first try is rId4; if rId4 were taken it goes on to rId5.
        for (int n = int(workbookRelations.root.children.size()) + 1;; ++n) {
            const QString id = QStringLiteral("rId%1").arg(n);
            bool used = false;
            for (const XlsxNode &r : workbookRelations.root.children)
                used = used || r.attribute(QStringLiteral("Id")) == id;
            if (!used)
                return id;
        }
    }

    QString addRelation(const QString &type, const QString &part)
    {
        const QString id = newRelationId();
        XlsxNode relation
            = XlsxNode::element(workbookRelations.root.prefix() + QStringLiteral("Relationship"));
        relation.setAttribute(QStringLiteral("Id"), id);
        relation.setAttribute(QStringLiteral("Type"), RelationTypeBase + type);
        const QString folder = folderOf(workbook.name);
        // Target is relative to the workbook's folder when the part lies inside it, so
        // "xl/worksheets/sheet2.xml" becomes "worksheets/sheet2.xml". Otherwise it is absolute,
        // with a leading "/".
        relation.setAttribute(QStringLiteral("Target"),
            part.startsWith(folder + QLatin1Char('/')) ? part.mid(folder.size() + 1)
                                                       : QLatin1Char('/') + part);
        workbookRelations.root.children.append(relation);
        workbookRelations.dirty = true;
        return id;
    }

    void addContentType(const QString &part, const QString &type)
    {
        XlsxNode entry = XlsxNode::element(contentTypes.root.prefix() + QStringLiteral("Override"));
        // Override part names are absolute in the content-types part, hence the leading "/".
        entry.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
        entry.setAttribute(QStringLiteral("ContentType"), type);
        contentTypes.root.children.append(entry);
        contentTypes.dirty = true;
    }

    // The prefix the workbook part gives the relations namespace, declared
    // on its root when it has none.
    QString relationsPrefix()
    {
        for (const auto &a : workbook.root.attributes) {
            // An existing declaration of the relations namespace is reused under its own prefix:
            // "xmlns:x" gives "x".
            if (a.second == RelationsNamespace && a.first.startsWith(QLatin1String("xmlns:")))
                return a.first.mid(6);
        }
        QString prefix = QStringLiteral("r");
        // If "r" is already bound, the code tries "rr", "rrr" and so on until a name is free, then
        // declares it on the root.
        while (workbook.root.hasAttribute(QStringLiteral("xmlns:") + prefix))
            prefix += QLatin1Char('r');
        workbook.root.setAttribute(QStringLiteral("xmlns:") + prefix, RelationsNamespace);
        return prefix;
    }

    // The defined name of this sheet, or null.
    const XlsxNode *definedName(const QString &name, int sheet) const
    {
        const XlsxNode *names = workbook.root.child(QStringLiteral("definedNames"));
        if (!names)
            return nullptr;
        for (const XlsxNode &n : names->children) {
            // Names are compared ignoring case. hasAttribute is also required because a missing
            // localSheetId reads as 0 and would otherwise make a workbook-wide name match sheet 0.
            if (!n.isText() && n.attribute(QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0
                && n.attribute(QStringLiteral("localSheetId")).toInt() == sheet
                && n.hasAttribute(QStringLiteral("localSheetId")))
                return &n;
        }
        return nullptr;
    }

    void setDefinedName(const QString &name, int sheet, const QString &formula)
    {
        // A new definedNames element goes before the first element that must follow it, or at the
        // end when none is present, keeping the element order of the workbook part.
        if (!workbook.root.child(QStringLiteral("definedNames"))) {
            qsizetype at = workbook.root.children.size();
            for (qsizetype i = 0; i < workbook.root.children.size(); ++i) {
                if (AfterDefinedNames.contains(workbook.root.children.at(i).localName())) {
                    at = i;
                    break;
                }
            }
            workbook.root.children.insert(
                at, XlsxNode::element(workbook.root.prefix() + QStringLiteral("definedNames")));
        }
        XlsxNode &names = *workbook.root.child(QStringLiteral("definedNames"));
        // Earlier entries with this name and sheet are dropped before the new one is appended, so
        // the sheet is left with one entry of that name.
        names.children.removeIf([&](const XlsxNode &n) {
            return !n.isText() && n.attribute(QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0
                && n.hasAttribute(QStringLiteral("localSheetId"))
                && n.attribute(QStringLiteral("localSheetId")).toInt() == sheet;
        });
        XlsxNode entry = XlsxNode::element(names.prefix() + QStringLiteral("definedName"));
        entry.setAttribute(QStringLiteral("name"), name);
        entry.setAttribute(QStringLiteral("localSheetId"), QString::number(sheet));
        // The formula is appended as the entry's single child node.
        entry.children.append(XlsxNode { {}, formula, {}, {} });
        names.children.append(entry);
        workbook.dirty = true;
    }

    void setPrintArea(int sheet, const XlsxRange &range)
    {
        // For sheet "Data" and A1:T5 this writes "'Data'!$A$1:$T$5", the form parseAreaReference
        // reads back.
        setDefinedName(PrintAreaName, sheet,
            quotedSheetName(sheets[sheet].name) + QLatin1Char('!') + QLatin1Char('$')
                + xlsxColumnName(range.firstColumn) + QLatin1Char('$') + QString::number(range.firstRow)
                + QStringLiteral(":$") + xlsxColumnName(range.lastColumn) + QLatin1Char('$')
                + QString::number(range.lastRow));
    }

    // nullopt when the sheet has no print area or its text is not a single range of cells.
    std::optional<XlsxRange> printArea(int sheet) const
    {
        XlsxRange range;
        const XlsxNode *n = definedName(PrintAreaName, sheet);
        if (n && parseAreaReference(n->innerText(), &range))
            return range;
        return std::nullopt;
    }

    void stretchPrintAreas();
    void loadStructure();
    void loadSharedStrings();
    void removeCalculationChain(QStringList *removedParts);
    void write(const QString &path);
};

// Reads in order of dependency. First come the content types and package relations, then the
// workbook part they point to, then its relations. Styles, shared strings and each sheet's part
// are resolved from those relations but not read here. A missing required part throws notWorkbook.
void XlsxWorkbook::Private::loadStructure()
{
    contentTypes = readXmlPart(QStringLiteral("[Content_Types].xml"), true);
    packageRelations = readXmlPart(QStringLiteral("_rels/.rels"), true);
    QString workbookPart = relationTarget(packageRelations, QString(), QStringLiteral("officeDocument"));
    // The default path is used when the package relations name no office document.
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    workbook = readXmlPart(workbookPart, true);
    if (workbook.root.localName() != QLatin1String("workbook"))
        throw notWorkbook(fileName, QStringLiteral("%1 не описывает книгу").arg(workbookPart));
    workbookRelations = readXmlPart(relationsPartOf(workbookPart), true);

    stylesPart = relationTarget(workbookRelations, workbookPart, QStringLiteral("styles"));
    sharedStringsPart = relationTarget(workbookRelations, workbookPart, QStringLiteral("sharedStrings"));
    if (const XlsxNode *pr = workbook.root.child(QStringLiteral("workbookPr")))
        date1904 = isTrue(pr->attribute(QStringLiteral("date1904")));

    XlsxNode *sheetList = workbook.root.child(QStringLiteral("sheets"));
    if (!sheetList)
        throw notWorkbook(fileName, QStringLiteral("в книге нет списка листов"));
    // Each sheet element is matched against the workbook relations by id; without a match its part
    // stays empty.
    for (XlsxNode *sheet : childElements(*sheetList, QStringLiteral("sheet"))) {
        SheetEntry entry;
        entry.name = sheet->attribute(QStringLiteral("name"));
        const QString id = relationIdOf(*sheet);
        for (const XlsxNode &r : workbookRelations.root.children) {
            // The loop does not stop at a match, so with duplicate ids the last matching relation
            // is kept.
            if (r.isText() || r.attribute(QStringLiteral("Id")) != id)
                continue;
            entry.part = resolveTarget(folderOf(workbookPart), r.attribute(QStringLiteral("Target")));
            entry.isWorksheet = r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/worksheet"));
        }
        sheets.push_back(std::move(entry));
    }
    if (sheets.empty())
        throw notWorkbook(fileName, QStringLiteral("в книге нет листов"));
    if (const XlsxNode *views = workbook.root.child(QStringLiteral("bookViews"))) {
        if (const XlsxNode *view = views->child(QStringLiteral("workbookView"))) {
            // A missing activeTab reads as 0.
            const int tab = view->attribute(QStringLiteral("activeTab")).toInt();
            activeSheet = tab >= 0 && size_t(tab) < sheets.size() ? tab : 0;
        }
    }
}

void XlsxWorkbook::Private::loadSharedStrings()
{
    // Set to an empty list before reading, so for a workbook without the part the list exists and
    // every index is past its end.
    sharedStrings = QStringList();
    const std::unique_ptr<QIODevice> device
        = sharedStringsPart.isEmpty() ? nullptr : openPart(sharedStringsPart);
    if (!device)
        return;
    QXmlStreamReader reader(device.get());
    while (!reader.atEnd()) {
        // Each si element adds one entry in document order, and its position is the number cells
        // refer to. Its runs' text is gathered by readRunText and passed through decodeCellText.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("si"))
            sharedStrings->append(decodeCellText(readRunText(reader)));
    }
    if (reader.hasError())
        throw damaged(fileName, QStringLiteral("часть %1: %2").arg(sharedStringsPart, reader.errorString()));
}

// The application's list of formula cells would name cells now holding values.
void XlsxWorkbook::Private::removeCalculationChain(QStringList *removedParts)
{
    const QString part = relationTarget(workbookRelations, workbook.name, QStringLiteral("calcChain"));
    if (part.isEmpty())
        return;
    // Every calcChain relation is dropped, and so is the content-type override of the part,
    // matched ignoring case. The part itself is queued so write() deletes it after storing the
    // other members.
    workbookRelations.root.children.removeIf([](const XlsxNode &r) {
        return !r.isText() && r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/calcChain"));
    });
    workbookRelations.dirty = true;
    contentTypes.root.children.removeIf([&](const XlsxNode &o) {
        return !o.isText()
            && o.attribute(QStringLiteral("PartName")).compare(QLatin1Char('/') + part, Qt::CaseInsensitive)
            == 0;
    });
    contentTypes.dirty = true;
    if (hasPart(part))
        removedParts->append(part);
}

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<Private> p)
    : d(std::move(p))
{
}
XlsxWorkbook::XlsxWorkbook(XlsxWorkbook &&) noexcept = default;
XlsxWorkbook &XlsxWorkbook::operator=(XlsxWorkbook &&) noexcept = default;
// Defaulted here, where Private is a complete type, so the unique_ptr can destroy it; the moves
// above are defaulted for the same reason.
XlsxWorkbook::~XlsxWorkbook() = default;

// The whole file is read into memory; the bytes stay with the workbook for reading parts and for
// saving.
XlsxWorkbook XlsxWorkbook::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2").arg(native(path), file.errorString()));
    return openBytes(file.readAll(), path);
}

XlsxWorkbook XlsxWorkbook::openBytes(const QByteArray &bytes, const QString &fileName)
{
    auto d = std::make_unique<Private>();
    d->fileName = fileName;
    d->source = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source points into d->source without taking ownership, so those bytes must not
    // change while the archive is open.
    zip_source_t *source
        = zip_source_buffer_create(d->source.constData(), zip_uint64_t(d->source.size()), 0, &error);
    if (source)
        d->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // Once the archive opens it owns the source; if opening fails, the source is freed here before
    // throwing.
    if (!d->zip) {
        const QString reason = zipErrorText(&error);
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw notWorkbook(fileName, reason);
    }
    zip_error_fini(&error);
    // If this throws, d is destroyed and its destructor discards the archive.
    d->loadStructure();
    return XlsxWorkbook(std::move(d));
}

// Every structural part is built in memory and marked dirty, with no archive and an empty source;
// nothing reaches disk until saveAs.
XlsxWorkbook XlsxWorkbook::create(const QStringList &sheetNames)
{
    auto d = std::make_unique<Private>();
    d->contentTypes
        = { QStringLiteral("[Content_Types].xml"), XlsxNode::element(QStringLiteral("Types")), true };
    d->contentTypes.root.setAttribute(QStringLiteral("xmlns"), ContentTypesNamespace);
    // Default content types by extension, for relation parts and plain XML; other parts get
    // Overrides through addContentType.
    const std::pair<QString, QString> defaults[] = {
        { QStringLiteral("rels"),
            QStringLiteral("application/vnd.openxmlformats-package.relationships+xml") },
        { QStringLiteral("xml"), QStringLiteral("application/xml") },
    };
    for (const auto &[extension, type] : defaults) {
        XlsxNode entry = XlsxNode::element(QStringLiteral("Default"));
        entry.setAttribute(QStringLiteral("Extension"), extension);
        entry.setAttribute(QStringLiteral("ContentType"), type);
        d->contentTypes.root.children.append(entry);
    }

    d->packageRelations
        = { QStringLiteral("_rels/.rels"), XlsxNode::element(QStringLiteral("Relationships")), true };
    d->packageRelations.root.setAttribute(QStringLiteral("xmlns"), PackageRelationsNamespace);
    XlsxNode office = XlsxNode::element(QStringLiteral("Relationship"));
    office.setAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
    office.setAttribute(QStringLiteral("Type"), RelationTypeBase + QStringLiteral("officeDocument"));
    office.setAttribute(QStringLiteral("Target"), QStringLiteral("xl/workbook.xml"));
    d->packageRelations.root.children.append(office);

    d->workbook = { QStringLiteral("xl/workbook.xml"), XlsxNode::element(QStringLiteral("workbook")), true };
    d->workbook.root.setAttribute(QStringLiteral("xmlns"), MainNamespace);
    // The "r" prefix declared here is what relationsPrefix finds when sheets are added.
    d->workbook.root.setAttribute(QStringLiteral("xmlns:r"), RelationsNamespace);
    XlsxNode &views = d->workbook.root.ensureChild(QStringLiteral("bookViews"));
    XlsxNode view = XlsxNode::element(QStringLiteral("workbookView"));
    view.setAttribute(QStringLiteral("activeTab"), QStringLiteral("0"));
    views.children.append(view);
    d->workbook.root.ensureChild(QStringLiteral("sheets"));
    d->addContentType(d->workbook.name,
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));

    d->workbookRelations = { QStringLiteral("xl/_rels/workbook.xml.rels"),
        XlsxNode::element(QStringLiteral("Relationships")), true };
    d->workbookRelations.root.setAttribute(QStringLiteral("xmlns"), PackageRelationsNamespace);

    XlsxWorkbook book(std::move(d));
    // styles() is called before any sheet is added, so the styles relation takes rId1 and the
    // sheets follow from rId2.
    book.styles();
    for (const QString &name : sheetNames)
        book.addSheet(name);
    return book;
}

QString XlsxWorkbook::fileName() const
{
    return d->fileName;
}

int XlsxWorkbook::sheetCount() const
{
    return int(d->sheets.size());
}

QString XlsxWorkbook::sheetName(int sheet) const
{
    // An index out of range gives an empty name instead of throwing.
    return sheet >= 0 && size_t(sheet) < d->sheets.size() ? d->sheets[sheet].name : QString();
}

int XlsxWorkbook::sheetIndex(const QString &name) const
{
    for (size_t i = 0; i < d->sheets.size(); ++i) {
        // The comparison ignores case, and addSheet's duplicate check relies on this.
        if (d->sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int XlsxWorkbook::activeSheet() const
{
    return d->activeSheet;
}

int XlsxWorkbook::addSheet(const QString &name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    const bool badCharacter
        = std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
    // Rejected: blank names, names longer than 31 characters, names containing any of [ ] : * ? /
    // \, and names starting or ending with an apostrophe.
    if (name.trimmed().isEmpty() || name.size() > 31 || badCharacter || name.startsWith(QLatin1Char('\''))
        || name.endsWith(QLatin1Char('\'')))
        throw Error(QStringLiteral("Недопустимое имя листа «%1»").arg(name));
    if (sheetIndex(name) >= 0)
        throw Error(QStringLiteral("Лист «%1» уже есть в книге").arg(name));

    const QString folder = folderOf(d->workbook.name);
    QString part;
    // With two sheets the search starts at sheet3.xml. It skips names already in the package or
    // used by an entry, so if sheet3.xml is taken it settles on sheet4.xml.
    for (int n = int(d->sheets.size()) + 1;; ++n) {
        part = (folder.isEmpty() ? QString() : folder + QLatin1Char('/'))
            + QStringLiteral("worksheets/sheet%1.xml").arg(n);
        const bool used = d->hasPart(part)
            || std::any_of(d->sheets.begin(), d->sheets.end(),
                [&](const SheetEntry &e) { return e.part.compare(part, Qt::CaseInsensitive) == 0; });
        if (!used)
            break;
    }
    XlsxNode &sheetList = d->workbook.root.ensureChild(QStringLiteral("sheets"));
    int sheetId = 0;
    // sheetId is one more than the largest present, so ids 1 and 5 give 6.
    for (XlsxNode *s : childElements(sheetList, QStringLiteral("sheet")))
        sheetId = std::max(sheetId, s->attribute(QStringLiteral("sheetId")).toInt());
    XlsxNode entry = XlsxNode::element(sheetList.prefix() + QStringLiteral("sheet"));
    entry.setAttribute(QStringLiteral("name"), name);
    entry.setAttribute(QStringLiteral("sheetId"), QString::number(sheetId + 1));
    // The sheet element refers to its new relation by id, under the workbook's relations prefix.
    entry.setAttribute(
        d->relationsPrefix() + QStringLiteral(":id"), d->addRelation(QStringLiteral("worksheet"), part));
    sheetList.children.append(entry);
    d->workbook.dirty = true;
    d->addContentType(part, WorksheetType);

    SheetEntry added;
    added.name = name;
    added.part = part;
    // A new sheet starts loaded, empty and dirty, so saveAs writes it even if no cell is set.
    added.loaded = std::make_unique<XlsxSheet>();
    added.dirty = true;
    d->sheets.push_back(std::move(added));
    return int(d->sheets.size()) - 1;
}

XlsxSheet &XlsxWorkbook::worksheet(int sheet)
{
    // Messages count sheets from 1, so index 0 is reported as sheet number 1.
    if (sheet < 0 || size_t(sheet) >= d->sheets.size())
        throw Error(QStringLiteral("В книге %1 нет листа номер %2").arg(native(d->fileName)).arg(sheet + 1));
    SheetEntry &entry = d->sheets[sheet];
    if (!entry.isWorksheet)
        throw Error(QStringLiteral("Лист «%1» книги %2 не является рабочим листом")
                        .arg(entry.name, native(d->fileName)));
    // The first access reads and parses the part; later calls return the same object, on which all
    // changes are made.
    if (!entry.loaded) {
        const std::unique_ptr<QIODevice> device = entry.part.isEmpty() ? nullptr : d->openPart(entry.part);
        if (!device)
            throw damaged(d->fileName, QStringLiteral("нет части листа «%1»").arg(entry.name));
        entry.loaded
            = std::make_unique<XlsxSheet>(XlsxSheet::read(device.get(), entry.part, native(d->fileName)));
    }
    return *entry.loaded;
}

// The first call loads the styles part. When the workbook has none, it creates the standard table,
// places styles.xml beside the workbook part and registers its relation and content type.
XlsxStyles &XlsxWorkbook::styles()
{
    if (!d->styles) {
        if (!d->stylesPart.isEmpty() && d->hasPart(d->stylesPart)) {
            d->styles = XlsxStyles::fromXml(d->readPart(d->stylesPart), native(d->fileName));
        } else {
            d->styles = XlsxStyles::standard();
            d->stylesNew = true;
            d->stylesPart
                = (folderOf(d->workbook.name).isEmpty() ? QString()
                                                        : folderOf(d->workbook.name) + QLatin1Char('/'))
                + QStringLiteral("styles.xml");
            d->addRelation(QStringLiteral("styles"), d->stylesPart);
            d->addContentType(d->stylesPart, StylesType);
        }
    }
    return *d->styles;
}

void XlsxWorkbook::setText(int sheet, int row, int column, const QString &text)
{
    worksheet(sheet).setText(row, column, text);
    // The sheet is marked dirty only after worksheet() has checked the index, so d->sheets[sheet]
    // is in range.
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setNumber(int sheet, int row, int column, double number)
{
    worksheet(sheet).setNumber(row, column, number);
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setDate(int sheet, int row, int column, const QDate &date)
{
    // An invalid date clears the cell instead.
    if (!date.isValid()) {
        clearCell(sheet, row, column);
        return;
    }
    const QDate base1904(1904, 1, 1);
    // On the 1904 calendar the serial counts days from 1 January 1904, and earlier dates give 0. A
    // date without a positive serial falls back to text such as "05.03.1899".
    const double serial
        = d->date1904 ? (date >= base1904 ? double(base1904.daysTo(date)) : 0) : xlsxDaySerial(date);
    if (serial <= 0) {
        setText(sheet, row, column, date.toString(QStringLiteral("dd.MM.yyyy")));
        return;
    }
    XlsxSheet &ws = worksheet(sheet);
    ws.setNumber(row, column, serial);
    // The cell's style gains a date format, so value() later reads the number back as a date.
    ws.setStyle(row, column, styles().withDateFormat(ws.style(row, column)));
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::clearCell(int sheet, int row, int column)
{
    worksheet(sheet).clearValue(row, column);
    d->sheets[sheet].dirty = true;
}

// Converts by cell kind: numbers in a date format become QDate or QDateTime, text and error values
// come back as strings, shared strings come from the table, and formulas give their cached result.
QVariant XlsxWorkbook::value(int sheet, int row, int column)
{
    XlsxSheet &ws = worksheet(sheet);
    const XlsxSheet::Cell *cell = ws.cell(row, column);
    if (!cell)
        return {};
    // A number becomes a date only when its style's format is a date format and the serial
    // converts; otherwise the double is returned.
    auto number = [&](double n) -> QVariant {
        if (styles().isDateFormat(int(cell->style))) {
            const QVariant date = xlsxDateFromSerial(n, d->date1904);
            if (date.isValid())
                return date;
        }
        return n;
    };
    switch (cell->kind) {
    case XlsxSheet::Kind::Blank:
        return {};
    case XlsxSheet::Kind::Number:
        return number(cell->number);
    case XlsxSheet::Kind::Text:
    case XlsxSheet::Kind::ErrorValue:
        return ws.text(*cell);
    case XlsxSheet::Kind::SharedString: {
        // Shared strings are read once, on the first shared-string cell any sheet asks for.
        if (!d->sharedStrings)
            d->loadSharedStrings();
        // The cell's number holds the index into the table; an index past its end throws damaged.
        const qsizetype index = qsizetype(cell->number);
        if (index >= d->sharedStrings->size())
            throw damaged(d->fileName, QStringLiteral("нет общей строки номер %1").arg(index));
        return d->sharedStrings->at(index);
    }
    case XlsxSheet::Kind::Boolean:
        return cell->number != 0;
    case XlsxSheet::Kind::IsoDate: {
        const QString text = ws.text(*cell);
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
        if (moment.isValid())
            return moment.time() == QTime(0, 0) ? QVariant(moment.date()) : QVariant(moment);
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant(text);
    }
    case XlsxSheet::Kind::Formula: {
        // A formula's value is its cached v element, and without one the cell reads as empty. Type
        // "str" and "e" give text, "b" gives a boolean, and anything else is parsed as a number,
        // falling back to the text.
        const XlsxNode *whole = ws.formulaCell(row, column);
        const XlsxNode *v = whole ? whole->child(QStringLiteral("v")) : nullptr;
        if (!v)
            return {};
        const QString type = whole->attribute(QStringLiteral("t"));
        const QString text = v->innerText();
        if (type == QLatin1String("str") || type == QLatin1String("e"))
            return decodeCellText(text);
        if (type == QLatin1String("b"))
            return isTrue(text.trimmed());
        bool ok = false;
        const double n = text.trimmed().toDouble(&ok);
        return ok ? number(n) : QVariant(text);
    }
    }
    return {};
}

int XlsxWorkbook::lastRow(int sheet)
{
    return worksheet(sheet).lastUsedRow();
}

void XlsxWorkbook::setBold(int sheet, const XlsxRange &range, bool bold)
{
    XlsxStyles &table = styles();
    // The function given to restyle maps a cell's current style index, row and column to the index
    // it should have.
    worksheet(sheet).restyle(range, [&](int style, int, int) { return table.withBold(style, bold); });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setFont(int sheet, const XlsxRange &range, const XlsxFontSpec &font)
{
    XlsxStyles &table = styles();
    worksheet(sheet).restyle(range, [&](int style, int, int) { return table.withFont(style, font); });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setBorders(int sheet, const XlsxRange &range, const QList<XlsxEdge> &edges)
{
    // Outer edges apply only to cells on that side of the range, inside edges to the others. Trace
    // with rows 1 to 2, columns 1 to 2 and edges Left plus InsideHorizontal: cell (1,1) gets left
    // and bottom, (2,2) gets only top. A cell with no side keeps its style.
    auto has = [&](XlsxEdge e) { return edges.contains(e); };
    XlsxStyles &table = styles();
    worksheet(sheet).restyle(range, [&](int style, int row, int column) {
        int sides = 0;
        if (column == range.firstColumn ? has(XlsxEdge::Left) : has(XlsxEdge::InsideVertical))
            sides |= XlsxBorderLeft;
        if (column == range.lastColumn ? has(XlsxEdge::Right) : has(XlsxEdge::InsideVertical))
            sides |= XlsxBorderRight;
        if (row == range.firstRow ? has(XlsxEdge::Top) : has(XlsxEdge::InsideHorizontal))
            sides |= XlsxBorderTop;
        if (row == range.lastRow ? has(XlsxEdge::Bottom) : has(XlsxEdge::InsideHorizontal))
            sides |= XlsxBorderBottom;
        return sides ? table.withBorders(style, sides) : style;
    });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::merge(int sheet, const XlsxRange &range)
{
    worksheet(sheet).merge(range);
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setPageLayout(int sheet, bool landscape, bool fitToWidth)
{
    worksheet(sheet).setPageLayout(landscape, fitToWidth);
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setColumnWidth(int sheet, int column, double characters)
{
    // Stored as the file width: 10 characters becomes 10.7109375.
    worksheet(sheet).setColumnWidth(column, fileColumnWidth(characters));
    d->sheets[sheet].dirty = true;
}

double XlsxWorkbook::columnWidth(int sheet, int column)
{
    // Characters are recomputed from the stored file width, and a file width of 0 gives 0.
    return charactersOfFileWidth(worksheet(sheet).columnWidth(column));
}

void XlsxWorkbook::setWrap(int sheet, const XlsxRange &range)
{
    XlsxStyles &table = styles();
    worksheet(sheet).restyle(range, [&](int style, int, int) { return table.withWrap(style); });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setNumberFormat(int sheet, const XlsxRange &range, const QString &code)
{
    XlsxStyles &table = styles();
    worksheet(sheet).restyle(range, [&](int style, int, int) { return table.withNumberFormat(style, code); });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setColumnNumberFormat(int sheet, int column, const QString &code)
{
    XlsxSheet &ws = worksheet(sheet);
    // The new column style is derived from the column's current style index; the other column
    // setters below work the same way.
    ws.setColumnStyle(column, styles().withNumberFormat(ws.columnStyle(column), code));
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setColumnWrap(int sheet, int column)
{
    XlsxSheet &ws = worksheet(sheet);
    ws.setColumnStyle(column, styles().withWrap(ws.columnStyle(column)));
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setHorizontal(int sheet, const XlsxRange &range, const QString &alignment)
{
    XlsxStyles &table = styles();
    worksheet(sheet).restyle(
        range, [&](int style, int, int) { return table.withHorizontal(style, alignment); });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setColumnHorizontal(int sheet, int column, const QString &alignment)
{
    XlsxSheet &ws = worksheet(sheet);
    ws.setColumnStyle(column, styles().withHorizontal(ws.columnStyle(column), alignment));
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setVertical(int sheet, const XlsxRange &range, const QString &alignment)
{
    XlsxStyles &table = styles();
    worksheet(sheet).restyle(
        range, [&](int style, int, int) { return table.withVertical(style, alignment); });
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setColumnIndent(int sheet, int column, const QString &side, int steps)
{
    XlsxSheet &ws = worksheet(sheet);
    ws.setColumnStyle(column, styles().withIndent(ws.columnStyle(column), side, steps));
    d->sheets[sheet].dirty = true;
}

void XlsxWorkbook::setRowHeight(int sheet, int row, double points)
{
    worksheet(sheet).setRowHeight(row, points);
    d->sheets[sheet].dirty = true;
}

double XlsxWorkbook::rowHeight(int sheet, int row)
{
    return worksheet(sheet).rowHeight(row);
}

// Gives rows in the range the height their wrapped text needs. For each row up to the last used
// one it measures every cell that counts. The tallest height over all measured cells is set only
// when some cell takes more than one line.
void XlsxWorkbook::fitRowHeights(int sheet, const XlsxRange &range)
{
    XlsxSheet &ws = worksheet(sheet);
    // Text widths are counted in characters of style 0's font, taken as the workbook's standard
    // font.
    const double standardSize = styles().cellFormat(0).font.size;
    QHash<quint32, XlsxCellFormat> formats;
    // Formats are cached by style index, since many cells share one.
    const auto formatOf = [&](quint32 style) -> const XlsxCellFormat & {
        if (!formats.contains(style))
            formats.insert(style, styles().cellFormat(int(style)));
        return formats[style];
    };
    // The merges are fetched once; areaOf returns the merge holding the cell, or the cell alone.
    const QList<XlsxRange> merged = ws.merges();
    const auto areaOf = [&](int row, int column) {
        for (const XlsxRange &m : merged) {
            if (m.contains(row, column))
                return m;
        }
        return XlsxRange(row, column, row, column);
    };
    // The room for wrapping is the total width of the area's columns. A merge over a 10-character
    // column and a column without a width of its own has 18.43.
    const auto roomOf = [&](const XlsxRange &area) {
        double room = 0;
        for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
            const double characters = columnWidth(sheet, column);
            room += characters > 0 ? characters : XlsxStandardColumnWidth;
        }
        return room;
    };

    // Rows past the last used row hold nothing to measure.
    const int lastRow = std::min(range.lastRow, ws.lastUsedRow());
    for (int row = range.firstRow; row <= lastRow; ++row) {
        double tallest = 0;
        bool wrapsOntoMoreLines = false;
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            const XlsxSheet::Cell *cell = ws.cell(row, column);
            const XlsxRange area = areaOf(row, column);
            // Skipped cells: empty ones, cells of a merge other than its first column, and merges
            // spanning more than one row.
            if (!cell || cell->kind == XlsxSheet::Kind::Blank || area.firstColumn != column
                || area.firstRow != area.lastRow)
                continue;
            const XlsxCellFormat &format = formatOf(cell->style);
            // value() resolves shared strings and cached formula results, so text is measured as
            // it is shown.
            const QVariant shown = value(sheet, row, column);
            // Only wrapped text counts lines; numbers, dates and unwrapped text take one line of
            // their font.
            const int lines = format.wrap && shown.typeId() == QMetaType::QString
                ? xlsxWrappedLines(shown.toString(), format.font, standardSize, roomOf(area))
                : 1;
            wrapsOntoMoreLines = wrapsOntoMoreLines || lines > 1;
            // tallest includes one-line cells, so a single line in a large font and a wrapped cell
            // in a small font give the row the larger of their two heights.
            tallest = std::max(tallest, xlsxLinesHeight(lines, format.font));
        }
        // Rows where nothing wraps onto several lines keep whatever height they had.
        if (wrapsOntoMoreLines)
            setRowHeight(sheet, row, tallest);
    }
}

XlsxCellFormat XlsxWorkbook::cellFormat(int sheet, int row, int column)
{
    return styles().cellFormat(worksheet(sheet).style(row, column));
}

QList<XlsxRange> XlsxWorkbook::merges(int sheet)
{
    return worksheet(sheet).merges();
}

void XlsxWorkbook::setPrintArea(int sheet, const XlsxRange &range)
{
    // worksheet() is called first so that an index that is not a worksheet of the book throws
    // before the defined name is written.
    worksheet(sheet);
    d->setPrintArea(sheet, range);
}

std::optional<XlsxRange> XlsxWorkbook::printArea(int sheet) const
{
    return d->printArea(sheet);
}

void XlsxWorkbook::setPrintTitleRows(int sheet, int firstRow, int lastRow)
{
    worksheet(sheet);
    checkXlsxCell(firstRow, 1);
    checkXlsxCell(lastRow, 1);
    // Rows 5 to 6 of sheet "Data" give "'Data'!$5:$6", which printTitleRows parses back.
    d->setDefinedName(PrintTitlesName, sheet,
        quotedSheetName(d->sheets[sheet].name) + QStringLiteral("!$") + QString::number(firstRow)
            + QStringLiteral(":$") + QString::number(lastRow));
}

// nullopt unless the sheet's print titles name whole rows in the "$5:$6" form.
std::optional<XlsxRange> XlsxWorkbook::printTitleRows(int sheet) const
{
    XlsxRange range;
    const XlsxNode *n = d->definedName(PrintTitlesName, sheet);
    if (n && parseRowsReference(n->innerText(), &range))
        return range;
    return std::nullopt;
}

void XlsxWorkbook::saveAs(const QString &path)
{
    // Print areas are stretched first so the workbook part written next already holds them.
    d->stretchPrintAreas();
    d->write(path);
}

// Only dirty sheets are looked at, and a sheet becomes dirty only through addSheet or after
// worksheet() loads it, so loaded is set. An area A1:T5 on a sheet now used to row 12 becomes
// A1:T12; areas are never shrunk.
void XlsxWorkbook::Private::stretchPrintAreas()
{
    for (size_t i = 0; i < sheets.size(); ++i) {
        const std::optional<XlsxRange> area = printArea(int(i));
        if (!area || !sheets[i].dirty)
            continue;
        const int lastRow = sheets[i].loaded->lastUsedRow();
        if (lastRow > area->lastRow)
            setPrintArea(int(i), XlsxRange(area->firstRow, area->firstColumn, lastRow, area->lastColumn));
    }
}

void XlsxWorkbook::Private::write(const QString &path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    auto failed = [&](const QString &reason) {
        return Error(QStringLiteral("Не удалось записать файл %1: %2").arg(native(path), reason));
    };
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw failed(QStringLiteral("нет папки %1 и создать её нельзя").arg(native(folder)));
    // Leftovers are cleared before this write creates its own staging files, which are younger
    // than a minute in any case.
    removeStagingLeftovers(target);

    const QString staging = stagingPrefix(target);
    QTemporaryFile package(staging + QStringLiteral("XXXXXX"));
    // The staging package starts as a copy of the original bytes, so untouched members are kept as
    // they were and only stored parts change; a new workbook writes zero bytes here.
    if (!package.open() || package.write(source) != source.size() || !package.flush())
        throw failed(package.errorString());
    package.close();

    // Written files are readable by all, as the folder's other files are.
    package.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    int zipError = 0;
    // A new workbook's empty staging file is opened with ZIP_TRUNCATE, while an opened workbook's
    // copy is opened as it stands; the archive is discarded on any throw before zip_close
    // succeeds.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(QFile::encodeName(package.fileName()).constData(), source.isEmpty() ? ZIP_TRUNCATE : 0,
            &zipError),
        &zip_discard);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        throw failed(reason);
    }
    zip_t *out = archive.get();
    // What the archive reads only when it is closed stays alive until then.
    std::vector<std::unique_ptr<QTemporaryFile>> sheetFiles;
    std::vector<std::unique_ptr<PackedMember>> packedSheets;
    std::vector<QByteArray> buffers;
    // A member replaced in place keeps its compression method, and libzip
    // then drops the level asked for and packs at its slowest. A member
    // wanted at a level of its own (0: the default) is therefore deleted and
    // added anew, at the package's end; the others are replaced in place, so
    // that [Content_Types].xml stays first, where readers telling a file's
    // type look for it.
    auto put = [&](const QString &name, zip_source_t *src, zip_uint32_t level) {
        if (!src)
            throw failed(QString::fromLocal8Bit(zip_strerror(out)));
        const QByteArray utf8 = name.toUtf8();
        zip_int64_t index = zip_name_locate(out, utf8.constData(), ZIP_FL_NOCASE);
        bool stored = false;
        if (index >= 0 && level == 0)
            stored = zip_file_replace(out, zip_uint64_t(index), src, 0) == 0;
        else if (index < 0 || zip_delete(out, zip_uint64_t(index)) == 0)
            stored = (index = zip_file_add(out, utf8.constData(), src, ZIP_FL_ENC_UTF_8)) >= 0;
        if (!stored) {
            // A source that the archive did not take is freed here before throwing.
            zip_source_free(src);
            throw failed(QString::fromLocal8Bit(zip_strerror(out)));
        }
        zip_set_file_compression(out, zip_uint64_t(index), ZIP_CM_DEFLATE, level);
    };
    auto putBytes = [&](const QString &name, QByteArray bytes) {
        // The bytes are moved into buffers, which keep them until zip_close reads them, because
        // the buffer source refers to them without copying.
        buffers.push_back(std::move(bytes));
        const QByteArray &kept = buffers.back();
        put(name, zip_source_buffer(out, kept.constData(), zip_uint64_t(kept.size()), 0), 0);
    };

    QStringList removedParts;
    // The calculation chain is dropped only when some sheet changed; an untouched workbook keeps
    // it.
    const bool anySheetChanged
        = std::any_of(sheets.begin(), sheets.end(), [](const SheetEntry &e) { return e.dirty; });
    if (anySheetChanged)
        removeCalculationChain(&removedParts);
    // Stored in this order, and only when dirty: content types, package relations, workbook,
    // workbook relations.
    for (XmlPart *part : { &contentTypes, &packageRelations, &workbook, &workbookRelations }) {
        if (part->dirty)
            putBytes(part->name, serializeXlsxPart(part->root));
    }
    // The styles part is stored when it was created here or modified; otherwise the original
    // member stays.
    if (styles && (stylesNew || styles->isModified()))
        putBytes(stylesPart, styles->toXml());
    for (const SheetEntry &entry : sheets) {
        if (!entry.dirty)
            continue;
        // Each dirty sheet is deflated into its own hidden staging file beside the target and
        // closed, so the source callback can reopen it when zip_close reads it.
        auto file = std::make_unique<QTemporaryFile>(staging + QStringLiteral("sheet.XXXXXX"));
        if (!file->open())
            throw failed(file->errorString());
        XlsxDeflateWriter packed(file.get(), XlsxSheetDeflateLevel);
        if (!entry.loaded->write(packed) || !file->flush())
            throw failed(file->errorString());
        file->close();
        packedSheets.push_back(std::make_unique<PackedMember>(file->fileName(), packed));
        // If put throws, the sheet's staging file is removed when its QTemporaryFile goes out of
        // scope, since it has not yet moved into sheetFiles.
        put(entry.part, packedSheets.back()->source(out), XlsxSheetDeflateLevel);
        sheetFiles.push_back(std::move(file));
    }
    // Removed parts are deleted after all other members are stored; a name no longer in the
    // archive is skipped.
    for (const QString &name : removedParts) {
        const zip_int64_t index = zip_name_locate(out, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index >= 0)
            zip_delete(out, zip_uint64_t(index));
    }
    // On failure the archive is still owned by archive and gets discarded, and the staging files
    // are removed by their QTemporaryFile destructors.
    if (zip_close(out) < 0)
        throw failed(QString::fromLocal8Bit(zip_strerror(out)));
    // A successful zip_close has already freed the archive, so ownership is dropped without
    // calling zip_discard.
    archive.release(); // closed and freed

    std::error_code error;
    // std::filesystem::rename replaces an existing target file. The staging package sits in the
    // target's own folder, so this is a rename within one folder.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(package.fileName()).toStdString()),
        std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), error);
    // On a failed rename the staging package is removed along with its QTemporaryFile.
    if (error)
        throw failed(QString::fromLocal8Bit(error.message().c_str()));
    package.setAutoRemove(false);
}
