/*
 * Reads, updates in place and writes fixed-width dBASE tables whose text is in code page 866 or
 * 1251. DbfTable parses the header and field descriptors once, when it is constructed. It then
 * reads records either one at a time into a single reused buffer or in chunks for forEach and
 * select. The DbfRecord it hands out only points into those bytes and is decoded on demand through
 * the table's DbfCodec. Changes to an existing table go through a second read-write handle opened
 * on the first change, while DbfWriter builds a new file sequentially, reserving the header's
 * bytes up front and filling them in commit() once all records are known.
 */
#include "platform/Dbf.h"
#include "platform/LittleEndian.h"

#include "platform/Clock.h"
#include "platform/DbfCodec.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <bit>
#include <charconv>
#include <cstring>

namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
// Reads and writes are batched to about this many bytes: forEach reads as many whole records as
// fit, and DbfWriter flushes its pending bytes once they reach it.
constexpr qint64 kChunkBytes = 256 * 1024;
// Values of header byte 29 that pageOfLanguageDriver maps to code pages; the writer emits only
// kLanguage866 and kLanguage1251.
constexpr unsigned char kLanguage866 = 0x26;
constexpr unsigned char kLanguage866Alt = 0x65;
constexpr unsigned char kLanguage1251 = 0xC9;

// An unknown driver byte gives nullopt, so the caller's page or the 866 default decides.
std::optional<CodePage> pageOfLanguageDriver(unsigned char driver)
{
    if (driver == kLanguage866 || driver == kLanguage866Alt)
        return CodePage::Cp866;
    if (driver == kLanguage1251)
        return CodePage::Cp1251;
    return std::nullopt;
}

