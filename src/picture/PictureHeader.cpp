#include "picture/PictureHeader.h"

#include <algorithm>
#include <bitset>
#include <climits>

namespace skyvane {

namespace {

// More scans than any encoder writes: see readJPEG.
constexpr qsizetype kMostJPEGScans = 100;

// Reads of fixed-size fields; every caller asks `has` first, and a read past the end gives 0.
class Bytes {
public:
    explicit Bytes(const QByteArray& data) : data_(data) {}

    qsizetype size() const { return data_.size(); }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= data_.size() - count; }
    bool startsWith(qint64 at, const char* text, int count) const {
        return has(at, count) && std::equal(text, text + count, data_.constData() + at);
    }
    quint32 u8(qint64 at) const { return has(at, 1) ? quint8(data_.at(at)) : 0; }
    quint32 be16(qint64 at) const { return (u8(at) << 8) | u8(at + 1); }
    quint32 le16(qint64 at) const { return u8(at) | (u8(at + 1) << 8); }
    quint32 le24(qint64 at) const { return le16(at) | (u8(at + 2) << 16); }
    quint32 be32(qint64 at) const { return (be16(at) << 16) | be16(at + 2); }
    quint32 le32(qint64 at) const { return le16(at) | (le16(at + 2) << 16); }

private:
    const QByteArray& data_;
};

// QImage's sides are ints, and no reader gives more; nor more pixels than any budget would let it
// hold, however many bytes a pixel, so that what is counted from a size never overflows.
bool plausibleSize(qint64 width, qint64 height) {
    constexpr qint64 kMostPixels = 1LL << 40;
    return width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX &&
           width * height <= kMostPixels;
}

std::optional<PictureHeader> sizedHeader(const char* format, qint64 width, qint64 height,
                                         bool reducedWhileDecoded = false) {
    if (!plausibleSize(width, height))
        return std::nullopt;
    return PictureHeader{format, QSize(int(width), int(height)), reducedWhileDecoded};
}

// Calls `chunk(at, length)` for each of a PNG's chunks whose length and type are there, from the
// first on, for as long as it answers true; returns where the walk stopped.
template <typename Chunk> qint64 walkPNGChunks(const Bytes& bytes, Chunk&& chunk) {
    qint64 at = 8;
    while (bytes.has(at, 8) && chunk(at, qint64(bytes.be32(at))))
        at += 12 + qint64(bytes.be32(at));
    return at;
}

// PNG: the header's width and height, of a bit depth and colour type libpng decodes.
std::optional<PictureHeader> readPNG(const Bytes& bytes) {
    if (!bytes.has(8, 8 + 13) || bytes.be32(8) != 13 || !bytes.startsWith(12, "IHDR", 4))
        return std::nullopt;
    const qint64 width = bytes.be32(16);
    const qint64 height = bytes.be32(20);
    const quint32 depth = bytes.u8(24);
    const quint32 colour = bytes.u8(25);
    const bool anyDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    const bool valid = colour == 0                                 ? anyDepth
                       : colour == 3                               ? anyDepth && depth != 16
                       : colour == 2 || colour == 4 || colour == 6 ? depth == 8 || depth == 16
                                                                   : false;
    if (!valid)
        return std::nullopt;
    // libpng inflates the image data to its end, past the last row: a few kilobytes of it after the
    // rows of a small picture keep it busy for seconds. No encoder writes more than the rows take
    // uncompressed, with their filter bytes (and an interlaced picture's passes), plus deflate's
    // stored-block overhead; more is refused.
    if (!plausibleSize(width, height))
        return std::nullopt;
    const qint64 channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const qint64 rows = height * (1 + (width * channels * depth + 7) / 8);
    const qint64 mostImageData = rows + 4 * height + rows / 1024 + 4096;
    qint64 imageData = 0;
    walkPNGChunks(bytes, [&](qint64 at, qint64 length) {
        if (bytes.startsWith(at + 4, "IDAT", 4))
            imageData += length;
        return imageData <= mostImageData;
    });
    if (imageData > mostImageData)
        return std::nullopt;
    return sizedHeader("png", width, height);
}

// Skips a GIF's data sub-blocks from `at`; returns where the next block starts.
qint64 skipSubBlocks(const Bytes& bytes, qint64 at) {
    while (bytes.has(at, 1)) {
        const quint32 length = bytes.u8(at);
        ++at;
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

qint64 colourTableBytes(quint32 flags) {
    return (flags & 0x80) ? 3LL << ((flags & 7) + 1) : 0;
}

// GIF: the logical screen, grown to every frame's extent and position, which the reader allocates
// whole whatever size it reports (a zero side is taken from the frames). The walk skips every
// extension by its sub-blocks, so it is linear in the bytes.
std::optional<PictureHeader> readGIF(const Bytes& bytes) {
    if (!bytes.has(0, 13) || !(bytes.startsWith(0, "GIF87a", 6) || bytes.startsWith(0, "GIF89a", 6)))
        return std::nullopt;
    qint64 width = bytes.le16(6);
    qint64 height = bytes.le16(8);
    bool anyFrame = false;
    qint64 at = 13 + colourTableBytes(bytes.u8(10));
    while (bytes.has(at, 1)) {
        const quint32 block = bytes.u8(at);
        if (block == 0x21) { // an extension
            at = skipSubBlocks(bytes, at + 2);
        } else if (block == 0x2C && bytes.has(at, 10)) { // a frame
            const qint64 left = bytes.le16(at + 1);
            const qint64 top = bytes.le16(at + 3);
            const qint64 frameWidth = bytes.le16(at + 5);
            const qint64 frameHeight = bytes.le16(at + 7);
            width = std::max(width, left + frameWidth);
            height = std::max(height, top + frameHeight);
            anyFrame = true;
            at = skipSubBlocks(bytes, at + 10 + colourTableBytes(bytes.u8(at + 9)) + 1);
        } else {
            break; // the trailer, or bytes the reader stops at
        }
    }
    if (!anyFrame)
        return std::nullopt;
    return sizedHeader("gif", width, height);
}

// JPEG: the frame header's size, and whether the first scan carries every component of a sequential
// frame. If it does, libjpeg decodes in one pass, holding a few rows of blocks, straight to a step of
// an eighth of the size when asked for less; if not (a progressive frame, or scans that each carry
// part of the components), it holds every coefficient of the whole picture until the last scan. APP
// and other segments are skipped by their lengths, stray bytes between them passed over; a picture
// of more than kMostJPEGScans scans is refused.
std::optional<PictureHeader> readJPEG(const QByteArray& data) {
    const Bytes bytes(data);
    if (!bytes.has(0, 4) || bytes.u8(0) != 0xFF || bytes.u8(1) != 0xD8)
        return std::nullopt;
    qint64 width = 0;
    qint64 height = 0;
    int components = 0;
    bool sequential = false;
    bool onePass = false;
    bool scanFound = false;
    for (qint64 at = 2; !scanFound && bytes.has(at, 4);) {
        // libjpeg passes over stray bytes before a marker with a warning, and so do whole photos
        // that some tools wrote.
        if (bytes.u8(at) != 0xFF) {
            ++at;
            continue;
        }
        const quint32 marker = bytes.u8(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a segment
            at += 2;
            continue;
        }
        const qint64 length = bytes.be16(at + 2);
        const qint64 body = at + 4;
        if (length < 2 || !bytes.has(at + 2, length))
            return std::nullopt;
        // Frame headers: C0 to CF but for C4 (tables), C8 (reserved) and CC (arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Baseline, extended and progressive frames only: the installed libjpeg decodes no other.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA)
                return std::nullopt;
            sequential = marker != 0xC2 && marker != 0xCA;
            height = bytes.be16(body + 1);
            width = bytes.be16(body + 3);
            components = int(bytes.u8(body + 5));
            // One component is grey, three colour, four CMYK: the reader decodes no other count.
            if ((components != 1 && components != 3 && components != 4) || length < 8 + 3 * components)
                return std::nullopt;
            for (int c = 0; c < components; ++c) {
                const quint32 sampling = bytes.u8(body + 7 + 3 * c);
                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4)
                    return std::nullopt;
            }
        } else if (marker == 0xDA) { // the first scan
            if (components == 0)
                return std::nullopt;
            onePass = sequential && int(bytes.u8(body)) >= components;
            scanFound = true;
        }
        at += 2 + length;
    }
    if (!scanFound)
        return std::nullopt;
    // libjpeg goes over every block of a component once a scan: a few hundred bytes of scans that
    // each cover the picture with one run of empty blocks keep it busy for seconds. Encoders write
    // about ten; a scan's marker may not appear in entropy-coded data, so every one is counted.
    if (!onePass && data.count(QByteArrayView("\xFF\xDA", 2)) > kMostJPEGScans)
        return std::nullopt;
    return sizedHeader("jpeg", width, height, onePass);
}

// TIFF: the first page's size, as the reader decodes only that one. BigTIFF is refused, as the
// installed reader does not recognise it.
std::optional<PictureHeader> readTIFF(const Bytes& bytes) {
    const bool little = bytes.startsWith(0, "II*\0", 4);
    if (!little && !bytes.startsWith(0, "MM\0*", 4))
        return std::nullopt;
    const auto u16 = [&](qint64 at) { return little ? bytes.le16(at) : bytes.be16(at); };
    const auto u32 = [&](qint64 at) { return little ? bytes.le32(at) : bytes.be32(at); };
    const qint64 directory = u32(4);
    if (!bytes.has(directory, 2))
        return std::nullopt;
    const qint64 entries = u16(directory);
    if (!bytes.has(directory + 2, entries * 12))
        return std::nullopt;
    qint64 width = 0;
    qint64 height = 0;
    // libtiff reads a tag's first entry and ignores any repeat of it, so the header does too.
    std::bitset<65536> seen;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        const quint32 tag = u16(entry);
        if (seen.test(tag))
            continue;
        seen.set(tag);
        if (tag != 256 && tag != 257)
            continue;
        const quint32 type = u16(entry + 2);
        const qint64 count = u32(entry + 4);
        // An integer field's first value, of any width libtiff takes for a size (BYTE, SHORT, LONG,
        // their signed kinds, LONG8); the values are elsewhere when they take over 4 bytes.
        const qint64 size = (type == 1 || type == 6)     ? 1
                            : (type == 3 || type == 8)   ? 2
                            : (type == 4 || type == 9)   ? 4
                            : (type == 16 || type == 17) ? 8
                                                         : 0;
        if (size == 0 || count < 1)
            continue;
        const qint64 at = count * size > 4 ? qint64(u32(entry + 8)) : entry + 8;
        const auto valueAt = [&](qint64 from) -> std::optional<qint64> {
            if (!bytes.has(from, size))
                return std::nullopt;
            qint64 read = 0;
            if (size == 1)
                read = type == 6 ? qint8(bytes.u8(from)) : qint64(bytes.u8(from));
            else if (size == 2)
                read = type == 8 ? qint16(u16(from)) : qint64(u16(from));
            else if (size == 4)
                read = type == 9 ? qint32(u32(from)) : qint64(u32(from));
            else if (u32(little ? from + 4 : from) != 0)
                return std::nullopt; // past 32 bits, or negative
            else
                read = u32(little ? from : from + 4);
            // A negative value, or one past 32 bits: libtiff refuses the directory.
            if (read < 0 || read > qint64(UINT_MAX))
                return std::nullopt;
            return read;
        };
        std::optional<qint64> first = valueAt(at);
        if (!first)
            return std::nullopt;
        (tag == 256 ? width : height) = *first;
    }
    return sizedHeader("tiff", width, height);
}

