#include "decoder/PictureDecode.h"

#include "net/DecodeWire.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace skyvane::decoder {

namespace {

// As the client checks the pixels it gets back (DecodeWire.h).
QSize fittedSize(QSize size, int limit, bool roundToNearest) {
    std::int64_t width = size.width();
    std::int64_t height = size.height();
    decodewire::fitWithin(width, height, limit, roundToNearest);
    return QSize(int(width), int(height));
}

// At four bytes a pixel, so that reducing it makes no copy of the whole picture: converted in place
// from a deeper format, through a copy from a shallower one.
void toFourBytesAPixel(QImage& image) {
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        return;
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// As QImageReader turns a picture upright, from the reduced picture rather than the whole one.
void turnUpright(QImage& image, QImageIOHandler::Transformations transformation) {
    if (transformation == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
        return;
    }
    if (transformation & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        image.mirror(transformation & QImageIOHandler::TransformationMirror,
                     transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
}

// ---- Pictures whose data ends early
//
// Qt's readers make a picture of whatever part of one they are given: libjpeg fills the rows past
// its data with grey, Qt's GIF and BMP readers leave them blank. A picture whose data ends before
// its last row is broken, and is refused here, from its own structure where that tells, and for a
// JPEG from what libjpeg warns of. One that lacks only its end marker shows.

quint32 bigEndian16(const uchar* at) {
    return quint32(at[0]) << 8 | at[1];
}

quint32 littleEndian16(const uchar* at) {
    return quint32(at[1]) << 8 | at[0];
}

quint32 littleEndian32(const uchar* at) {
    return littleEndian16(at + 2) << 16 | littleEndian16(at);
}

// How a JPEG's data runs, read marker by marker as libjpeg reads them.
struct JpegRun {
    // Its bytes end before its end-of-image marker.
    bool ended = false;
    bool arithmetic = false;
    // Its scans carry every coefficient of every component down to the last bit.
    bool everyCoefficient = false;
};

JpegRun readJpegRun(const uchar* data, qsizetype size) {
    JpegRun run;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return run;
    // By component identifier: the coefficients its scans carried down to their last bit.
    std::array<quint64, 256> carried{};
    std::array<uchar, 256> components{};
    int componentCount = 0;
    bool progressive = false;
    for (qsizetype at = 2;;) {
        // libjpeg passes over stray bytes and fill bytes before a marker.
        while (at < size && data[at] != 0xFF)
            ++at;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size) {
            run.ended = true;
            break;
        }
        const uchar marker = data[at++];
        if (marker == 0xD9)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (size - at < 2 || size - at < qsizetype(bigEndian16(data + at))) {
            run.ended = true;
            break;
        }
        const qsizetype length = bigEndian16(data + at);
        if (length < 2)
            return {}; // a stream libjpeg refuses itself
        const uchar* body = data + at + 2;
        at += length;
        // Frame headers: C0 to CF but for C4 (tables), C8 (reserved) and CC (arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            progressive = (marker & 3) == 2;
            run.arithmetic = marker > 0xC8;
            componentCount = length >= 8 ? std::min<int>(body[5], (length - 8) / 3) : 0;
            for (int c = 0; c < componentCount; ++c)
                components[c] = body[6 + 3 * c];
        } else if (marker == 0xDA && length >= 3) {
            const int count = body[0];
            if (length >= 6 + 2 * count) {
                // Spectral selection and the bit a progressive scan brings its coefficients down to;
                // a sequential scan carries all of its components' coefficients.
                const int first = body[1 + 2 * count];
                const int last = std::min(63, int(body[2 + 2 * count]));
                const bool lastBit = (body[3 + 2 * count] & 15) == 0;
                quint64 bits = ~0ULL;
                if (progressive)
                    bits = lastBit && first <= last ? (~0ULL >> (63 - last)) & (~0ULL << first) : 0;
                for (int c = 0; c < count; ++c)
                    carried[body[1 + 2 * c]] |= bits;
            }
            // Its entropy-coded data runs to the next marker: a 0xFF in it is followed by a stuffed 0
            // or a restart marker.
            while (at < size) {
                const auto* next = static_cast<const uchar*>(std::memchr(data + at, 0xFF, size_t(size - at)));
                if (!next || next + 1 == data + size) {
                    at = size;
                    break;
                }
                at = next - data;
                if (next[1] != 0x00 && (next[1] < 0xD0 || next[1] > 0xD7))
                    break;
                at += 2;
            }
        }
    }
    run.everyCoefficient =
        componentCount > 0 && std::all_of(components.begin(), components.begin() + componentCount,
                                          [&](uchar id) { return carried[id] == ~0ULL; });
    return run;
}

// Whether a PNG's bytes end right after a whole chunk, before any IEND. libpng then fails for want
// of the IEND it reads after the last row, whether or not the rows are all there; a PNG cut inside a
// chunk it fails itself.
bool pngLacksOnlyIEND(const uchar* data, qsizetype size) {
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    qsizetype at = 8;
    while (at < size) {
        if (size - at < 12 || std::memcmp(data + at + 4, "IEND", 4) == 0)
            return false;
        const qint64 length = qint64(bigEndian16(data + at)) << 16 | bigEndian16(data + at + 2);
        if (length > size - at - 12)
            return false;
        at += 12 + length;
    }
    return true;
}

// Whether a GIF's bytes end inside one of its blocks rather than between two. Where they end at
// the start of a frame's next data sub-block there is no telling whether more was to come.
bool gifEndsInsideABlock(const uchar* data, qsizetype size) {
    if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return false;
    const auto colourTable = [](uchar flags) { return flags & 0x80 ? qsizetype(3) << ((flags & 7) + 1) : 0; };
    qsizetype at = 13 + colourTable(data[10]);
    while (at < size) {
        const uchar block = data[at++];
        if (block == 0x3B)
            return false;
        if (block == 0x21) { // an extension: its label
            ++at;
        } else if (block == 0x2C) { // a frame: its descriptor, colour table and code size
            if (size - at < 9)
                return true;
            at += 9 + colourTable(data[at + 8]) + 1;
        } else {
            return false; // no block: the reader's to judge
        }
        // The data sub-blocks, up to the empty one.
        for (;;) {
            if (at >= size)
                return true;
            const uchar length = data[at++];
            if (length == 0)
                break;
            at += length;
        }
    }
    return at > size;
}

// Whether a BMP's rows run past its bytes: rows stored as they are by their size (the last one
// without its padding), run-length coded ones read up to the end of the last row or of the bitmap.
bool bmpRowsMissing(const uchar* data, qsizetype size) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return false;
    const qint64 pixelsAt = littleEndian32(data + 10);
    const quint32 header = littleEndian32(data + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bits = 0;
    quint32 compression = 0;
    if (header == 12) {
        width = littleEndian16(data + 18);
        height = littleEndian16(data + 20);
        bits = littleEndian16(data + 24);
    } else if (header >= 40 && size >= 34) {
        width = qint32(littleEndian32(data + 18));
        height = std::abs(qint64(qint32(littleEndian32(data + 22))));
        bits = littleEndian16(data + 28);
        compression = littleEndian32(data + 30);
    }
    if (width < 1 || height < 1 || bits < 1)
        return false;
    if (pixelsAt > size)
        return true;
    const qint64 available = size - pixelsAt;
    switch (compression) {
    case 0:   // as they are
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        const qint64 row = (width * bits + 7) / 8;
        const qint64 stride = (width * bits + 31) / 32 * 4;
        return available < row || (available - row) / stride < height - 1;
    }
    case 1:   // 8 bits run-length coded
    case 2: { // 4 bits run-length coded
        const uchar* codes = data + pixelsAt;
        qint64 at = 0;
        for (qint64 row = 0; row < height;) {
            if (available - at < 2)
                return true;
            const uchar count = codes[at];
            const uchar code = codes[at + 1];
            at += 2;
            if (count > 0) // a run
                continue;
            if (code == 0) { // the end of a row
                ++row;
            } else if (code == 1) { // the end of the bitmap
                return false;
            } else if (code == 2) { // a move, right and down
                if (available - at < 2)
                    return true;
                row += codes[at + 1];
                at += 2;
            } else { // pixels as they are, padded to an even count of bytes
                const qint64 bytes = compression == 1 ? code : (code + 1) / 2;
                at += bytes + (bytes & 1);
            }
        }
        return at > available;
    }
    default:
        return false;
    }
}

// What libjpeg warns of while Qt's reader decodes one picture: Qt passes each warning on as a
// message of its JPEG reader, the first one of a picture only. Kept for as long as it lives, with
// that reader's warnings let through whatever the logging rules say, and every message passed on.
class JpegWarnings {
public:
    JpegWarnings() {
        current = this;
        passedOn = qInstallMessageHandler(&heard);
        categoryRules = QLoggingCategory::installFilter(&letThrough);
    }
    ~JpegWarnings() {
        QLoggingCategory::installFilter(categoryRules);
        qInstallMessageHandler(passedOn);
        current = nullptr;
    }
    JpegWarnings(const JpegWarnings&) = delete;
    JpegWarnings& operator=(const JpegWarnings&) = delete;

