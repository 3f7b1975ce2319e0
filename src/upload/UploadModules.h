#pragma once

// The upload's two modules: text recognition (tesseract) and EXIF reading (exiv2). Each is loaded
// the first time a photo is read (ui/FeatureModule.h), so the client starts without either.

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace skyvane {

class TextRecognitionModule {
public:
    virtual ~TextRecognitionModule() = default;
    // The text lines read in a Grayscale8 image, in reading order, with sparse-text page
    // segmentation and the English data, leaving out lines read with less than `minConfidence`
    // (of 100); empty when nothing is read or the engine cannot start. Safe from any thread; each
    // call uses its own engine.
    virtual QStringList textLines(const QImage& grey, float minConfidence) const = 0;
};

class ExifModule {
public:
    virtual ~ExifModule() = default;
    // The values of the picture's EXIF data by key ("Exif.Photo.FNumber"), for the keys asked
    // that are present: texts unchanged, numbers in their shortest decimal. Empty for bytes
    // without readable metadata. Safe from any thread.
    virtual QMap<QString, QString> exifValues(const QByteArray& data, const QStringList& keys) const = 0;
};

inline constexpr char kTextRecognitionModuleName[] = "skyvane_module_ocr";
inline constexpr char kExifModuleName[] = "skyvane_module_exif";

} // namespace skyvane

Q_DECLARE_INTERFACE(skyvane::TextRecognitionModule, "org.skyvane.TextRecognitionModule/1")
Q_DECLARE_INTERFACE(skyvane::ExifModule, "org.skyvane.ExifModule/1")
