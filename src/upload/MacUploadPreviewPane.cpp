/*
 * Draws the upload window's photo preview with its draggable watermark, and lays out the controls,
 * histogram and EXIF table below it. The canvas keeps no copy of the form or photo: it reads both
 * from the model when painting, and a drag writes the new position back into the model's form,
 * whose change signal causes the repaint. Painting is also what requests display-sized copies; a
 * worker thread scales them, and a coroutine installs the result on the main thread and asks for
 * another paint. A generation counter, raised when the photo changes, keeps late results for an
 * earlier photo off the screen. The pane follows the model's signals through its sync methods,
 * which can be repeated at will because they derive the widgets' state from the model afresh.
 */
#include "upload/MacUploadPreviewPane.h"

#include "net/Localization.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacHistogramChart.h"
#include "ui/MacPhotoCanvas.h"
#include "ui/MacTextTone.h"
#include "upload/LocalPhotoHistogram.h"
#include "upload/MacImageProcessor.h"
#include "upload/MacUploadModel.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

constexpr int kPreviewPanePadding = 24;
constexpr int kPreviewPaneSpacing = 20;
constexpr int kPreviewEmptyHeight = 340;
constexpr int kPreviewChartHeight = 100;
constexpr int kPreviewExifPadding = 8;
constexpr int kPreviewSpinnerWidth = 48;
constexpr qreal kPreviewGridOpacity = 0.65;

// The preview pixels for one displayed size, smoothly scaled; opaque, so a frame copies them.
QImage scaledPreviewImage(const QImage& preview, QSize target) {
    // The target already has the photo's proportions, rounded per side to whole pixels. Keeping
    // the aspect ratio here could yield a side one pixel short of the target; the size tests in
    // paint would then never match, and each finished copy would set off another job.
    return preview.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// The photo at the displayed size with contrast and saturation raised: spots that the eye misses
// at this size stand out. Scaling first keeps the work to the displayed pixels.
QImage spotViewImage(const QImage& photo, QSize target) {
    // Runs on a worker thread, so it stays with QImage; the conversion to QPixmap waits until the
    // coroutine is back on the main thread.
    const QImage scaled = photo.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    return MacPhotoCanvas::spotRenditionOf(scaled, scaled.rect());
}

} // namespace

// MARK: - Canvas

