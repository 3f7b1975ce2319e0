#pragma once

// The colour and brightness histogram of a photo, counted on a copy reduced to at most 512 px on
// its longer side, and the exposure and contrast problems its brightness shows. The upload and the
// staff's review both use it.

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace skyvane {

enum class SVHistogramIssue { Overexposed, Underexposed, HighContrast, LowContrast };
// The Chinese name shown to the member ("过曝", ...); the raw value of the issue.
QString rawValue(SVHistogramIssue issue);
// The issues' names in the interface language, in the given order, joined with "、"; what the
// warning under the preview and the confirmation before an upload both say.
QString localizedIssueNames(const QList<SVHistogramIssue>& issues);

struct LocalPhotoHistogram {
    QList<double> red;
    QList<double> green;
    QList<double> blue;
    QList<double> luminance;
    int peakR = 0;
    int peakG = 0;
    int peakB = 0;
    int peakLuminance = 0;

    // Longest side of the copy that is counted.
    static constexpr int kSampleSide = 512;

    // None when the image is empty or the counting buffer cannot be had.
    static std::optional<LocalPhotoHistogram> compute(const QImage& image);
    // The size the image is counted at: never enlarged, rounded half away from zero, at least 1.
    static QSize sampleSize(const QSize& size);

    // The issues the brightness bins show, in the order overexposed, underexposed, high contrast,
    // low contrast; empty when the bins are unusable.
    QList<SVHistogramIssue> issues() const;
    static QList<SVHistogramIssue> issues(const QList<double>& luminanceBins);

    friend bool operator==(const LocalPhotoHistogram&, const LocalPhotoHistogram&) = default;
};

} // namespace skyvane
