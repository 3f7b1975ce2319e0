/*
 * Counts how often each level of red, green, blue and brightness occurs in a picture, and judges
 * exposure and contrast from the brightness counts. compute samples a reduced copy, fills the four
 * histograms in one pass and notes their peaks. The static issues overload needs nothing but a
 * list of bins and divides by their total, so its verdict does not depend on the number of pixels.
 * localizedIssueNames turns the verdict into display text.
 */
#include "upload/LocalPhotoHistogram.h"

#include "net/Localization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace skyvane {

namespace {

constexpr int kBinCount = 256;

// An empty or all-zero list gives 0.
int peakIndexOf(const QList<double>& bins) {
    // The first of equal largest bins wins.
    int best = 0;
    for (int i = 1; i < bins.size(); ++i) {
        if (bins[i] > bins[best])
            best = i;
    }
    return best;
}

// Rounded half away from zero, at least 1.
int roundedSide(double value) {
    return std::max(1, int(std::round(value)));
}

} // namespace

QString rawValue(SVHistogramIssue issue) {
    switch (issue) {
    case SVHistogramIssue::Overexposed:
        return QStringLiteral("过曝");
    case SVHistogramIssue::Underexposed:
        return QStringLiteral("欠曝");
    case SVHistogramIssue::HighContrast:
        return QStringLiteral("对比度过高");
    case SVHistogramIssue::LowContrast:
        return QStringLiteral("对比度过低");
    }
    return {};
}

QString localizedIssueNames(const QList<SVHistogramIssue>& issues) {
    QStringList names;
    names.reserve(issues.size());
    for (const SVHistogramIssue issue : issues)
        names.append(localizedText(rawValue(issue)));
    // U+3001 is the ideographic comma used between items of a Chinese list.
    return names.join(QChar(0x3001));
}

QSize LocalPhotoHistogram::sampleSize(const QSize& size) {
    // The 1 keeps the division below defined for an empty size.
    const int longest = std::max({size.width(), size.height(), 1});
    // Capped at 1, so small pictures are not enlarged. One whose longer side is twice kSampleSide
    // has both sides halved, and roundedSide keeps a very thin one at least a pixel wide.
    const double scale = std::min(1.0, double(kSampleSide) / double(longest));
    return QSize(roundedSide(size.width() * scale), roundedSide(size.height() * scale));
}

std::optional<LocalPhotoHistogram> LocalPhotoHistogram::compute(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    const QSize target = sampleSize(image.size());
    // Fast (nearest) scaling, as a low-quality interpolation would; premultiplied, so transparent
    // areas count as black.
    const QImage canvas = image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;

    std::array<qint64, kBinCount> red{}, green{}, blue{}, luma{};
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar* pixel = canvas.constScanLine(y);
        // This format stores the bytes as R, G, B, A on every platform, four to a pixel; the alpha
        // byte is skipped.
        for (int x = 0; x < canvas.width(); ++x, pixel += 4) {
            const int r = pixel[0];
            const int g = pixel[1];
            const int b = pixel[2];
            ++red[r];
            ++green[g];
            ++blue[b];
            // The Rec. 709 weights add up to 1, so a grey of 100 stays at 100, while pure green at
            // 255 gives 182.
            const double brightness = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            ++luma[std::clamp(int(std::round(brightness)), 0, 255)];
        }
    }

    const auto toList = [](const std::array<qint64, kBinCount>& counts) {
        QList<double> list(kBinCount);
        std::transform(counts.begin(), counts.end(), list.begin(), [](qint64 n) { return double(n); });
        return list;
    };
    LocalPhotoHistogram histogram;
    histogram.red = toList(red);
    histogram.green = toList(green);
    histogram.blue = toList(blue);
    histogram.luminance = toList(luma);
    histogram.peakR = peakIndexOf(histogram.red);
    histogram.peakG = peakIndexOf(histogram.green);
    histogram.peakB = peakIndexOf(histogram.blue);
    histogram.peakLuminance = peakIndexOf(histogram.luminance);
    return histogram;
}

