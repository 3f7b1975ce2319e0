#pragma once

// Step 2 of the picture path (README, "Where a picture goes"): the header a server's picture is
// sized by before it is decoded. The decoder program reads pictures with it too.

#include "picture/DecodeBudgets.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace skyvane {

// What a server picture's own header says of its decode, read by the client before the picture
// goes to the decoder (PictureDecoder.h), to choose the reader, to size the decode's memory and time,
// and to refuse at once what no reader should be given. The decoder's limits bound the decode
// whatever the header says; this only keeps them close to what an ordinary picture needs. Every
// read is bounds-checked; the bytes are a server's, so hostile.
struct PictureHeader {
    // The reader that decodes it: "jpeg", "png", "gif", "webp", "bmp" or "tiff".
    QByteArray format;
    // The image that reader makes at full size, before it is turned upright: a GIF's whole canvas
    // (the logical screen, grown to every frame's extent and position), a WebP's canvas.
    QSize size;
    // A JPEG decoded in one pass, which libjpeg reduces while it decodes: it holds only a few rows
    // of the whole picture.
    bool reducedWhileDecoded = false;
};

// The header of a picture in one of the formats above; nothing for any other bytes (an icon names
// 16 x 16 and may hold a PNG of any size), for a header that gives no size, for a kind the installed
// reader cannot decode anyway (BigTIFF, a lossless or hierarchical JPEG), and for what no encoder
// writes and only keeps a reader busy: a JPEG of more than 100 scans (libjpeg goes over the picture
// once a scan), a PNG of more image data than its rows take uncompressed (libpng inflates all of it).
std::optional<PictureHeader> readPictureHeader(const QByteArray& data);

// Where a picture's bytes end against its data, read as the client reads its header, for the
// decoder, whose readers take a picture that ends early for whatever part of one they are given.
// A PNG's bytes that end right after a whole chunk, before any IEND: libpng fails for want of the
// IEND it reads after the last row, whether or not the rows are all there.
bool pngLacksOnlyIEND(const QByteArray& data);
// A BMP whose rows run past its bytes: rows stored as they are by their size (the last one without
// its padding), run-length coded ones up to the end of the last row (its end-of-bitmap code may
// be missing).
bool bmpRowsMissing(const QByteArray& data);

// The ICC colour profile a PNG, WebP or TIFF carries (a PNG's iCCP chunk, a WebP's ICCP chunk, the
// ICC tag of a TIFF's first page), whether its reader takes it or not: for the decoder, whose
// readers say nothing of a profile they could not read, and do not read every one they could.
// A PNG whose sRGB chunk comes before its iCCP carries none: libpng reads it as sRGB and drops the
// profile that follows. Read whether or not it carries one: what the picture's values are.
struct StoredColourProfile {
    // It carries one: its stored bytes are the `length` from `at`, as far as the data holds them.
    bool carried = false;
    qint64 at = 0;
    qint64 length = 0;
    // A PNG's: the profile deflated, a zlib stream.
    bool deflated = false;
    // A TIFF whose first page is of CMYK inks, which its reader turns into RGB values itself: a
    // profile of RGB does not describe them.
    bool cmyk = false;
    // Its values are grey, as the file stores them whatever its reader makes of them: a PNG of
    // colour type 0 or 4 (a palette is colour, even of greys alone), a TIFF whose first page is grey
    // by its photometric tag, with extra samples or not. A profile of grey describes only these, an
    // RGB one all others.
    bool grey = false;
};
StoredColourProfile storedColourProfile(const QByteArray& data);

// The tRNS chunk of a 16-bit colour PNG (colour type 2): the colour it makes transparent, and where
// the whole chunk lies. Qt's reader (6.4) has libpng write such a picture's rows as three samples a
// pixel into an image of four, so that its pixels come out scrambled and the last quarter of each
// row is whatever memory held before; the decoder reads it without the chunk, and makes that colour
// transparent itself. Nothing for any other picture.
struct PngColourKey {
    qint64 at = 0;
    qint64 length = 0;
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
};
std::optional<PngColourKey> deepPngColourKey(const QByteArray& data);

// `size` brought down to at most `limit` pixels on its longest side (at least one pixel a side).
QSize reducedSize(QSize size, int limit);

// Its memory budgets: DecodeBudgets.h.

} // namespace skyvane
