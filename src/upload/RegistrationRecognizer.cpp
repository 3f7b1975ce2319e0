#include "upload/RegistrationRecognizer.h"

#include "upload/MacImageProcessor.h"

#include <QBuffer>
#include <QImageReader>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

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

QImage recognitionImageOfEncoded(QByteArray data) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > MacImageProcessor::kMaxDeclaredPixels)
        return {};
    // The JPEG decoder scales by halves while it decodes, which is far cheaper than decoding the
    // whole picture and scaling it afterwards. The bound holds on either side, so the size
    // before rotation serves.
    const int longest = std::max(stored.width(), stored.height());
    if (longest > kRecognitionMaxSide)
        reader.setScaledSize(
            stored.scaled(QSize(kRecognitionMaxSide, kRecognitionMaxSide), Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_Grayscale8);
}

QStringList recognizeTextLines(const QImage& photo) {
    return recognizeTextLinesOfGrey(recognitionImage(photo));
}

QStringList recognizeTextLinesOfGrey(const QImage& grey) {
    QStringList lines;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return lines;
    tesseract::TessBaseAPI engine;
    if (engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return lines;
    engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // Grain and sensor noise otherwise come back as short words of made-up letters, and cost
    // seconds; inverted lines stay on, for white registrations on dark paint.
    engine.SetVariable("textord_heavy_nr", "1");
    engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    engine.SetSourceResolution(300);
    if (engine.Recognize(nullptr) != 0)
        return lines;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it)
        return lines;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE) ||
            it->Confidence(tesseract::RIL_TEXTLINE) < kRecognitionMinConfidence)
            continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        const QString line = QString::fromUtf8(text.get()).trimmed();
        // A line of only punctuation is an edge or a speck, never text.
        if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            lines.append(line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    engine.End();
    return lines;
}

} // namespace skyvane