// WebP: a simple file's one frame (VP8 lossy or VP8L lossless), or an extended one's canvas grown to
// each frame's extent and offset.
std::optional<PictureHeader> readWebP(const Bytes& bytes) {
    if (!bytes.startsWith(0, "RIFF", 4) || !bytes.startsWith(8, "WEBP", 4))
        return std::nullopt;
    qint64 width = 0;
    qint64 height = 0;
    bool anyFrame = false;
    // The size a VP8 or VP8L bitstream at `at` gives, or 0 x 0.
    const auto bitstreamSize = [&](qint64 at) -> QSize {
        if (bytes.startsWith(at, "VP8 ", 4) && bytes.has(at + 8, 10) && bytes.u8(at + 11) == 0x9D &&
            bytes.u8(at + 12) == 0x01 && bytes.u8(at + 13) == 0x2A)
            return QSize(int(bytes.le16(at + 14) & 0x3FFF), int(bytes.le16(at + 16) & 0x3FFF));
        if (bytes.startsWith(at, "VP8L", 4) && bytes.has(at + 8, 5) && bytes.u8(at + 8) == 0x2F) {
            const quint32 bits = bytes.le32(at + 9);
            return QSize(int(bits & 0x3FFF) + 1, int((bits >> 14) & 0x3FFF) + 1);
        }
        return {0, 0};
    };
    // The chunks from `at` to `end`: a bitstream, or (at the top level only) a frame.
    const auto walk = [&](qint64 at, qint64 end, qint64 left, qint64 top, bool topLevel,
                          const auto& self) -> void {
        while (at < end && bytes.has(at, 8)) {
            const qint64 length = bytes.le32(at + 4);
            if (bytes.startsWith(at, "VP8 ", 4) || bytes.startsWith(at, "VP8L", 4)) {
                const QSize frame = bitstreamSize(at);
                width = std::max(width, left + frame.width());
                height = std::max(height, top + frame.height());
                anyFrame = anyFrame || !frame.isEmpty();
            } else if (topLevel && bytes.startsWith(at, "ANMF", 4) && bytes.has(at + 8, 16)) {
                const qint64 x = 2 * qint64(bytes.le24(at + 8));
                const qint64 y = 2 * qint64(bytes.le24(at + 11));
                const qint64 frameWidth = 1 + qint64(bytes.le24(at + 14));
                const qint64 frameHeight = 1 + qint64(bytes.le24(at + 17));
                width = std::max(width, x + frameWidth);
                height = std::max(height, y + frameHeight);
                anyFrame = true;
                self(at + 24, std::min(at + 8 + length, qint64(bytes.size())), x, y, false, self);
            }
            at += 8 + length + (length & 1);
        }
    };
    if (bytes.startsWith(12, "VP8X", 4)) {
        if (!bytes.has(20, 10))
            return std::nullopt;
        width = 1 + qint64(bytes.le24(24));
        height = 1 + qint64(bytes.le24(27));
        walk(12 + 8 + 10, bytes.size(), 0, 0, true, walk);
    } else {
        walk(12, bytes.size(), 0, 0, false, walk);
    }
    if (!anyFrame)
        return std::nullopt;
    return sizedHeader("webp", width, height);
}

