// Text recognition with tesseract.

#include "upload/UploadModules.h"

#include <QtPlugin>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace skyvane {

class TesseractModule final : public QObject, public TextRecognitionModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.skyvane.TextRecognitionModule/1")
    Q_INTERFACES(skyvane::TextRecognitionModule)
public:
    // Returns an empty list, not an error, for each failure. The engine is created and set up
    // inside the call, so a const call leaves no recognition state behind for the next one.
    QStringList textLines(const QImage& grey, float minConfidence) const override {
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
        // The 1 means one byte per pixel, which is why other formats are turned away above. The
        // row stride has to come from the image because QImage pads rows to four bytes: a grey row
        // 101 pixels wide takes 104.
        engine.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        engine.SetSourceResolution(300);
        if (engine.Recognize(nullptr) != 0)
            return lines;
        std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
        if (!it)
            return lines;
        do {
            // In a do-while, continue jumps to the condition, so Next() still runs and a skipped
            // line cannot stall the loop.
            if (it->Empty(tesseract::RIL_TEXTLINE) || it->Confidence(tesseract::RIL_TEXTLINE) < minConfidence)
                continue;
            // The caller owns the returned text, allocated with new[], hence the array form of
            // unique_ptr.
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text)
                lines.append(QString::fromUtf8(text.get()).trimmed());
        } while (it->Next(tesseract::RIL_TEXTLINE));
        engine.End();
        return lines;
    }
};

} // namespace skyvane

#include "TesseractModule.moc"
