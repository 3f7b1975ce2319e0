#include "support/PictureFixtures.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <utility>

namespace skyvane::test {

namespace {

constexpr int kHugeSide = 16000;

// Writes codes of `width` bits, least significant bit first, as GIF's LZW data does.
class LsbBits {
public:
    void put(quint32 code, int width) {
        pending_ |= quint64(code) << pendingBits_;
        pendingBits_ += width;
        for (; pendingBits_ >= 8; pendingBits_ -= 8, pending_ >>= 8)
            out_.append(char(pending_ & 0xFF));
    }
    QByteArray finish() {
        if (pendingBits_ > 0)
            out_.append(char(pending_ & 0xFF));
        pending_ = 0;
        pendingBits_ = 0;
        return std::exchange(out_, {});
    }

private:
    QByteArray out_;
    quint64 pending_ = 0;
    int pendingBits_ = 0;
};

// LZW data of `count` pixels of index 0 at a minimum code size of 2: a clear code, then the
// literal and the code of two zeros that the decoder learns from it, so that every code stays
// 3 bits wide (3 pixels in 9 bits).
QByteArray gifZeros(qint64 count) {
    constexpr quint32 kClear = 4, kEnd = 5, kTwoZeros = 6;
    LsbBits bits;
    for (qint64 left = count; left > 0; left -= 3) {
        bits.put(kClear, 3);
        bits.put(0, 3);
        if (left >= 3)
            bits.put(kTwoZeros, 3);
        else if (left == 2)
            bits.put(0, 3);
    }
    bits.put(kEnd, 3);
    const QByteArray data = bits.finish();
    QByteArray blocks;
    blocks.reserve(data.size() + data.size() / 255 + 2);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - at);
        blocks.append(char(length));
        blocks.append(data.constData() + at, length);
    }
    blocks.append('\0');
    return blocks;
}

