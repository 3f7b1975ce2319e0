#include "decoder/PictureDecode.h"

#include "decoder/ColourProfile.h"
#include "decoder/JpegDecode.h"
#include "picture/DecodeWire.h"
#include "picture/PictureHeader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <gif_lib.h>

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

// Makes the pixels of a 16-bit colour PNG's transparent colour transparent, as libpng would.
void makeTransparent(QImage& image, const PngColourKey& key) {
    image.convertTo(QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x].red() == key.red && line[x].green() == key.green && line[x].blue() == key.blue)
                line[x].setAlpha(0);
    }
}

// ---- Pictures whose data ends early
//
// Qt's readers make a picture of whatever part of one they are given: libjpeg fills the rows past
// its data with grey, Qt's GIF and BMP readers leave them blank. A picture whose data ends before
// its last row is broken, and is refused here, known from the decoding where a library tells (a
// JPEG's and a GIF's), from the picture's structure as the client's header reader walks it where
// it does not. One that lacks only its end marker shows.

// A GIF's bytes as giflib reads them; past them, the end of a frame's data and the trailer, so that
// a GIF that lacks only those reads as the whole one it is.
struct GifInput {
    const QByteArray& bytes;
    qsizetype at = 0;
};

int readGif(GifFileType* gif, GifByteType* into, int count) {
    static constexpr GifByteType kEnd[2] = {0x00, 0x3B};
    auto& input = *static_cast<GifInput*>(gif->UserData);
    int given = 0;
    if (input.at < input.bytes.size()) {
        given = int(std::min<qsizetype>(count, input.bytes.size() - input.at));
        std::memcpy(into, input.bytes.constData() + input.at, size_t(given));
        input.at += given;
    }
    for (; given < count && input.at - input.bytes.size() < qsizetype(sizeof kEnd); ++given, ++input.at)
        into[given] = kEnd[input.at - input.bytes.size()];
    return given;
}

// How many pixels a GIF frame's LZW data decodes to, counted from the lengths of the strings its
// codes stand for without making them: as fast as reading the codes. giflib makes the pixels a
// line at a time and clears its whole table at each clear code, ten times as slow as Qt's reader
// on data of many clear codes.
struct LzwPixels {
    explicit LzwPixels(int minimumCodeSize)
        : clear(1 << minimumCodeSize), codeSize(minimumCodeSize + 1), next(clear + 2) {}