QList<SVHistogramIssue> LocalPhotoHistogram::issues() const {
    return issues(luminance);
}

QList<SVHistogramIssue> LocalPhotoHistogram::issues(const QList<double>& bins) {
    // A list of the wrong length, or one holding a negative or non-finite count, gets no verdict
    // instead of a misleading one.
    if (bins.size() != kBinCount)
        return {};
    double total = 0;
    for (const double bin : bins) {
        if (!std::isfinite(bin) || bin < 0)
            return {};
        total += bin;
    }
    // Rules out a division by zero, and a sum of finite bins that overflowed to infinity.
    if (!(total > 0) || !std::isfinite(total))
        return {};

    // The share of all pixels between two levels, both ends included.
    const auto fraction = [&](int from, int to) {
        double sum = 0;
        for (int i = from; i <= to; ++i)
            sum += bins[i];
        return sum / total;
    };
    // The lowest level at which the running count reaches the share f. With 10 pixels at level 20
    // and 30 at level 200, f = 0.5 asks for 20 pixels and gives 200, while f = 0.1 asks for 4 and
    // gives 20.
    const auto percentile = [&](double f) {
        const double wanted = f * total;
        double running = 0;
        for (int k = 0; k < kBinCount; ++k) {
            running += bins[k];
            if (running >= wanted)
                return k;
        }
        return 255;
    };
    // Mean and standard deviation, with each level weighted by its count. The same 40 pixels give
    // a mean of 155, a variance of 6075 and a sigma of about 78.
    double mean = 0;
    for (int i = 0; i < kBinCount; ++i)
        mean += i * bins[i];
    mean /= total;
    double variance = 0;
    for (int i = 0; i < kBinCount; ++i)
        variance += (i - mean) * (i - mean) * bins[i];
    const double sigma = std::sqrt(variance / total);

    const double clippedHigh = fraction(250, 255);
    const double clippedLow = fraction(0, 5);
    const int median = percentile(0.5);
    // The spreads leave out 5% and 10% of the pixels at each end, so a few stray ones do not widen
    // them.
    const int wideSpread = percentile(0.95) - percentile(0.05);
    const int middleSpread = percentile(0.9) - percentile(0.1);

    QList<SVHistogramIssue> found;
    // Slight clipping of 1.5% counts only in a picture that is bright overall, with 45% of it in
    // the top quarter of the levels. Clipping of 8% is enough by itself unless the dark end is
    // clipped too.
    if ((clippedHigh >= 0.015 && median >= 175 && fraction(192, 255) >= 0.45) ||
        (clippedHigh >= 0.08 && clippedLow < 0.025))
        found.append(SVHistogramIssue::Overexposed);
    // The mirror image for the dark end, except that clipping alone must reach 10%. Both issues
    // can be found together, as when 10% is clipped dark and 2% bright in a mostly bright picture.
    if ((clippedLow >= 0.015 && median <= 80 && fraction(0, 63) >= 0.45) ||
        (clippedLow >= 0.1 && clippedHigh < 0.025))
        found.append(SVHistogramIssue::Underexposed);
    const bool bothEndsClipped =
        clippedHigh >= 0.025 && clippedLow >= 0.025 && wideSpread >= 210 && fraction(64, 191) <= 0.5;
    // Dark and bright areas with little between them, even when nothing is clipped. The 40 pixels
    // above qualify: 25% are dark, 75% bright, none in the middle, and the middle spread is 180.
    const bool splitTones = fraction(0, 79) >= 0.2 && middleSpread >= 150 && fraction(176, 255) >= 0.2 &&
                            (fraction(80, 175) <= 0.3 || sigma >= 80);
    if (bothEndsClipped || splitTones)
        found.append(SVHistogramIssue::HighContrast);
    // Reported only when nothing else was found, so a narrow range that is already underexposed is
    // not called low in contrast as well. Levels confined to 100 to 160 spread over 60 at most and
    // qualify.
    if (found.isEmpty() && (wideSpread < 111 || (middleSpread <= 85 && sigma <= 40)))
        found.append(SVHistogramIssue::LowContrast);
    return found;
}

} // namespace skyvane
