#include "upload/RegistrationRecognizer.h"

#include "picture/BoundedImageDecode.h"
#include "ui/FeatureModule.h"
#include "upload/MacImageProcessor.h"
#include "upload/UploadModules.h"

#include <algorithm>

namespace skyvane {

QImage recognitionImage(const QImage& photo) {
    if (photo.isNull())
        return {};
    QImage grey = photo;
    const int longest = std::max(photo.width(), photo.height());
    if (longest > kRecognitionMaxSide)
        grey = photo.scaled(QSize(kRecognitionMaxSide, kRecognitionMaxSide), Qt::KeepAspectRatio,
                            Qt::SmoothTransformation);
    return grey.convertToFormat(QImage::Format_Grayscale8);
}

namespace {

QImage recognitionImageOfDecoded(const DecodedPicture& decoded) {
    const QSize size = decoded.decodedSize;
    if (decoded.image.isNull() ||
        qint64(size.width()) * size.height() > MacImageProcessor::kMaxDeclaredPixels)
        return {};
    return decoded.image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

// Reduced while decoded, in the picture decoder: the JPEG decoder scales by halves as it goes, far
// cheaper than decoding the whole picture and scaling it afterwards.
QImage recognitionImageOfEncoded(QByteArray data) {
    return recognitionImageOfDecoded(decodePickedPicture(data, kRecognitionMaxSide));
}

QFuture<QImage> queueRecognitionImage(const QByteArray& data, int session) {
    // The grey copy is made on the shared pool, once the decode has ended.
    return queuePickedPicture(data, kRecognitionMaxSide, session)
        .then(QtFuture::Launch::Async, &recognitionImageOfDecoded)
        .onCanceled([] { return QImage(); });
}

QStringList recognizeTextLines(const QImage& photo) {
    return recognizeTextLinesOfGrey(recognitionImage(photo));
}

QStringList recognizeTextLinesOfGrey(const QImage& grey) {
    QStringList lines;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return lines;
    // Without the recognition module nothing is read, as when the engine cannot start.
    const TextRecognitionModule* module =
        FeatureModule::load<TextRecognitionModule>(kTextRecognitionModuleName);
    if (!module)
        return lines;
    for (const QString& line : module->textLines(grey, kRecognitionMinConfidence)) {
        // A line of only punctuation is an edge or a speck, never text.
        if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            lines.append(line);
    }
    return lines;
}

} // namespace skyvane
