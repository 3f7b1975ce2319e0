#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace skyvane {

// What an installed Qt 6.4 reader holds while it decodes a picture, read from the picture's own
// bytes and never from what a reader reports: a reader may report one size and allocate another
// (the GIF reader reports the first frame and allocates the whole logical screen). Every read is
// bounds-checked; the bytes are a server's, so hostile.
struct DecodeFootprint {
    // The reader that decodes it: "jpeg", "png", "gif", "webp", "bmp" or "tiff".
    QByteArray format;
    // The image that reader gives at full size, before it is turned upright: a GIF's whole canvas
    // (the logical screen, grown to every frame's extent and position), a WebP's canvas.
    QSize size;
    // Bytes a pixel of that image takes: 8 for a 16-bit PNG or TIFF, 1 for grey, palette or a
    // picture of one bit a pixel, 4 for the rest (16 for a floating-point TIFF).
    int bytesPerPixel = 4;
    // What the decoder holds beside that image while it decodes: a JPEG's coefficients (those of
    // a progressive or multi-scan picture are all held until the last scan) and row buffers, a
    // TIFF's strip or tile buffer, a lossless WebP's own copy of the pixels and an animation's
    // frame, a GIF's backing store for a frame that restores what was under it.
    qint64 workingBytes = 0;
    // Whether the reader, asked for less, reduces the picture while it decodes it: libjpeg to a
    // step of an eighth, and the PNG reader row by row for 8-bit colour, not interlaced. For a PNG
    // it then holds far less than decodePeakBytes counts, which does not count on it.
    bool reducedWhileDecoded = false;
};

// The footprint of a picture in one of the formats whose header gives what its decoder allocates;
// nothing for any other bytes (an icon names 16 x 16 and may hold a PNG of any size), for a header
// that gives no size, or for a kind the installed reader cannot decode anyway (BigTIFF, a lossless
// or hierarchical JPEG).
std::optional<DecodeFootprint> readDecodeFootprint(const QByteArray& data);

// `size` brought down to at most `limit` pixels on its longest side (at least one pixel a side).
QSize reducedSize(QSize size, int limit);

// The most bytes held at once while a picture of this footprint is decoded to at most `limit`
// pixels a side and turned upright (BoundedImageDecode.h gives the rule).
qint64 decodePeakBytes(const DecodeFootprint& footprint, int limit);

// PNG bytes without their text chunks (tEXt, zTXt, iTXt): they never change the pixels, nothing
// reads a server picture's text, and the reader would inflate every compressed one before the
// first row. The bytes themselves when there is none.
QByteArray withoutPngText(const QByteArray& png);

} // namespace skyvane
