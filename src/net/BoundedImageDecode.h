#pragma once

#include <QByteArray>
#include <QImage>

namespace skyvane {

// Pictures from the server are decoded here and nowhere else. Qt's allocation limit is raised for
// the whole process, so that a large photo can be shown at actual pixels (ImageAllocationLimit.h):
// it no longer stops a few bytes that declare a huge picture. The bound below does, for each
// decode, from the size the caller asks for.
//
// Some decoders reduce a picture while they decode it: then they hold little more than the size
// asked for. Most cannot, whatever they claim: the installed GIF, TIFF, WebP and BMP readers decode
// the whole picture and reduce it afterwards; so does the PNG reader for grey, palette, 16-bit and
// interlaced pictures (only 8-bit colour is reduced row by row, which this bound does not count on);
// the JPEG reader keeps every coefficient of a progressive picture, and of one whose scans each
// carry part of the colours, until its last scan. A JPEG decoded in one pass is reduced on the way,
// in steps of an eighth of its size.

// The most pixels a decoder may hold, at full or at reduced size, whatever the size asked for: a
// 4096 x 2048 picture (32 MiB at four bytes a pixel), so that an ordinary avatar, cover, QR code or
// screenshot decodes in any of the formats below, however small the size asked for.
inline constexpr qint64 kDecodeFloorPixels = 4096LL * 2048;
// Above that, a decoder may hold this many times the pixels of a square of the size asked for:
// enough for a 6000 x 6000 photo that its decoder holds whole in the photo window's fitted view.
inline constexpr qint64 kDecodeSlack = 4;

// Decodes picture bytes to at most `limit` pixels on the longest side, turned upright by the
// picture's orientation. A null image, exactly as for bytes that are no picture, when:
// - the format is not one whose header gives the size its decoder allocates (JPEG, PNG, GIF, WebP,
//   BMP, TIFF): an icon's header, for one, names 16 x 16 while the PNG inside it is of any size;
// - the header gives no size;
// - the decoder would hold more pixels than kDecodeSlack * limit * limit, or kDecodeFloorPixels
//   when that is more: the whole picture, or for a JPEG decoded in one pass the reduced picture it
//   decodes to.
// Thread-safe; meant for the thread pool.
QImage decodeBoundedImage(const QByteArray& data, int limit);

// The bytes a decode at `limit` may hold at its peak under the rule above.
qint64 decodeBudgetBytes(int limit);

// As above, under a budget of the caller's, in bytes, for a view that must show every picture of a
// kind the client itself accepted, whatever size it asks for.
QImage decodeBoundedImageWithin(const QByteArray& data, int limit, qint64 budgetBytes);

} // namespace skyvane
