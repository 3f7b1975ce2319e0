#pragma once

// ICC colour profiles written tag by tag (version 2, as cameras, scanners and older editors write
// them), for the tests of what the decoder makes of a picture's profile.

#include <QByteArray>
#include <QList>

#include <array>
#include <utility>

namespace skyvane::test {

// A CIE XYZ value as a profile's tags hold it, relative to D50.
struct IccXyz {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A matrix-and-curves RGB profile of device class `deviceClass` ("mntr" display, "scnr" input,
// "prtr" output, "spac" colour space) whose colorants are `colorants` (red, green, blue) and whose
// three curves are a pure `gamma`. `extraTags` are put after the others as they are (signature,
// data), for a profile that carries more than its matrix and curves.
QByteArray matrixRgbProfile(const QByteArray& deviceClass, const std::array<IccXyz, 3>& colorants,
                            double gamma, const QList<std::pair<QByteArray, QByteArray>>& extraTags = {});

// Adobe RGB (1998) in class `deviceClass`: a compact camera's "Camera RGB Profile" is this kind of
// profile, marked input.
QByteArray adobeLikeProfile(const QByteArray& deviceClass);

// A grey profile whose curve (kTRC) is a pure `gamma`, its connection space `connectionSpace` ("Lab "
// for one that a grey curve alone does not turn into sRGB).
QByteArray greyProfile(double gamma, const QByteArray& connectionSpace = "XYZ ");
// A grey profile whose curve is the sRGB one, as a parametric curve: its values are sRGB as stored.
QByteArray greySRgbCurveProfile();
// A grey profile whose curve is a table of `entries` values of a pure `gamma`.
QByteArray greyTableProfile(double gamma, int entries);

// A JPEG with an APP2 segment of an ICC profile right after its start: segment `sequence` of
// `count`, carrying `data` (a whole profile when 1 of 1).
QByteArray jpegWithProfileSegment(const QByteArray& jpeg, const QByteArray& data, int sequence = 1,
                                  int count = 1);
// A JPEG carrying the whole `profile` in as many APP2 segments as it takes, in order, right after its
// start.
QByteArray jpegWithProfile(const QByteArray& jpeg, const QByteArray& profile);

} // namespace skyvane::test
