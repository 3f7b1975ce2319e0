#pragma once

// The upload window's left pane: the photo as it will be uploaded, with the member's mark on it
// (dragged to move it), the thirds grid and the dust-spot view over the photo, the button that
// picks a photo, the brightness histogram with its warning, and the photo's camera data.

#include "net/CancellationToken.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPainter;
class QProgressBar;
class QPushButton;

namespace skyvane {

class MacContentUnavailableView;
class MacHistogramChart;
class MacUploadModel;

// Draws the base preview fitted into its area, the overlays and the mark. Scaled copies of the
// preview and the dust-spot view are made on a worker once per photo and displayed size, so a
// frame (a drag of the mark included) only copies pixels of the displayed size.
class MacUploadPreviewCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 430;
    // How far the pointer must move before a press on the mark becomes a drag.
    static constexpr double kDragThreshold = 10.0;

    explicit MacUploadPreviewCanvas(MacUploadModel* model, QWidget* parent = nullptr);
    ~MacUploadPreviewCanvas() override;

    bool grid() const { return grid_; }
    void setGrid(bool on);
    bool spot() const { return spot_; }
    void setSpot(bool on);

    // Display points per preview pixel: the preview fitted whole into `view`; 0 when either is empty.
    static double fitScale(QSizeF view, QSize preview);
    double scale() const;
    // Where the preview lies in the canvas, centred, on whole points.
    QRectF frameRect() const;
    // Where the mark goes in photo pixels: the upload's own placement, so the preview shows the
    // uploaded picture.
    QRectF markRect() const;
    QRectF markRectOnCanvas() const;
    // The mark's origin in photo pixels, fixed when a drag starts; none between drags.
    const std::optional<QPointF>& dragOrigin() const { return dragOrigin_; }

    // How many dust-spot views were computed: one per photo and displayed size.
    int spotRenditionCount() const { return spotRenditions_; }
    bool hasSpotView() const { return !spotView_.isNull(); }
    // Whether the scaled preview for the current size is ready (before, frames scale the full one).
    bool hasScaledPreview() const;
    // One frame, as the canvas paints it, into any painter laid over the canvas's area.
    void paint(QPainter& painter);

Q_SIGNALS:
    // A scaled preview or dust-spot view came back from the worker.
    void displayImagesUpdated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hasPhoto() const;
    QSize photoSize() const;
    QSize devicePixels(QSizeF logical) const;
    void photoChanged();
    void ensureScaledPreview(QSize target);
    void ensureSpotView(QSize target);
    QCoro::Task<void> scalePreview(QImage preview, QSize target, quint64 generation);
    QCoro::Task<void> computeSpotView(QImage photo, QSize target, quint64 generation);
    const QPixmap& markPixmap(bool white, QSize target);
    void paintGrid(QPainter& painter, const QRectF& photoArea);
    void dragBy(QPointF translation);

    MacUploadModel* model_;
    bool grid_ = false;
    bool spot_ = false;
    // A new photo: worker results for an older one are dropped.
    quint64 generation_ = 0;

    QPixmap scaledPreview_;
    std::optional<QSize> previewPending_;
    QPixmap spotView_;
    std::optional<QSize> spotPending_;
    int spotRenditions_ = 0;
    QPixmap markPixmap_;
    // The thirds grid's lines as one vertical and one horizontal strip of the photo's displayed size.
    QPixmap gridColumn_;
    QPixmap gridRow_;
    bool markPixmapWhite_ = false;

    std::optional<QPointF> pressAt_;
    bool dragging_ = false;
    std::optional<QPointF> dragOrigin_;
    CancellationSource lifetime_;
};

class MacUploadPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit MacUploadPreviewPane(MacUploadModel* model, QWidget* parent = nullptr);

    MacUploadPreviewCanvas* canvas() const { return canvas_; }
    QWidget* emptyView() const;
    QPushButton* chooseButton() const { return chooseButton_; }
    QPushButton* gridToggle() const { return gridToggle_; }
    QPushButton* spotToggle() const { return spotToggle_; }
    QProgressBar* importSpinner() const { return spinner_; }
    MacHistogramChart* histogramChart() const { return chart_; }
    // The histogram warning as shown; empty when the histogram shows no issue.
    QString histogramWarning() const;
    QGroupBox* exifBox() const { return exifBox_; }

Q_SIGNALS:
    // The member asked for the file dialog.
    void choosePhotoRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void syncPhoto();
    void syncHistogram();
    void syncExif();
    void syncActivity();
    void retranslate();

    MacUploadModel* model_;
    MacUploadPreviewCanvas* canvas_;
    MacContentUnavailableView* empty_;
    QPushButton* chooseButton_;
    QProgressBar* spinner_;
    QPushButton* gridToggle_;
    QPushButton* spotToggle_;
    QWidget* histogramBlock_;
    MacHistogramChart* chart_;
    QLabel* warning_;
    QGroupBox* exifBox_;
    QGridLayout* exifGrid_;
};

} // namespace skyvane
