#pragma once

#include <QByteArray>
#include <QImage>

namespace skyvane {

// Pictures from the server are decoded here and nowhere else. Qt's allocation limit is raised for
// the whole process, so that a large photo can be shown at actual pixels (ImageAllocationLimit.h):
// it no longer stops a few bytes that declare a huge picture. The bound below does, for each
// decode, in bytes, from what the decoder will allocate as the picture's own header gives it
// (DecodeFootprint.h), never from the size a reader reports.
//
// Only a JPEG is reduced while it is decoded, to a step of an eighth of its size (and an 8-bit
// colour PNG that is not interlaced row by row, which the bound does not count on). Every other
// reader decodes the whole picture, which is then brought to four bytes a pixel (in place from a
// 16-bit image, through a copy from a grey or palette one) and reduced into a copy; last, the
// picture is turned upright, from a copy of the reduced one.
//
// A decode to at most `limit` pixels a side may hold at its peak:
//     decodeBudgetBytes(limit) = max(kDecodeSlack * limit^2 * 4, kDecodeFloorPixels * 8)
//                                + limit^2 * 4 bytes,
// that is, the pixels today's rule let the decoder hold at four bytes a pixel, or the floor's at
// eight, plus the reduced copy at four bytes a pixel. It is 64.25 MiB at 256, 67.5 MiB at 960,
// 69.9 MiB at 1240, 320 MiB at 4096 and 5 GiB at 16384, where Qt's process-wide limit stops first.
// The peak a picture takes, with W x H its size, b the bytes a pixel its reader gives, w what the
// decoder holds beside the image and W' x H' the reduced size (decodePeakBytes):
// - not reduced: w + 2 * W * H * b (the picture and its upright copy);
// - a JPEG: w + S * b (+ S * 4 for grey) + W' * H' * 4, S the pixels of libjpeg's step;
// - b of 4 or more: w + W * H * b + W' * H' * 4;
// - b under 4: w + W * H * 4 + max(W * H * b, W' * H' * 4).

// The most pixels a decoder may hold at full or at reduced size, whatever the size asked for, at
// eight bytes a pixel: a 4096 x 2048 picture (64 MiB), so that an ordinary avatar, cover, QR code
// or screenshot decodes in any of the formats below, 16-bit PNG included, however small the size
// asked for.
inline constexpr qint64 kDecodeFloorPixels = 4096LL * 2048;
// Above that, a decoder may hold this many times the pixels of a square of the size asked for, at
// four bytes a pixel: enough for a 6000 x 6000 photo, baseline or progressive, in the photo
// window's fitted view.
inline constexpr qint64 kDecodeSlack = 4;

// Decodes picture bytes to at most `limit` pixels on the longest side, turned upright by the
// picture's orientation. A null image, exactly as for bytes that are no picture, when:
// - the bytes are not of a format whose header gives what its decoder allocates (JPEG, PNG, GIF,
//   WebP, BMP, TIFF): an icon's header, for one, names 16 x 16 while the PNG inside it is of any
//   size;
// - the header gives no size;
// - the decode would hold more bytes at its peak than decodeBudgetBytes(limit);
// - it is a JPEG of more scans than any encoder writes (libjpeg goes over the picture once a scan);
// - it is a PNG of more image data than its rows take uncompressed (libpng inflates all of it).
// A PNG's text chunks are dropped before it is decoded (DecodeFootprint.h, withoutPngText).
// Thread-safe; meant for the thread pool.
QImage decodeBoundedImage(const QByteArray& data, int limit);

// The bytes a decode at `limit` may hold at its peak under the rule above.
qint64 decodeBudgetBytes(int limit);

// As above, under a budget of the caller's, in bytes, for a view that must show every picture of a
// kind the client itself accepted, whatever size it asks for.
QImage decodeBoundedImageWithin(const QByteArray& data, int limit, qint64 budgetBytes);

} // namespace skyvane
