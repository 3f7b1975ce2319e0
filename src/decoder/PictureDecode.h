#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace skyvane::decoder {

struct Decoded {
    // Null when the bytes were no picture the reader could decode, or one whose data ends before its
    // last row (one that lacks only its end marker is whole).
    QImage image;
    // The size the reader gave, before the picture was reduced or turned upright.
    QSize decodedSize;
    // Refused because its data ends before its last row: no more memory would decode it.
    bool cut = false;
    // Why it was refused: when cut, what got no data; else what its reader said.
    QString reason;
    // Its values were turned from its colour profile into sRGB.
    bool turnedToSRgb = false;
    // It carries a colour profile that could not be read or applied: its values are as stored.
    bool profileUnread = false;
};

// Decodes `bytes` with the reader of `format` (any reader when empty) to at most `limit` pixels on
// the longest side (the size it is when `limit` is 0), turned upright when `upright`. Grey and deep
// pixels stay as they are unless the picture is reduced; paletted ones come back at four bytes a
// pixel. The values are sRGB, turned from the picture's colour profile where it has another, and the
// image carries no colour space (an encoder then writes no profile). Runs in the decoder process
// only.
// A reduced side is rounded to the nearest pixel when `roundToNearest`, else down.
Decoded decodePicture(const QByteArray& bytes, const QByteArray& format, int limit, bool upright,
                      bool roundToNearest);

} // namespace skyvane::decoder
