#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>

class QIODevice;
class QTemporaryFile;
struct XlsxDeflateStream;

// A part of a workbook is packed as one raw deflate stream, the zip member's
// data. Rows of a sheet are packed as they are completed, in pieces that can
// be joined into that stream in any order: a piece starts with an empty
// history (it refers to nothing before it) and ends on a byte boundary
// without a final block.

// The level sheets are packed at: zlib's fastest, as their repeated markup
// packs well even so.
constexpr int XlsxSheetDeflateLevel = 1;

// Where a piece lies in its store, and what it unpacks to.
struct XlsxDeflatedPiece
{
    qint64 offset = 0;
    qint64 size = 0;    // packed bytes
    qint64 rawSize = 0; // unpacked bytes
    quint32 crc = 0;    // CRC-32 of the unpacked bytes
};

// Packed pieces of one sheet kept in a temporary file of their own, made at
// the first piece.
class XlsxPieceStore
{
public:
    XlsxPieceStore();
    ~XlsxPieceStore();
    XlsxPieceStore(const XlsxPieceStore &) = delete;
    XlsxPieceStore &operator=(const XlsxPieceStore &) = delete;

    // Packs the bytes as a piece; Error when the file refuses them.
    XlsxDeflatedPiece store(const QByteArray &raw);
    // The unpacked bytes of a piece; Error when the file fails.
    QByteArray load(const XlsxDeflatedPiece &piece);
    // Copies the packed bytes of a piece to the device; false when it fails.
    bool copyPacked(const XlsxDeflatedPiece &piece, QIODevice *out);

private:
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<XlsxDeflateStream> m_stream;
    qint64 m_end = 0; // bytes stored so far
};

// Writes one deflate stream to a device from unpacked bytes and stored
// pieces, in their order.
class XlsxDeflateWriter
{
public:
    XlsxDeflateWriter(QIODevice *out, int level);
    ~XlsxDeflateWriter();
    XlsxDeflateWriter(const XlsxDeflateWriter &) = delete;
    XlsxDeflateWriter &operator=(const XlsxDeflateWriter &) = delete;

    // Each returns false when the device refuses the bytes.
    bool append(const QByteArray &raw);
    bool appendPiece(XlsxPieceStore &store, const XlsxDeflatedPiece &piece);
    // Ends the stream with its final block.
    bool finish();

    qint64 rawSize() const { return m_rawSize; }
    qint64 packedSize() const { return m_packedSize; }
    quint32 crc() const { return m_crc; }
    int level() const { return m_level; }

private:
    bool pack(const char *data, qsizetype size, int flush);

    QIODevice *m_out;
    int m_level;
    std::unique_ptr<XlsxDeflateStream> m_stream;
    bool m_historyCut = true; // nothing packed since the last full flush
    qint64 m_rawSize = 0;
    qint64 m_packedSize = 0;
    quint32 m_crc = 0;
};
