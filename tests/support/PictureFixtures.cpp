#include "support/PictureFixtures.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QImageWriter>

namespace skyvane::test {

namespace {

constexpr int kHugeSide = 16000;

// A zlib stream of `count` zero bytes, written code by code so that no buffer of that size is ever
// held: one block of the fixed codes, a literal zero, then copies of 258 bytes from one byte back
// (13 bits each, so 256 MB of zeros take 1.6 MB).
QByteArray zlibOfZeros(qint64 count) {
    QByteArray out("\x78\x01", 2);
    out.reserve(qsizetype(count / 258 * 13 / 8 + 64));
    quint32 pending = 0;
    int pendingBits = 0;
    // Header fields go least significant bit first, Huffman codes most significant bit first.
    const auto putBits = [&](quint32 value, int length) {
        pending |= value << pendingBits;
        pendingBits += length;
        for (; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            out.append(char(pending & 0xFF));
    };
    const auto putCode = [&](quint32 code, int length) {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        putBits(reversed, length);
    };
    constexpr quint32 kLiteralZero = 0x30; // 8 bits
    constexpr quint32 kLength258 = 0xC5;   // symbol 285, 8 bits, no extra bits
    constexpr quint32 kDistanceOne = 0;    // 5 bits, no extra bits
    putBits(1, 1);                         // the last block
    putBits(1, 2);                         // of fixed codes
    qint64 left = count;
    if (left > 0) {
        putCode(kLiteralZero, 8);
        --left;
    }
    for (; left >= 258; left -= 258) {
        putCode(kLength258, 8);
        putCode(kDistanceOne, 5);
    }
    for (; left > 0; --left)
        putCode(kLiteralZero, 8);
    putCode(0, 7); // end of block
    if (pendingBits > 0)
        putBits(0, 8 - pendingBits);
    // Adler-32 of zeros: the byte sum stays 1, the sum of sums grows by 1 a byte.
    const quint32 adler = (quint32(count % 65521) << 16) | 1u;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((adler >> shift) & 0xFF));
    return out;
}

// A blank 8-bit grey PNG of side x side.
QByteArray greyPNG(int side) {
    QByteArray header;
    QDataStream fields(&header, QIODevice::WriteOnly);
    fields << quint32(side) << quint32(side) << quint8(8) << quint8(0) << quint8(0) << quint8(0)
           << quint8(0); // 8 bits of grey, not interlaced
    // Each row: the filter byte "none" and its samples, all zero.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", zlibOfZeros(qint64(side) * (side + 1))) + pngChunk("IEND", {});
}

// A blank 8-bit grey TIFF of side x side in one deflate strip.
QByteArray greyTIFF(int side) {
    const QByteArray strip = zlibOfZeros(qint64(side) * side);
    struct Entry {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 value;
    };
    constexpr quint16 kEntries = 9;
    constexpr quint32 kStripOffset = 8 + 2 + kEntries * 12 + 4;
    const Entry entries[kEntries] = {
        {256, 4, quint32(side)},        // width
        {257, 4, quint32(side)},        // height
        {258, 3, 8},                    // eight bits a sample
        {259, 3, 8},                    // deflate
        {262, 3, 1},                    // black is zero
        {273, 4, kStripOffset},         // where the strip starts
        {277, 3, 1},                    // one sample a pixel
        {278, 4, quint32(side)},        // every row in one strip
        {279, 4, quint32(strip.size())} // the strip's bytes
    };
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("II*\0", 4);
    out << quint32(8) << kEntries;
    for (const Entry& entry : entries) {
        out << entry.tag << entry.type << quint32(1);
        if (entry.type == 3)
            out << quint16(entry.value) << quint16(0);
        else
            out << entry.value;
    }
    out << quint32(0); // no further directory
    out.writeRawData(strip.constData(), int(strip.size()));
    return tiff;
}

// A small progressive JPEG whose frame header is then made to say side x side: the decoder sets up
// its coefficients for the whole declared picture before it finds the data short.
QByteArray progressiveJPEG(int side) {
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(small))
        return {};
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    if (frame < 0)
        return {};
    // Marker, length (2), precision (1), then height and width, big-endian.
    for (const qsizetype at : {frame + 5, frame + 7}) {
        bytes[at] = char(side >> 8);
        bytes[at + 1] = char(side & 0xFF);
    }
    return bytes;
}

// An icon file of one entry said to be 16 x 16 whose image is the PNG given.
QByteArray iconHolding(const QByteArray& png) {
    QByteArray icon;
    QDataStream out(&icon, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(1);             // an icon file of one image
    out << quint8(16) << quint8(16) << quint8(0) << quint8(0); // said to be 16 x 16
    out << quint16(1) << quint16(32) << quint32(png.size()) << quint32(6 + 16);
    out.writeRawData(png.constData(), int(png.size()));
    return icon;
}

} // namespace

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray body = type + data;
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : body) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    out.writeRawData(body.constData(), int(body.size()));
    out << ~crc;
    return chunk;
}

const QList<QPair<QString, QByteArray>>& hugeDeclaredPictures() {
    static const QList<QPair<QString, QByteArray>> pictures = [] {
        const QByteArray png = greyPNG(kHugeSide);
        return QList<QPair<QString, QByteArray>>{
            {QStringLiteral("GIF of 46 bytes, 16385 x 13569"),
             QByteArray::fromHex("47494638396101400000800000000000ffffff21f90401000000002c000000000041013500"
                                 "01002e000202440100")},
            {QStringLiteral("deflate TIFF, 16000 x 16000"), greyTIFF(kHugeSide)},
            {QStringLiteral("PNG, 16000 x 16000"), png},
            {QStringLiteral("progressive JPEG, 16000 x 16000"), progressiveJPEG(kHugeSide)},
            {QStringLiteral("icon said to be 16 x 16, holding a PNG of 16000 x 16000"), iconHolding(png)},
        };
    }();
    return pictures;
}

} // namespace skyvane::test
