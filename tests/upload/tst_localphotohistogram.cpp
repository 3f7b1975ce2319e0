/*
 * Checks how a photo is counted into 256 brightness bins and which exposure and contrast verdicts
 * those bins lead to. The image tests build small or solid pictures in memory and follow them
 * through compute to the channel bins and peaks. The rule tests skip pictures and hand bins
 * straight to issues, so a threshold can be hit to the exact count. Verdicts are compared as one
 * comma-joined string, which makes their order part of what is checked. The tests share no state
 * and can run in any order.
 */
#include "support/TestMain.h"

#include "upload/LocalPhotoHistogram.h"

#include <QPainter>

#include <numeric>

using namespace skyvane;

namespace {

using Issues = QList<SVHistogramIssue>;

// Joins in list order without sorting; an empty list gives an empty string, which is how the rule
// rows say "no issue".
QString issueNames(const Issues& issues) {
    QStringList names;
    for (const SVHistogramIssue issue : issues)
        names << rawValue(issue);
    return names.join(u',');
}

// Bins from (brightness, count) pairs; the rest empty.
QList<double> binsOf(std::initializer_list<std::pair<int, double>> counts) {
    QList<double> bins(256, 0.0);
    // Counts are added, so a brightness named twice accumulates; the brightness is used as an
    // index and must stay within 0 to 255.
    for (const auto& [at, count] : counts)
        bins[at] += count;
    return bins;
}

QImage filledImage(const QSize& size, const QColor& colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

class LocalPhotoHistogramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The longer side is brought down to 512 and the other follows in proportion: 4000 x 3000
    // becomes 512 x 384. A side that would round to 0 is kept at 1, as for 1 x 5000, where 1 * 512
    // / 5000 is about 0.1.
    void sampleSizes_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("counted");
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(512, 384);
        QTest::newRow("300x200 kept") << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("1x5000 strip") << QSize(1, 5000) << QSize(1, 512);
        QTest::newRow("rounded half away") << QSize(1025, 1) << QSize(512, 1);
        QTest::newRow("513x3 rounds up") << QSize(513, 3) << QSize(512, 3);
    }
    // A solid colour survives any scaling, so each channel must land whole in one bin and the bin
    // sum must equal the pixels of the reduced size, not of the photo.
    void sampleSizes() {
        QFETCH(QSize, photo);
        QFETCH(QSize, counted);
        QCOMPARE(LocalPhotoHistogram::sampleSize(photo), counted);
        const auto histogram = LocalPhotoHistogram::compute(filledImage(photo, QColor(10, 20, 30)));
        QVERIFY(histogram);
        const double total = std::accumulate(histogram->luminance.begin(), histogram->luminance.end(), 0.0);
        QCOMPARE(total, double(counted.width()) * counted.height());
        QCOMPARE(histogram->red[10], total);
        QCOMPARE(histogram->green[20], total);
        QCOMPARE(histogram->blue[30], total);
        // 0.2126*10 + 0.7152*20 + 0.0722*30 = 18.59 -> 19
        QCOMPARE(histogram->peakLuminance, 19);
    }

    void uniformGrey() {
        const auto histogram =
            LocalPhotoHistogram::compute(filledImage(QSize(64, 48), QColor(128, 128, 128)));
        QVERIFY(histogram);
        QCOMPARE(histogram->luminance[128], 64.0 * 48);
        QCOMPARE(histogram->peakR, 128);
        QCOMPARE(histogram->peakG, 128);
        QCOMPARE(histogram->peakB, 128);
        QCOMPARE(histogram->peakLuminance, 128);
        QCOMPARE(issueNames(histogram->issues()), QStringLiteral("对比度过低"));
    }