void putLE16(QByteArray& out, quint32 value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putLE24(QByteArray& out, quint32 value) {
    putLE16(out, value & 0xFFFF);
    out.append(char((value >> 16) & 0xFF));
}

void putLE32(QByteArray& out, quint32 value) {
    putLE16(out, value & 0xFFFF);
    putLE16(out, value >> 16);
}

void setLE32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

void putBE16(QByteArray& out, quint32 value) {
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

// The bytes a PNG's image data inflates to, all zero (filter "none", samples 0): each row of each
// interlace pass is a filter byte and its samples.
qint64 pngDataBytes(QSize size, int bitsPerPixel, bool interlaced) {
    const auto rows = [&](qint64 width, qint64 height) {
        return width > 0 && height > 0 ? height * (1 + (width * bitsPerPixel + 7) / 8) : 0;
    };
    if (!interlaced)
        return rows(size.width(), size.height());
    // Adam7: each pass's first column and row, and its steps.
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& pass : kPasses)
        total += rows((qint64(size.width()) - pass[0] + pass[2] - 1) / pass[2],
                      (qint64(size.height()) - pass[1] + pass[3] - 1) / pass[3]);
    return total;
}

QByteArray pngHeader(QSize size, int bitDepth, int colourType, bool interlaced) {
    QByteArray header;
    QDataStream fields(&header, QIODevice::WriteOnly);
    fields << quint32(size.width()) << quint32(size.height()) << quint8(bitDepth) << quint8(colourType)
           << quint8(0) << quint8(0) << quint8(interlaced ? 1 : 0);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
    if (colourType == 3)
        png += pngChunk("PLTE", QByteArray("\x20\x60\xA0", 3));
    return png;
}

// Where a generated JPEG's entropy-coded bits go: all codes are zero bits, so only their count
// matters.
QByteArray zeroBits(qint64 bits) {
    QByteArray data(qsizetype((bits + 7) / 8), '\0');
    if (bits % 8 != 0)
        data[data.size() - 1] = char(0xFF >> (bits % 8)); // padded with one bits
    return data;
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

QImage patternedImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return image;
}

QByteArray encodedImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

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

// One block of the fixed codes, a literal zero, then copies of 258 bytes from one byte back (13
// bits each).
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

QByteArray generatedPNG(QSize size, int bitDepth, int colourType, bool interlaced, qint64 pastRows) {
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return pngHeader(size, bitDepth, colourType, interlaced) +
           pngChunk("IDAT", zlibOfZeros(pngDataBytes(size, bitDepth * channels, interlaced) + pastRows)) +
           pngChunk("IEND", {});
}

QByteArray pngWithCompressedText(int chunks, qint64 inflatedBytes) {
    // qCompress puts the inflated length before the zlib stream.
    const QByteArray text =
        QByteArray("Comment\0\0", 9) + qCompress(QByteArray(inflatedBytes, ' '), 9).mid(4);
    QByteArray png = pngHeader(QSize(16, 16), 8, 0, false);
    const QByteArray chunk = pngChunk("zTXt", text);
    for (int i = 0; i < chunks; ++i)
        png += chunk;
    return png + pngChunk("IDAT", zlibOfZeros(16 * 17)) + pngChunk("IEND", {});
}

QByteArray generatedGIF(QSize screen, const QList<QRect>& frames, bool restoring) {
    QByteArray gif("GIF89a");
    putLE16(gif, quint32(screen.width()));
    putLE16(gif, quint32(screen.height()));
    gif.append(QByteArray("\x80\x00\x00" // a global colour table of two entries
                          "\x00\x00\x00\xFF\xFF\xFF",
                          9));
    for (const QRect& frame : frames) {
        if (restoring)
            gif.append(QByteArray("\x21\xF9\x04\x0C\x00\x00\x00\x00", 8));
        gif.append('\x2C');
        putLE16(gif, quint32(frame.x()));
        putLE16(gif, quint32(frame.y()));
        putLE16(gif, quint32(frame.width()));
        putLE16(gif, quint32(frame.height()));
        gif.append(QByteArray("\x00\x02", 2)); // no colour table of its own; LZW codes from 2 bits
        gif.append(gifZeros(qint64(frame.width()) * frame.height()));
    }
    gif.append('\x3B');
    return gif;
}

QByteArray generatedJPEG(QSize size, int components, QSize sampling, JPEGScans scans) {
    const bool progressive = scans == JPEGScans::Progressive;
    QByteArray jpeg("\xFF\xD8", 2);
    // One quantisation table of ones.
    jpeg.append("\xFF\xDB\x00\x43\x00", 5);
    jpeg.append(QByteArray(64, '\x01'));
    // The frame: 8-bit samples; the first component sampled as asked, the others once.
    jpeg.append(char(0xFF));
    jpeg.append(char(progressive ? 0xC2 : 0xC0));
    putBE16(jpeg, quint32(8 + 3 * components));
    jpeg.append('\x08');
    putBE16(jpeg, quint32(size.height()));
    putBE16(jpeg, quint32(size.width()));
    jpeg.append(char(components));
    for (int c = 0; c < components; ++c) {
        jpeg.append(char(c + 1));
        jpeg.append(char(c == 0 ? (sampling.width() << 4) | sampling.height() : 0x11));
        jpeg.append('\0');
    }
    // Huffman tables of one code each, the single bit 0: a DC difference of 0, and end of block.
    jpeg.append("\xFF\xC4\x00\x26", 4);
    for (const char tableClass : {'\x00', '\x10'}) {
        jpeg.append(tableClass);
        jpeg.append('\x01');
        jpeg.append(QByteArray(15, '\0'));
        jpeg.append('\0');
    }
    const qint64 maxH = sampling.width();
    const qint64 maxV = sampling.height();
    const qint64 bitsABlock = progressive ? 1 : 2; // DC only in a progressive first scan
    const auto scan = [&](int first, int count) {
        jpeg.append("\xFF\xDA", 2);
        putBE16(jpeg, quint32(6 + 2 * count));
        jpeg.append(char(count));
        for (int c = first; c < first + count; ++c) {
            jpeg.append(char(c + 1));
            jpeg.append('\0');
        }
        jpeg.append('\0');                        // first coefficient
        jpeg.append(progressive ? '\0' : '\x3F'); // last coefficient
        jpeg.append('\0');
        qint64 blocks = 0;
        if (count == 1) { // one component: its own blocks, not padded to units of the largest sampling
            const qint64 h = first == 0 ? maxH : 1;
            const qint64 v = first == 0 ? maxV : 1;
            blocks = ((size.width() * h + maxH - 1) / maxH + 7) / 8 *
                     (((size.height() * v + maxV - 1) / maxV + 7) / 8);
        } else {
            const qint64 units =
                (size.width() + 8 * maxH - 1) / (8 * maxH) * ((size.height() + 8 * maxV - 1) / (8 * maxV));
            blocks = units * (maxH * maxV + count - 1);
        }
        jpeg.append(zeroBits(blocks * bitsABlock));
    };
    if (scans == JPEGScans::PerComponent) {
        for (int c = 0; c < components; ++c)
            scan(c, 1);
    } else {
        scan(0, components);
    }
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

QByteArray jpegWithOrientation(const QByteArray& jpeg, quint16 orientation) {
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);          // big-endian, first directory at 8
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0'); // padding of the value
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray progressiveJPEGWithScans(QSize size, int acScans) {
    QByteArray jpeg = generatedJPEG(size, 1, QSize(1, 1), JPEGScans::Progressive);
    jpeg.chop(2); // the end of image
    // A table of AC codes with one code, the single bit 0: a run of 2^14 and more empty blocks.
    jpeg.append("\xFF\xC4\x00\x14\x10\x01", 6);
    jpeg.append(QByteArray(15, '\0'));
    jpeg.append('\xE0');
    const qint64 blocks = (qint64(size.width()) + 7) / 8 * ((qint64(size.height()) + 7) / 8);
    // Each run: the code and 14 bits of ones, 32767 blocks; entropy-coded 0xFF bytes are followed
    // by a stuffed 0.
    QByteArray runs;
    quint32 pending = 0;
    int pendingBits = 0;
    const auto put = [&](quint32 value, int width) {
        pending = (pending << width) | value;
        pendingBits += width;
        for (; pendingBits >= 8; pendingBits -= 8) {
            const char byte = char((pending >> (pendingBits - 8)) & 0xFF);
            runs.append(byte);
            if (byte == '\xFF')
                runs.append('\0');
        }
    };
    for (qint64 left = blocks; left > 0; left -= 32767) {
        put(0, 1);
        put(0x3FFF, 14);
    }
    if (pendingBits > 0)
        put((1u << (8 - pendingBits)) - 1, 8 - pendingBits);
    for (int i = 0; i < acScans; ++i) {
        jpeg.append("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
        jpeg.append(runs);
    }
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

QByteArray generatedTIFF(QSize size, int samples, int bitsPerSample, int rowsPerStrip, QSize tile,
                         bool bigEndian, bool signedSize, QSize restated) {
    const bool tiled = tile.width() > 0 && tile.height() > 0;
    const qint64 width = size.width();
    const qint64 height = size.height();
    qint64 pieces = 0;
    QByteArray blob;
    if (tiled) {
        pieces = (width + tile.width() - 1) / tile.width() * ((height + tile.height() - 1) / tile.height());
        blob = zlibOfZeros((qint64(tile.width()) * samples * bitsPerSample + 7) / 8 * tile.height());
    } else {
        const qint64 rows = std::min<qint64>(rowsPerStrip, height);
        pieces = (height + rows - 1) / rows;
        blob = zlibOfZeros((width * samples * bitsPerSample + 7) / 8 * rows);
    }
    struct Entry {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG, 9 SLONG
        quint32 count;
        quint32 value; // or where the values are
    };
    const quint16 sizeType = signedSize ? 9 : 4;
    QList<Entry> entries{{256, sizeType, 1, quint32(width)}};
    if (restated.isValid())
        entries.append({256, 4, 1, quint32(restated.width())});
    entries.append({257, sizeType, 1, quint32(height)});
    if (restated.isValid())
        entries.append({257, 4, 1, quint32(restated.height())});
    entries +=
        QList<Entry>{{258, 3, quint32(samples), 0}, {259, 3, 1, 8}, {262, 3, 1, samples >= 3 ? 2u : 1u}};
    if (!tiled)
        entries.append({273, 4, quint32(pieces), 0});
    entries.append({277, 3, 1, quint32(samples)});
    if (!tiled) {
        entries.append({278, 4, 1, quint32(std::min<qint64>(rowsPerStrip, height))});
        entries.append({279, 4, quint32(pieces), 0});
    } else {
        entries.append({322, 4, 1, quint32(tile.width())});
        entries.append({323, 4, 1, quint32(tile.height())});
        entries.append({324, 4, quint32(pieces), 0});
        entries.append({325, 4, quint32(pieces), 0});
    }
    // Laid out: header, directory, bits per sample, offsets, byte counts, then the one blob every
    // strip or tile points at.
    const quint32 directoryEnd = 8 + 2 + 12 * quint32(entries.size()) + 4;
    const quint32 bitsAt = directoryEnd;
    const quint32 offsetsAt = bitsAt + 2 * quint32(samples);
    const quint32 countsAt = offsetsAt + 4 * quint32(pieces);
    const quint32 blobAt = countsAt + 4 * quint32(pieces);
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(bigEndian ? QDataStream::BigEndian : QDataStream::LittleEndian);
    out.writeRawData(bigEndian ? "MM\0*" : "II*\0", 4);
    out << quint32(8) << quint16(entries.size());
    for (Entry entry : entries) {
        if (entry.tag == 258 && samples > 2)
            entry.value = bitsAt;
        else if (entry.tag == 258)
            entry.value = quint32(bitsPerSample);
        else if ((entry.tag == 273 || entry.tag == 324) && pieces > 1)
            entry.value = offsetsAt;
        else if (entry.tag == 273 || entry.tag == 324)
            entry.value = blobAt;
        else if ((entry.tag == 279 || entry.tag == 325) && pieces > 1)
            entry.value = countsAt;
        else if (entry.tag == 279 || entry.tag == 325)
            entry.value = quint32(blob.size());
        out << entry.tag << entry.type << entry.count;
        if (entry.type == 3 && entry.count <= 2)
            out << quint16(entry.value) << quint16(entry.count == 2 ? entry.value : 0);
        else
            out << entry.value;
    }
    out << quint32(0); // no further directory
    for (int i = 0; i < samples; ++i)
        out << quint16(bitsPerSample);
    for (qint64 i = 0; i < pieces; ++i)
        out << blobAt;
    for (qint64 i = 0; i < pieces; ++i)
        out << quint32(blob.size());
    out.writeRawData(blob.constData(), int(blob.size()));
    return tiff;
}

QByteArray uncompressedTIFF(QSize size, int photometric, int samples, bool alpha, const QByteArray& pixels,
                            const QByteArray& profile) {
    struct Entry {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG, 7 UNDEFINED
        quint32 count;
        quint32 value; // or where the values are
    };
    // Laid out: header, directory, bits per sample (in the entry itself when two or fewer), the
    // profile, the one strip of pixels.
    const quint32 entries = 10 + (alpha ? 1 : 0) + (profile.isEmpty() ? 0 : 1);
    const quint32 bitsAt = 8 + 2 + 12 * entries + 4;
    const quint32 bitsSize = samples > 2 ? 2 * quint32(samples) : 0;
    const quint32 profileAt = bitsAt + bitsSize;
    const quint32 pixelsAt = profileAt + quint32(profile.size());
    QList<Entry> directory{{256, 4, 1, quint32(size.width())},
                           {257, 4, 1, quint32(size.height())},
                           {258, 3, quint32(samples), samples > 2 ? bitsAt : (8u << 16) | 8u},
                           {259, 3, 1, 1},
                           {262, 3, 1, quint32(photometric)},
                           {273, 4, 1, pixelsAt},
                           {277, 3, 1, quint32(samples)},
                           {278, 4, 1, quint32(size.height())},
                           {279, 4, 1, quint32(pixels.size())},
                           {284, 3, 1, 1}};
    // The last sample is alpha, not premultiplied.
    if (alpha)
        directory.append({338, 3, 1, 2});
    if (!profile.isEmpty())
        directory.append({34675, 7, quint32(profile.size()), profileAt});
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("II*\0", 4);
    out << quint32(8) << quint16(entries);
    for (const Entry& entry : directory) {
        out << entry.tag << entry.type << entry.count;
        if (entry.type == 3 && entry.count == 1)
            out << quint16(entry.value) << quint16(0);
        else if (entry.type == 3 && entry.count == 2)
            out << quint16(entry.value & 0xFFFF) << quint16(entry.value >> 16);
        else
            out << entry.value;
    }
    out << quint32(0);
    for (quint32 i = 0; i < bitsSize / 2; ++i)
        out << quint16(8);
    out.writeRawData(profile.constData(), int(profile.size()));
    out.writeRawData(pixels.constData(), int(pixels.size()));
    return tiff;
}

QByteArray cmykTIFF(const QImage& image, const QByteArray& profile) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray inks;
    inks.reserve(4 * rgb.width() * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            for (const int value : {255 - qRed(pixel), 255 - qGreen(pixel), 255 - qBlue(pixel), 0})
                inks.append(char(value));
        }
    return uncompressedTIFF(rgb.size(), 5, 4, false, inks, profile);
}

QByteArray generatedBMP(QSize size, int bitCount, bool topDown, bool coreHeader) {
    const qint64 rowBytes = (qint64(size.width()) * bitCount + 31) / 32 * 4;
    const int colours = bitCount <= 8 ? 1 << bitCount : 0;
    const quint32 headerSize = coreHeader ? 12 : 40;
    const quint32 pixelsAt = 14 + headerSize + quint32(colours) * (coreHeader ? 3 : 4);
    QByteArray bmp("BM");
    putLE32(bmp, quint32(pixelsAt + rowBytes * size.height()));
    putLE32(bmp, 0);
    putLE32(bmp, pixelsAt);
    putLE32(bmp, headerSize);
    if (coreHeader) {
        putLE16(bmp, quint32(size.width()));
        putLE16(bmp, quint32(size.height()));
        putLE16(bmp, 1);
        putLE16(bmp, quint32(bitCount));
    } else {
        putLE32(bmp, quint32(size.width()));
        putLE32(bmp, quint32(topDown ? -size.height() : size.height()));
        putLE16(bmp, 1);
        putLE16(bmp, quint32(bitCount));
        putLE32(bmp, 0); // no compression
        putLE32(bmp, quint32(rowBytes * size.height()));
        putLE32(bmp, 2835);
        putLE32(bmp, 2835);
        putLE32(bmp, 0);
        putLE32(bmp, 0);
    }
    for (int i = 0; i < colours; ++i)
        bmp.append(QByteArray(coreHeader ? 3 : 4, char(i * 255 / std::max(1, colours - 1))));
    bmp.append(QByteArray(qsizetype(rowBytes * size.height()), '\x40'));
    return bmp;
}

QByteArray rleBMP(QSize declared, int rows, int runs) {
    QByteArray data;
    for (int row = 0; row < rows; ++row) {
        for (int run = 0; run < runs; ++run)
            data.append(QByteArray("\xFF\x01", 2));
        data.append(QByteArray("\0\0", 2));
    }
    data.append(QByteArray("\0\1", 2));
    QByteArray bmp = generatedBMP(QSize(1, 1), 8, false);
    bmp.truncate(14 + 40 + 256 * 4);
    setLE32(bmp, 18, quint32(declared.width()));
    setLE32(bmp, 22, quint32(declared.height()));
    setLE32(bmp, 30, 1); // RLE8
    setLE32(bmp, 34, quint32(data.size()));
    return bmp + data;
}

namespace {

// The VP8 or VP8L chunk of a WebP Qt writes of an opaque picture of `size`.
QByteArray webPBitstream(QSize size, bool lossless) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(lossless ? 100 : 50);
    if (!writer.write(image) || bytes.size() < 20)
        return {};
    return bytes.mid(12);
}

QByteArray riff(const QByteArray& chunks) {
    QByteArray webp("RIFF");
    putLE32(webp, quint32(4 + chunks.size()));
    return webp + "WEBP" + chunks;
}

QByteArray extendedHeader(QSize canvas, bool animated) {
    QByteArray chunk("VP8X");
    putLE32(chunk, 10);
    putLE32(chunk, animated ? 0x02 : 0);
    putLE24(chunk, quint32(canvas.width() - 1));
    putLE24(chunk, quint32(canvas.height() - 1));
    return chunk;
}

} // namespace

QByteArray generatedWebP(QSize size, bool lossless) {
    return riff(webPBitstream(size, lossless));
}

QByteArray webPOnCanvas(QSize canvas, QSize size, bool lossless) {
    return riff(extendedHeader(canvas, false) + webPBitstream(size, lossless));
}

QByteArray animatedWebP(QSize canvas, QRect frame, bool lossless) {
    const QByteArray bitstream = webPBitstream(frame.size(), lossless);
    QByteArray animation("ANIM");
    putLE32(animation, 6);
    putLE32(animation, 0); // background
    putLE16(animation, 0); // loops forever
    QByteArray anmf("ANMF");
    putLE32(anmf, quint32(16 + bitstream.size()));
    putLE24(anmf, quint32(frame.x() / 2));
    putLE24(anmf, quint32(frame.y() / 2));
    putLE24(anmf, quint32(frame.width() - 1));
    putLE24(anmf, quint32(frame.height() - 1));
    putLE24(anmf, 100); // milliseconds
    anmf.append('\0');
    return riff(extendedHeader(canvas, true) + animation + anmf + bitstream);
}

QByteArray translucentWebP(QSize size, bool levelsReduced) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgba(40, 160, 90, (x ^ y) & 255);
    }
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(75); // its alpha then predicted, not a palette
    if (!writer.write(image))
        return {};
    const qsizetype alpha = webp.indexOf("ALPH", 12);
    if (alpha < 0 || webp.size() < alpha + 9)
        return {};
    if (!levelsReduced)
        webp[alpha + 8] = char(quint8(webp.at(alpha + 8)) & ~0x30);
    return webp;
}

const QList<QPair<QString, QByteArray>>& hugeDeclaredPictures() {
    static const QList<QPair<QString, QByteArray>> pictures = [] {
        const QByteArray png = greyPNG(kHugeSide);
        return QList<QPair<QString, QByteArray>>{
            {QStringLiteral("GIF of 35 bytes, screen 16000 x 16000, frame 1 x 1"),
             QByteArray::fromHex("474946383961803e803e800000000000ffffff2c00000000010001000002024401003b")},
            {QStringLiteral("GIF, screen 16385 x 0, frame 353 x 64 at top 14648"),
             generatedGIF(QSize(16385, 0), {QRect(0, 14648, 353, 64)})},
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