// Linear, case-insensitive scan; when two fields share a name, the first one wins.
int fieldIndexIn(const QList<DbfField> &fields, QStringView name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// High bit set in each byte of w that is neither a blank nor a NUL.
quint64 nonBlankBytes(quint64 w)
{
    constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // For each byte, (v & 0x7F) + 0x7F sets the high bit unless the low seven bits are all zero,
    // and it cannot carry into the next byte. Or-ing in v and the low bits and then inverting
    // leaves the high bit set exactly where the byte is 0x00.
    auto zeroBytes = [](quint64 v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
    // XOR with blanks turns each 0x20 byte into zero, so the second test finds blanks; only bytes
    // that are in neither set keep their high bit.
    return ~(zeroBytes(w) | zeroBytes(w ^ 0x2020202020202020ULL)) & ~kLow7;
}

// Without trailing blanks and NULs, looking at eight bytes at a time.
QByteArrayView trimmedRight(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    auto endOfLastNonBlank = [](qsizetype wordStart, quint64 flags) {
        // A little-endian load puts memory byte k in bits 8k..8k+7, so the highest flag, at bit
        // 8k+7, gives k, and the result is one past it. For "AB" plus six blanks the flags are
        // bits 7 and 15, countl_zero is 48, (63-48)/8 = 1, and the end is 2.
        return wordStart + (63 - std::countl_zero(flags)) / 8 + 1;
    };
    // Scans whole words from the end backwards, and the first word with a non-blank byte ends the
    // scan. For 11 bytes of "AB" plus nine blanks, bytes 3..10 are all blank, which leaves n = 3
    // for the head.
    for (; n >= 8; n -= 8) {
        if (const quint64 flags = nonBlankBytes(qFromLittleEndian<quint64>(p + n - 8)))
            return bytes.first(endOfLastNonBlank(n - 8, flags));
    }
    quint64 head = 0;        // the first n bytes; the others read as NULs
    if (bytes.size() >= 8) { // one word over the field's start, the bytes already seen dropped
        // n is below 8 here, so the mask keeps the low n bytes, which are the first n in memory;
        // with n = 0 the mask is zero and the head is empty.
        head = qFromLittleEndian<quint64>(p) & ((quint64(1) << (8 * n)) - 1);
    } else {
        // A field shorter than eight bytes cannot be read as one word, so its bytes are gathered
        // one at a time.
        for (qsizetype i = 0; i < n; ++i)
            head |= quint64(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    if (const quint64 flags = nonBlankBytes(head))
        return bytes.first(endOfLastNonBlank(0, flags));
    // A field of only blanks and NULs gives an empty view.
    return bytes.first(0);
}

QByteArrayView trimmedBoth(QByteArrayView bytes)
{
    bytes = trimmedRight(bytes);
    qsizetype start = 0;
    // Only leading blanks are dropped on the left; a NUL there stays.
    while (start < bytes.size() && bytes[start] == ' ')
        ++start;
    return bytes.sliced(start);
}

// A value in the stored form of its field: exactly the field's width.
QByteArray formatValue(const DbfField &field, const QVariant &value, const DbfCodec &codec)
{
    // Starts as all blanks, so a null or invalid value stores a blank field whatever the type.
    QByteArray out(field.length, ' ');
    if (!value.isValid() || value.isNull())
        return out;
    auto leftJustified = [&](QByteArrayView bytes) {
        std::memcpy(out.data(), bytes.data(), std::min<qsizetype>(bytes.size(), out.size()));
    };
    auto rightJustified = [&](QByteArrayView bytes) {
        // Numbers are never truncated: a value wider than the field throws instead of losing its
        // leading digits.
        if (bytes.size() > out.size())
            throw Error(QStringLiteral("Значение %1 не помещается в поле %2 (ширина %3)")
                            .arg(QString::fromLatin1(bytes), field.name)
                            .arg(field.length));
        std::memcpy(out.data() + out.size() - bytes.size(), bytes.data(), bytes.size());
    };
    switch (field.type) {
    case 'D': {
        // Only a QDate counts as a date. An invalid QDate stores blanks, as does text that is
        // empty after trimming, while any other non-empty value throws.
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : QDate();
        if (d.isValid())
            leftJustified(d.toString(QStringLiteral("yyyyMMdd")).toLatin1());
        else if (value.typeId() != QMetaType::QDate && !value.toString().trimmed().isEmpty())
            throw Error(QStringLiteral("Значение %1 не является датой для поля %2")
                            .arg(value.toString(), field.name));
        return out;
    }
    case 'L':
        // A bool becomes T or F; anything else stores the first character of its trimmed text, so
        // "yes" stores y.
        if (value.typeId() == QMetaType::Bool)
            out[0] = value.toBool() ? 'T' : 'F';
        else
            leftJustified(value.toString().trimmed().toLatin1().left(1));
        return out;
    case 'N':
    case 'F': {
        // Text is stored as given, right-aligned and unchecked, so a string that is not a number
        // still lands in the field as long as it fits.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                rightJustified(text.toLatin1());
            return out;
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("Значение %1 не является числом для поля %2")
                            .arg(value.toString(), field.name));
        // Rounds to the field's decimals: 3.14159 in a field of width 8 with 2 decimals becomes
        // "3.14", stored as four blanks followed by 3.14.
        rightJustified(QByteArray::number(number, 'f', field.decimals));
        return out;
    }
    default:
        // Character fields and any other type are encoded in the table's code page and cut
        // silently at the field's width.
        leftJustified(codec.encode(value.toString()));
        return out;
    }
}

QString dbfProblem(const QString &path, const QString &problem)
{
    return QStringLiteral("Файл %1 повреждён: %2").arg(QDir::toNativeSeparators(path), problem);
}

} // namespace

// ---------------------------------------------------------------- DbfRecord

QByteArrayView DbfRecord::rawTrimmed(int field) const
{
    return trimmedRight(raw(field));
}

QString DbfRecord::text(int field) const
{
    QString out;
    text(field, out);
    return out;
}

void DbfRecord::text(int field, QString &out) const
{
    // Decodes only up to the last non-blank byte, giving one UTF-16 unit per byte.
    m_table->codec().decode(rawTrimmed(field), out);
}

QDate DbfRecord::date(int field) const
{
    const QByteArrayView bytes = raw(field);
    // A field narrower than eight bytes cannot hold YYYYMMDD, so it reads as no date.
    if (bytes.size() < 8)
        return {};
    int parts[3] = { 0, 0, 0 };
    const int widths[3] = { 4, 2, 2 };
    int pos = 0;
    // Reads four, two and two digits into year, month and day. Any non-digit, a blank included,
    // gives an invalid date, and QDate itself rejects a month of 13 or a day past the end of the
    // month.
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++pos) {
            const char c = bytes[pos];
            if (c < '0' || c > '9')
                return {};
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    return QDate(parts[0], parts[1], parts[2]);
}

std::optional<double> DbfRecord::numeric(int field) const
{
    const QByteArrayView bytes = trimmedBoth(raw(field));
    if (bytes.isEmpty())
        return std::nullopt;
    double value = 0;
    const char *begin = bytes.data();
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    if (*begin == '+')
        ++begin;
    const auto [end, ec] = std::from_chars(begin, bytes.data() + bytes.size(), value);
    // The whole trimmed text must parse: " 12.50" gives 12.5, while "12,50" stops at the comma and
    // gives nullopt.
    if (ec != std::errc() || end != bytes.data() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<bool> DbfRecord::logical(int field) const
{
    const QByteArrayView bytes = raw(field);
    if (bytes.isEmpty())
        return std::nullopt;
    // Only the first byte counts; '?', a blank or any other byte gives nullopt.
    switch (bytes[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return std::nullopt;
    }
}

QString DbfRecord::displayText(int field) const
{
    switch (m_fields[field].type) {
    case 'D': {
        const QDate d = date(field);
        // A date that does not parse is shown as its trimmed text instead of disappearing.
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : text(field).trimmed();
    }
    case 'N':
    case 'F':
    case 'L':
        // Numbers and logicals are shown as stored, without going through the codec.
        return QString::fromLatin1(trimmedBoth(raw(field)));
    default:
        return text(field);
    }
}

// ---------------------------------------------------------------- DbfTable

DbfTable::DbfTable(const QString &path, std::optional<CodePage> page)
    : m_path(path)
    , m_file(new QFile(path))
{
    // The read handle is unbuffered, so each record read goes to the file itself, including bytes
    // written through the separate write handle.
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), m_file->errorString()));
    readHeader(page);
}

DbfTable::~DbfTable() = default;
DbfTable::DbfTable(DbfTable &&) noexcept = default;
DbfTable &DbfTable::operator=(DbfTable &&) noexcept = default;

CodePage DbfTable::codePage() const
{
    return m_codec->page();
}

void DbfTable::fail(const QString &problem) const
{
    throw Error(dbfProblem(m_path, problem));
}

void DbfTable::readHeader(std::optional<CodePage> page)
{
    const qint64 fileSize = m_file->size();
    if (fileSize < kHeaderSize)
        fail(QStringLiteral("файл короче заголовка (%1 байт)").arg(fileSize));
    // Descriptors may run past the length the header claims; read enough to see.
    const qint64 headerBytes = std::min<qint64>(fileSize, kHeaderSize + 0x10000);
    QByteArray header(headerBytes, Qt::Uninitialized);
    readAt(0, header.data(), headerBytes);
    const char *h = header.constData();

    // Header layout as read: the record count as a 32-bit little-endian value at offset 4, the
    // header and record lengths as 16-bit values at 8 and 10, and the language driver at 29.
    m_count = u32At(h + 4);
    m_headerLength = u16At(h + 8);
    m_recordLength = u16At(h + 10);
    const std::optional<CodePage> filePage = pageOfLanguageDriver(static_cast<unsigned char>(h[29]));
    // A page given by the caller overrides the file's driver byte, and an unrecognised driver
    // falls back to 866.
    m_codec = &DbfCodec::forPage(page.value_or(filePage.value_or(CodePage::Cp866)));

    qint64 pos = kHeaderSize;
    // Field offsets start at 1 because byte 0 of every record is the deletion mark.
    int offset = 1;
    for (;; pos += kDescriptorSize) {
        if (pos >= headerBytes)
            fail(QStringLiteral("нет конца описания полей"));
        // Descriptors are 32 bytes each, starting at offset 32 and running until a carriage return
        // (or line feed) appears where the next descriptor would start.
        if (h[pos] == '\r' || h[pos] == '\n')
            break;
        if (pos + kDescriptorSize > headerBytes)
            fail(QStringLiteral("описание полей обрезано"));
        const char *d = h + pos;
        DbfField f;
        // The name is at most 11 bytes, cut at the first NUL.
        f.name = QString::fromLatin1(d, qstrnlen(d, 11)).trimmed();
        f.type = char(QChar::toUpper(uint(static_cast<unsigned char>(d[11]))));
        f.length = static_cast<unsigned char>(d[16]);
        f.decimals = static_cast<unsigned char>(d[17]);
        if (f.type == 'C') { // Clipper keeps the high byte of a long width in the decimals
            // For example, a width byte of 0x2C with decimals 1 gives 44 + 256 = 300.
            f.length += f.decimals * 256;
            f.decimals = 0;
        }
        f.offset = offset;
        offset += f.length;
        m_fields.append(f);
    }
    if (m_fields.isEmpty())
        fail(QStringLiteral("в нём нет ни одного поля"));
    // pos is now the terminator's offset; with two fields it is 96, so the header must claim at
    // least that many bytes.
    if (m_headerLength < pos)
        fail(QStringLiteral("длина заголовка (%1) меньше описания полей (%2)").arg(m_headerLength).arg(pos));
    // offset is one past the last field, so the record must hold the deletion byte plus every
    // field's width. This also keeps m_recordLength at least 1 for the divisions below and in
    // forEach.
    if (m_recordLength < offset)
        fail(
            QStringLiteral("длина записи (%1) меньше суммы длин полей (%2)").arg(m_recordLength).arg(offset));
    const qint64 room = fileSize - m_headerLength;
    if (room < 0)
        fail(QStringLiteral("файл короче заголовка (%1 байт при длине заголовка %2)")
                 .arg(fileSize)
                 .arg(m_headerLength));
    // A count larger than the bytes after the header can hold is rejected, so every record number
    // up to m_count can be read in full; extra trailing bytes, such as the end mark, are allowed.
    if (qint64(m_count) * m_recordLength > room)
        fail(QStringLiteral("число записей в заголовке (%1) больше, чем помещается в файле (%2)")
                 .arg(m_count)
                 .arg(room / m_recordLength));
    // record() reads into this one buffer, which is why a record it returns is valid only until
    // the next read.
    m_recordBuffer.resize(m_recordLength);
}

void DbfTable::readAt(qint64 pos, char *dst, qint64 size) const
{
    // A short read is treated like a failed one, so no caller goes on with a partly filled buffer.
    if (!m_file->seek(pos) || m_file->read(dst, size) != size)
        fail(QStringLiteral("не удалось прочитать %1 байт с позиции %2").arg(size).arg(pos));
}

int DbfTable::fieldIndex(QStringView name) const
{
    return fieldIndexIn(m_fields, name);
}

int DbfTable::requireField(QStringView name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("В файле %1 нет поля %2").arg(QDir::toNativeSeparators(m_path), name));
    return i;
}

DbfRecord DbfTable::record(quint32 recno) const
{
    // Record numbers run from 1 to m_count, and deleted records are returned like live ones.
    if (recno < 1 || recno > m_count)
        throw Error(QStringLiteral("В файле %1 нет записи %2 (записей %3)")
                        .arg(QDir::toNativeSeparators(m_path))
                        .arg(recno)
                        .arg(m_count));
    readAt(m_headerLength + qint64(recno - 1) * m_recordLength, m_recordBuffer.data(), m_recordLength);
    return DbfRecord(this, m_fields.constData(), m_recordBuffer.constData(), recno);
}

void DbfTable::forEach(const std::function<bool(const DbfRecord &)> &visit) const
{
    // Records per read: with 100-byte records that is 262144 / 100 = 2621, and never fewer than
    // one, even when a single record exceeds 256 KiB.
    const quint32 perChunk = quint32(std::max<qint64>(1, kChunkBytes / m_recordLength));
    // The buffer is sized once for the largest chunk; an empty table gets an empty buffer, and the
    // loop below does not run.
    QByteArray chunk(qint64(std::min(perChunk, m_count)) * m_recordLength, Qt::Uninitialized);
    for (quint32 first = 1; first <= m_count;) {
        const quint32 n = std::min(perChunk, m_count - first + 1);
        readAt(m_headerLength + qint64(first - 1) * m_recordLength, chunk.data(), qint64(n) * m_recordLength);
        for (quint32 i = 0; i < n; ++i) {
            const char *data = chunk.constData() + qint64(i) * m_recordLength;
            // Records marked deleted are skipped and never reach the visitor.
            if (data[0] == '*')
                continue;
            // The record points into chunk, which the next read overwrites, so it must not be kept
            // past the visit.
            if (!visit(DbfRecord(this, m_fields.constData(), data, first + i)))
                return;
        }
        first += n;
    }
}

QList<quint32> DbfTable::select(const std::function<bool(const DbfRecord &)> &accept) const
{
    QList<quint32> found;
    // The visitor always returns true, so every live record is tested.
    forEach([&](const DbfRecord &r) {
        if (accept(r))
            found.append(r.recno());
        return true;
    });
    return found;
}

QFile &DbfTable::writeFile()
{
    // The write handle is opened only on the first change, so read-only use never needs write
    // access to the file.
    if (!m_writeFile) {
        auto file = std::make_unique<QFile>(m_path);
        if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw Error(QStringLiteral("Не удалось открыть файл %1 для записи: %2")
                            .arg(QDir::toNativeSeparators(m_path), file->errorString()));
        m_writeFile = std::move(file);
    }
    return *m_writeFile;
}

void DbfTable::writeAt(qint64 pos, QByteArrayView bytes, const QString &what)
{
    QFile &file = writeFile();
    if (!file.seek(pos) || file.write(bytes.data(), bytes.size()) != bytes.size())
        throw Error(QStringLiteral("Не удалось записать %1 в файл %2: %3")
                        .arg(what, QDir::toNativeSeparators(m_path), file.errorString()));
}

void DbfTable::setValue(quint32 recno, int field, const QVariant &value)
{
    if (recno < 1 || recno > m_count)
        throw Error(
            QStringLiteral("В файле %1 нет записи %2").arg(QDir::toNativeSeparators(m_path)).arg(recno));
    const DbfField &f = m_fields.at(field);
    // formatValue returns exactly the field's width, so neighbouring fields and records keep their
    // bytes.
    const QByteArray bytes = formatValue(f, value, *m_codec);
    writeAt(m_headerLength + qint64(recno - 1) * m_recordLength + f.offset, bytes,
        QStringLiteral("поле %1").arg(f.name));
}

quint32 DbfTable::appendRecord(const QVariantList &values)
{
    // The count is stored in 32 bits, so one more record would wrap.
    if (m_count == 0xFFFFFFFFu)
        fail(QStringLiteral("слишком много записей"));
    // Starts as blanks, so byte 0 marks the record live and fields without a value stay blank;
    // values beyond the last field are ignored.
    QByteArray record(m_recordLength, ' ');
    for (int i = 0; i < m_fields.size() && i < values.size(); ++i) {
        const DbfField &f = m_fields[i];
        // Character fields are encoded and cut to width directly; other types go through
        // formatValue and may throw.
        const QByteArray bytes = f.type == 'C' ? m_codec->encode(values[i].toString()).left(f.length)
                                               : formatValue(f, values[i], *m_codec);
        std::memcpy(record.data() + f.offset, bytes.constData(), bytes.size());
    }
    // The end-of-file mark follows the new record, at exactly the position where the next appended
    // record is written, so the next append overwrites it.
    record.append('\x1A');
    const quint32 recno = m_count + 1;
    // The record and the end mark first, the count last: a failure between leaves the file as it was.
    writeAt(m_headerLength + qint64(m_count) * m_recordLength, record, QStringLiteral("запись"));
    char count[4];
    putU32(count, recno);
    writeAt(4, QByteArrayView(count, 4), QStringLiteral("заголовок"));
    m_count = recno;
    return recno;
}

void DbfTable::setDeleted(quint32 recno, bool deleted)
{
    if (recno < 1 || recno > m_count)
        throw Error(
            QStringLiteral("В файле %1 нет записи %2").arg(QDir::toNativeSeparators(m_path)).arg(recno));
    // Only byte 0 of the record changes.
    writeAt(m_headerLength + qint64(recno - 1) * m_recordLength, deleted ? "*" : " ",
        QStringLiteral("отметку удаления"));
}

// ---------------------------------------------------------------- DbfWriter

namespace {

QString badField(const DbfField &f, const QString &problem)
{
    return QStringLiteral("Неверное описание поля %1: %2").arg(f.name, problem);
}

void checkField(const DbfField &f)
{
    // Names may use only ASCII letters, digits and the underscore, compared in upper case.
    static const QString allowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    if (f.name.isEmpty() || f.name.size() > 10)
        throw Error(badField(f, QStringLiteral("имя должно быть от 1 до 10 символов")));
    for (QChar c : f.name) {
        if (!allowed.contains(c.toUpper()))
            throw Error(badField(f, QStringLiteral("недопустимый символ в имени")));
    }
    bool ok = false;
    switch (f.type) {
    case 'C':
        // A character width of up to 0xFFFF fits because commit splits it over the length byte and
        // the decimals byte.
        ok = f.length >= 1 && f.length <= 0xFFFF;
        break;
    case 'N':
    case 'F':
        // The decimals must leave room for the point and at least one digit before it, so a width
        // of 8 allows up to 6 decimals.
        ok = f.length >= 1 && f.length <= 20 && f.decimals >= 0
            && (f.decimals == 0 || f.decimals < f.length - 1);
        break;
    case 'D':
        ok = f.length == 8;
        break;
    case 'L':
        ok = f.length == 1;
        break;
    default:
        // Any other type, M included, cannot be written.
        throw Error(badField(f, QStringLiteral("тип %1 не поддерживается").arg(QLatin1Char(f.type))));
    }
    if (!ok)
        throw Error(badField(f, QStringLiteral("недопустимая длина %1.%2").arg(f.length).arg(f.decimals)));
}

} // namespace

DbfWriter::DbfWriter(const QString &path, QList<DbfField> fields, CodePage page)
    : m_path(path)
    , m_file(new QSaveFile(path))
    , m_codec(&DbfCodec::forPage(page))
    , m_fields(std::move(fields))
{
    if (m_fields.isEmpty())
        throw Error(QStringLiteral("Файл %1: не заданы поля").arg(QDir::toNativeSeparators(path)));
    int offset = 1;
    for (DbfField &f : m_fields) {
        // Names are upper-cased before the check, so lower-case input is accepted and stored in
        // upper case.
        f.name = f.name.toUpper();
        checkField(f);
        f.offset = offset;
        offset += f.length;
    }
    // The record length is stored in 16 bits.
    if (offset > 0xFFFF)
        throw Error(QStringLiteral("Файл %1: запись длиннее 65535 байт").arg(QDir::toNativeSeparators(path)));
    m_recordLength = offset;
    // One 32-byte descriptor per field follows the 32-byte header, plus the terminator byte: three
    // fields give 32 + 96 + 1 = 129.
    m_headerLength = kHeaderSize + kDescriptorSize * int(m_fields.size()) + 1;
    if (m_headerLength > 0xFFFF)
        throw Error(QStringLiteral("Файл %1: слишком много полей").arg(QDir::toNativeSeparators(path)));
    if (!m_file->open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Не удалось создать файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), m_file->errorString()));
    // These zeros hold the header's place so that records land at their final offsets; commit
    // seeks back and overwrites them.
    m_pending = QByteArray(m_headerLength, '\0'); // the header proper is written on commit
    m_record = QByteArray(m_recordLength, ' ');
}