    // The picture has 20 x 10 = 200 pixels, so each half puts exactly 100 in its bin and the two
    // ends tie for the peak.
    void transparentCountsAsBlackAndPeaksTie() {
        // Left half transparent, right half opaque white: half the pixels at 0, half at 255.
        QImage image(QSize(20, 10), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so nothing is still painting
        // on the image when it is counted.
        QPainter(&image).fillRect(QRect(10, 0, 10, 10), Qt::white);
        const auto histogram = LocalPhotoHistogram::compute(image);
        QVERIFY(histogram);
        QCOMPARE(histogram->luminance[0], 100.0);
        QCOMPARE(histogram->luminance[255], 100.0);
        QCOMPARE(histogram->peakLuminance, 0); // equal largest bins: the lowest index
        QCOMPARE(histogram->peakR, 0);
    }

    void nullImage() { QVERIFY(!LocalPhotoHistogram::compute(QImage())); }

    // The valid non-empty rows each add up to 1000, so a count reads as tenths of a percent: 20 is
    // 2%, 14 is 1.4%.
    void rules_data() {
        QTest::addColumn<QList<double>>("bins");
        QTest::addColumn<QString>("expected");
        QTest::newRow("uniform grey") << binsOf({{128, 1000}}) << "对比度过低";
        QTest::newRow("9% white, little black: overexposed whatever the median")
            << binsOf({{255, 90}, {3, 20}, {100, 890}}) << "过曝";
        QTest::newRow("bright and clipped") << binsOf({{252, 20}, {200, 600}, {150, 380}}) << "过曝";
        QTest::newRow("bright, clipped just under 1.5%: only its narrow spread shows")
            << binsOf({{252, 14}, {200, 600}, {150, 386}}) << "对比度过低";
        QTest::newRow("dark and clipped") << binsOf({{2, 20}, {40, 600}, {100, 380}}) << "欠曝";
        QTest::newRow("10% black, no white: underexposed")
            << binsOf({{0, 100}, {128, 500}, {200, 400}}) << "欠曝";
        QTest::newRow("9.9% black is not enough alone") << binsOf({{0, 99}, {128, 501}, {200, 400}}) << "";
        QTest::newRow("split tones 20/235") << binsOf({{20, 500}, {235, 500}}) << "对比度过高";
        QTest::newRow("both ends clipped") << binsOf({{0, 300}, {255, 300}, {128, 400}}) << "对比度过高";
        QTest::newRow("clipped both ways and bright")
            << binsOf({{0, 60}, {255, 100}, {200, 840}}) << "过曝,对比度过高";
        QTest::newRow("narrow middle band") << binsOf({{100, 500}, {150, 500}}) << "对比度过低";
        // 181 - 70 = 111 passes while 180 - 70 = 110 in the next row is still low, which pins the
        // limit as inclusive.
        QTest::newRow("wide spread 111 is not low") << binsOf({{70, 500}, {181, 500}}) << "";
        QTest::newRow("wide spread 110 is low") << binsOf({{70, 500}, {180, 500}}) << "对比度过低";
        // From here on the bins cannot be judged: no pixels at all, a negative or non-finite
        // count, or a length other than 256. Each must give no issue.
        QTest::newRow("empty bins") << binsOf({}) << "";
        QTest::newRow("negative bin") << binsOf({{10, 5}, {20, -1}}) << "";
        QTest::newRow("infinite bin") << binsOf({{10, qInf()}}) << "";
        QTest::newRow("NaN bin") << binsOf({{10, qQNaN()}}) << "";
        QTest::newRow("255 bins") << QList<double>(255, 1.0) << "";
        QTest::newRow("257 bins") << QList<double>(257, 1.0) << "";
    }
    void rules() {
        QFETCH(QList<double>, bins);
        QFETCH(QString, expected);
        QCOMPARE(issueNames(LocalPhotoHistogram::issues(bins)), expected);
    }

    // Pins the strings themselves, since the other tests compare against them.
    void issueNamesAreTheRawValues() {
        QCOMPARE(issueNames({SVHistogramIssue::Overexposed, SVHistogramIssue::Underexposed,
                             SVHistogramIssue::HighContrast, SVHistogramIssue::LowContrast}),
                 QStringLiteral("过曝,欠曝,对比度过高,对比度过低"));
    }
};

SKYVANE_TEST_MAIN(LocalPhotoHistogramTest)
#include "tst_localphotohistogram.moc"