struct BMPHeader {
    qint64 width = 0;
    qint64 height = 0;
    quint32 bitCount = 0;
    quint32 compression = 0;
    qint64 pixelsAt = 0;
};

// BMP: the info header's width and height (negative for rows top down), or the core header's.
std::optional<BMPHeader> readBMPHeader(const Bytes& bytes) {
    if (!bytes.startsWith(0, "BM", 2) || !bytes.has(14, 4))
        return std::nullopt;
    const quint32 headerSize = bytes.le32(14);
    BMPHeader header;
    header.pixelsAt = bytes.le32(10);
    if (headerSize == 12 && bytes.has(14, 12)) {
        header.width = bytes.le16(18);
        header.height = bytes.le16(20);
        header.bitCount = bytes.le16(24);
    } else if (headerSize >= 40 && bytes.has(14, 16)) {
        header.width = qint32(bytes.le32(18));
        header.height = qint32(bytes.le32(22));
        header.height = header.height < 0 ? -header.height : header.height;
        header.bitCount = bytes.le16(28);
        header.compression = bytes.le32(30);
    } else {
        return std::nullopt;
    }
    if (header.bitCount < 1 || header.bitCount > 32)
        return std::nullopt;
    return header;
}

std::optional<PictureHeader> readBMP(const Bytes& bytes) {
    const std::optional<BMPHeader> header = readBMPHeader(bytes);
    if (!header)
        return std::nullopt;
    return sizedHeader("bmp", header->width, header->height);
}

} // namespace

