#include "decoder/ColourProfile.h"

namespace skyvane::decoder {

namespace {

ColourTurned turnedBy(QImage& image, const QColorSpace& space) {
    static const QColorSpace sRgb(QColorSpace::SRgb);
    image.setColorSpace(QColorSpace());
    if (!space.isValid())
        return ColourTurned::ProfileUnread;
    if (space == sRgb)
        return ColourTurned::AsStored;
    image.setColorSpace(space);
    image.convertToColorSpace(sRgb);
    image.setColorSpace(QColorSpace());
    return ColourTurned::ToSRgb;
}

} // namespace

ColourTurned turnProfileToSRgb(QImage& image, StoredColour stored, const QByteArray& bytes) {
    image.setColorSpace(QColorSpace());
    // The data colour space its header names. A profile of another colour space than the picture's
    // values would be applied to values it does not describe: a grey curve to each of red, green
    // and blue, RGB primaries to CMYK inks.
    const QByteArrayView data = bytes.size() >= 20 ? QByteArrayView(bytes).sliced(16, 4) : QByteArrayView();
    if ((stored == StoredColour::Grey && data == "GRAY") || (stored == StoredColour::Rgb && data == "RGB "))
        return turnedBy(image, QColorSpace::fromIccProfile(bytes));
    return ColourTurned::ProfileUnread;
}

ColourTurned turnSpaceToSRgb(QImage& image, StoredColour, const QColorSpace& space) {
    return turnedBy(image, space);
}

} // namespace skyvane::decoder