    void read(const GifByteType* bytes, int count) {
        for (int i = 0; i < count && valid && !ended; ++i) {
            bits |= quint32(bytes[i]) << held;
            held += 8;
            while (held >= codeSize && valid && !ended) {
                // Taking a code may widen the next one.
                const int code = int(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                held -= codeSize;
                take(code);
            }
        }
    }

    static constexpr int kMostCodes = 4096;
    const int clear;
    int codeSize;
    int next;
    int previous = -1;
    quint32 bits = 0;
    int held = 0;
    qint64 pixels = 0;
    // The end-of-information code came.
    bool ended = false;
    // No code stood for more than the table held.
    bool valid = true;
    std::array<qint32, kMostCodes> lengths{};

private:
    void take(int code) {
        if (code == clear) {
            codeSize = std::countr_zero(unsigned(clear)) + 1;
            next = clear + 2;
            previous = -1;
            return;
        }
        if (code == clear + 1) {
            ended = true;
            return;
        }
        qint32 length = 0;
        if (code < clear)
            length = 1;
        else if (previous >= 0 && code < next)
            length = lengths[size_t(code)];
        else if (previous >= 0 && code == next)
            length = lengthOf(previous) + 1;
        else {
            valid = false;
            return;
        }
        if (previous >= 0 && next < kMostCodes) {
            lengths[size_t(next)] = lengthOf(previous) + 1;
            ++next;
            if (next == 1 << codeSize && codeSize < 12)
                ++codeSize;
        }
        pixels += length;
        previous = code;
    }
    qint32 lengthOf(int code) const { return code < clear ? 1 : lengths[size_t(code)]; }
};

// Errors of giflib that say the data ran out before the frame's pixels did.
bool gifDataMissing(int error) {
    return error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_IMAGE_DEFECT ||
           error == D_GIF_ERR_EOF_TOO_SOON;
}

// Why rows of a GIF's first frame got no data: its LZW data decodes to fewer pixels than the frame
// has. Empty when they all came, and when giflib reads no frame (Qt's reader judges those).
QString gifRowsMissing(const QByteArray& bytes) {
    GifInput input{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readGif, &error);
    if (!gif)
        return gifDataMissing(error) ? QStringLiteral("its bytes end inside its header") : QString();
    const auto closed = [&](const QString& why) {
        DGifCloseFile(gif, &error);
        return why;
    };
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
            return closed(gifDataMissing(gif->Error) ? QStringLiteral("its bytes end before its first frame")
                                                     : QString());
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return closed(gifDataMissing(gif->Error) ? QStringLiteral("its bytes end inside an extension")
                                                         : QString());
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return closed(gifDataMissing(gif->Error)
                                      ? QStringLiteral("its bytes end inside an extension")
                                      : QString());
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return closed({});
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return closed(gifDataMissing(gif->Error)
                              ? QStringLiteral("its bytes end inside its first frame's header")
                              : QString());
        const qint64 pixels = qint64(gif->Image.Width) * gif->Image.Height;
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
            return closed(gifDataMissing(gif->Error)
                              ? QStringLiteral("its bytes end before its first frame's data")
                              : QString());
        LzwPixels counted(codeSize);
        while (block && counted.pixels < pixels && counted.valid) {
            counted.read(block + 1, block[0]);
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                break;
        }
        if (!counted.valid)
            return closed({}); // Qt's reader judges data that is no LZW
        if (counted.pixels < pixels)
            return closed(QStringLiteral("its first frame's data ends at pixel %1 of %2")
                              .arg(counted.pixels)
                              .arg(pixels));
        return closed({});
    }
}

} // namespace

