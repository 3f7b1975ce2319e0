#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

namespace skyvane::decoder {

struct JpegDecoded {
    // Null when the bytes were no JPEG libjpeg could decode, or when rows of it got no data.
    QImage image;
    // Its size as stored, before it was reduced.
    QSize size;
    // What its EXIF orientation asks, as Qt's reader gives it.
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    // Refused because rows of it, or whole bands of a progressive one's coefficients, got no data.
    bool cut = false;
    // Why it was refused, cut or not, for the people who read the decoder's verdicts.
    QString reason;
    // The colour profile its APP2 segments carry, whole; empty when there is none, or when its
    // segments are there (`profileMarked`) but do not make a whole one.
    QByteArray profile;
    bool profileMarked = false;
    // What its values are, which that profile has to describe: grey, colour, or CMYK.
    bool grey = false;
    bool cmyk = false;
};

// Decodes a JPEG by driving libjpeg itself, so that what its data lacks is known from the decoding:
// every warning libjpeg gives, the scan it gave it in and how far that scan got. Reduced to at
// most `limit` pixels on its longest side (whole when 0) as Qt's reader reduces to a scaled size:
// libjpeg decodes to the nearest eighth above, a smooth reduction brings it to the size. Grey stays
// grey; colour and CMYK come as RGB32, their values as stored: the caller applies the profile.
JpegDecoded decodeJpeg(const QByteArray& bytes, int limit, bool roundToNearest);

} // namespace skyvane::decoder