std::optional<PictureHeader> readPictureHeader(const QByteArray& data) {
    const Bytes bytes(data);
    if (bytes.startsWith(0, "\x89PNG\r\n\x1a\n", 8))
        return readPNG(bytes);
    // libjpeg passes over stray bytes after the start-of-image marker as it does between segments.
    if (bytes.startsWith(0, "\xFF\xD8", 2))
        return readJPEG(data);
    if (bytes.startsWith(0, "GIF8", 4))
        return readGIF(bytes);
    if (bytes.startsWith(0, "RIFF", 4))
        return readWebP(bytes);
    if (bytes.startsWith(0, "BM", 2))
        return readBMP(bytes);
    if (bytes.startsWith(0, "II", 2) || bytes.startsWith(0, "MM", 2))
        return readTIFF(bytes);
    return std::nullopt;
}

bool pngLacksOnlyIEND(const QByteArray& data) {
    const Bytes bytes(data);
    if (!bytes.startsWith(0, "\x89PNG\r\n\x1a\n", 8))
        return false;
    bool whole = true;
    const qint64 end = walkPNGChunks(bytes, [&](qint64 at, qint64 length) {
        whole = !bytes.startsWith(at + 4, "IEND", 4) && length <= bytes.size() - at - 12;
        return whole;
    });
    return whole && end == bytes.size();
}