    bool any = false;
    // "Premature end of data segment" (a scan's data ends before its blocks) or "premature end of
    // JPEG file".
    bool dataMissing = false;

private:
    static constexpr const char* kCategory = "qt.gui.imageio.jpeg";

    static void heard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (current && context.category && std::strcmp(context.category, kCategory) == 0) {
            current->any = true;
            current->dataMissing |= message.contains(QLatin1String("premature end of"), Qt::CaseInsensitive);
        }
        if (passedOn)
            passedOn(type, context, message);
    }
    // Called for every category as it is installed, before the rules it replaces are known: those
    // have set every category already.
    static void letThrough(QLoggingCategory* category) {
        if (categoryRules)
            categoryRules(category);
        if (std::strcmp(category->categoryName(), kCategory) == 0)
            category->setEnabled(QtWarningMsg, true);
    }

    // One picture is decoded at a time; a message from another thread is only passed on.
    static inline thread_local JpegWarnings* current = nullptr;
    static inline QtMessageHandler passedOn = nullptr;
    static inline QLoggingCategory::CategoryFilter categoryRules = nullptr;
};

} // namespace

Decoded decodePicture(const QByteArray& bytes, const QByteArray& format, int limit, bool upright,
                      bool roundToNearest) {
    const auto fitWithin = [&](QSize size, int most) { return fittedSize(size, most, roundToNearest); };
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    Decoded cut;
    cut.cut = true;
    if (gifEndsInsideABlock(data, size) || bmpRowsMissing(data, size))
        return cut;
    QBuffer buffer;
    // A copy only of a PNG that lacks its IEND.
    buffer.setData(pngLacksOnlyIEND(data, size) ? bytes + QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12)
                                                : bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    // A named reader and no other: the client chose it from the picture's own header.
    reader.setAutoDetectImageFormat(format.isEmpty());
    reader.setAutoTransform(false);
    const bool jpeg = reader.format() == "jpeg";
    // A JPEG that ends before its EOI shows when it is whole but for that: when its scans carry every
    // coefficient and libjpeg found nothing wrong with it. Arithmetic coding reads the end of its
    // data as zeros without a word, so whether such a one is whole cannot be told. Bytes that end
    // with the end-of-image marker were not cut: entropy-coded data cannot hold it, and walking a
    // photo's scans to find that out costs a millisecond a picture.
    const bool endsWithEOI = size >= 4 && data[size - 2] == 0xFF && data[size - 1] == 0xD9;
    const JpegRun run = jpeg && !endsWithEOI ? readJpegRun(data, size) : JpegRun{};
    if (run.ended && (run.arithmetic || !run.everyCoefficient))
        return cut;
    std::optional<JpegWarnings> warnings;
    if (jpeg)
        warnings.emplace();
    // libjpeg decodes straight to a step of an eighth of the size; other readers decode whole.
    const QSize stored = reader.size();
    if (jpeg && stored.isValid() && fitWithin(stored, limit) != stored)
        reader.setScaledSize(fitWithin(stored, limit));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (warnings && (warnings->dataMissing || (run.ended && warnings->any)))
        return cut;
    Decoded decoded;
    decoded.decodedSize = jpeg && stored.isValid() ? stored : image.size();
    const QImageIOHandler::Transformations transformation = reader.transformation();
    const bool reduce = fitWithin(image.size(), limit) != image.size();
    // A colour table does not travel with the pixels; deep pixels are brought down before reducing.
    if (image.colorCount() > 0 || image.depth() < 8 || (reduce && image.depth() != 32) || image.depth() > 32)
        toFourBytesAPixel(image);
    if (reduce)
        image = image.scaled(fitWithin(image.size(), limit), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (upright)
        turnUpright(image, transformation);
    decoded.image = std::move(image);
    return decoded;
}

} // namespace skyvane::decoder