Decoded decodePicture(const QByteArray& bytes, const QByteArray& format, int limit, bool upright,
                      bool roundToNearest) {
    const auto fitWithin = [&](QSize size, int most) { return fittedSize(size, most, roundToNearest); };
    Decoded cut;
    cut.cut = true;
    QImage image;
    QSize decodedSize;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    // What its values are, and the ICC profile that describes them.
    StoredColour stored = StoredColour::Rgb;
    QByteArray profile;
    bool carriesProfile = false;
    // What the reader said when it gave no image.
    QString refusal;
    const bool jpeg = format == "jpeg" || (format.isEmpty() && bytes.startsWith("\xFF\xD8"));
    if (jpeg) {
        // libjpeg reduces while it decodes, to an eighth of the size at most.
        JpegDecoded decoded = decodeJpeg(bytes, limit, roundToNearest);
        if (decoded.cut) {
            cut.reason = decoded.reason;
            return cut;
        }
        refusal = decoded.reason;
        image = std::move(decoded.image);
        decodedSize = decoded.size;
        transformation = decoded.transformation;
        stored = decoded.grey ? StoredColour::Grey : decoded.cmyk ? StoredColour::Cmyk : StoredColour::Rgb;
        profile = std::move(decoded.profile);
        carriesProfile = decoded.profileMarked;
    } else {
        if (format == "gif" || (format.isEmpty() && bytes.startsWith("GIF8")))
            cut.reason = gifRowsMissing(bytes);
        else if (bmpRowsMissing(bytes))
            cut.reason = QStringLiteral("its rows run past its bytes");
        if (!cut.reason.isEmpty())
            return cut;
        QBuffer buffer;
        // A copy only of a PNG that lacks its IEND: libpng fails for want of it, whole or not, and
        // fails itself on a PNG whose bytes end inside a chunk; and of a 16-bit colour PNG with a
        // transparent colour, read without it (deepPngColourKey).
        const std::optional<PngColourKey> colourKey = deepPngColourKey(bytes);
        const QByteArray read =
            colourKey ? bytes.left(colourKey->at) + bytes.mid(colourKey->at + colourKey->length) : bytes;
        buffer.setData(pngLacksOnlyIEND(read) ? read + QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12) : read);
        if (!buffer.open(QIODevice::ReadOnly))
            return {};
        QImageReader reader(&buffer, format);
        // A named reader and no other: the client chose it from the picture's own header.
        reader.setAutoDetectImageFormat(format.isEmpty());
        reader.setAutoTransform(false);
        image = reader.read();
        if (colourKey && !image.isNull())
            makeTransparent(image, *colourKey);
        decodedSize = image.size();
        transformation = reader.transformation();
        if (image.isNull()) {
            refusal = reader.errorString();
        } else {
            // The profile as the file holds it, and grey or colour as the file stores its values:
            // Qt's readers drop a profile they cannot read (its PNG reader makes a colour space of
            // the gAMA in its place), give grey with alpha as colour and a palette of greys alone as
            // grey. Whether the profile fits the picture is still to be seen.
            const StoredColourProfile storedProfile = storedColourProfile(bytes);
            stored = storedProfile.cmyk   ? StoredColour::Cmyk
                     : storedProfile.grey ? StoredColour::Grey
                                          : StoredColour::Rgb;
            carriesProfile = storedProfile.carried;
            if (carriesProfile)
                profile =
                    inflatedProfile(QByteArrayView(bytes).sliced(storedProfile.at, storedProfile.length),
                                    storedProfile.deflated);
        }
    }
    if (image.isNull()) {
        Decoded undecodable;
        undecodable.reason = refusal;
        return undecodable;
    }
    Decoded decoded;
    decoded.decodedSize = decodedSize;
    const bool reduce = fitWithin(image.size(), limit) != image.size();
    // A colour table does not travel with the pixels; deep pixels are brought down before reducing.
    // A picture is reduced at four bytes a pixel, its alpha premultiplied, whatever it is stored as:
    // only of those does Qt average the area each reduced pixel covers at every scale; the others
    // (alpha not premultiplied among them, as Qt's reader gives an 8-bit PNG with alpha) it
    // point-samples when reducing by less than half, and a thin line keeps its full alpha.
    if (image.colorCount() > 0 || image.depth() < 8 || reduce || image.depth() > 32)
        toFourBytesAPixel(image);
    if (reduce)
        image = image.scaled(fitWithin(image.size(), limit), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // On the reduced pixels, the fewest. What the client gets of a picture is its values alone, sRGB
    // with no profile of the picture's to parse, so that what it shows and encodes again keeps its
    // colours. A reader's colour space that no profile made (a PNG's gamma and chromaticities) is
    // the picture's too, and what it is shown by when its profile cannot be used, as libpng and
    // the viewers built on it take a PNG's gAMA and cHRM then.
    const QColorSpace readerSpace = image.colorSpace();
    ColourTurned turned = carriesProfile ? ColourTurned::ProfileUnread : ColourTurned::AsStored;
    if (!profile.isEmpty()) {
        turned = turnProfileToSRgb(image, stored, profile);
        if (turned == ColourTurned::ProfileUnread && readerSpace.isValid() &&
            readerSpace.iccProfile() != profile)
            turned = turnSpaceToSRgb(image, stored, readerSpace);
    } else if (readerSpace.isValid()) {
        turned = turnSpaceToSRgb(image, stored, readerSpace);
    }
    image.setColorSpace(QColorSpace());
    decoded.turnedToSRgb = turned == ColourTurned::ToSRgb;
    decoded.profileUnread = turned == ColourTurned::ProfileUnread;
    if (upright)
        turnUpright(image, transformation);
    decoded.image = std::move(image);
    return decoded;
}

} // namespace skyvane::decoder