DbfWriter::~DbfWriter() = default;

void DbfWriter::fail(const QString &problem) const
{
    throw Error(
        QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(m_path), problem));
}

int DbfWriter::fieldIndex(QStringView name) const
{
    return fieldIndexIn(m_fields, name);
}

void DbfWriter::setValue(int field, const QVariant &value)
{
    const DbfField &f = m_fields.at(field);
    const QByteArray bytes = formatValue(f, value, *m_codec);
    // formatValue returns exactly f.length bytes, so the copy fills the whole field.
    std::memcpy(m_record.data() + f.offset, bytes.constData(), f.length);
}

void DbfWriter::setText(int field, QStringView text)
{
    const DbfField &f = m_fields.at(field);
    if (f.type != 'C') {
        // Non-character fields go through formatValue as a string, so a numeric field gets the
        // text as given, right-aligned.
        setValue(field, text.toString());
        return;
    }
    setRaw(field, m_codec->encode(text));
}

void DbfWriter::setRaw(int field, QByteArrayView bytes)
{
    const DbfField &f = m_fields.at(field);
    char *dst = m_record.data() + f.offset;
    const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
    std::memcpy(dst, bytes.data(), n);
    // Shorter input is padded with blanks, and longer input is cut at the width without an error.
    std::memset(dst + n, ' ', f.length - n);
}

