#pragma once

// Pictures made byte by byte for the tests of decoding.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>

namespace skyvane::test {

// A picture of `size` whose every pixel tells where it is, so that a decode that moves, drops or
// mixes up pixels shows; and a picture encoded in `format` ("png", "bmp", …).
QImage patternedImage(QSize size);
QByteArray encodedImage(const QImage& image, const char* format);

// One PNG chunk: the data's length, the type, the data and their CRC.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);

// A zlib stream of `count` zero bytes, written code by code so that no buffer of that size is ever
// held: 256 MB of zeros take 1.6 MB.
QByteArray zlibOfZeros(qint64 count);

// Generated pictures whose pixels are all of one value, written header field by header field and
// their data streamed (runs of zeros deflated code by code, LZW and entropy codes written a few
// bits a pixel), so that none of them needs a QImage of its size to be made. Every one decodes
// whole; its data may be a small part of its size.

// A PNG of `size` at `bitDepth` and `colourType` (0 grey, 2 colour, 3 palette, 4 grey and alpha,
// 6 colour and alpha), interlaced or not; its image data inflates to `pastRows` more bytes than
// its rows take.
QByteArray generatedPNG(QSize size, int bitDepth, int colourType, bool interlaced = false,
                        qint64 pastRows = 0);
// A 16 x 16 PNG carrying `chunks` zTXt chunks, each inflating to `inflatedBytes`.
QByteArray pngWithCompressedText(int chunks, qint64 inflatedBytes);

// A GIF whose logical screen is `screen` (a side may be 0), with one frame for each rectangle of
// `frames`; `restoring` makes each frame's disposal "restore what was under it".
QByteArray generatedGIF(QSize screen, const QList<QRect>& frames, bool restoring = false);

// How a generated JPEG's scans carry its components.
enum class JPEGScans {
    Interleaved,  // sequential, one scan of every component: decoded in one pass
    PerComponent, // sequential, a scan for each component: every coefficient held
    Progressive,  // progressive: every coefficient held
};
// A JPEG of `size` with 1, 3 or 4 components; `sampling` gives the first component's horizontal
// and vertical sampling factors (the others are 1 x 1), so 2 x 2 is 4:2:0.
QByteArray generatedJPEG(QSize size, int components, QSize sampling, JPEGScans scans);
// `jpeg` with an EXIF orientation tag, as cameras write it: an APP1 segment right after the
// start-of-image marker with one IFD entry (tag 0x0112, SHORT).
QByteArray jpegWithOrientation(const QByteArray& jpeg, quint16 orientation);
// A grey progressive JPEG of `size` whose DC scan is followed by `acScans` scans of its AC
// coefficients, each one run of empty blocks over the whole picture: a few bytes a scan.
QByteArray progressiveJPEGWithScans(QSize size, int acScans);

// A deflate TIFF of `size`, `samples` samples of `bitsPerSample` (1 grey, 3 colour), in strips of
// `rowsPerStrip` rows, or in tiles of `tile` when that is valid; big-endian when `bigEndian`. Its
// width and length are written as LONGs, or as signed ones when `signedSize`; when `restated` is
// valid, each is followed by a second entry of the same tag saying `restated`, which libtiff
// ignores.
QByteArray generatedTIFF(QSize size, int samples, int bitsPerSample, int rowsPerStrip, QSize tile = {},
                         bool bigEndian = false, bool signedSize = false, QSize restated = {});

// An uncompressed TIFF of CMYK inks, no black and each ink the inverse of its colour, so that a
// reader that turns inks into RGB as libtiff does gives `image` back; carrying `profile` as its ICC
// tag when there is one.
QByteArray cmykTIFF(const QImage& image, const QByteArray& profile = {});
// An uncompressed TIFF of `size` in one strip of `pixels`, `samples` samples of 8 bits a pixel whose
// `photometric` interpretation is as given (1 grey, 2 RGB, 5 inks), the last of them an alpha sample
// (not premultiplied) when `alpha`; carrying `profile` as its ICC tag when there is one.
QByteArray uncompressedTIFF(QSize size, int photometric, int samples, bool alpha, const QByteArray& pixels,
                            const QByteArray& profile = {});

// A BMP of `size` with `bitCount` bits a pixel, rows top down when `topDown`; with the 12-byte core
// header when `coreHeader`.
QByteArray generatedBMP(QSize size, int bitCount, bool topDown, bool coreHeader = false);
// An 8-bit BMP of `declared` whose rows are run-length coded: each row `runs` runs of 255 pixels,
// then the end of the row, `rows` rows of it, whatever the header says, then the end of the bitmap.
QByteArray rleBMP(QSize declared, int rows, int runs);

// WebP files around a bitstream Qt itself wrote: a still picture (lossless or lossy); the same
// bitstream inside an extended file whose canvas is `canvas`; an animation on a canvas of `canvas`
// with one frame of `frame` at its offset (the offset is rounded down to even).
QByteArray generatedWebP(QSize size, bool lossless);
QByteArray webPOnCanvas(QSize canvas, QSize size, bool lossless);
QByteArray animatedWebP(QSize canvas, QRect frame, bool lossless);
// A lossy WebP of `size` Qt itself wrote, whose alpha, a pattern of every level, is compressed
// losslessly; its levels are marked reduced, as Qt writes them, or not when `levelsReduced` is false
// (libwebp then decodes the alpha alongside the frame's rows).
QByteArray translucentWebP(QSize size, bool levelsReduced);

// Pictures of a few kilobytes whose headers declare a huge size, as a hostile or broken server may
// hand out: the 35-byte GIF of a 16000 x 16000 screen around a 1 x 1 frame (listed first); a GIF
// whose screen is 16385 x 0 with a frame of 353 x 64 at top 14648 (second); the 46-byte GIF of
// 16385 x 13569; a deflate TIFF, a PNG and a progressive JPEG of
// 16000 x 16000; an icon whose directory says 16 x 16 while the PNG inside is 16000 x 16000. Decoded
// whole, each takes from 850 MiB to a few GiB. Name and bytes of each, made once per process.
const QList<QPair<QString, QByteArray>>& hugeDeclaredPictures();

} // namespace skyvane::test