MacUploadPreviewCanvas::MacUploadPreviewCanvas(MacUploadModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("uploadPreviewCanvas"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Move events are needed without a pressed button too, so that the cursor can turn into an
    // open hand over the mark.
    setMouseTracking(true);
    connect(model_, &MacUploadModel::basePreviewChanged, this, &MacUploadPreviewCanvas::photoChanged);
    connect(model_, &MacUploadModel::sourceChanged, this, &MacUploadPreviewCanvas::photoChanged);
    // A form change can move, resize or recolour the mark but leaves the photo as it is, so a
    // repaint is enough and the scaled copies are kept.
    connect(model_, &MacUploadModel::formChanged, this, qOverload<>(&QWidget::update));
}

MacUploadPreviewCanvas::~MacUploadPreviewCanvas() {
    // Workers may still be scaling at this point. The cancelled token makes their coroutines
    // return on resumption, before they touch members of a canvas that is being torn down.
    lifetime_.cancel();
}

void MacUploadPreviewCanvas::setGrid(bool on) {
    if (grid_ == on)
        return;
    grid_ = on;
    update();
}

// Switching off keeps spotView_, so switching on again at the same size shows it at once without
// new work.
void MacUploadPreviewCanvas::setSpot(bool on) {
    if (spot_ == on)
        return;
    spot_ = on;
    update();
}

// Raising the generation disowns jobs still running for the previous photo. The pending marks are
// cleared here so that the next paint can start jobs for the new photo without waiting; a disowned
// job returns before it touches those marks, so it cannot clear one that belongs to its successor.
// A drag in progress ends as well, since its origin is measured in the old photo's pixels.
void MacUploadPreviewCanvas::photoChanged() {
    ++generation_;
    scaledPreview_ = QPixmap();
    previewPending_.reset();
    spotView_ = QPixmap();
    spotPending_.reset();
    pressAt_.reset();
    dragging_ = false;
    dragOrigin_.reset();
    update();
}

// Preview and source are separate optionals with separate change signals, so one can be there
// without the other. Drawing needs both: the preview gives the pixels and the scale, the source
// gives the photo's size and the image for the spot view.
bool MacUploadPreviewCanvas::hasPhoto() const {
    return model_->basePreview() && !model_->basePreview()->isNull() && model_->source() &&
           !model_->source()->image.isNull();
}

QSize MacUploadPreviewCanvas::photoSize() const {
    return model_->source() ? model_->source()->image.size() : QSize();
}

// The smaller of the two ratios, so the whole preview fits. A 1600 x 1200 preview in an 800 x 400
// view gives min(400 / 1200, 800 / 1600) = 0.333. There is no cap at 1, so a small preview is
// enlarged. Zero means that nothing can be shown, and callers test for it before dividing; the
// negated comparisons also turn away NaN.
double MacUploadPreviewCanvas::fitScale(QSizeF view, QSize preview) {
    if (preview.width() <= 0 || preview.height() <= 0 || !(view.width() > 0) || !(view.height() > 0))
        return 0;
    return std::min(view.height() / preview.height(), view.width() / preview.width());
}

double MacUploadPreviewCanvas::scale() const {
    if (!hasPhoto())
        return 0;
    return fitScale(QSizeF(size()), model_->basePreview()->size());
}

// Where the preview sits on the canvas, in logical points. In the 800 x 400 example the preview is
// shown 533.3 wide, and the left edge is floor(133.3) = 133.
QRectF MacUploadPreviewCanvas::frameRect() const {
    const double k = scale();
    if (!(k > 0))
        return {};
    const QSizeF shown(model_->basePreview()->width() * k, model_->basePreview()->height() * k);
    // Whole points: the scaled copy then lands on device pixels and is copied, not resampled.
    const QPointF origin(std::floor((width() - shown.width()) / 2.0),
                         std::floor((height() - shown.height()) / 2.0));
    return QRectF(origin, shown);
}

// In photo pixels, not canvas points. Dragging works in these units because the form stores the
// custom position in them; markRectOnCanvas converts for drawing and hit testing.
QRectF MacUploadPreviewCanvas::markRect() const {
    if (!hasPhoto())
        return {};
    return MacImageProcessor::wordmarkRect(photoSize(), wordmarkAspectRatio(), model_->form());
}

// One factor serves for preview and photo alike, which relies on the preview having the photo's
// pixel scale and its top left corner. With a scale of 0.5 and a frame at (100, 0), a mark at
// (600, 400) appears at (400, 200).
QRectF MacUploadPreviewCanvas::markRectOnCanvas() const {
    const double k = scale();
    const QRectF mark = markRect();
    if (!(k > 0) || mark.isEmpty())
        return {};
    const QPointF origin = frameRect().topLeft();
    return QRectF(origin.x() + mark.x() * k, origin.y() + mark.y() * k, mark.width() * k, mark.height() * k);
}

// Both the requested size and the later comparison with a finished copy come from this rounding,
// so they agree exactly. At a ratio of 1.5, 533.3 points become 800 pixels. The floor of 1 keeps a
// very thin photo from asking for an empty image.
QSize MacUploadPreviewCanvas::devicePixels(QSizeF logical) const {
    const double ratio = devicePixelRatioF();
    return QSize(std::max(1, int(std::lround(logical.width() * ratio))),
                 std::max(1, int(std::lround(logical.height() * ratio))));
}

bool MacUploadPreviewCanvas::hasScaledPreview() const {
    const QRectF frame = frameRect();
    // QPixmap::size() counts device pixels whatever ratio the pixmap carries, so it compares
    // directly with devicePixels().
    return !frame.isEmpty() && !scaledPreview_.isNull() &&
           scaledPreview_.size() == devicePixels(frame.size());
}

// MARK: Worker copies

void MacUploadPreviewCanvas::ensureScaledPreview(QSize target) {
    // One job at a time: while a window is being resized only the size it stops at is worked out.
    if ((!scaledPreview_.isNull() && scaledPreview_.size() == target) || previewPending_)
        return;
    // Must be set before the call below: a QCoro task starts running at once and could even finish
    // inside the call. Set afterwards, the mark would then stay behind and block further jobs.
    previewPending_ = target;
    auto scaling = scalePreview(*model_->basePreview(), target, generation_);
    // Dropping the task object does not stop the coroutine; it carries on by itself and guards its
    // own resumption.
    Q_UNUSED(scaling);
}

// The image is taken by value because the coroutine outlives the call, and the model may replace
// its preview meanwhile. QImage shares its pixels, so the copy is cheap.
QCoro::Task<void> MacUploadPreviewCanvas::scalePreview(QImage preview, QSize target, quint64 generation) {
    const QPointer<MacUploadPreviewCanvas> self(this);
    const CancellationToken alive = lifetime_.token();
    QFuture<QImage> scaling = QtConcurrent::run(&scaledPreviewImage, std::move(preview), target);
    QImage scaled = co_await scaling;
    // The order matters: self and the token are checked first, because generation_ is a member and
    // may be read only while the canvas still exists.
    if (!self || alive.isCancelled() || generation != generation_)
        co_return;
    // Cleared before the repaint, so that if the canvas was resized during the job, the next paint
    // finds the size wrong and can request the current one.
    previewPending_.reset();
    QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
    // The pixmap holds device pixels; with the ratio set, drawing it at a point covers the logical
    // size, for example 1600 pixels over 800 points at a ratio of 2.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    scaledPreview_ = std::move(pixmap);
    update();
    Q_EMIT displayImagesUpdated();
}

// Follows the same one-job rule as ensureScaledPreview, with its own pending mark, so both copies
// can be in work at the same time. It starts from the full source image rather than the preview,
// which may carry a band below the photo.
void MacUploadPreviewCanvas::ensureSpotView(QSize target) {
    if ((!spotView_.isNull() && spotView_.size() == target) || spotPending_)
        return;
    spotPending_ = target;
    auto computing = computeSpotView(model_->source()->image, target, generation_);
    Q_UNUSED(computing);
}

QCoro::Task<void> MacUploadPreviewCanvas::computeSpotView(QImage photo, QSize target, quint64 generation) {
    const QPointer<MacUploadPreviewCanvas> self(this);
    const CancellationToken alive = lifetime_.token();
    QFuture<QImage> computing = QtConcurrent::run(&spotViewImage, std::move(photo), target);
    QImage view = co_await computing;
    if (!self || alive.isCancelled() || generation != generation_)
        co_return;
    spotPending_.reset();
    // Counts the renditions that were installed; results dropped above are left out.
    ++spotRenditions_;
    QPixmap pixmap = QPixmap::fromImage(std::move(view));
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    spotView_ = std::move(pixmap);
    update();
    Q_EMIT displayImagesUpdated();
}

// Keeps one tinted, scaled mark and rebuilds it when colour or size changes; moving the mark or
// changing its opacity reuses it, as the painter applies both. The caller must have checked that
// the wordmark mask exists, since it is dereferenced here. The returned reference shows the new
// mark after the next rebuild, so draw it right away.
const QPixmap& MacUploadPreviewCanvas::markPixmap(bool white, QSize target) {
    if (markPixmap_.isNull() || markPixmapWhite_ != white || markPixmap_.size() != target) {
        const std::optional<QImage>& mask = MacImageProcessor::wordmarkMask();
        const QImage tinted = MacImageProcessor::tintedWordmark(*mask, white);
        QPixmap pixmap =
            QPixmap::fromImage(tinted.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        markPixmap_ = std::move(pixmap);
        markPixmapWhite_ = white;
    }
    return markPixmap_;
}

// MARK: Drawing

void MacUploadPreviewCanvas::paintGrid(QPainter& painter, const QRectF& photoArea) {
    const double ratio = devicePixelRatioF();
    const QSize area = devicePixels(photoArea.size());
    // One logical point in whole device pixels, and at least one: a ratio of 2 gives 2 pixels, a
    // ratio of 1.5 also gives 2.
    const int thickness = std::max(1, int(std::lround(ratio)));
    // Strips one point wide, copied rather than filled: a fill of a tall thin rectangle goes line
    // by line through the rasterizer on every frame.
    if (gridColumn_.isNull() || gridColumn_.height() != area.height() || gridRow_.width() != area.width()) {
        // Both strips are built together, so the null test on the column covers the row as well.
        QColor white(Qt::white);
        white.setAlphaF(kPreviewGridOpacity);
        QImage column(thickness, area.height(), QImage::Format_ARGB32_Premultiplied);
        column.fill(white);
        QImage row(area.width(), thickness, QImage::Format_ARGB32_Premultiplied);
        row.fill(white);
        gridColumn_ = QPixmap::fromImage(column);
        gridColumn_.setDevicePixelRatio(ratio);
        gridRow_ = QPixmap::fromImage(row);
        gridRow_.setDevicePixelRatio(ratio);
    }
    // Half the strip's thickness in points, used to centre the strip on its line. Two pixels at a
    // ratio of 2 give 0.5.
    const double half = thickness / ratio / 2.0;
    for (const QLineF& line : MacPhotoCanvas::gridLines(photoArea.width(), photoArea.height())) {
        const bool vertical = line.x1() == line.x2();
        const QPointF at = photoArea.topLeft() + line.p1() - (vertical ? QPointF(half, 0) : QPointF(0, half));
        // Snapped to device pixels so that the strip is copied without blurring: at a ratio of 2,
        // x = 100.3 becomes round(200.6) / 2 = 100.5. The strip runs down or right from the line's
        // first point over the full photo area.
        painter.drawPixmap(QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio),
                           vertical ? gridColumn_ : gridRow_);
    }
}

void MacUploadPreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

// Layers go from back to front: preview, spot view, grid, mark. A copy that is missing or has the
// wrong size is requested from here, and something simpler is drawn for now, so painting does not
// wait for a worker.
void MacUploadPreviewCanvas::paint(QPainter& painter) {
    if (!hasPhoto())
        return;
    const double k = scale();
    const QRectF frame = frameRect();
    if (!(k > 0) || frame.isEmpty())
        return;

    const QSize photo = photoSize();
    // The preview can be taller than the photo, with a band below it. The photo area therefore
    // takes the frame's width but the photo's own scaled height; spot view and grid are confined
    // to it.
    const QRectF photoArea(frame.topLeft(), QSizeF(frame.width(), photo.height() * k));
    const QSize spotPixels = devicePixels(photoArea.size());
    const bool spotReady = spot_ && !spotView_.isNull() && spotView_.size() == spotPixels;
    // Until the rendition arrives the ordinary preview is drawn, even though the spot switch is
    // already on.
    if (spot_ && !spotReady)
        ensureSpotView(spotPixels);

    const QSize previewPixels = devicePixels(frame.size());
    if (!scaledPreview_.isNull() && scaledPreview_.size() == previewPixels) {
        if (spotReady) {
            // The dust-spot view covers the photo: only the band below it is copied from the preview.
            const int bandTop = std::min(spotPixels.height(), previewPixels.height());
            // The source rectangle is in device pixels, the drawing position in points. A photo
            // area of 800 x 500 in a frame of 800 x 600 at a ratio of 2 gives bandTop 1000 and a
            // band 200 pixels high, drawn 500 points below the frame's top. Without a band the
            // height comes out as 0.
            const QRect band(0, bandTop, previewPixels.width(), previewPixels.height() - bandTop);
            const double ratio = scaledPreview_.devicePixelRatio();
            painter.drawPixmap(QPointF(frame.left(), frame.top() + bandTop / ratio), scaledPreview_, band);
        } else {
            painter.drawPixmap(frame.topLeft(), scaledPreview_);
        }
    } else {
        // Until the worker's copy is back, a quick resample of the full preview stands in.
        painter.drawImage(frame, *model_->basePreview());
        // The request sits in the branch for a missing or outdated copy; once the copy fits,
        // repaints start no further work.
        ensureScaledPreview(previewPixels);
    }
    if (spotReady)
        painter.drawPixmap(photoArea.topLeft(), spotView_);

    if (grid_)
        paintGrid(painter, photoArea);

    const QRectF mark = markRectOnCanvas();
    if (MacImageProcessor::wordmarkMask() && !mark.isEmpty()) {
        const MacImageProcessor::WordmarkTint tint = MacImageProcessor::wordmarkTint(model_->form());
        if (tint.opacity > 0) {
            // The opacity stays on the painter. The mark is the last thing drawn; a step added
            // after it would inherit this value.
            painter.setOpacity(tint.opacity);
            painter.drawPixmap(mark.topLeft(), markPixmap(tint.white, devicePixels(mark.size())));
        }
    }
}

// MARK: Dragging the mark

void MacUploadPreviewCanvas::mousePressEvent(QMouseEvent* event) {
    // A press counts only on the mark, and only when there is artwork to drag. It records the
    // start without changing the form, so a plain click leaves the chosen corner alone.
    if (event->button() == Qt::LeftButton && MacImageProcessor::wordmarkMask() &&
        markRectOnCanvas().contains(event->position())) {
        pressAt_ = event->position();
        dragging_ = false;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MacUploadPreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    // No press on the mark is active, so this is plain hovering and only the cursor changes.
    if (!pressAt_) {
        const bool overMark =
            MacImageProcessor::wordmarkMask() && markRectOnCanvas().contains(event->position());
        setCursor(overMark ? Qt::OpenHandCursor : Qt::ArrowCursor);
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF translation = event->position() - *pressAt_;
    if (!dragging_) {
        // Small movements below the threshold are ignored until the drag has begun. After that the
        // full distance from the press is applied, including the part spent below the threshold,
        // so the mark sits under the pointer again.
        if (std::hypot(translation.x(), translation.y()) < kDragThreshold)
            return;
        dragging_ = true;
        setCursor(Qt::ClosedHandCursor);
    }
    dragBy(translation);
    event->accept();
}

void MacUploadPreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag falls through to the base class and leaves the drag
    // running.
    if (pressAt_ && event->button() == Qt::LeftButton) {
        pressAt_.reset();
        dragging_ = false;
        dragOrigin_.reset();
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// The mark's starting corner is remembered on the first call of a drag and used until the release.
// Reading the current corner on each call would add the cumulative translation again and again,
// and the mark would run ahead of the pointer.
void MacUploadPreviewCanvas::dragBy(QPointF translation) {
    const QRectF mark = markRect();
    if (!dragOrigin_)
        dragOrigin_ = mark.topLeft();
    const double k = scale();
    if (!(k > 0))
        return;
    const QSize photo = photoSize();
    // The translation is cumulative from the press, so the mark follows the pointer.
    const double x =
        std::min(std::max(0.0, dragOrigin_->x() + translation.x() / k), photo.width() - mark.width());
    const double y =
        std::min(std::max(0.0, dragOrigin_->y() + translation.y() / k), photo.height() - mark.height());
    UploadFormData form = model_->form();
    // A dragged mark stays where it was put, whatever corner was chosen before: the upload
    // honours the position, so the drag makes it custom.
    form.watermarkPosition = WatermarkPosition::Custom;
    form.watermarkCustomX = x;
    form.watermarkCustomY = y;
    model_->setForm(form);
}

// MARK: - Pane

MacUploadPreviewPane::MacUploadPreviewPane(MacUploadModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("uploadPreviewPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPreviewPanePadding, kPreviewPanePadding, kPreviewPanePadding,
                               kPreviewPanePadding);
    layout->setSpacing(kPreviewPaneSpacing);

    // Canvas and placeholder both stand in the layout, and syncPhoto shows exactly one of them.
    // The canvas has to exist before the toggles below are connected to it.
    canvas_ = new MacUploadPreviewCanvas(model_, this);
    layout->addWidget(canvas_);
    empty_ =
        new MacContentUnavailableView(QStringLiteral("选择照片"), QStringLiteral("photo.badge.plus"), this);
    empty_->setObjectName(QStringLiteral("uploadPreviewEmpty"));
    empty_->setFixedHeight(kPreviewEmptyHeight);
    layout->addWidget(empty_);

    auto* controls = new QHBoxLayout();
    chooseButton_ = new QPushButton(this);
    chooseButton_->setObjectName(QStringLiteral("choosePhotoButton"));
    connect(chooseButton_, &QPushButton::clicked, this, &MacUploadPreviewPane::choosePhotoRequested);
    controls->addWidget(chooseButton_, 0, Qt::AlignVCenter);
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("uploadImportSpinner"));
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(kPreviewSpinnerWidth);
    controls->addWidget(spinner_, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    gridToggle_ = new QPushButton(this);
    gridToggle_->setObjectName(QStringLiteral("previewGridToggle"));
    gridToggle_->setCheckable(true);
    connect(gridToggle_, &QPushButton::toggled, canvas_, &MacUploadPreviewCanvas::setGrid);
    controls->addWidget(gridToggle_, 0, Qt::AlignVCenter);
    spotToggle_ = new QPushButton(this);
    spotToggle_->setObjectName(QStringLiteral("previewSpotToggle"));
    spotToggle_->setCheckable(true);
    connect(spotToggle_, &QPushButton::toggled, canvas_, &MacUploadPreviewCanvas::setSpot);
    controls->addWidget(spotToggle_, 0, Qt::AlignVCenter);
    layout->addLayout(controls);

    histogramBlock_ = new QWidget(this);
    histogramBlock_->setObjectName(QStringLiteral("previewHistogram"));
    auto* histogramLayout = new QVBoxLayout(histogramBlock_);
    histogramLayout->setContentsMargins(0, 0, 0, 0);
    histogramLayout->setSpacing(kPreviewPaneSpacing / 2);
    chart_ = new MacHistogramChart({}, histogramBlock_);
    chart_->setObjectName(QStringLiteral("previewHistogramChart"));
    chart_->setFixedHeight(kPreviewChartHeight);
    histogramLayout->addWidget(chart_);
    warning_ = new QLabel(histogramBlock_);
    warning_->setObjectName(QStringLiteral("previewHistogramWarning"));
    warning_->setTextFormat(Qt::PlainText);
    warning_->setWordWrap(true);
    applyTextTone(warning_, TextTone::Secondary);
    histogramLayout->addWidget(warning_);
    layout->addWidget(histogramBlock_);

    exifBox_ = new QGroupBox(QStringLiteral("EXIF"), this);
    exifBox_->setObjectName(QStringLiteral("previewExif"));
    exifGrid_ = new QGridLayout(exifBox_);
    exifGrid_->setContentsMargins(kPreviewExifPadding, kPreviewExifPadding, kPreviewExifPadding,
                                  kPreviewExifPadding);
    exifGrid_->setColumnStretch(1, 1);
    exifGrid_->setAlignment(Qt::AlignTop);
    layout->addWidget(exifBox_);
    // Takes up the spare height, so the blocks above stay at the top when the histogram or the
    // EXIF box is hidden.
    layout->addStretch(1);

    connect(model_, &MacUploadModel::basePreviewChanged, this, &MacUploadPreviewPane::syncPhoto);
    // The source has its own connection because the button's text depends on it as well as the
    // choice between canvas and placeholder.
    connect(model_, &MacUploadModel::sourceChanged, this, &MacUploadPreviewPane::syncPhoto);
    connect(model_, &MacUploadModel::sourceChanged, this, &MacUploadPreviewPane::syncExif);
    connect(model_, &MacUploadModel::histogramChanged, this, &MacUploadPreviewPane::syncHistogram);
    connect(model_, &MacUploadModel::busyChanged, this, &MacUploadPreviewPane::syncActivity);
    connect(model_, &MacUploadModel::importingChanged, this, &MacUploadPreviewPane::syncActivity);
    // Needs all the widgets above to exist. It also runs syncHistogram, which is why that call is
    // absent from the ones that follow.
    retranslate();
    syncPhoto();
    syncExif();
    syncActivity();
}

QWidget* MacUploadPreviewPane::emptyView() const {
    return empty_;
}

// The canvas needs both preview and source, while the button already offers a replacement as soon
// as there is a source.
void MacUploadPreviewPane::syncPhoto() {
    const bool shown = model_->basePreview().has_value() && model_->source().has_value();
    canvas_->setVisible(shown);
    empty_->setVisible(!shown);
    chooseButton_->setText(
        localizedLabel(model_->source() ? QStringLiteral("更换照片") : QStringLiteral("选择照片")));
}

// An empty result stands for both "no histogram" and "no issues"; syncHistogram hides the label in
// either case.
QString MacUploadPreviewPane::histogramWarning() const {
    const std::optional<LocalPhotoHistogram>& histogram = model_->histogram();
    if (!histogram)
        return {};
    const QList<SVHistogramIssue> issues = histogram->issues();
    if (issues.isEmpty())
        return {};
    return localizedFormat(QStringLiteral("检测到直方图%@，请注意检查。"), localizedIssueNames(issues));
}

void MacUploadPreviewPane::syncHistogram() {
    const std::optional<LocalPhotoHistogram>& histogram = model_->histogram();
    histogramBlock_->setVisible(histogram.has_value());
    // Without a histogram the chart is emptied too, so the old photo's curve does not linger in
    // the hidden block.
    chart_->setValues(histogram ? histogram->luminance : QList<double>());
    const QString warning = histogramWarning();
    warning_->setText(warning);
    warning_->setVisible(!warning.isEmpty());
}

void MacUploadPreviewPane::syncExif() {
    // takeAt hands over the layout item but not its widget, so both are deleted, the widget first
    // because it is reached through the item. An empty grid returns null, which ends the loop.
    while (QLayoutItem* item = exifGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<MacImageProcessor::Imported>& source = model_->source();
    exifBox_->setVisible(source.has_value());
    if (!source)
        return;
    int row = 0;
    // A QMap iterates in ascending key order.
    for (auto it = source->exif.cbegin(); it != source->exif.cend(); ++it, ++row) {
        auto* key = new QLabel(localizedText(it.key()), exifBox_);
        key->setTextFormat(Qt::PlainText);
        // The untranslated key is kept on the label, so a language change can translate from the
        // original instead of from text that is already translated.
        key->setProperty("exifKey", it.key());
        applyTextTone(key, TextTone::Secondary);
        auto* value = new QLabel(it.value(), exifBox_);
        // Values come from the photo's metadata; as plain text, anything resembling markup is
        // shown literally.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setWordWrap(true);
        exifGrid_->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignTop);
        // Only aligned vertically: the value takes the whole column, so a long lens name wraps at
        // the box's edge instead of at its own preferred width.
        exifGrid_->addWidget(value, row, 1, Qt::AlignTop);
    }
}

// A running import or submission blocks choosing another photo, but the spinner belongs to the
// import alone.
void MacUploadPreviewPane::syncActivity() {
    chooseButton_->setEnabled(!model_->busy() && !model_->importing());
    spinner_->setVisible(model_->importing());
}

void MacUploadPreviewPane::retranslate() {
    gridToggle_->setText(localizedLabel(QStringLiteral("三分线")));
    spotToggle_->setText(localizedLabel(QStringLiteral("脏点检查")));
    syncPhoto();
    syncHistogram();
    for (QLabel* key : exifBox_->findChildren<QLabel*>()) {
        const QVariant original = key->property("exifKey");
        // Value labels are found by the same search but carry no exifKey, so their property is
        // invalid and their text stays untouched.
        if (original.isValid())
            key->setText(localizedText(original.toString()));
    }
}

void MacUploadPreviewPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event when the installed translators change; the texts set in code have to be
    // fetched again by hand.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
