#pragma once

#include "net/CancellationToken.h"
#include "picture/ImageAllocationLimit.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class QProgressBar;

namespace skyvane {

class MacContentUnavailableView;

// One photo in an area that scrolls both ways: fitted to the area, or one image pixel per device
// pixel, either one times the host's zoom. The host owns the zoom and the mode and only tells the
// canvas; the canvas loads the picture itself through MacImageStore, again whenever the preferred
// address, the mode or the member changes. For review work it can lay a rule-of-thirds grid and an
// exaggerated "dust-spot" rendition over the picture proper, never over the information band that
// published images carry along their bottom edge.
class MacPhotoCanvas : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };
    Q_ENUM(State)

    static constexpr int kFitLimit = 4096;
    static constexpr int kActualPixelsLimit = kLargestDecodedImageSide;

    MacPhotoCanvas(std::optional<QUrl> url, std::optional<QUrl> originalURL, QWidget* parent = nullptr);
    ~MacPhotoCanvas() override;

    void setAddresses(std::optional<QUrl> url, std::optional<QUrl> originalURL);
    const std::optional<QUrl>& url() const { return url_; }
    const std::optional<QUrl>& originalURL() const { return originalURL_; }

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool actualPixels() const { return actualPixels_; }
    void setActualPixels(bool actualPixels);
    bool grid() const { return grid_; }
    void setGrid(bool grid);
    bool spot() const { return spot_; }
    void setSpot(bool spot);

    State state() const { return state_; }
    // The decoded picture, including its information band; null unless ready.
    const QImage& source() const { return source_; }
    // The picture proper inside source(): the top rows, without the band. Empty without a source.
    QRect photoRect() const { return photoRect_; }
    // Whether the dust-spot rendition of the current picture has been worked out.
    bool hasSpotRendition() const { return !spotRendition_.isNull(); }
    const QImage& spotRendition() const { return spotRendition_; }

    // "<preferred address>|<true|false>|<member id>": a load runs for each new value.
    QString loadKey() const;
    // Logical pixels per image pixel for the current layout, zoom included.
    double scale() const;
    QSizeF displayedSize() const;
    // Where the picture's top-left corner lies in the scrollable content.
    QPointF imageOrigin() const;
    QString accessibleValue() const;

    // ---- the arithmetic, for the hosts and for tests --------------------------------------------
    static QString loadKeyFor(const std::optional<QUrl>& url, const std::optional<QUrl>& originalURL,
                              bool actualPixels, qint64 memberID);
    static double scaleFor(bool actualPixels, QSizeF viewport, QSize imageSize, double zoom,
                           double backingScale);
    // The rows of the picture proper: floor(height / 1.035), at least 1.
    static int pictureProperHeight(int imageHeight);
    // The rule-of-thirds lines of a displayed picture `width` wide whose picture proper is
    // `pictureHeight` high, in drawing order.
    static std::array<QLineF, 4> gridLines(qreal width, qreal pictureHeight);
    // The dust-spot rendition of one pixel: contrast times 4 about the middle grey, then
    // saturation times 4 about the pixel's luminance, each clamped to 0...1.
    static QRgb spotPixel(QRgb pixel);
    // The rendition of `rect` of `image`, row by row. Thread-safe: runs off the main thread.
    static QImage spotRenditionOf(const QImage& image, QRect rect);

    // The device pixel ratio of the primary screen (2 without a screen), unless tests set one.
    static double backingScale();
    static void setBackingScaleOverride(std::optional<double> scale);

Q_SIGNALS:
    void stateChanged(skyvane::MacPhotoCanvas::State state);
    // Ctrl and the wheel over the canvas: the host steps its zoom (positive = in).
    void zoomStepRequested(int steps);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void reloadIfKeyChanged();
    void reload();
    QCoro::Task<void> load(QUrl url, int limit, CancellationToken cancel);
    void present(State state, QImage image);
    void relayout();
    void placeIndicators();
    void ensureSpotRendition();
    QCoro::Task<void> renderSpot(QImage image, QRect rect, quint64 generation);
    void retranslate();

    std::optional<QUrl> url_;
    std::optional<QUrl> originalURL_;
    double zoom_ = 1.0;
    bool actualPixels_ = false;
    bool grid_ = false;
    bool spot_ = false;

    State state_ = State::Loading;
    QImage source_;
    QRect photoRect_;
    QImage spotRendition_;
    bool spotRendering_ = false;
    quint64 generation_ = 0; // a new picture: renditions of an older one are dropped

    QString loadedKey_;
    CancellationSource loading_;
    QProgressBar* progress_;
    MacContentUnavailableView* failure_;
    std::optional<QPoint> dragFrom_;
};

} // namespace skyvane