std::optional<PngColourKey> deepPngColourKey(const QByteArray& data) {
    const Bytes bytes(data);
    if (!bytes.startsWith(0, "\x89PNG\r\n\x1a\n", 8) || !bytes.startsWith(12, "IHDR", 4) ||
        bytes.u8(24) != 16 || bytes.u8(25) != 2)
        return std::nullopt;
    std::optional<PngColourKey> key;
    walkPNGChunks(bytes, [&](qint64 at, qint64 length) {
        // One of another length libpng drops, and Qt's reader reads the picture as it is.
        if (bytes.startsWith(at + 4, "tRNS", 4) && length == 6 && bytes.has(at, 12 + length))
            key = PngColourKey{at, 12 + length, quint16(bytes.be16(at + 8)), quint16(bytes.be16(at + 10)),
                               quint16(bytes.be16(at + 12))};
        return !key && !bytes.startsWith(at + 4, "IDAT", 4);
    });
    return key;
}

StoredColourProfile storedColourProfile(const QByteArray& data) {
    const Bytes bytes(data);
    StoredColourProfile stored;
    const auto storedFrom = [&](qint64 at, qint64 length) {
        stored.carried = true;
        stored.at = std::min<qint64>(at, bytes.size());
        stored.length = std::clamp<qint64>(length, 0, bytes.size() - stored.at);
    };
    if (bytes.startsWith(0, "\x89PNG\r\n\x1a\n", 8)) {
        // The header's colour type: 0 grey, 4 grey and alpha.
        const quint32 colourType = bytes.startsWith(12, "IHDR", 4) ? bytes.u8(25) : 2;
        stored.grey = colourType == 0 || colourType == 4;
        walkPNGChunks(bytes, [&](qint64 at, qint64 length) {
            if (bytes.startsWith(at + 4, "sRGB", 4))
                return false;
            if (bytes.startsWith(at + 4, "iCCP", 4)) {
                // A name of 1 to 79 bytes and its terminating zero, the compression method, the
                // deflated profile.
                qint64 name = 0;
                while (name < std::min<qint64>(length, 80) && bytes.has(at + 8 + name, 1) &&
                       bytes.u8(at + 8 + name) != 0)
                    ++name;
                storedFrom(at + 8 + name + 2, length - name - 2);
                stored.deflated = true;
                return false;
            }
            return !bytes.startsWith(at + 4, "IDAT", 4);
        });
        return stored;
    }
    // An extended WebP's flags say whether an ICCP chunk follows; it is the first chunk after them.
    if (bytes.startsWith(0, "RIFF", 4) && bytes.startsWith(8, "WEBP", 4)) {
        if (bytes.startsWith(12, "VP8X", 4) && (bytes.u8(20) & 0x20) != 0) {
            stored.carried = true;
            const qint64 at = 12 + 8 + qint64(bytes.le32(16)) + (bytes.le32(16) & 1);
            if (bytes.startsWith(at, "ICCP", 4))
                storedFrom(at + 8, bytes.le32(at + 4));
        }
        return stored;
    }
    // A TIFF's first directory, which is the page its reader decodes: the ICC profile tag.
    const bool little = bytes.startsWith(0, "II*\0", 4);
    if (!little && !bytes.startsWith(0, "MM\0*", 4))
        return stored;
    const auto u16 = [&](qint64 at) { return little ? bytes.le16(at) : bytes.be16(at); };
    const auto u32 = [&](qint64 at) { return little ? bytes.le32(at) : bytes.be32(at); };
    const qint64 directory = u32(4);
    if (!bytes.has(directory, 2))
        return stored;
    const qint64 entries = u16(directory);
    for (qint64 i = 0; i < entries && bytes.has(directory + 2 + 12 * i, 12); ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        // The photometric interpretation, a SHORT: 5 is separated inks, CMYK unless its ink set says
        // otherwise; 0 and 1 are grey (white or black is zero).
        if (u16(entry) == 262) {
            stored.cmyk = u16(entry + 8) == 5;
            stored.grey = u16(entry + 8) <= 1;
        }
        // The first ICC tag, as libtiff takes it: bytes of one byte each (UNDEFINED or BYTE), four
        // or fewer in the entry itself.
        if (u16(entry) != 34675 || stored.carried)
            continue;
        const qint64 count = u32(entry + 4);
        storedFrom(count <= 4 ? entry + 8 : qint64(u32(entry + 8)), count);
    }
    return stored;
}

