/*
 * Shows one photo, fitted to the view or at actual pixels, with scrolling, dragging, a thirds grid
 * and a high-contrast rendition made off the GUI thread. Addresses, mode and member form a load
 * key; when it changes, reload starts a coroutine whose outcome goes through present, the one
 * place where picture and state are replaced. Scale, size and origin are computed on demand from
 * the view, picture and zoom, so relayout has to follow a change to any of them. A generation
 * number raised by present lets a rendition of an earlier picture be dropped on arrival.
 */
#include "ui/MacPhotoCanvas.h"

#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacFocusRing.h"
#include "ui/MacRemoteImage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace skyvane {

namespace {

constexpr int kCanvasProgressWidth = 120;
constexpr int kCanvasProgressHeight = 6;
constexpr double kBandFactor = 1.035;
constexpr qreal kGridOpacity = 0.65;
constexpr int kWheelNotch = 120;

// Shared by all canvases in the process. Changing it repaints none of them; it is read at the next
// layout or paint.
std::optional<double> gBackingScaleOverride;

// Reads the accessibility value ("100%" or "适合窗口") from the canvas; widgets have no setter.
class PhotoCanvasAccessible : public QAccessibleWidget {
public:
    explicit PhotoCanvasAccessible(MacPhotoCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        // The cast holds because the factory below builds this object only for a canvas.
        if (t == QAccessible::Value)
            return static_cast<const MacPhotoCanvas*>(widget())->accessibleValue();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* makePhotoCanvasAccessible(const QString& className, QObject* object) {
    // The name is the one the meta-object reports, namespace included, so it must change along
    // with the class. Returning null lets Qt go on looking elsewhere.
    if (className == QLatin1String("skyvane::MacPhotoCanvas") && object && object->isWidgetType())
        return new PhotoCanvasAccessible(static_cast<MacPhotoCanvas*>(object));
    return nullptr;
}

inline double clampUnit(double c) {
    return std::clamp(c, 0.0, 1.0);
}

// Both steps on channels in 0...1, each clamped before the next.
inline QRgb spotPixelOf(QRgb pixel) {
    // Contrast is stretched four times about the middle, so a grey of 95 or less turns black and
    // 160 or more turns white.
    const double r = clampUnit((qRed(pixel) / 255.0 - 0.5) * 4.0 + 0.5);
    const double g = clampUnit((qGreen(pixel) / 255.0 - 0.5) * 4.0 + 0.5);
    const double b = clampUnit((qBlue(pixel) / 255.0 - 0.5) * 4.0 + 0.5);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Each channel is then pushed four times as far from the luminance y. The weights sum to 1, so
    // greys stay grey, while (140, 120, 128) comes out as (255, 40, 168).
    const auto channel = [y](double c) { return int(std::lround(clampUnit(y + 4.0 * (c - y)) * 255.0)); };
    return qRgb(channel(r), channel(g), channel(b));
}

} // namespace

MacPhotoCanvas::MacPhotoCanvas(std::optional<QUrl> url, std::optional<QUrl> originalURL, QWidget* parent)
    : QAbstractScrollArea(parent), url_(std::move(url)), originalURL_(std::move(originalURL)),
      progress_(new QProgressBar(viewport())),
      failure_(new MacContentUnavailableView(QStringLiteral("无法加载照片"), QStringLiteral("photo"),
                                             viewport())) {
    // A function-local static, so the factory is installed once however many canvases are made.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(makePhotoCanvasAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    MacFocusRing::attach(this);
    viewport()->setAutoFillBackground(false);
    // Promises Qt that each paint covers every exposed pixel; paintEvent keeps it by filling with
    // the backdrop wherever the picture does not reach.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    progress_->setObjectName(QStringLiteral("photoCanvasProgress"));
    // An empty range makes the bar a busy indicator with no percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    failure_->setObjectName(QStringLiteral("photoCanvasFailure"));
    // The panel covers the whole viewport when shown, so presses have to pass through it.
    failure_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacPhotoCanvas::reloadIfKeyChanged);
    retranslate();
    // Comes last because it lays out and shows or hides the two indicators.
    reload();
}

MacPhotoCanvas::~MacPhotoCanvas() {
    // The coroutine may outlive the canvas, so it is told that its result is no longer wanted.
    loading_.cancel();
}

// ---- host settings -----------------------------------------------------------------------------

void MacPhotoCanvas::setAddresses(std::optional<QUrl> url, std::optional<QUrl> originalURL) {
    url_ = std::move(url);
    originalURL_ = std::move(originalURL);
    reloadIfKeyChanged();
}

void MacPhotoCanvas::setZoom(double zoom) {
    // Written as a negation so that NaN is refused together with zero and negative values.
    if (!(zoom > 0) || zoom == zoom_)
        return;
    // The point in the middle of the view stays there.
    const QSizeF before = displayedSize();
    // Taken before the zoom changes, since size and origin both depend on it.
    const QPointF origin = imageOrigin();
    const QPointF middle(horizontalScrollBar()->value() + viewport()->width() / 2.0,
                         verticalScrollBar()->value() + viewport()->height() / 2.0);
    // The middle as a share of the picture. With an 800 wide picture in a 400 wide view scrolled
    // to 100, the middle is at 300, or 0.375. Without a picture the centre is assumed.
    const QPointF fraction(before.width() > 0 ? (middle.x() - origin.x()) / before.width() : 0.5,
                           before.height() > 0 ? (middle.y() - origin.y()) / before.height() : 0.5);
    zoom_ = zoom;
    // The scroll ranges must grow first, or the values set below would be clamped to the old ones.
    // Doubling the zoom in that example puts the middle at 600 of 1600, so the bar goes to 600 -
    // 200 = 400.
    relayout();
    const QSizeF after = displayedSize();
    const QPointF newOrigin = imageOrigin();
    horizontalScrollBar()->setValue(
        int(std::lround(newOrigin.x() + fraction.x() * after.width() - viewport()->width() / 2.0)));
    verticalScrollBar()->setValue(
        int(std::lround(newOrigin.y() + fraction.y() * after.height() - viewport()->height() / 2.0)));
    viewport()->update();
}

void MacPhotoCanvas::setActualPixels(bool actualPixels) {
    if (actualPixels_ == actualPixels)
        return;
    actualPixels_ = actualPixels;
    // Built after the field is changed, because the value text is read from it.
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
    // The mode is part of the key, so this always reloads.
    reloadIfKeyChanged();
}

void MacPhotoCanvas::setGrid(bool grid) {
    if (grid_ == grid)
        return;
    grid_ = grid;
    viewport()->update();
}

void MacPhotoCanvas::setSpot(bool spot) {
    if (spot_ == spot)
        return;
    spot_ = spot;
    // A rendition already made for this picture is kept when the view is switched off, so
    // switching it on again costs nothing. Until the first one is ready, the plain picture is
    // painted.
    ensureSpotRendition();
    viewport()->update();
}

// ---- derived values ----------------------------------------------------------------------------

QString MacPhotoCanvas::loadKeyFor(const std::optional<QUrl>& url, const std::optional<QUrl>& originalURL,
                                   bool actualPixels, qint64 memberID) {
    const std::optional<QUrl>& preferred = actualPixels ? originalURL : url;
    const QString address = preferred ? preferred->toString(QUrl::FullyEncoded) : QString();
    // The mode is spelled out because each mode loads with its own size limit: the same address in
    // both must still give two keys. The member's number makes a change of account load again.
    return address + u'|' + (actualPixels ? QStringLiteral("true") : QStringLiteral("false")) + u'|' +
           QString::number(memberID);
}

QString MacPhotoCanvas::loadKey() const {
    // Without a signed-in member the number is 0.
    return loadKeyFor(url_, originalURL_, actualPixels_, MacSession::shared().userID().value_or(0));
}

double MacPhotoCanvas::scaleFor(bool actualPixels, QSizeF viewport, QSize imageSize, double zoom,
                                double backingScale) {
    double base = 0;
    // The result is in view units per picture pixel. At a device ratio of 2 this is 0.5, so one
    // picture pixel falls on one screen pixel.
    if (actualPixels)
        base = 1.0 / (backingScale > 0 ? backingScale : 2.0);
    else if (imageSize.width() > 0 && imageSize.height() > 0)
        base = std::min(viewport.height() / imageSize.height(), viewport.width() / imageSize.width());
    return std::max(0.0, base * zoom);
}

double MacPhotoCanvas::scale() const {
    return scaleFor(actualPixels_, QSizeF(viewport()->size()), source_.size(), zoom_, backingScale());
}

QSizeF MacPhotoCanvas::displayedSize() const {
    const double s = scale();
    return QSizeF(source_.width() * s, source_.height() * s);
}

QPointF MacPhotoCanvas::imageOrigin() const {
    const QSizeF shown = displayedSize();
    const qreal contentWidth = std::max<qreal>(viewport()->width(), shown.width());
    const qreal contentHeight = std::max<qreal>(viewport()->height(), shown.height());
    // In content coordinates, before scrolling. A 300 wide picture in a 400 wide view starts at
    // 50; one wider than the view starts at 0.
    return QPointF((contentWidth - shown.width()) / 2.0, (contentHeight - shown.height()) / 2.0);
}

int MacPhotoCanvas::pictureProperHeight(int imageHeight) {
    // The rows below this height form a band that the spot view and the grid leave out. Of 1000
    // rows, 966 are picture and 34 are band; a single row still counts as picture.
    return std::max(1, int(std::floor(imageHeight / kBandFactor)));
}

std::array<QLineF, 4> MacPhotoCanvas::gridLines(qreal width, qreal pictureHeight) {
    // Coordinates run from the picture's corner, and each line goes left to right or top to
    // bottom, which the grid drawing relies on. For 300 by 210 the lines are at x 100 and 200 and
    // y 70 and 140.
    return {QLineF(width / 3, 0, width / 3, pictureHeight),
            QLineF(0, pictureHeight / 3, width, pictureHeight / 3),
            QLineF(2 * width / 3, 0, 2 * width / 3, pictureHeight),
            QLineF(0, 2 * pictureHeight / 3, width, 2 * pictureHeight / 3)};
}

QRgb MacPhotoCanvas::spotPixel(QRgb pixel) {
    return spotPixelOf(pixel);
}

QImage MacPhotoCanvas::spotRenditionOf(const QImage& image, QRect rect) {
    // Clipped so that the raw row access below stays inside the image. Nothing left, or no memory
    // for the result, gives a null image.
    rect &= image.rect();
    if (rect.isEmpty())
        return {};
    // The picture as the decoder gave it is RGB32 for JPEG; other formats are read a row at a time.
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    QImage out(rect.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    // Bands of rows on the thread pool: one pass over a large picture is what switching the view on
    // costs, so it is spread over the cores. The pixel memory is taken once, before any band runs.
    uchar* const outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    const uchar* const inBits = image.constBits();
    const qsizetype inStride = image.bytesPerLine();
    const int bandCount = std::clamp(QThread::idealThreadCount(), 1, 8);
    // Rounded up so that no rows are left over; the count is then worked out again, as fewer bands
    // may do. Ten rows for eight bands give 2 rows each and so 5 bands.
    const int bandRows = (rect.height() + bandCount - 1) / bandCount;
    const int bands = (rect.height() + bandRows - 1) / bandRows;
    const auto renderBand = [&](int band) {
        const int first = band * bandRows;
        const int end = std::min(first + bandRows, rect.height());
        for (int y = first; y < end; ++y) {
            // Bands cover separate rows of the output, so they can write at the same time without
            // a lock.
            auto* target = reinterpret_cast<QRgb*>(outBits + y * outStride);
            if (direct) {
                const auto* row =
                    reinterpret_cast<const QRgb*>(inBits + (rect.top() + y) * inStride) + rect.left();
                for (int x = 0; x < rect.width(); ++x)
                    target[x] = spotPixelOf(row[x]);
            } else {
                // pixel() converts from whatever format the image has, at the price of a call per
                // pixel.
                for (int x = 0; x < rect.width(); ++x)
                    target[x] = spotPixelOf(image.pixel(rect.left() + x, rect.top() + y));
            }
        }
    };
    // Every runner takes the next band until none is left, this thread among them, so the work
    // ends even when the pool has no thread free (this often runs on the pool itself).
    std::atomic<int> next{0};
    const auto takeBands = [&] {
        // fetch_add hands each index to exactly one runner, so no band is rendered twice or
        // missed.
        for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1))
            renderBand(band);
    };
    QSemaphore finished;
    int helpers = 0;
    // At most one helper fewer than there are bands, since this thread takes its share. tryStart
    // refuses when no pool thread is free, and that ends the loop.
    while (helpers + 1 < bands && QThreadPool::globalInstance()->tryStart([&] {
        takeBands();
        finished.release();
    }))
        ++helpers;
    takeBands();
    // The helpers hold references to this function's locals, so it must not return until each has
    // released the semaphore.
    finished.acquire(helpers);
    return out;
}

