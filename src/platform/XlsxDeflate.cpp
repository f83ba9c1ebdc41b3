/*
 * Packs workbook parts as raw deflate, and lets sheet rows be packed early and joined into a
 * part's stream later. XlsxDeflateStream wraps one zlib deflate state. XlsxPieceStore resets that
 * state for each piece, packs the bytes with a sync flush into a temporary file, and records
 * offset, sizes and CRC; load inflates a piece back. XlsxDeflateWriter packs plain bytes into one
 * output stream and copies stored pieces in verbatim, after cutting its history with a full flush.
 * It combines CRCs and sizes as it goes, and finish must come last to write the final block.
 */
#include "platform/XlsxDeflate.h"

#include "platform/Error.h"

#include <QDir>
#include <QTemporaryFile>
#include <functional>
#include <zlib.h>

namespace {

// Size of the stack buffers used for deflate output and for copying pieces.
constexpr qsizetype BufferSize = 64 * 1024;

Error storeError(const QString &reason)
{
    return Error(QStringLiteral("Не удалось записать строки листа во временный файл: %1").arg(reason));
}

} // namespace

// A raw deflate stream (no zlib header) at a level.
struct XlsxDeflateStream
{
    z_stream z {};

    explicit XlsxDeflateStream(int level)
    {
        // A negative window size gives raw deflate with no zlib header or trailer; 8 is zlib's
        // default memory level.
        if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(QStringLiteral("Не удалось начать сжатие листа: нет памяти"));
    }
    ~XlsxDeflateStream() { deflateEnd(&z); }

    // Packs the bytes with the flush mode, handing each filled buffer to the
    // sink; false when the sink refuses one.
    bool pack(
        const char *data, qsizetype size, int flush, const std::function<bool(const char *, qsizetype)> &sink)
    {
        char buffer[BufferSize];
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = uInt(size);
        // Runs again while the output buffer came back full or input is left, since zlib may still
        // hold pending output for the flush.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = uInt(BufferSize);
            deflate(&z, flush);
            const qsizetype produced = BufferSize - qsizetype(z.avail_out);
            if (produced > 0 && !sink(buffer, produced))
                return false;
        } while (z.avail_out == 0 || z.avail_in > 0);
        return true;
    }
};

XlsxPieceStore::XlsxPieceStore() = default;
XlsxPieceStore::~XlsxPieceStore() = default;

XlsxDeflatedPiece XlsxPieceStore::store(const QByteArray &raw)
{
    // The file and the stream are made at the first piece and reused for every later one.
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/veldora-sheet.XXXXXX"));
        if (!m_file->open())
            throw storeError(m_file->errorString());
        m_stream = std::make_unique<XlsxDeflateStream>(XlsxSheetDeflateLevel);
    }
    // Each piece starts with an empty history, so it refers to nothing stored before it and can be
    // joined anywhere.
    deflateReset(&m_stream->z);
    XlsxDeflatedPiece piece;
    piece.offset = m_end;
    piece.rawSize = raw.size();
    // The CRC of the unpacked bytes lets the writer combine it without unpacking the piece.
    piece.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(raw.constData()), uInt(raw.size())));
    // load and copyPacked move the file position, so each new piece is placed explicitly at the
    // end of what is stored.
    if (!m_file->seek(m_end))
        throw storeError(m_file->errorString());
    const bool written = m_stream->pack(raw.constData(), raw.size(), Z_SYNC_FLUSH,
        [&](const char *data, qsizetype size) { return m_file->write(data, size) == size; });
    if (!written)
        throw storeError(m_file->errorString());
    // Pieces lie back to back in the file; a piece's packed size is how far the end moved.
    m_end = m_file->pos();
    piece.size = m_end - piece.offset;
    return piece;
}

QByteArray XlsxPieceStore::load(const XlsxDeflatedPiece &piece)
{
    if (!m_file || !m_file->seek(piece.offset))
        throw storeError(m_file ? m_file->errorString() : QString());
    const QByteArray packed = m_file->read(piece.size);
    if (packed.size() != piece.size)
        throw storeError(m_file->errorString());
    QByteArray raw(piece.rawSize, Qt::Uninitialized);
    z_stream z {};
    // The raw window matches the headerless pieces written by store.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef *>(raw.data());
    z.avail_out = uInt(raw.size());
    const int result = inflate(&z, Z_SYNC_FLUSH);
    // A sync-flushed piece has no final block, so inflate ends with Z_OK or Z_BUF_ERROR; the piece
    // is whole only when it yields exactly rawSize bytes and uses up all its input.
    const bool whole = (result == Z_OK || result == Z_BUF_ERROR) && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole)
        throw storeError(QStringLiteral("сжатые строки не читаются"));
    return raw;
}

bool XlsxPieceStore::copyPacked(const XlsxDeflatedPiece &piece, QIODevice *out)
{
    if (!m_file || !m_file->seek(piece.offset))
        return false;
    char buffer[BufferSize];
    // Copies in chunks of at most BufferSize; a short read or a refused write gives false.
    for (qint64 left = piece.size; left > 0;) {
        const qint64 n = m_file->read(buffer, std::min<qint64>(left, BufferSize));
        if (n <= 0 || out->write(buffer, n) != n)
            return false;
        left -= n;
    }
    return true;
}

XlsxDeflateWriter::XlsxDeflateWriter(QIODevice *out, int level)
    : m_out(out)
    , m_level(level)
    , m_stream(std::make_unique<XlsxDeflateStream>(level))
{
}

XlsxDeflateWriter::~XlsxDeflateWriter() = default;

bool XlsxDeflateWriter::pack(const char *data, qsizetype size, int flush)
{
    return m_stream->pack(data, size, flush, [this](const char *packed, qsizetype n) {
        m_packedSize += n;
        return m_out->write(packed, n) == n;
    });
}

bool XlsxDeflateWriter::append(const QByteArray &raw)
{
    // Returning early leaves m_historyCut set, so the empty buffers write() hands over between
    // pieces cause no extra full flush.
    if (raw.isEmpty())
        return true;
    m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef *>(raw.constData()), uInt(raw.size())));
    m_rawSize += raw.size();
    m_historyCut = false;
    return pack(raw.constData(), raw.size(), Z_NO_FLUSH);
}

bool XlsxDeflateWriter::appendPiece(XlsxPieceStore &store, const XlsxDeflatedPiece &piece)
{
    // What follows the piece must not refer back across it: the history is
    // cut before it.
    if (!m_historyCut && !pack(nullptr, 0, Z_FULL_FLUSH))
        return false;
    // Back-to-back pieces need only one flush, as nothing is packed into the stream between them.
    m_historyCut = true;
    if (!store.copyPacked(piece, m_out))
        return false;
    // The combined CRC covers the earlier bytes followed by the piece's, as if it had been
    // computed over both in a single pass.
    m_crc = quint32(crc32_combine(m_crc, piece.crc, z_off_t(piece.rawSize)));
    m_rawSize += piece.rawSize;
    m_packedSize += piece.size;
    return true;
}

bool XlsxDeflateWriter::finish()
{
    // Z_FINISH writes the final block; nothing may be appended after it.
    return pack(nullptr, 0, Z_FINISH);
}