void DbfWriter::appendRecord(bool deleted)
{
    if (m_count == 0xFFFFFFFFu)
        fail(QStringLiteral("слишком много записей"));
    // The deletion byte is set at append time, replacing whatever byte 0 held.
    m_record[0] = deleted ? '*' : ' ';
    m_pending.append(m_record);
    // Reset so the next record starts blank.
    m_record.fill(' ');
    ++m_count;
    // Buffered records are written out once about 256 KiB accumulate; the first flush also carries
    // the header placeholder.
    if (m_pending.size() >= kChunkBytes)
        flush();
}

void DbfWriter::flush()
{
    // QSaveFile writes into a temporary file, so a failure here leaves the file at m_path
    // untouched.
    if (m_file->write(m_pending) != m_pending.size())
        fail(m_file->errorString());
    m_pending.clear();
}

void DbfWriter::commit()
{
    // The end-of-file mark follows the last record.
    m_pending.append('\x1A');
    flush();
    QByteArray header(m_headerLength, '\0');
    char *h = header.data();
    const QDate today = Clock::today();
    h[0] = 0x03;
    // Bytes 1 to 3 hold the date of writing, with the year counted from 1900: the year 2000 is
    // stored as 100.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    // These are the same offsets that readHeader reads back.
    putU32(h + 4, m_count);
    putU16(h + 8, quint32(m_headerLength));
    putU16(h + 10, quint32(m_recordLength));
    h[29] = char(m_codec->page() == CodePage::Cp866 ? kLanguage866 : kLanguage1251);
    for (int i = 0; i < m_fields.size(); ++i) {
        const DbfField &f = m_fields[i];
        char *d = h + kHeaderSize + i * kDescriptorSize;
        // The name, already checked to be ASCII and at most 10 characters, is copied without a
        // terminator; the zero-filled header supplies the NULs after it.
        const QByteArray name = f.name.toLatin1();
        std::memcpy(d, name.constData(), name.size());
        d[11] = f.type;
        if (f.type == 'C') {
            // The width's high byte goes into the decimals byte, as readHeader expects: 300 is
            // stored as 0x2C and 1.
            d[16] = char(f.length & 0xFF);
            d[17] = char(f.length >> 8);
        } else {
            d[16] = char(f.length);
            d[17] = char(f.decimals);
        }
    }
    // This is the descriptor terminator that readHeader stops at.
    h[m_headerLength - 1] = '\r';
    if (!m_file->seek(0) || m_file->write(header) != header.size())
        fail(m_file->errorString());
    // Only here does the new file replace the one at m_path.
    if (!m_file->commit())
        fail(m_file->errorString());
}
