// The intake check of an administrator's QR image. It runs on the thread pool: nothing here may
// touch the preferences, the localisation lookup or any widget.

#include "campaign/SVOfficialGroup.h"

#include "campaign/QRCodeModule.h"
#include "net/Errors.h"
#include "picture/BoundedImageDecode.h"
#include "picture/PictureHeader.h"
#include "ui/FeatureModule.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace skyvane {

namespace {

[[noreturn]] void failIntake(const char* text) {
    throw APIError::server(QString::fromUtf8(text));
}

bool withinOfficialGroupLimits(QSize size) {
    return size.isValid() && size.width() > 0 && size.height() > 0 &&
           std::max(size.width(), size.height()) <= kOfficialGroupMaxSide &&
           qint64(size.width()) * size.height() <= kOfficialGroupMaxPixels;
}

} // namespace

QByteArray prepareOfficialGroupQRCode(const QByteArray& imageBytes) {
    return prepareOfficialGroupQRCode(imageBytes, kOfficialGroupMaxPNGBytes);
}

QByteArray prepareOfficialGroupQRCode(const QByteArray& imageBytes, qint64 maxPNGBytes, QImage* decoded) {
    refuseOfficialGroupQRCodeHeader(imageBytes);
    const DecodedPicture picked = decodePickedPicture(imageBytes, 0);
    return officialGroupQRCodeOfPicture(picked.image, picked.decodedSize, maxPNGBytes, decoded);
}

void refuseOfficialGroupQRCodeHeader(const QByteArray& imageBytes) {
    // The size the picture's own header gives, where the client reads it, is held to the limits
    // before a single pixel is decoded: a huge image is refused for the price of its first bytes.
    const std::optional<PictureHeader> header = readPictureHeader(imageBytes);
    if (header && !withinOfficialGroupLimits(header->size))
        failIntake(kOfficialGroupInvalidImageText);
}

QByteArray officialGroupQRCodeOfPicture(QImage image, QSize decodedSize, qint64 maxPNGBytes,
                                        QImage* decoded) {
    // The size the reader decoded is held to them too (a GIF's reader reports its first frame and
    // decodes its whole screen): the PNG is uploaded at the decoded size, and the QR view must show it.
    if (image.isNull() || !withinOfficialGroupLimits(decodedSize) || !withinOfficialGroupLimits(image.size()))
        failIntake(kOfficialGroupInvalidImageText);

    const QRCodeModule* detector = FeatureModule::load<QRCodeModule>(kQRCodeModuleName);
    if (!detector)
        failIntake(kOfficialGroupCannotCheckText);
    if (!detector->containsQRCode(image))
        failIntake(kOfficialGroupNoCodeText);

    if (!QImageWriter::supportedImageFormats().contains(QByteArrayLiteral("png")))
        failIntake(kOfficialGroupImageFailedText);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!image.save(&output, "PNG") || png.size() > maxPNGBytes)
        failIntake(kOfficialGroupTooLargeText);
    if (decoded)
        *decoded = std::move(image);
    return png;
}

} // namespace skyvane
