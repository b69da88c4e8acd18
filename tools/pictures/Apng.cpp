/*
 * Assembles an animated PNG in memory, chunk by chunk. encode has split take the header and the
 * compressed data out of each frame's own PNG, then writes one shared header, the frame count, and
 * a control chunk followed by data for each frame. The chunks must keep that order, and a single
 * sequence counter runs through the control and later data chunks.
 */
#include "Apng.h"

#include <QBuffer>
#include <QtEndian>

#include <array>

namespace apng {
namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

// The CRC-32 that PNG uses, one table lookup per byte; the table is built on the first call. The
// four bytes IEND alone give 0xae426082.
quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

struct Png {
    QByteArray header; // IHDR data
    QByteArray data;   // all IDAT data, joined
};

// Keeps IHDR and IDAT and drops all other chunks. If saving writes nothing, the loop never runs
// and the empty data makes encode give up.
Png split(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Png png;
    for (int at = kSignature.size(); at + 12 <= bytes.size();) {
        const int length = int(qFromBigEndian<quint32>(bytes.constData() + at));
        const QByteArray type = bytes.mid(at + 4, 4);
        const QByteArray data = bytes.mid(at + 8, length);
        if (type == "IHDR")
            png.header = data;
        else if (type == "IDAT")
            png.data += data;
        // The length counts the data alone; 12 more bytes hold length, type and CRC. A 13-byte
        // IHDR at 8 puts the next chunk at 33.
        at += 12 + length;
    }
    return png;
}

// The delay is a fraction of a second, 32 ms being 32/1000. Its numerator has 16 bits, so delayMs
// must stay within 0 to 65535.
QByteArray frameControl(quint32 sequence, const QSize &size, int delayMs)
{
    return chunk("fcTL", be32(sequence) + be32(quint32(size.width())) + be32(quint32(size.height()))
                             + be32(0) + be32(0) + be16(quint16(delayMs)) + be16(1000)
                             + QByteArray(1, '\0')    // dispose: none
                             + QByteArray(1, '\0'));  // blend: source
}

} // namespace

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    // The CRC covers type and data but not the length.
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

QByteArray encode(const QList<QImage> &frames, int delayMs)
{
    if (frames.isEmpty())
        return {};
    const QSize size = frames.first().size();
    // One pixel format for all frames keeps every frame's header the same.
    const QImage::Format format = frames.first().hasAlphaChannel() ? QImage::Format_ARGB32
                                                                     : QImage::Format_RGB32;
    QByteArray out = kSignature;
    QByteArray header;
    quint32 sequence = 0;
    for (int i = 0; i < frames.size(); ++i) {
        if (frames[i].size() != size)
            return {};
        const Png png = split(frames[i].convertToFormat(format));
        if (i == 0) {
            header = png.header;
            out += chunk("IHDR", png.header);
            out += chunk("acTL", be32(quint32(frames.size())) + be32(0)); // 0: loop for ever
        }
        // The file has one IHDR for all frames, so a frame encoded under another header could not
        // be decoded.
        if (png.header != header || png.data.isEmpty())
            return {};
        out += frameControl(sequence++, size, delayMs);
        // The first frame stays a plain IDAT without a number, which viewers that know no
        // animation can show. Three frames number their chunks fcTL 0, fcTL 1, fdAT 2, fcTL 3,
        // fdAT 4.
        out += i == 0 ? chunk("IDAT", png.data) : chunk("fdAT", be32(sequence++) + png.data);
    }
    return out + chunk("IEND", {});
}

} // namespace apng