bool bmpRowsMissing(const QByteArray& data) {
    const Bytes bytes(data);
    const std::optional<BMPHeader> header = readBMPHeader(bytes);
    if (!header || header->width < 1 || header->height < 1)
        return false;
    if (header->pixelsAt > bytes.size())
        return true;
    const qint64 available = bytes.size() - header->pixelsAt;
    switch (header->compression) {
    case 0:   // as they are
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        const qint64 row = (header->width * header->bitCount + 7) / 8;
        const qint64 stride = (header->width * header->bitCount + 31) / 32 * 4;
        return available < row || (available - row) / stride < header->height - 1;
    }
    case 1:   // 8 bits run-length coded
    case 2: { // 4 bits run-length coded
        qint64 at = header->pixelsAt;
        qint64 x = 0;
        for (qint64 row = 0; row < header->height;) {
            // Writers end the last row with the end of the bitmap: without it, that row is whole.
            if (!bytes.has(at, 2))
                return !(row == header->height - 1 && x >= header->width && at == bytes.size());
            const quint32 count = bytes.u8(at);
            const quint32 code = bytes.u8(at + 1);
            at += 2;
            if (count > 0) { // a run
                x += count;
            } else if (code == 0) { // the end of a row
                ++row;
                x = 0;
            } else if (code == 1) { // the end of the bitmap
                return false;
            } else if (code == 2) { // a move, right and down
                if (!bytes.has(at, 2))
                    return true;
                x += bytes.u8(at);
                row += bytes.u8(at + 1);
                at += 2;
            } else { // pixels as they are, padded to an even count of bytes
                const qint64 count = header->compression == 1 ? code : (code + 1) / 2;
                at += count + (count & 1);
                x += code;
            }
        }
        return at > bytes.size();
    }
    default:
        return false;
    }
}

QSize reducedSize(QSize size, int limit) {
    if (std::max(size.width(), size.height()) <= limit)
        return size;
    return size.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace skyvane
