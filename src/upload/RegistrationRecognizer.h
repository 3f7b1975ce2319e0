#pragma once

// Text recognition for the upload: the lines of text tesseract reads in a photo. The upload model
// picks the registration out of them.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QStringList>

namespace skyvane {

// Longest side of the grey copy that is read: a painted registration stays legible, and a 6000 px
// photo is not read at full size (that takes seconds).
inline constexpr int kRecognitionMaxSide = 3000;
// Lines read with less confidence (of 100) are left out.
inline constexpr float kRecognitionMinConfidence = 50.0f;

// The grey copy that recognition reads: at most kRecognitionMaxSide on its longer side.
QImage recognitionImage(const QImage& photo);
// The same grey copy read straight from the picture's file bytes (orientation applied), so that
// recognition need not wait for the full-size decode; null for bytes that are no picture or that
// declare more pixels than an import accepts.
QImage recognitionImageOfEncoded(QByteArray data);
// The same, decoded in the client's decode queue: no thread waits for it. `session`: the member's
// session the import started in (decoderSession()), -1 for the one now; a null image once it ended.
QFuture<QImage> queueRecognitionImage(const QByteArray& data, int session = -1);

// The text lines found in the photo, in reading order, with sparse-text page segmentation and the
// English data; empty when nothing is read, tesseract cannot start or its module is missing. Safe
// from any thread; each call uses its own engine.
QStringList recognizeTextLines(const QImage& photo);
// The same on an image already prepared by recognitionImage().
QStringList recognizeTextLinesOfGrey(const QImage& grey);

} // namespace skyvane