QString MacPhotoCanvas::accessibleValue() const {
    return actualPixels_ ? QStringLiteral("100%") : localizedText(QStringLiteral("适合窗口"));
}

double MacPhotoCanvas::backingScale() {
    if (gBackingScaleOverride)
        return *gBackingScaleOverride;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

void MacPhotoCanvas::setBackingScaleOverride(std::optional<double> scale) {
    gBackingScaleOverride = scale;
}

// ---- loading -----------------------------------------------------------------------------------

void MacPhotoCanvas::reloadIfKeyChanged() {
    if (loadKey() != loadedKey_)
        reload();
}

void MacPhotoCanvas::reload() {
    // Recorded before anything can fail, so a failed load is not tried again until the key changes
    // or reload is called directly.
    loadedKey_ = loadKey();
    const CancellationToken cancel = loading_.renew();
    // The previous picture is let go at once, leaving only the progress bar while the next one
    // loads.
    present(State::Loading, QImage());
    // Actual pixels fall back to the ordinary address when there is no original.
    const std::optional<QUrl>& chosen = actualPixels_ ? (originalURL_ ? originalURL_ : url_) : url_;
    if (!chosen) {
        present(State::Failed, QImage());
        return;
    }
    // Runs on by itself; the token and a guard keep it from touching a canvas that moved on or is gone.
    auto loading = load(*chosen, actualPixels_ ? kActualPixelsLimit : kFitLimit, cancel);
    Q_UNUSED(loading);
}

QCoro::Task<void> MacPhotoCanvas::load(QUrl url, int limit, CancellationToken cancel) {
    // The canvas can be destroyed while the coroutine waits, so members are out of bounds after
    // the await until this pointer has been checked.
    const QPointer<MacPhotoCanvas> self(this);
    // The photo the member opened goes ahead of the pages behind it.
    auto fetching = fetchMemberImage(std::move(url), limit, cancel, true);
    std::optional<QImage> loaded = co_await std::move(fetching);
    // An empty result ends quietly and leaves the state alone, while a null image counts as a
    // failure.
    if (!loaded || !self || cancel.isCancelled())
        co_return;
    const State state = loaded->isNull() ? State::Failed : State::Ready;
    present(state, std::move(*loaded));
}

void MacPhotoCanvas::present(State state, QImage image) {
    // Raised on each call, the one for Loading too, so a rendition in progress is out of date from
    // here on.
    ++generation_;
    source_ = std::move(image);
    // A rectangle inside the one decoded picture: the crop never copies pixels.
    photoRect_ =
        source_.isNull() ? QRect() : QRect(0, 0, source_.width(), pictureProperHeight(source_.height()));
    spotRendition_ = QImage();
    // Cleared even if a render is still running: that one will see the new generation and leave
    // the flag alone.
    spotRendering_ = false;
    const bool changing = state_ != state;
    state_ = state;
    // Sets the scroll ranges for the new picture, which the centring below reads.
    relayout();
    if (state_ == State::Ready) {
        // A new picture starts at its middle.
        horizontalScrollBar()->setValue((horizontalScrollBar()->maximum() + 1) / 2);
        verticalScrollBar()->setValue((verticalScrollBar()->maximum() + 1) / 2);
    }
    ensureSpotRendition();
    viewport()->update();
    // Emitted last, so that a listener finds the picture, layout and state already in agreement.
    if (changing)
        Q_EMIT stateChanged(state_);
}

void MacPhotoCanvas::ensureSpotRendition() {
    // Can be called at any time: it starts work only for a ready picture that has neither a
    // rendition nor one being made.
    if (!spot_ || state_ != State::Ready || photoRect_.isEmpty() || !spotRendition_.isNull() ||
        spotRendering_)
        return;
    // Set before the coroutine starts, so that a second call cannot launch the same work twice.
    spotRendering_ = true;
    auto rendering = renderSpot(source_, photoRect_, generation_);
    Q_UNUSED(rendering);
}

QCoro::Task<void> MacPhotoCanvas::renderSpot(QImage image, QRect rect, quint64 generation) {
    const QPointer<MacPhotoCanvas> self(this);
    QFuture<QImage> rendering = QtConcurrent::run(&MacPhotoCanvas::spotRenditionOf, std::move(image), rect);
    QImage rendition = co_await rendering;
    // A stale render returns before clearing the flag, which by now may belong to the render of a
    // newer picture.
    if (!self || generation != generation_)
        co_return;
    spotRendering_ = false;
    spotRendition_ = std::move(rendition);
    viewport()->update();
}

// ---- layout and drawing ------------------------------------------------------------------------

void MacPhotoCanvas::relayout() {
    const QSizeF shown = displayedSize();
    const QSize view = viewport()->size();
    // Whole pixels only: a fitted picture's fraction of a pixel must not bring a scroll bar that
    // would narrow the view and fit the picture again.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::floor(shown.width())) - view.width()));
    // A height of 600.4 in a 600 high view floors to 600 and leaves a range of 0, hence no bar.
    verticalScrollBar()->setRange(0, std::max(0, int(std::floor(shown.height())) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setSingleStep(40);
    placeIndicators();
}

void MacPhotoCanvas::placeIndicators() {
    const QRect area = viewport()->rect();
    // Keeps 8 pixels free on either side in a narrow view: 100 wide gives a bar of 84, and 16 or
    // less gives none.
    const int width = std::max(0, std::min(kCanvasProgressWidth, area.width() - 16));
    progress_->setGeometry((area.width() - width) / 2, (area.height() - kCanvasProgressHeight) / 2, width,
                           kCanvasProgressHeight);
    progress_->setVisible(state_ == State::Loading);
    failure_->setGeometry(area);
    failure_->setVisible(state_ == State::Failed);
}

void MacPhotoCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    // The under-page backdrop: a darker shade of the window in both palettes.
    const QColor backdrop = palette().color(QPalette::Dark);
    const double s = scale();
    if (state_ != State::Ready || source_.isNull() || !(s > 0)) {
        painter.fillRect(exposed, backdrop);
        return;
    }
    // Subtracting the scroll position turns content coordinates into viewport ones.
    const QPointF origin =
        imageOrigin() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF target(origin, displayedSize());
    // The backdrop only where the picture leaves the view uncovered; its edge pixels are filled too,
    // since the picture covers them only in part.
    QRegion uncovered(exposed);
    // A left edge at 10.4 aligns outward to 10 and shrinks to 11, so pixel column 10 gets the
    // backdrop before the picture is blended over part of it.
    uncovered -= target.toAlignedRect().adjusted(1, 1, -1, -1);
    for (const QRect& part : uncovered)
        painter.fillRect(part, backdrop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Only what is exposed is drawn, from the matching part of the picture: the cost of a frame
    // follows the view, not the picture.
    const auto drawPart = [&](const QImage& image, const QRectF& imageArea, QPointF imageOffset) {
        const QRectF visible = imageArea & QRectF(exposed);
        if (visible.isEmpty())
            return;
        // Back from view units to picture pixels. At scale 0.5 with the picture starting at -100,
        // view position 0 reads from (0 + 100) / 0.5 = 200.
        const QRectF from((visible.left() - imageArea.left()) / s + imageOffset.x(),
                          (visible.top() - imageArea.top()) / s + imageOffset.y(), visible.width() / s,
                          visible.height() / s);
        painter.drawImage(visible, image, from);
    };

    const bool showSpot = spot_ && !spotRendition_.isNull();
    if (showSpot) {
        // The rendition covers only the rows above the band. The band is drawn from the source,
        // starting at the row where the rendition ends, so it keeps its own colours.
        const QRectF photoArea(target.topLeft(), QSizeF(target.width(), photoRect_.height() * s));
        const QRectF bandArea(QPointF(target.left(), photoArea.bottom()), target.bottomRight());
        drawPart(spotRendition_, photoArea, QPointF(0, 0));
        drawPart(source_, bandArea, QPointF(0, photoRect_.height()));
    } else {
        drawPart(source_, target, QPointF(0, 0));
    }

    if (grid_) {
        // The thirds are those of the picture without the band.
        const qreal pictureHeight = s * (photoRect_.isEmpty() ? source_.height() : photoRect_.height());
        QColor white(Qt::white);
        white.setAlphaF(kGridOpacity);
        // The four lines are axis-aligned strokes one point wide with butt caps, so each is the
        // rectangle it covers: filled, and only where it is exposed. Stroking them as a path cost
        // more than the picture itself once the origin fell between pixels.
        for (const QLineF& line : gridLines(target.width(), pictureHeight)) {
            const QLineF placed = line.translated(target.topLeft());
            // Whole points: a rectangle between pixels would go through the path rasteriser.
            const auto lo = [](qreal v) { return int(std::floor(v)); };
            const auto hi = [](qreal v) { return int(std::ceil(v)); };
            // A QRect made from two points includes both, hence the 1 taken off the far end. A
            // vertical line at x 133.4 from y 0 to 200 fills column 133, rows 0 to 199.
            const QRect covered = placed.x1() == placed.x2()
                                      ? QRect(QPoint(lo(placed.x1()), lo(placed.y1())),
                                              QPoint(lo(placed.x1()), hi(placed.y2()) - 1))
                                      : QRect(QPoint(lo(placed.x1()), lo(placed.y1())),
                                              QPoint(hi(placed.x2()) - 1, lo(placed.y1())));
            const QRect shown = covered & exposed;
            if (!shown.isEmpty())
                painter.fillRect(shown, white);
        }
    }
}

void MacPhotoCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

bool MacPhotoCanvas::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        // The viewport also changes size when a scroll bar comes or goes, and the fitted scale
        // depends on that size.
        relayout();
        return handled;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void MacPhotoCanvas::scrollContentsBy(int, int) {
    // The position is read from the bars at paint time, so scrolling needs only a repaint and the
    // offsets go unused.
    viewport()->update();
}

// ---- interaction -------------------------------------------------------------------------------

void MacPhotoCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120 units: 240 gives 2 steps and -120 gives -1. Less than a notch truncates
        // to 0 and emits nothing, yet the event is still accepted and does not scroll. The zoom
        // itself is left to whoever receives the signal.
        const int steps = event->angleDelta().y() / kWheelNotch;
        if (steps != 0)
            Q_EMIT zoomStepRequested(steps);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void MacPhotoCanvas::keyPressEvent(QKeyEvent* event) {
    // Home and End move both axes to a corner; with a modifier held they go to the base class.
    if (event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Home) {
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
            return;
        }
        if (event->key() == Qt::Key_End) {
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MacPhotoCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Having a value here is what marks a drag as under way for the move and release handlers.
        dragFrom_ = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void MacPhotoCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_) {
        const QPoint now = event->position().toPoint();
        const QPoint delta = now - *dragFrom_;
        // Moved along each time, so each delta covers only the latest step. A pointer going 10 to
        // the right lowers the bar by 10, and the picture follows the hand.
        dragFrom_ = now;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void MacPhotoCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // Another button let go during a drag does not end it.
    if (dragFrom_ && event->button() == Qt::LeftButton) {
        dragFrom_.reset();
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void MacPhotoCanvas::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacPhotoCanvas::retranslate() {
    // Only the name is stored. The value text is translated whenever it is read, so it needs no
    // refresh here.
    setAccessibleName(localizedText(QStringLiteral("照片预览")));
}

} // namespace skyvane
