#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

namespace skyvane::decoder {

// What a picture's stored values are, which its profile has to describe.
enum class StoredColour {
    Grey,
    Rgb,
    Cmyk,
};

// What became of a picture's colours.
enum class ColourTurned {
    // It has no profile, or an sRGB one: its values are sRGB as stored.
    AsStored,
    // Turned from its profile into sRGB.
    ToSRgb,
    // Its profile could not be read, or does not fit the picture (grey on colour, RGB on CMYK): its
    // values are as stored.
    ProfileUnread,
};

// Turns `image`'s values, stored as `stored` says and described by the ICC profile `profile`, into
// sRGB, and leaves the image without a colour space. A grey picture's values go through a table
// made from the profile's grey curve, computed in floating point: Qt's conversion loses the
// deepest shadows of a grey gamma curve and costs several times the decode. An RGB profile of a
// camera, scanner or printer that is a plain matrix and curves is read as the display profile it
// would be; Qt reads only display ones.
ColourTurned turnProfileToSRgb(QImage& image, StoredColour stored, const QByteArray& profile);

// As turnProfileToSRgb, for the colour space a reader made of what is no ICC profile (a PNG's gamma
// and chromaticities).
ColourTurned turnSpaceToSRgb(QImage& image, StoredColour stored, const QColorSpace& space);

// The ICC profile that `stored` bytes of a picture hold: deflated ones inflated, up to what libpng
// itself would take. Empty when they hold none.
QByteArray inflatedProfile(QByteArrayView stored, bool deflated);

} // namespace skyvane::decoder
