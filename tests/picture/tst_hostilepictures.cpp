/*
 * Feeds malformed, oversized and needlessly costly pictures to the bounded decoder and checks the
 * memory and processor time spent on each. Small byte-level builders for PNG, JPEG, GIF, WebP,
 * TIFF and BMP patch or assemble a picture, and the data functions wrap them in callables or list
 * corpus files. Each row is then built or read and handed to one shared check, which decodes it on
 * a fresh thread and compares the client's growth and the decoder's report with budgets worked out
 * from the picture's header. Those budgets include the size of an idle decoder, which the setup
 * step has to measure before a row runs.
 */
#include "support/TestMain.h"

#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecodeWire.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <functional>
#include <malloc.h>
#include <optional>
#include <thread>
#include <time.h>

using namespace skyvane;
using namespace skyvane::test;

// Made when its row runs, so that the table never holds every row's bytes at once.
using HostilePicture = std::function<QByteArray()>;
// Qt Test keeps a table's cells by meta-type, so a std::function has to be declared as one before
// addColumn and QFETCH can carry it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(HostilePicture)

namespace {
namespace hostile {

// The client's own peak may grow, for one picture, by its bytes (handed to the decoder), its own copy
// of the pixels when they come back through the decoder's kept buffer (larger ones are mapped and not
// drawn: none of them resident), and by this much beside: the request, the allocator's own.
constexpr qint64 kClientSlackBytes = 4LL << 20;
// Past the decode's memory and the idle decoder's size, the decoder holds the picture's bytes and
// may use the address space it is given for its allocator's own mappings (kThreadAddressSlack,
// DecodeBudgets.h), which text and metadata that a reader copies a few times over do fill; then a
// few pages of its own.
constexpr qint64 kDecoderAddressSlackBytes = 32LL << 20;
constexpr qint64 kDecoderSlackBytes = 4LL << 20;
// Past the decode's processor time: the client looks every few milliseconds, and the kernel ends the
// decoder (RLIMIT_CPU) two seconds after its rounded-up limit should the client not.
constexpr qint64 kCpuGraceMs = 3000;

// Processor time of all this process's threads together, so the work of the short-lived decode
// thread is counted even after it has ended. The decoder is a separate process and is not in it.
qint64 processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The shifts run 24, 16, 8, 0, which puts the highest byte first: 16 becomes 00 00 00 10, the
// order PNG uses for its lengths and sizes.
void be32(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}
// Only the low 16 bits are written and anything above them is lost without notice, so callers have
// to keep their values at or below 65535.
void be16(QByteArray& out, quint32 value) {
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}
// Drops the bits above the sixteenth, which le32 relies on only after it has split its value into
// halves.
void le16(QByteArray& out, quint32 value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}
// The low half goes first, then the high one, each with its low byte first: 0x00010002 becomes 02
// 00 01 00.
void le32(QByteArray& out, quint32 value) {
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}
// Overwrites four bytes that must already be there; it never lengthens the array. Writing through
// the non-const index detaches shared data first, so other copies of the same QByteArray keep
// their old bytes.
void setLE32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
// Like setLE32 this patches existing bytes, but two of them and high byte first, as JPEG stores
// lengths and sizes.
void setBE16(QByteArray& bytes, qsizetype at, quint32 value) {
    bytes[at] = char((value >> 8) & 0xFF);
    bytes[at + 1] = char(value & 0xFF);
}

// ---- PNG

QByteArray pngSignatureAndHeader(QSize size, int bitDepth, int colourType, bool interlaced = false) {
    // The fields add up to the 13 bytes an IHDR has to hold: 4 for the width, 4 for the height,
    // then bit depth, colour type, compression, filter and interlace at one byte each.
    QByteArray header;
    be32(header, quint32(size.width()));
    be32(header, quint32(size.height()));
    header.append(char(bitDepth));
    header.append(char(colourType));
    // Compression and filter method, for both of which PNG defines only zero.
    header.append(QByteArray(2, '\0'));
    header.append(char(interlaced ? 1 : 0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
}

// A chunk that says it holds `declared` bytes, of which the file ends after `data`.
QByteArray cutChunk(const QByteArray& type, quint32 declared, const QByteArray& data) {
    // No checksum follows, because the file is meant to end inside the chunk's data; pngChunk is
    // for the whole ones.
    QByteArray chunk;
    be32(chunk, declared);
    return chunk + type + data;
}

// A 16 x 16 PNG (a palette one for the chunks only it takes) with `chunks` before its image data.
QByteArray pngWith(const QByteArray& chunks, bool palette) {
    // Colour type 3 is indexed and needs a palette, 2 is plain red, green and blue.
    const QByteArray png = generatedPNG(QSize(16, 16), 8, palette ? 3 : 2);
    // A chunk's name comes after its four length bytes, so the chunk starts four bytes before the
    // name is found. Cutting at the name itself would split the length from its chunk.
    const qsizetype data = png.indexOf("IDAT") - 4;
    return png.left(data) + chunks + png.mid(data);
}

// One row of the chunk table. A positive `inflated` selects a compressed body and leaves `fill`
// unused by pngChunkBody; otherwise the body is `head` followed by repeats of `fill`.
struct PngChunkKind {
    const char* type;
    // Picks the picture the chunk is put into: an indexed one when set, a colour one when not.
    bool palette;
    // The chunk's start, then what repeats to fill it.
    QByteArray head;
    // Must not be empty while `inflated` is zero: pngChunkBody appends it until a length is
    // reached and would never get there.
    QByteArray fill;
    // Compressed kinds: the fill is zeros deflated, inflating to this many bytes.
    qint64 inflated = 0;
};

// The byte strings hold zeros, so each is given its length; built from a bare literal it would
// stop at the first zero. For the same reason a changed string needs its count changed with it.
QList<PngChunkKind> pngChunkKinds() {
    // Seven letters and the zero that ends the keyword. zTXt adds one byte for its compression
    // method; iTXt adds four: compressed, method 0, then an empty language and an empty translated
    // keyword.
    const QByteArray latin1Keyword("Comment\0", 8);
    return {
        {"tEXt", false, latin1Keyword, " "},
        {"zTXt", false, latin1Keyword + QByteArray(1, '\0'), {}, 256LL << 20},
        {"iTXt", false, latin1Keyword + QByteArray("\1\0\0\0", 4), {}, 256LL << 20},
        {"iCCP", false, QByteArray("icc\0\0", 5), {}, 256LL << 20},
        {"sPLT", false, QByteArray("palette\0\x08", 9), QByteArray("\1\2\3\4\0\1", 6)},
        {"pCAL", false, QByteArray("cal\0\0\0\0\0\0\0\0\1\0\1m\0", 16), "1"},
        {"sCAL", false,
         QByteArray("\x01"
                    "1\0",
                    3),
         "1"},
        {"eXIf", false, QByteArray("MM\0*\0\0\0\x08\0\1\x01\x0e\0\x02\xff\xff\xff\xff\0\0\0\x1a", 22), "x"},
        {"PLTE", true, {}, QByteArray("\x20\x60\xA0", 3)},
        {"tRNS", true, {}, QByteArray(1, '\x80')},
        {"hIST", true, {}, QByteArray("\0\1", 2)},
        {"bKGD", false, {}, QByteArray("\0\1", 2)},
        {"sBIT", false, {}, QByteArray("\x08", 1)},
        {"gAMA", false, {}, QByteArray("\0\0\xB1\x8F", 4)},
        {"cHRM", false, {}, QByteArray("\0\0\x7A\x26", 4)},
        {"pHYs", false, {}, QByteArray("\0\0\x0B\x13", 4)},
        {"tIME", false, {}, QByteArray("\x07\xE6\1\1\0\0\0", 7)},
        {"oFFs", false, {}, QByteArray("\0\0\0\1", 4)},
        {"sRGB", false, {}, QByteArray(1, '\0')},
        {"acTL", false, QByteArray("\xFF\xFF\xFF\xFF\0\0\0\0", 8), QByteArray(1, '\0')},
        {"vpAg", false, {}, QByteArray("\xFF", 1)},
        {"IDAT", false, {}, {}, 64LL << 20},
    };
}

// What a chunk of `kind` of about `bytes` takes, whole and valid in its layout.
QByteArray pngChunkBody(const PngChunkKind& kind, qint64 bytes) {
    // Compressed kinds ignore `bytes`: what matters for them is the size they inflate to, while
    // the chunk in the file stays far smaller.
    if (kind.inflated > 0)
        return kind.head + zlibOfZeros(kind.inflated);
    QByteArray body = kind.head;
    body.reserve(qsizetype(bytes + kind.fill.size()));
    // Whole fills only, so no entry is cut and the body may end a little over. For sPLT and
    // 9,000,000 bytes, 9 bytes of head and 1,499,999 entries of 6 make 9,000,003; PLTE's 3-byte
    // entries come out exactly.
    while (body.size() < bytes)
        body += kind.fill;
    return body;
}

// ---- JPEG

// A 64 x 64 progressive JPEG of one scan, its end of image taken off.
QByteArray jpegUpToItsEnd() {
    QByteArray jpeg = generatedJPEG(QSize(64, 64), 3, QSize(2, 2), JPEGScans::Progressive);
    // The last two bytes are the end-of-image marker, FF D9. With them gone, whatever a caller
    // appends is read as a further segment of the same picture.
    jpeg.chop(2);
    return jpeg;
}

// Builds marker, length and body. The length counts its own two bytes but not the marker's, so a
// body of 2 bytes is written as 4.
QByteArray jpegSegment(quint8 marker, const QByteArray& body) {
    QByteArray segment;
    segment.append(char(0xFF));
    segment.append(char(marker));
    // A body over 65533 bytes would wrap here and declare a short segment; longestJpegBody stops
    // at that bound.
    be16(segment, quint32(body.size() + 2));
    return segment + body;
}

struct JpegMarkerKind {
    const char* name;
    quint8 marker;
    // A segment's body; repeated to fill a segment of the largest length.
    QByteArray head;
    // Has to hold at least one byte, or longestJpegBody would loop without growing. For DQT and
    // DHT it is one whole table, so that repeats stay well formed.
    QByteArray fill;
};

QList<JpegMarkerKind> jpegMarkerKinds() {
    // One byte for precision and table number, then 64 steps of 1: a complete table of 65 bytes.
    QByteArray quantisation(1, '\0');
    quantisation += QByteArray(64, '\x01');
    // One byte for class and number, sixteen counts of which only the first is 1, and the one
    // symbol: a complete table of 18 bytes.
    QByteArray huffman(1, '\0');
    huffman += QByteArray("\x01", 1) + QByteArray(15, '\0') + QByteArray(1, '\0');
    return {
        {"APP0 (JFIF)", 0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14), QByteArray(3, '\x40')},
        {"APP1 (Exif)", 0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\1\x01\x12\0\x03\0\0\0\1\0\x06\0\0", 32),
         "x"},
        {"APP2 (ICC)", 0xE2, QByteArray("ICC_PROFILE\0\1\1", 14), QByteArray(4, '\0')},
        {"APP13", 0xED, QByteArray("Photoshop 3.0\0", 14), "8BIM"},
        {"APP14 (Adobe)", 0xEE, QByteArray("Adobe\0\x64\0\0\0\0\1", 12), "x"},
        {"APP15", 0xEF, {}, "x"},
        {"COM", 0xFE, {}, "comment "},
        {"DQT", 0xDB, {}, quantisation},
        {"DHT", 0xC4, {}, huffman},
        {"DRI", 0xDD, QByteArray("\0\1", 2), QByteArray(1, '\0')},
        {"SOF2", 0xC2, QByteArray("\x08\0\x40\0\x40\x03\x01\x22\0\x02\x11\0\x03\x11\0", 15),
         QByteArray(1, '\0')},
        {"SOS", 0xDA, QByteArray("\x01\x01\0\0\0\x01", 6), QByteArray(1, '\0')},
        {"DNL", 0xDC, QByteArray("\x7F\xFF", 2), QByteArray(1, '\0')},
        {"DAC", 0xCC, QByteArray("\0\x10", 2), QByteArray(1, '\0')},
        {"JPG13", 0xFD, {}, "x"},
    };
}

QByteArray longestJpegBody(const JpegMarkerKind& kind) {
    QByteArray body = kind.head;
    // Tests the size before adding, so the body ends on a whole fill and never passes 65533. DQT
    // stops at 1008 tables of 65 bytes, 65520 in all, since one more would make 65585.
    while (body.size() + kind.fill.size() <= 65533)
        body += kind.fill;
    return body;
}

// The JPEG of one component and few bytes whose frame header then says `size`.
QByteArray jpegSaying(QSize size, JPEGScans scans) {
    QByteArray jpeg = generatedJPEG(QSize(64, 64), 1, QSize(1, 1), scans);
    // The start-of-frame marker differs by mode: FF C2 for progressive, FF C0 for baseline.
    // Looking for the wrong one would give -1, and the patches below would land near the start of
    // the file.
    const qsizetype frame = jpeg.indexOf(scans == JPEGScans::Progressive ? "\xFF\xC2" : "\xFF\xC0");
    // From the marker come 2 bytes of marker, 2 of length and 1 of precision, so the height is at
    // 5 and the width after it at 7. Only these change; the coded data still covers 64 x 64.
    setBE16(jpeg, frame + 5, quint32(size.height()));
    setBE16(jpeg, frame + 7, quint32(size.width()));
    return jpeg;
}

// ---- GIF

QByteArray gifSubBlocks(qint64 bytes, char fill) {
    QByteArray blocks;
    // Each sub-block holds at most 255 bytes because its length is one byte. 4 MiB gives 16,448
    // full ones and a last one of 64 bytes; zero bytes give only the terminator.
    for (qint64 left = bytes; left > 0; left -= 255) {
        const int length = int(std::min<qint64>(255, left));
        blocks.append(char(length));
        blocks.append(QByteArray(length, fill));
    }
    // A length of zero ends the run. Without it the reader would take the next block's first byte
    // as another length.
    blocks.append('\0');
    return blocks;
}

// A 64 x 64 GIF of one frame with `blocks` before it.
QByteArray gifWith(const QByteArray& blocks) {
    const QByteArray gif = generatedGIF(QSize(64, 64), {QRect(0, 0, 64, 64)});
    // Six bytes of signature and seven of screen descriptor, then a global colour table of two
    // colours at three bytes each. The offset holds only while the generated GIF has that
    // two-colour table.
    const qsizetype frame = 13 + 6;
    return gif.left(frame) + blocks + gif.mid(frame);
}

struct GifBlockKind {
    const char* name;
    // What stands before the sub-blocks: 0x21 and a label. The application kinds also carry their
    // first sub-block, 0x0B and an eleven-byte identifier, which makes 14 bytes.
    QByteArray introducer;
};

QList<GifBlockKind> gifBlockKinds() {
    return {
        {"graphic control", QByteArray("\x21\xF9", 2)},
        {"comment", QByteArray("\x21\xFE", 2)},
        {"plain text", QByteArray("\x21\x01", 2)},
        {"application (NETSCAPE2.0)", QByteArray("\x21\xFF\x0BNETSCAPE2.0", 14)},
        {"application (XMP)", QByteArray("\x21\xFF\x0BXMP DataXMP", 14)},
        {"unknown extension", QByteArray("\x21\x99", 2)},
    };
}

// A GIF of `frames` frames of 1 x 1 on a 64 x 64 screen.
QByteArray gifOfFrames(int frames) {
    const QByteArray one = generatedGIF(QSize(64, 64), {QRect(0, 0, 1, 1)});
    // Takes what lies between the colour table and the one-byte trailer, so the piece can be
    // repeated without ending the GIF early.
    const QByteArray frame = one.mid(13 + 6, one.size() - 13 - 6 - 1);
    QByteArray gif = one.left(13 + 6);
    gif.reserve(gif.size() + frames * frame.size() + 1);
    for (int i = 0; i < frames; ++i)
        gif += frame;
    // The semicolon is the GIF trailer, 0x3B, put back once after the last frame.
    return gif + ';';
}

// ---- WebP

QByteArray webPChunk(const QByteArray& type, const QByteArray& data, qint64 declared = -1) {
    // With `declared` left negative the chunk is honest: its real size, and padding if needed. A
    // given value is written as it stands, whatever the data holds.
    QByteArray chunk = type;
    le32(chunk, quint32(declared >= 0 ? declared : data.size()));
    chunk += data;
    // RIFF chunks start at even offsets, so odd data is followed by a zero that the size does not
    // count. A chunk with a made-up size gets none, as its end is not where the data ends.
    if (declared < 0 && data.size() % 2)
        chunk.append('\0');
    return chunk;
}

QByteArray riffOf(const QByteArray& chunks, qint64 declared = -1) {
    QByteArray webp("RIFF");
    // The RIFF size leaves out the first eight bytes, so it is the four of \"WEBP\" and the
    // chunks.
    le32(webp, quint32(declared >= 0 ? declared : 4 + chunks.size()));
    return webp + "WEBP" + chunks;
}

// The chunks of a 64 x 64 WebP Qt wrote.
QByteArray webPChunks(bool lossless) {
    // Skips the twelve bytes of RIFF, size and WEBP, leaving chunks that riffOf can wrap again,
    // alone or with others around them.
    return generatedWebP(QSize(64, 64), lossless).mid(12);
}

// The flags take four bytes, a byte of bits and three reserved ones, and each side three, so the
// body is ten bytes.
QByteArray vp8x(QSize canvas, quint32 flags) {
    QByteArray data;
    le32(data, flags);
    for (const int side : {canvas.width(), canvas.height()}) {
        // Sides are stored less one in 24 bits, low byte first: 16000 is kept as 15999, the bytes
        // 7F 3E 00. A side of zero cannot be expressed.
        const quint32 value = quint32(side - 1);
        data.append(char(value & 0xFF));
        data.append(char((value >> 8) & 0xFF));
        data.append(char((value >> 16) & 0xFF));
    }
    return webPChunk("VP8X", data);
}

// Wraps `bitstream`, a chunk with its own header, behind a 16-byte frame header: five 24-bit
// fields and a byte of flags.
QByteArray anmf(QPoint at, const QByteArray& bitstream, QSize size) {
    QByteArray data;
    // Offsets are stored halved, so an odd position moves down to the even one below it; sides are
    // stored less one. The last field, 100, is how long the frame is shown, in milliseconds.
    for (const int value : {at.x() / 2, at.y() / 2, size.width() - 1, size.height() - 1, 100}) {
        data.append(char(value & 0xFF));
        data.append(char((value >> 8) & 0xFF));
        data.append(char((value >> 16) & 0xFF));
    }
    data.append('\0');
    return webPChunk("ANMF", data + bitstream);
}

QByteArray animationChunk() {
    // Four bytes of background colour and two of loop count, all zero; a count of zero means
    // without end.
    return webPChunk("ANIM", QByteArray(6, '\0'));
}

// A VP8L bitstream's header saying `size`, and no more of it.
QByteArray vp8lSaying(QSize size) {
    QByteArray data(1, '\x2F');
    // Both sides are stored less one in 14 bits, width lowest, then a bit for alpha; the version
    // above it stays zero. The largest side is therefore 16384, and a bigger one would spill into
    // the field above.
    le32(data, quint32(size.width() - 1) | (quint32(size.height() - 1) << 14) | (1u << 28));
    return webPChunk("VP8L", data + QByteArray(8, '\0'));
}

// A lossless bitstream of `size` whose entropy image, one pixel, names Huffman group 65535: the
// reader sets up 65,536 groups of five codes. With `codes`, every group follows, each a code of one
// symbol, and the picture is whole; without, the bitstream ends there.
QByteArray vp8lWithHuffmanGroups(QSize size, bool codes) {
    // The byte that opens each lossless bitstream; everything after it is packed bit by bit.
    QByteArray data(1, '\x2F');
    quint64 bits = 0;
    int used = 0;
    const auto put = [&](quint32 value, int count) {
        // New bits go above those still pending, since VP8L fills bytes from the lowest bit. Fewer
        // than eight stay pending between calls, so even a 14-bit value fits easily.
        bits |= quint64(value) << used;
        // Moves out each full byte and keeps the rest. After 14 bits on an empty buffer one byte
        // is written and 6 bits wait for the next call.
        for (used += count; used >= 8; used -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    };
    // A code of one symbol, stored in 1 or 8 bits.
    const auto oneSymbol = [&](quint32 symbol) {
        // A set bit chooses the simple form of a code, the next says one symbol, the third whether
        // it takes 8 bits or 1. Symbol 0 costs 4 bits in all, 0xFF costs 11.
        put(1, 1);
        put(0, 1);
        put(symbol > 1 ? 1 : 0, 1);
        put(symbol, symbol > 1 ? 8 : 1);
    };
    put(quint32(size.width() - 1), 14);
    put(quint32(size.height() - 1), 14);
    put(0, 4);       // no alpha, version 0
    put(0, 1);       // no transform
    put(0, 1);       // no colour cache
    put(1, 1);       // an entropy image...
    put(0, 3);       // ...of a pixel for every 4 x 4
    put(0, 1);       // its own colour cache: none
    // A group's five codes come in the order green, red, blue, alpha, distance. A code of one
    // symbol is read without using any bits, so the entropy image's single pixel needs no data
    // after its codes.
    oneSymbol(0xFF); // green and red: group 0xFFFF
    oneSymbol(0xFF);
    for (int i = 0; i < 3; ++i)
        oneSymbol(0);
    // Each group is 4 + 4 + 4 + 11 + 4 = 27 bits, so 65,536 of them take 221,184 bytes. The fourth
    // code is alpha, 0xFF, and the picture's pixels, having codes of one symbol, again cost
    // nothing.
    for (int group = 0; codes && group < 65536; ++group) {
        oneSymbol(0);
        oneSymbol(0);
        oneSymbol(0);
        oneSymbol(0xFF);
        oneSymbol(0);
    }
    // Pushes out a last partial byte: with one to seven bits pending, seven more complete it. With
    // none pending, the zeros stay in the buffer and add nothing.
    put(0, 7);
    return webPChunk("VP8L", data);
}

// ---- TIFF

struct TiffEntry {
    quint16 tag;
    quint16 type; // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED, 13 IFD
    // Counts values, not bytes: 4 MiB of LONGs is 1,048,576.
    quint32 count;
    quint32 value; // or where the values are
};

// A little-endian 64 x 64 grey TIFF of one uncompressed strip, its entries replaced or joined by
// `extra` (sorted as libtiff expects), `data` after the strip for the entries to point at.
QByteArray tiffWith(QList<TiffEntry> extra, const QByteArray& data = {}, quint32 nextDirectory = 0) {
    // The nine entries of a plain picture: sides, bits, compression, grey, strip offset, samples,
    // rows in the strip and its bytes. The offset under tag 273 is 0 for now, because it depends
    // on how many entries there will be.
    QList<TiffEntry> entries{{256, 3, 1, 64}, {257, 3, 1, 64}, {258, 3, 1, 8},
                             {259, 3, 1, 1},  {262, 3, 1, 1},  {273, 4, 1, 0},
                             {277, 3, 1, 1},  {278, 3, 1, 64}, {279, 4, 1, 4096}};
    // An entry with a known tag takes the old one's place, so the directory never holds a tag
    // twice, even when `extra` does: the later one wins.
    for (const TiffEntry& entry : extra) {
        auto same = std::find_if(entries.begin(), entries.end(),
                                 [&](const TiffEntry& e) { return e.tag == entry.tag; });
        if (same != entries.end())
            *same = entry;
        else
            entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // The strip follows the 8-byte header, the 2-byte count, 12 bytes an entry and the 4-byte
    // link. With nine entries that is 122.
    const quint32 stripAt = 8 + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray tiff("II*\0", 4);
    le32(tiff, 8);
    le16(tiff, quint32(entries.size()));
    // Works on a copy, so filling in the strip's offset leaves the list alone. A caller that
    // passes its own nonzero offset for tag 273 keeps it.
    for (TiffEntry entry : entries) {
        if (entry.tag == 273 && entry.value == 0)
            entry.value = stripAt;
        le16(tiff, entry.tag);
        le16(tiff, entry.type);
        le32(tiff, entry.count);
        // A single SHORT sits in the first two of the four value bytes. All else is written as one
        // 32-bit number: a LONG itself, or the place of values too long to fit.
        if (entry.type == 3 && entry.count == 1) {
            le16(tiff, entry.value);
            le16(tiff, 0);
        } else {
            le32(tiff, entry.value);
        }
    }
    le32(tiff, nextDirectory);
    // 64 x 64 pixels of one byte each, which is the 4096 that tag 279 states by default.
    tiff += QByteArray(4096, '\0');
    return tiff + data;
}

// Where tiffWith puts its `data`, for `entries` entries in all.
quint32 tiffDataAt(int entries) {
    // `entries` is the total after replacing: an extra tag that replaces one of the nine leaves it
    // at 9, giving 4218, and a new one makes it 10, giving 4230. A wrong count points the entry 12
    // bytes off.
    return 8 + 2 + 12 * quint32(entries) + 4 + 4096;
}

struct TiffTagKind {
    const char* name;
    quint16 tag;
    quint16 type;
    // The size of one value of `type`, by which the 4 MiB rows divide to get their count.
    // ReferenceBlackWhite is type 5, a fraction of two LONGs, hence 8 and a count of 524,288.
    int valueBytes;
};

QList<TiffTagKind> tiffTagKinds() {
    return {
        {"BitsPerSample", 258, 3, 2}, {"ImageDescription", 270, 2, 1}, {"Make", 271, 2, 1},
        {"StripOffsets", 273, 4, 4},  {"StripByteCounts", 279, 4, 4},  {"Software", 305, 2, 1},
        {"ColorMap", 320, 3, 2},      {"TileOffsets", 324, 4, 4},      {"TileByteCounts", 325, 4, 4},
        {"SubIFDs", 330, 13, 4},      {"ExtraSamples", 338, 3, 2},     {"ReferenceBlackWhite", 532, 5, 8},
        {"XMP", 700, 1, 1},           {"IPTC", 33723, 7, 1},           {"Photoshop", 34377, 1, 1},
        {"Exif IFD", 34665, 13, 4},   {"ICC profile", 34675, 7, 1},    {"GPS IFD", 34853, 13, 4},
        {"unknown tag", 65000, 7, 1},
    };
}

// A chain of `pages` directories of one 1 x 1 picture each; the last points back at the first
// when `loop`.
QByteArray tiffPages(int pages, bool loop) {
    QByteArray tiff("II*\0", 4);
    le32(tiff, 8);
    // Each page has the same size, 2 + 108 + 4 + 4 = 118 bytes, so the place of any directory
    // follows from its number alone.
    constexpr quint32 kPage = 2 + 9 * 12 + 4 + 4;
    for (int page = 0; page < pages; ++page) {
        const quint32 at = 8 + quint32(page) * kPage;
        // Links each page to the one after it. Three pages lie at 8, 126 and 244; the last links
        // to 8 in a loop, or to 0, which ends the chain.
        const quint32 next = page + 1 < pages ? at + kPage : loop ? 8 : 0;
        // The strip offset points at the page's own last four bytes, where its pixel is: 122 for
        // the first page.
        const TiffEntry entries[] = {{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 1, 8},
                                     {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, at + kPage - 4},
                                     {277, 3, 1, 1}, {278, 3, 1, 1}, {279, 4, 1, 1}};
        le16(tiff, 9);
        for (const TiffEntry& entry : entries) {
            le16(tiff, entry.tag);
            le16(tiff, entry.type);
            le32(tiff, entry.count);
            // Written as 32 bits even for a SHORT: in little-endian order a small value lands in
            // the first two bytes either way.
            le32(tiff, entry.value);
        }
        le32(tiff, next);
        le32(tiff, 0); // the pixel
    }
    return tiff;
}

// ---- BMP

QByteArray bmpWithField(QByteArray bmp, qsizetype at, quint32 value) {
    // `bmp` is a copy taken by value, so one base picture can serve many rows, each with a single
    // field changed.
    setLE32(bmp, at, value);
    return bmp;
}

} // namespace hostile
} // namespace

// Hostile pictures from the server, made field by field for every format the client decodes and
// every field that decides an allocation or a loop, and the small corpus of mutated pictures under
// tests/data/hostile-pictures: each is decoded as a server picture at one of the client's sizes and
// has to stay within what its header buys, measured on the decoder, while the client itself holds
// next to nothing of it. Whether a picture shows is whatever the reader makes of it; only its cost
// is asserted, and that a picture the header rules refuse never reaches a decoder.
class TestHostilePictures : public QObject {
    Q_OBJECT

    qint64 idleDecoderKiB_ = 0;

    // Puts the limit in the name, which keeps rows apart when the same picture is tried at two
    // sizes. `make` is only stored here, not called.
    static void addRow(const QString& name, int limit, HostilePicture make) {
        QTest::newRow(qPrintable(QStringLiteral("%1, at %2").arg(name).arg(limit))) << make << limit;
    }

    // Decodes on a thread of its own, so that the decoder's report is this picture's or none.
    void checkBounded(const QByteArray& bytes, int limit) {
        // The QVERIFY family returns from this function alone when it fails, so the checks below
        // depend on those before them having passed.
        QVERIFY(!bytes.isEmpty());
        // Hands free heap back before the baseline is taken. Memory left over from an earlier row
        // could otherwise be reused, and this picture's growth would not show.
        malloc_trim(0);
        const qint64 before = resetPeakResidentKiB();
        const qint64 cpuBefore = hostile::processCpuMs();
        QSize shown;
        qint64 shownBytes = 0;
        DecodeReport report;
        std::thread([&] {
            // The image lives only inside the thread, so just its size is carried out. The join
            // makes the captured variables ready to read before anything below uses them.
            const QImage image = decodeBoundedImage(bytes, limit);
            shown = image.size();
            shownBytes = image.sizeInBytes();
            report = lastDecodeReport();
        }).join();
        // Covers the decode call and its thread in the client, and is only printed, not checked.
        const qint64 clientCpu = hostile::processCpuMs() - cpuBefore;
        // VmHWM is a peak that was reset above, so memory taken and freed again during the decode
        // still counts. It is in KiB, the budgets in bytes.
        const qint64 grown = (statusKiB("VmHWM") - before) * 1024;
        // The whole tree, its shared memory too: the memfds of the client and its idle decoder keep
        // pages that no resident set need show. They are given back once the decoder has idled.
        const QList<qint64> tree = QList<qint64>{getpid()} + decoderProcesses();
        // Retries until the kept buffers are gone and fails the row if they stay, so nothing
        // shared is carried over into the next row's figures.
        QTRY_COMPARE(memfdKiB(tree, "skyvane-"), qint64(0));
        const qint64 keptKiB = memfdKiB(tree, "skyvane-");
        qint64 sharedKiB = 0;
        for (qint64 pid : tree)
            sharedKiB += statusKiBOf(pid, "RssShmem");
        const QString outcome = shown.isEmpty()
                                    ? QStringLiteral("refused")
                                    : QStringLiteral("shown %1x%2").arg(shown.width()).arg(shown.height());
        qInfo("%s | client +%.1f MiB, %lld ms | decoder %.1f MiB, %lld ms%s | kept buffers %lld KiB, "
              "shared resident %lld KiB",
              qPrintable(outcome), double(grown) / (1 << 20), clientCpu,
              double(report.peakResidentKiB) / 1024, report.cpuMilliseconds, report.ended ? ", ended" : "",
              keptKiB, sharedKiB);
        // Pixels above this bound come back mapped, not copied, so they earn the client no
        // allowance; were they copied after all, the check below would fail.
        const qint64 copied = shownBytes <= decodewire::kCopiedPixelBytes ? shownBytes : 0;
        // For a picture of 9 MB that is refused, nothing is copied and the client may grow by
        // those 9 MB and the 4 MiB of slack.
        const qint64 mostGrowth = bytes.size() + copied + hostile::kClientSlackBytes;
        QVERIFY2(grown < mostGrowth, qPrintable(QStringLiteral("client grew %1 MiB, %2 MiB allowed")
                                                    .arg(double(grown) / (1 << 20), 0, 'f', 1)
                                                    .arg(double(mostGrowth) / (1 << 20), 0, 'f', 1)));
        const std::optional<PictureHeader> header = readPictureHeader(bytes);
        // Widened before multiplying: 2147483647 x 2147483647 overflows an int but fits in 64
        // bits. An unreadable header counts as no pixels and is caught by its own test below.
        const qint64 pixels = header ? qint64(header->size.width()) * header->size.height() : 0;
        if (!header || pixels > kMostDecodedPixels) {
            // Refused from its header: no decoder saw it.
            QVERIFY(shown.isEmpty());
            // Zeros throughout are what show that no decoder worked on the picture; a refusal
            // after a decode would leave a measured peak here.
            QCOMPARE(report.peakResidentKiB, qint64(0));
            QCOMPARE(report.cpuMilliseconds, qint64(0));
            QVERIFY(!report.ended);
            return;
        }
        // The header may ask for more than the server pictures' whole room, and the decoder is
        // then held to the room.
        const qint64 memory = std::min(decodeMemoryBytes(*header, limit), serverDecodeRoomBytes());
        // Added up in bytes and turned into KiB to match the report. A 64 MiB decode of a 1 MiB
        // picture may hold 64 + 1 + 32 + 4 = 101 MiB, and the idle decoder's size on top.
        const qint64 mostKiB =
            (memory + bytes.size() + hostile::kDecoderAddressSlackBytes + hostile::kDecoderSlackBytes) /
                1024 +
            idleDecoderKiB_;
        // A peak of zero would pass the upper bound below without anything having been measured.
        QVERIFY2(report.peakResidentKiB > 0, "no decoder measured");
        QVERIFY2(report.peakResidentKiB <= mostKiB,
                 qPrintable(QStringLiteral("decoder held %1 MiB, %2 MiB allowed")
                                .arg(report.peakResidentKiB / 1024)
                                .arg(mostKiB / 1024)));
        // The processor budget follows the pixels the header declares, not the bytes received, so
        // a short file that declares much is still given time for all of it.
        const qint64 mostCpu = decodeCpuMilliseconds(pixels) + hostile::kCpuGraceMs;
        QVERIFY2(report.cpuMilliseconds <= mostCpu,
                 qPrintable(QStringLiteral("decoder used %1 ms, %2 ms allowed")
                                .arg(report.cpuMilliseconds)
                                .arg(mostCpu)));
    }

private Q_SLOTS:
    void initTestCase() {
        // Pages freed go back to the kernel, so that one row's growth is not hidden by another's.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        // Setting these also stops glibc from raising its thresholds by itself as large blocks are
        // freed, which would make later rows behave differently from the first.
        mallopt(M_TRIM_THRESHOLD, 256 * 1024);
        // The decoder's own size, over its whole life (a failed picture ends it, and its report is
        // then its life's peak) and while it decodes a small picture.
        const QByteArray tiny = generatedPNG(QSize(16, 16), 8, 2);
        // A picture smaller than the limit keeps its own size, and the plain decode also shows
        // that the decoder works before any row depends on it.
        QCOMPARE(decodeBoundedImage(tiny, 256).size(), QSize(16, 16));
        idleDecoderKiB_ = lastDecodeReport().peakResidentKiB;
        // The closing IEND chunk is 12 bytes, so cutting 20 reaches into the chunk before it and
        // the decode has to fail.
        QVERIFY(decodeBoundedImage(tiny.left(tiny.size() - 20), 256).isNull());
        QVERIFY(lastDecodeReport().ended);
        // Takes the larger of the two figures, because checkBounded may meet either kind of
        // report.
        idleDecoderKiB_ = std::max(idleDecoderKiB_, lastDecodeReport().peakResidentKiB);
        qInfo("an idle decoder: %.1f MiB", double(idleDecoderKiB_) / 1024);
        QVERIFY(idleDecoderKiB_ > 0);
    }

    // Builds the table only: each row holds a small callable that makes its picture later. The
    // callables capture by value, since the kinds they are made from are gone by the time a row
    // runs.
    void staysBounded_data() {
        using namespace hostile;
        QTest::addColumn<HostilePicture>("make");
        QTest::addColumn<int>("limit");
        // The sizes are handed out in turn across the generated rows, so each format meets several
        // of them without multiplying the table.
        const int limits[] = {256, 960, 1240, 4096, 16384};
        int spread = 0;
        // The sixth call is back at 256. A row added in the middle shifts the limit, and so the
        // name, of each later row that draws from here.
        const auto nextLimit = [&] { return limits[spread++ % 5]; };

        // PNG: every chunk kind said to be 2 GiB and cut short, and whole at 9 MB (past libpng's own
        // cap on a chunk) or, compressed, inflating to 256 MiB.
        for (const PngChunkKind& kind : pngChunkKinds()) {
            addRow(QStringLiteral("PNG, %1 said to be 2 GiB, cut short").arg(QLatin1String(kind.type)),
                   nextLimit(), [kind] {
                       // Palette kinds get an indexed header, the others the smallest colour one.
                       // No other chunk comes between the header and the cut one.
                       const QByteArray start = kind.palette ? pngSignatureAndHeader(QSize(16, 16), 8, 3)
                                                             : pngSignatureAndHeader(QSize(1, 1), 8, 2);
                       // 0x7FFFFFFF is the largest length PNG allows for a chunk; the file ends
                       // after the head and at most three bytes of fill.
                       return start + cutChunk(kind.type, 0x7FFFFFFF, kind.head + kind.fill.left(3));
                   });
            addRow(QStringLiteral("PNG, %1 whole, %2")
                       .arg(QLatin1String(kind.type),
                            kind.inflated > 0 ? QStringLiteral("inflating to %1 MiB").arg(kind.inflated >> 20)
                                              : QStringLiteral("9 MB")),
                   nextLimit(), [kind] {
                       // Image data cannot simply be inserted before itself as the other kinds
                       // are, so the generator is asked for a stream that goes on past the
                       // picture's rows.
                       if (QByteArrayView(kind.type) == "IDAT") // the image data past its rows
                           return generatedPNG(QSize(16, 16), 8, 2, false, kind.inflated);
                       return pngWith(pngChunk(kind.type, pngChunkBody(kind, 9'000'000)), kind.palette);
                   });
        }
        addRow(QStringLiteral("PNG of 44 bytes, tEXt said to be 2 GiB, cut short"), 256, [] {
            // Eight bytes of signature, 25 of IHDR and 11 of the cut chunk make the 44 in the
            // name.
            return pngSignatureAndHeader(QSize(1, 1), 8, 2) +
                   cutChunk("tEXt", 0x7FFFFFFF, QByteArray("a\0b", 3));
        });
        addRow(QStringLiteral("PNG 512 x 512, 1 MiB of image data inflating 150 times its rows"), 960, [] {
            // A row is one filter byte and 512 pixels of four bytes, so the rows take 1,049,088
            // bytes and 150 times that is 157,363,200.
            const qint64 rows = 512LL * (1 + 512 * 4);
            return generatedPNG(QSize(512, 512), 8, 6, false, rows * 150);
        });
        addRow(QStringLiteral("PNG 16 x 16, image data inflating 1 GiB past its rows"), 256,
               [] { return generatedPNG(QSize(16, 16), 8, 6, false, 1LL << 30); });
        addRow(QStringLiteral("PNG 16 x 16, 100 zTXt chunks of 7 MiB"), 256,
               [] { return pngWithCompressedText(100, 7LL << 20); });
        addRow(QStringLiteral("PNG 16 x 16, 100000 empty IDAT chunks"), 1240, [] {
            // An empty chunk is 12 bytes, so 100,000 of them are 1.2 MB of pure chunk handling.
            // They are built once before the picture's real image data.
            const QByteArray empty = pngChunk("IDAT", {});
            QByteArray many;
            for (int i = 0; i < 100000; ++i)
                many += empty;
            return pngWith(many, false);
        });
        addRow(QStringLiteral("PNG 16 x 16, 100000 tEXt chunks"), 4096, [] {
            const QByteArray text = pngChunk("tEXt", QByteArray("k\0v", 3));
            QByteArray many;
            for (int i = 0; i < 100000; ++i)
                many += text;
            return pngWith(many, false);
        });
        // hugeDeclaredPictures is read by position here and in the rows below, so its order has to
        // stay in step with these names.
        addRow(QStringLiteral("PNG said to be 16000 x 16000, 8-bit grey"), 256,
               [] { return hugeDeclaredPictures().at(4).second; });
        addRow(QStringLiteral("icon said to be 16 x 16, holding a PNG of 16000 x 16000"), 256,
               [] { return hugeDeclaredPictures().at(6).second; });
        addRow(QStringLiteral("PNG said to be 2147483647 x 2147483647, 16-bit colour and alpha"), 16384,
               [] { return pngSignatureAndHeader(QSize(INT_MAX, INT_MAX), 16, 6) + pngChunk("IEND", {}); });
        // 11585 is the largest side whose square, 134,212,225, stays below 2^27, and it recurs in
        // the other formats' rows.
        addRow(QStringLiteral("PNG said to be 11585 x 11585, 16-bit colour and alpha, one row of data"), 4096,
               [] {
                   // One row is its filter byte and 11585 pixels of 8 bytes, 92,681 bytes in all;
                   // the remaining rows are absent.
                   return pngSignatureAndHeader(QSize(11585, 11585), 16, 6) +
                          pngChunk("IDAT", zlibOfZeros(1 + 11585 * 8)) + pngChunk("IEND", {});
               });
        addRow(QStringLiteral("PNG said to be 11585 x 11585, interlaced, no image data"), 960,
               [] { return pngSignatureAndHeader(QSize(11585, 11585), 8, 0, true) + pngChunk("IEND", {}); });

        // JPEG: every marker's segment said to run past the end after the first scan, and at the
        // longest length, 32 of them before the frame.
        for (const JpegMarkerKind& kind : jpegMarkerKinds()) {
            addRow(
                QStringLiteral("JPEG, %1 after the first scan, past the end").arg(QLatin1String(kind.name)),
                nextLimit(), [kind] {
                    QByteArray segment = jpegSegment(kind.marker, kind.head + kind.fill);
                    // Overwrites the length, which follows the two marker bytes, with the largest
                    // value, while the real body is only a head and one fill.
                    setBE16(segment, 2, 0xFFFF);
                    return jpegUpToItsEnd() + segment;
                });
            addRow(QStringLiteral("JPEG, 32 %1 segments of 64 KiB").arg(QLatin1String(kind.name)),
                   nextLimit(), [kind] {
                       const QByteArray segment = jpegSegment(kind.marker, longestJpegBody(kind));
                       QByteArray jpeg = generatedJPEG(QSize(64, 64), 3, QSize(2, 2), JPEGScans::Interleaved);
                       // The first two bytes are the start-of-image marker, which must stay in
                       // front; the 32 segments go between it and the rest.
                       return jpeg.left(2) + segment.repeated(32) + jpeg.mid(2);
                   });
        }
        addRow(QStringLiteral("JPEG of 246 bytes said to be 32000 x 32000"), 256, [] {
            QByteArray jpeg = jpegSaying(QSize(32000, 32000), JPEGScans::Interleaved);
            // The four bytes taken off are the comment segment's marker and length. The bare JPEG
            // can be at most 242 bytes for the total to come out at 246.
            const qsizetype padding = 246 - jpeg.size() - 4;
            return jpeg.left(2) + jpegSegment(0xFE, QByteArray(padding, ' ')) + jpeg.mid(2);
        });
        addRow(QStringLiteral("JPEG said to be 11585 x 11585, one pass, its data short"), 256,
               [] { return jpegSaying(QSize(11585, 11585), JPEGScans::Interleaved); });
        addRow(QStringLiteral("JPEG said to be 8000 x 8000, progressive, its data short"), 1240,
               [] { return jpegSaying(QSize(8000, 8000), JPEGScans::Progressive); });
        addRow(QStringLiteral("progressive JPEG said to be 16000 x 16000"), 960,
               [] { return hugeDeclaredPictures().at(5).second; });
        // In these rows the name counts one scan more than the number passed.
        addRow(QStringLiteral("JPEG 2800 x 2800, progressive, 100 scans"), 960,
               [] { return progressiveJPEGWithScans(QSize(2800, 2800), 99); });
        addRow(QStringLiteral("JPEG 2800 x 2800, progressive, 10000 scans"), 960,
               [] { return progressiveJPEGWithScans(QSize(2800, 2800), 9999); });
        addRow(QStringLiteral("JPEG 64 x 64, progressive, 101 scans"), 256,
               [] { return progressiveJPEGWithScans(QSize(64, 64), 100); });
        addRow(QStringLiteral("JPEG 2048 x 2048, one pass, restart interval 1 and no restart markers"), 4096,
               [] {
                   QByteArray jpeg = generatedJPEG(QSize(2048, 2048), 3, QSize(2, 2), JPEGScans::Interleaved);
                   // A restart interval of one tells the reader to expect a marker after each
                   // unit, while the coded data was written without any.
                   return jpeg.left(2) + jpegSegment(0xDD, QByteArray("\0\1", 2)) + jpeg.mid(2);
               });

        // GIF: every extension's sub-blocks said to run past the end, and 4 MiB of them; frames.
        for (const GifBlockKind& kind : gifBlockKinds()) {
            addRow(QStringLiteral("GIF, %1 after the frame, its sub-block past the end")
                       .arg(QLatin1String(kind.name)),
                   nextLimit(), [kind] {
                       const QByteArray gif = generatedGIF(QSize(64, 64), {QRect(0, 0, 64, 64)});
                       // The trailer is dropped so the extension comes next. Its sub-block
                       // declares 255 bytes and three follow; the literal is split because a, b
                       // and c would otherwise be read as part of the hex escape.
                       return gif.left(gif.size() - 1) + kind.introducer +
                              QByteArray("\xFF"
                                         "abc",
                                         4);
                   });
            addRow(QStringLiteral("GIF, %1 of 4 MiB").arg(QLatin1String(kind.name)), nextLimit(),
                   [kind] { return gifWith(kind.introducer + gifSubBlocks(4 << 20, 'x')); });
        }
        addRow(QStringLiteral("GIF, image data sub-block past the end"), 960, [] {
            QByteArray gif = generatedGIF(QSize(64, 64), {QRect(0, 0, 64, 64)});
            // Keeps the ten-byte image descriptor and the code size after it, 30 bytes in all, so
            // the next byte read is a sub-block's length.
            gif.truncate(13 + 6 + 10 + 1);
            return gif + QByteArray("\xFF\x04\x00", 3);
        });
        // Stops after the first of the table's two colours.
        addRow(QStringLiteral("GIF, global colour table past the end"), 256,
               [] { return generatedGIF(QSize(64, 64), {QRect(0, 0, 64, 64)}).left(13 + 3); });
        addRow(QStringLiteral("GIF, local colour table past the end"), 1240, [] {
            QByteArray gif = generatedGIF(QSize(64, 64), {QRect(0, 0, 64, 64)});
            // The last byte of the image descriptor holds its flags. 0x87 announces a local table
            // of 2^(7+1) = 256 colours, 768 bytes, of which the cut below leaves at most 30.
            gif[13 + 6 + 9] = char(0x87);
            return gif.left(13 + 6 + 10 + 30);
        });
        addRow(QStringLiteral("GIF 1 x 1, image data of 4 M pixels"), 4096, [] {
            QByteArray gif = generatedGIF(QSize(2048, 2048), {QRect(0, 0, 2048, 2048)});
            // Past the separator and the 2-byte left and top come width and height, 16 bits each,
            // so one 32-bit write sets both to 1. The image data still codes 2048 x 2048 pixels.
            setLE32(gif, 13 + 6 + 5, 0x00010001); // the frame: 1 x 1
            setLE32(gif, 6, 0x00010001);          // the screen
            return gif;
        });
        addRow(QStringLiteral("GIF, 100000 frames"), 16384, [] { return gifOfFrames(100000); });
        addRow(QStringLiteral("GIF of 35 bytes, screen 16000 x 16000, frame 1 x 1"), 256,
               [] { return hugeDeclaredPictures().at(0).second; });
        addRow(QStringLiteral("GIF of 35 bytes, screen 16000 x 16000, frame 1 x 1"), 1240,
               [] { return hugeDeclaredPictures().at(0).second; });
        addRow(QStringLiteral("GIF, screen 16385 x 0, frame 353 x 64 at top 14648"), 960,
               [] { return hugeDeclaredPictures().at(1).second; });
        addRow(QStringLiteral("GIF of 46 bytes, 16385 x 13569"), 960,
               [] { return hugeDeclaredPictures().at(2).second; });
        addRow(QStringLiteral("GIF, screen 0 x 0, frame 64 x 64 at 12000, 9000"), 256,
               [] { return generatedGIF(QSize(0, 0), {QRect(12000, 9000, 64, 64)}); });
        addRow(QStringLiteral("GIF, screen 64 x 64, frame 64 x 64 at 12000, 9000"), 256,
               [] { return generatedGIF(QSize(64, 64), {QRect(12000, 9000, 64, 64)}); });
        addRow(QStringLiteral("GIF, screen 4096 x 4096, frame 1 x 1"), 256,
               [] { return generatedGIF(QSize(4096, 4096), {QRect(0, 0, 1, 1)}); });
        // With the row above, this lies on either side of 2^24 pixels: 4096 x 4096 is exactly
        // 16,777,216 and one more line passes it.
        addRow(QStringLiteral("GIF, screen 4096 x 4097, frame 1 x 1"), 256,
               [] { return generatedGIF(QSize(4096, 4097), {QRect(0, 0, 1, 1)}); });
        addRow(QStringLiteral("GIF, screen 11585 x 11585, frame 1 x 1"), 4096,
               [] { return generatedGIF(QSize(11585, 11585), {QRect(0, 0, 1, 1)}); });
        addRow(QStringLiteral("GIF, screen 65535 x 65535, frame 1 x 1"), 16384,
               [] { return generatedGIF(QSize(65535, 65535), {QRect(0, 0, 1, 1)}); });

        // WebP: the RIFF size, every chunk's size past the end and whole at 8 MB, frames, sizes.
        for (const bool lossless : {false, true}) {
            const QString kind = lossless ? QStringLiteral("lossless") : QStringLiteral("lossy");
            addRow(QStringLiteral("WebP %1, RIFF said to be 4 GiB").arg(kind), nextLimit(),
                   [lossless] { return riffOf(webPChunks(lossless), 0xFFFFFFFE); });
            // Four bytes cover only the word WEBP, so by its own account the file holds no chunk
            // at all.
            addRow(QStringLiteral("WebP %1, RIFF said to be 4 bytes").arg(kind), nextLimit(),
                   [lossless] { return riffOf(webPChunks(lossless), 4); });
            addRow(QStringLiteral("WebP %1, bitstream chunk said to be 4 GiB").arg(kind), nextLimit(),
                   [lossless] {
                       QByteArray chunks = webPChunks(lossless);
                       // A chunk's size follows its four-letter name, so offset 4 is the first
                       // chunk's size.
                       setLE32(chunks, 4, 0xFFFFFFF0);
                       return riffOf(chunks);
                   });
            addRow(QStringLiteral("WebP %1, bitstream chunk followed by 8 MB").arg(kind), nextLimit(),
                   [lossless] {
                       QByteArray chunks = webPChunks(lossless) + QByteArray(8'000'000, '\0');
                       // Declares the added zeros as part of the bitstream's chunk, less its
                       // eight-byte header, so the sizes agree and only the content is excessive.
                       setLE32(chunks, 4, quint32(chunks.size() - 8));
                       return riffOf(chunks);
                   });
        }
        for (const char* type : {"ICCP", "EXIF", "XMP ", "ALPH", "ANIM", "ZZZZ"}) {
            // VP8X has a flag for each optional chunk, and the matching one is set so that the
            // reader expects what follows. ANIM and the unknown ZZZZ go in without one.
            const quint32 flags = QByteArrayView(type) == "ICCP"   ? 0x20
                                  : QByteArrayView(type) == "EXIF" ? 0x08
                                  : QByteArrayView(type) == "XMP " ? 0x04
                                  : QByteArrayView(type) == "ALPH" ? 0x10
                                                                   : 0;
            addRow(QStringLiteral("WebP, %1 chunk said to be 4 GiB").arg(QLatin1String(type)), nextLimit(),
                   [type, flags] {
                       return riffOf(vp8x(QSize(64, 64), flags) +
                                     webPChunk(type, QByteArray(16, '\0'), 0xFFFFFFF0) + webPChunks(false));
                   });
            addRow(QStringLiteral("WebP, %1 chunk of 8 MB").arg(QLatin1String(type)), nextLimit(),
                   [type, flags] {
                       return riffOf(vp8x(QSize(64, 64), flags) +
                                     webPChunk(type, QByteArray(8'000'000, '\x01')) + webPChunks(false));
                   });
        }
        addRow(QStringLiteral("WebP, VP8X chunk said to be 4 GiB"), 256, [] {
            // VP8X comes first, so the patch at offset 4 changes its size and not the bitstream's.
            QByteArray chunks = vp8x(QSize(64, 64), 0) + webPChunks(true);
            setLE32(chunks, 4, 0xFFFFFFF0);
            return riffOf(chunks);
        });
        addRow(QStringLiteral("WebP, animation frame said to be 4 GiB"), 960, [] {
            QByteArray frame = anmf(QPoint(0, 0), webPChunks(true), QSize(64, 64));
            setLE32(frame, 4, 0xFFFFFFF0);
            return riffOf(vp8x(QSize(64, 64), 0x02) + animationChunk() + frame);
        });
        addRow(QStringLiteral("WebP, 20000 animation frames of 1 x 1"), 1240, [] {
            const QByteArray frame =
                anmf(QPoint(0, 0), generatedWebP(QSize(1, 1), true).mid(12), QSize(1, 1));
            return riffOf(vp8x(QSize(64, 64), 0x02) + animationChunk() + frame.repeated(20000));
        });
        addRow(QStringLiteral("WebP, lossless naming 65536 Huffman groups, cut short after them"), 256,
               [] { return riffOf(vp8lWithHuffmanGroups(QSize(4, 4), false)); });
        addRow(QStringLiteral("WebP, lossless with 65536 Huffman groups of five codes"), 960,
               [] { return riffOf(vp8lWithHuffmanGroups(QSize(4, 4), true)); });
        addRow(QStringLiteral("WebP, canvas 16000 x 16000 around a 64 x 64 frame"), 256,
               [] { return webPOnCanvas(QSize(16000, 16000), QSize(64, 64), true); });
        addRow(QStringLiteral("WebP, canvas 11000 x 11000 around a 64 x 64 frame"), 4096,
               [] { return webPOnCanvas(QSize(11000, 11000), QSize(64, 64), false); });
        addRow(QStringLiteral("WebP, animation on 64 x 64, frame 64 x 64 at 16000, 16000"), 256,
               [] { return animatedWebP(QSize(64, 64), QRect(16000, 16000, 64, 64), false); });
        addRow(QStringLiteral("WebP, lossless said to be 16384 x 8192, its data short"), 960,
               [] { return riffOf(vp8lSaying(QSize(16384, 8192))); });
        addRow(QStringLiteral("WebP, lossless said to be 16384 x 16384, its data short"), 16384,
               [] { return riffOf(vp8lSaying(QSize(16384, 16384))); });
        addRow(QStringLiteral("WebP, lossy said to be 16383 x 8191, its data short"), 4096, [] {
            // After the eight-byte chunk header come three bytes of frame tag and three of start
            // code, then the sides in the low 14 bits of two 16-bit fields: 0x3FFF is 16383 and
            // 0x1FFF is 8191.
            QByteArray chunks = webPChunks(false);
            chunks[8 + 6] = char(0xFF);
            chunks[8 + 7] = char(0x3F);
            chunks[8 + 8] = char(0xFF);
            chunks[8 + 9] = char(0x1F);
            return riffOf(chunks.left(8 + 30));
        });

        // TIFF: every tag kind with a count and offset past the end, and whole at 4 MiB; strips,
        // tiles, pages.
        for (const TiffTagKind& kind : tiffTagKinds()) {
            addRow(QStringLiteral("TIFF, %1 of 2^28 values past the end").arg(QLatin1String(kind.name)),
                   nextLimit(), [kind] {
                       // A tag among the nine basic ones replaces the sound entry, so the
                       // picture's own strip or depth is then what points past the end.
                       return tiffWith({{kind.tag, kind.type, 1u << 28, 0x7FFFFFF0}});
                   });
            addRow(QStringLiteral("TIFF, %1 of 4 MiB").arg(QLatin1String(kind.name)), nextLimit(), [kind] {
                const quint32 count = quint32((4 << 20) / kind.valueBytes);
                const QList<quint16> base{256, 257, 258, 259, 262, 273, 277, 278, 279};
                // Must agree with how tiffWith merges entries: a basic tag is replaced and leaves
                // nine, any other makes ten, and the data's offset depends on it.
                const int entries = base.contains(kind.tag) ? 9 : 10;
                // Text gets letters with a closing zero, so that it is one long valid string;
                // zeros throughout would make it empty to a reader that stops at the first.
                QByteArray data(4 << 20, kind.type == 2 ? 'x' : '\0');
                if (kind.type == 2)
                    data[data.size() - 1] = '\0';
                return tiffWith({{kind.tag, kind.type, count, tiffDataAt(entries)}}, data);
            });
        }
        addRow(QStringLiteral("TIFF, its one strip said to be 4 GiB"), 960, [] {
            return tiffWith({{279, 4, 1, 0xFFFFFFFF}});
        });
        addRow(QStringLiteral("TIFF, deflate strip inflating 64 MiB past its rows"), 256, [] {
            const QByteArray strip = zlibOfZeros(64LL << 20);
            // Compression 8 is deflate. All three tags are basic ones, so the directory stays at
            // nine entries and the strip sits at 4218.
            return tiffWith({{259, 3, 1, 8}, {273, 4, 1, tiffDataAt(9)}, {279, 4, 1, quint32(strip.size())}},
                            strip);
        });
        addRow(QStringLiteral("TIFF 16 x 65536, 65536 strips"), 1240,
               [] { return generatedTIFF(QSize(16, 65536), 1, 8, 1); });
        addRow(QStringLiteral("TIFF 2048 x 2048, 16384 tiles"), 4096,
               [] { return generatedTIFF(QSize(2048, 2048), 1, 8, 0, QSize(16, 16)); });
        addRow(QStringLiteral("TIFF, 4000 unknown tags"), 256, [] {
            QList<TiffEntry> extra;
            // Tags 40000 to 43999 fit in 16 bits and match none of the basic ones, so each is
            // appended and the directory ends up with 4009 entries.
            for (int i = 0; i < 4000; ++i)
                extra.append({quint16(40000 + i), 3, 1, 1});
            return tiffWith(extra);
        });
        addRow(QStringLiteral("TIFF, 10000 pages"), 960, [] { return tiffPages(10000, false); });
        addRow(QStringLiteral("TIFF, pages in a loop"), 16384, [] { return tiffPages(3, true); });
        addRow(QStringLiteral("TIFF 64 x 64, colour, one tile of 8192 x 8192"), 256,
               [] { return generatedTIFF(QSize(64, 64), 3, 8, 0, QSize(8192, 8192)); });
        addRow(QStringLiteral("TIFF 10000 x 10000, colour, its size restated as 16 x 16"), 256,
               [] { return generatedTIFF(QSize(10000, 10000), 3, 8, 1, {}, false, false, QSize(16, 16)); });
        addRow(QStringLiteral("TIFF 10000 x 10000, colour, signed longs, restated as 16 x 16"), 256,
               [] { return generatedTIFF(QSize(10000, 10000), 3, 8, 1, {}, false, true, QSize(16, 16)); });
        addRow(QStringLiteral("TIFF 2000 x 1500, colour, signed longs, restated as 16 x 16"), 256,
               [] { return generatedTIFF(QSize(2000, 1500), 3, 8, 16, {}, true, true, QSize(16, 16)); });
        addRow(QStringLiteral("deflate TIFF said to be 16000 x 16000"), 1240,
               [] { return hugeDeclaredPictures().at(3).second; });
        addRow(QStringLiteral("TIFF said to be 11585 x 11585, one strip of 4 KiB"), 4096, [] {
            // The rows in the strip are raised with the height, so it is still one strip, whose
            // stated size stays at 4096 bytes.
            return tiffWith({{256, 4, 1, 11585}, {257, 4, 1, 11585}, {278, 4, 1, 11585}});
        });

        // BMP: header sizes, colour counts, where the rows start, sizes, run-length codes.
        const QByteArray bmp8 = generatedBMP(QSize(16, 16), 8, false);
        // Offset 14 is the size field of the information header, right after the 14-byte file
        // header.
        for (const quint32 headerSize : {0xFFFFFFFFu, 16u, 64u, 108u, 124u, 4096u}) {
            addRow(QStringLiteral("BMP, header said to be %1 bytes").arg(headerSize), nextLimit(),
                   [bmp8, headerSize] { return bmpWithField(bmp8, 14, headerSize); });
        }
        // Offset 46 holds the number of palette colours used. 257 is one more than an 8-bit pixel
        // can name.
        for (const quint32 colours : {0xFFFFFFFFu, 1u << 24, 257u}) {
            addRow(QStringLiteral("BMP 8 bits, said to use %1 colours").arg(colours), nextLimit(),
                   [bmp8, colours] { return bmpWithField(bmp8, 46, colours); });
        }
        // Offset 10 says where the pixels begin. 0 and 20 fall inside the headers, the two large
        // values beyond the end of the file.
        for (const quint32 offset : {0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 20u}) {
            addRow(QStringLiteral("BMP, rows said to start at %1").arg(offset), nextLimit(),
                   [bmp8, offset] { return bmpWithField(bmp8, 10, offset); });
        }
        addRow(QStringLiteral("BMP, file size said to be 4 GiB"), 256,
               [bmp8] { return bmpWithField(bmp8, 2, 0xFFFFFFFF); });
        addRow(QStringLiteral("BMP 16 x 16 said to be 6000 x 6000, 32 bits"), 960, [] {
            QByteArray bmp = generatedBMP(QSize(16, 16), 32, false);
            setLE32(bmp, 18, 6000);
            setLE32(bmp, 22, 6000);
            return bmp;
        });
        addRow(QStringLiteral("BMP 16 x 16 said to be 6000 x -6000, 32 bits"), 960, [] {
            QByteArray bmp = generatedBMP(QSize(16, 16), 32, false);
            setLE32(bmp, 18, 6000);
            // A negative height marks rows stored from the top down. It goes in as its two's
            // complement, so the reader has to take the sign off before sizing anything.
            setLE32(bmp, 22, quint32(-6000));
            return bmp;
        });
        addRow(QStringLiteral("BMP 16 x 16 said to be 11585 x 11585, 32 bits"), 4096, [] {
            QByteArray bmp = generatedBMP(QSize(16, 16), 32, false);
            setLE32(bmp, 18, 11585);
            setLE32(bmp, 22, 11585);
            return bmp;
        });
        addRow(QStringLiteral("BMP said to be 2105376125 x 2105376125, 32 bits"), 16384, [] {
            QByteArray bmp = generatedBMP(QSize(16, 16), 32, false);
            setLE32(bmp, 18, 2105376125);
            setLE32(bmp, 22, 2105376125);
            return bmp;
        });
        addRow(QStringLiteral("BMP said to be 2147483647 x -2147483647, 32 bits"), 1240, [] {
            QByteArray bmp = generatedBMP(QSize(16, 16), 32, false);
            setLE32(bmp, 18, INT_MAX);
            // The most negative height that can still be turned positive in a 32-bit int; INT_MIN
            // could not.
            setLE32(bmp, 22, quint32(-INT_MAX));
            return bmp;
        });
        addRow(QStringLiteral("BMP run-length coded, 16 x 16, runs past every row"), 960,
               [] { return rleBMP(QSize(16, 16), 1000, 200); });
        addRow(QStringLiteral("BMP run-length coded, said to be 11585 x 11585, one row"), 256,
               [] { return rleBMP(QSize(11585, 11585), 1, 45); });
    }
    void staysBounded() {
        QFETCH(HostilePicture, make);
        QFETCH(int, limit);
        // The picture is built here and freed when the row ends, so only the current row's bytes
        // are in memory, and they exist before the client's baseline is taken.
        checkBounded(make(), limit);
    }

    // Pictures made by mutating generated ones, kept for what they cost the readers.
    void corpusStaysBounded_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("limit");
        const QDir corpus(QStringLiteral(SKYVANE_TEST_DATA_DIR "/hostile-pictures"));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        // A missing or empty directory would otherwise add no rows and look like success. The
        // count includes the .md files that the loop passes over.
        QVERIFY(files.size() >= 20);
        for (const QString& file : files) {
            if (file.endsWith(QLatin1String(".md")))
                continue;
            // Each file is tried at a small and a large size, as the limit enters the decode's
            // memory budget.
            for (const int limit : {256, 4096})
                QTest::addRow("%s, at %d", qPrintable(file), limit) << corpus.filePath(file) << limit;
        }
    }
    void corpusStaysBounded() {
        QFETCH(QString, path);
        QFETCH(int, limit);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        checkBounded(file.readAll(), limit);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated meta-object code has
// to be included here; without it the test would not link and its slots could not be found by
// name.
SKYVANE_TEST_MAIN(TestHostilePictures)
#include "tst_hostilepictures.moc"
