/*
 * Loads a picture from the server and draws it, with the loading kept apart from the widget. A new
 * address or a change of user changes the reload key and leads to reload, which renews the
 * cancellation token, presents Loading or Failed and starts the load coroutine. Its result comes
 * back through present, which sets state, image and pixmap together and then sends the signals.
 * The widget answers those by showing or hiding its progress bar and repainting through the static
 * paintPicture.
 */
#include "ui/MacRemoteImage.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MacSession.h"
#include "picture/MacImageStore.h"

#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QProgressBar>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kProgressWidth = 40;
constexpr int kProgressHeight = 6;
constexpr qreal kSymbolWidth = 22;

// The "photo" symbol: the theme's picture icon, or a drawn frame with a hill and a sun when the
// theme has none.
void paintPhotoSymbol(QPainter& painter, const QRectF& frame, const QColor& color) {
    // A frame 20 wide gives a symbol 16 by 12.8. One narrower than 12, or lower than the symbol,
    // stays empty.
    const qreal width = std::min(kSymbolWidth, frame.width() - 4);
    const qreal height = width * 0.8;
    if (width < 8 || height > frame.height())
        return;
    QRectF box(0, 0, width, height);
    box.moveCenter(frame.center());

    const QIcon icon = QIcon::fromTheme(QStringLiteral("image-x-generic-symbolic"));
    if (!icon.isNull()) {
        QRectF square(0, 0, width, width);
        square.moveCenter(frame.center());
        icon.paint(&painter, square.toAlignedRect());
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 2.5, 2.5);
    const QPolygonF hills{
        QPointF(box.left() + width * 0.12, box.bottom() - height * 0.18),
        QPointF(box.left() + width * 0.40, box.top() + height * 0.45),
        QPointF(box.left() + width * 0.58, box.top() + height * 0.66),
        QPointF(box.left() + width * 0.72, box.top() + height * 0.52),
        QPointF(box.right() - width * 0.12, box.bottom() - height * 0.18),
    };
    painter.drawPolyline(hills);
    painter.drawEllipse(QPointF(box.left() + width * 0.70, box.top() + height * 0.30), width * 0.07,
                        width * 0.07);
    painter.restore();
}

// The progress bar's track with a third of it filled, as the widget's bar looks at rest.
void paintStillProgress(QPainter& painter, const QRectF& frame, const QPalette& palette) {
    // The bar is 40 wide from a frame width of 48 on; a frame 28 wide gives 20, and below 16
    // nothing is drawn.
    const qreal width = std::min<qreal>(kProgressWidth, frame.width() - 8);
    if (width < 8)
        return;
    QRectF track(0, 0, width, kProgressHeight);
    track.moveCenter(frame.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor trackColor = palette.color(QPalette::WindowText);
    trackColor.setAlphaF(0.15f);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, kProgressHeight / 2.0, kProgressHeight / 2.0);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(width / 3, kProgressHeight)),
                            kProgressHeight / 2.0, kProgressHeight / 2.0);
    painter.restore();
}

} // namespace

RemoteImageLoader::RemoteImageLoader(std::optional<QUrl> url, int limit, QObject* parent)
    : QObject(parent), url_(std::move(url)), limit_(limit) {
    connect(&MacSession::shared(), &MacSession::userChanged, this, &RemoteImageLoader::reloadIfKeyChanged);
    // A signal sent from here reaches nobody, as the owner can connect only afterwards;
    // MacRemoteImage therefore reads the state once at the end of its constructor.
    reload();
}

RemoteImageLoader::~RemoteImageLoader() {
    loading_.cancel();
}

void RemoteImageLoader::setURL(std::optional<QUrl> url) {
    // The same address again leaves the key as it was, so a loaded picture stays, and a failed one
    // is not asked for again by this route.
    url_ = std::move(url);
    reloadIfKeyChanged();
}

QString RemoteImageLoader::reloadKey() const {
    const QString address = url_ ? url_->toString(QUrl::FullyEncoded) : QString();
    return address + u'|' + QString::number(MacSession::shared().userID().value_or(0));
}

void RemoteImageLoader::retryIfFailed() {
    if (state_ == State::Failed && url_ && MacImageStore::isFetchableAddress(*url_))
        reload();
}

void RemoteImageLoader::reloadIfKeyChanged() {
    if (reloadKey() != loadedKey_)
        reload();
}

void RemoteImageLoader::reload() {
    // Noted before present sends its signals, so a slot that sets the same address again finds the
    // key unchanged and starts no second load.
    loadedKey_ = reloadKey();
    // Renewed before the address is tested, so the former load is given up even when the new
    // address cannot be fetched.
    const CancellationToken cancel = loading_.renew();
    if (!url_ || !MacImageStore::isFetchableAddress(*url_)) {
        present(State::Failed, QImage());
        return;
    }
    // The former picture goes at once, so a reused view does not show it in the new one's place
    // during the load.
    present(State::Loading, QImage());
    // Runs on by itself; the token and a guard keep it from touching a loader that moved on or is gone.
    auto loading = load(*url_, limit_, cancel);
    Q_UNUSED(loading);
}

QCoro::Task<std::optional<QImage>> fetchMemberImage(QUrl url, int limit, CancellationToken cancel,
                                                    bool urgent) {
    std::optional<QString> token = APIClient::shared().token();
    try {
        auto fetching =
            MacImageStore::shared().image(std::move(url), std::move(token), limit, cancel, urgent);
        QImage loaded = co_await std::move(fetching);
        co_return std::optional<QImage>(std::move(loaded));
    } catch (const CancelledError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> RemoteImageLoader::load(QUrl url, int limit, CancellationToken cancel) {
    // After the co_await `this` may be gone, so the guard is made first and tested before any
    // member is used. The arguments come by value because the coroutine can outlive its caller's
    // variables.
    const QPointer<RemoteImageLoader> self(this);
    auto fetching = fetchMemberImage(std::move(url), limit, cancel);
    std::optional<QImage> loaded = co_await std::move(fetching);
    if (!loaded || !self || cancel.isCancelled())
        co_return;
    const State state = loaded->isNull() ? State::Failed : State::Loaded;
    present(state, std::move(*loaded));
}

void RemoteImageLoader::present(State state, QImage image) {
    // Read before image_ is replaced: losing a picture counts as a change even when the state
    // stays the same, while Failed to Failed with no picture sends nothing. The signals come last,
    // so that a slot finds state, image and pixmap in agreement.
    const bool hadImage = !image_.isNull();
    image_ = std::move(image);
    pixmap_ = image_.isNull() ? QPixmap() : QPixmap::fromImage(image_);
    const bool stateChanging = state_ != state;
    state_ = state;
    if (stateChanging || hadImage || !image_.isNull())
        Q_EMIT changed();
    if (stateChanging)
        Q_EMIT stateChanged(state_);
}

MacRemoteImage::MacRemoteImage(std::optional<QUrl> url, bool fit, int limit, QWidget* parent)
    : QWidget(parent), fit_(fit), progress_(new QProgressBar(this)),
      loader_(new RemoteImageLoader(std::move(url), limit, this)) {
    progress_->setObjectName(QStringLiteral("remoteImageProgress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    connect(loader_, &RemoteImageLoader::changed, this, &MacRemoteImage::stateUpdated);
    connect(loader_, &RemoteImageLoader::stateChanged, this, &MacRemoteImage::stateChanged);
    stateUpdated();
}

void MacRemoteImage::setFit(bool fit) {
    if (fit_ == fit)
        return;
    fit_ = fit;
    update();
}

void MacRemoteImage::stateUpdated() {
    progress_->setVisible(state() == State::Loading);
    placeProgress();
    update();
}

void MacRemoteImage::placeProgress() {
    // A widget 100 wide has the bar 40 wide at x 30, one 20 wide has it 12 wide at x 4, and below
    // 8 the width is held at 0 instead of going negative.
    const int width = std::max(0, std::min(kProgressWidth, this->width() - 8));
    progress_->setGeometry((this->width() - width) / 2, (height() - kProgressHeight) / 2, width,
                           kProgressHeight);
}

void MacRemoteImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeProgress();
}

void MacRemoteImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loader_->retryIfFailed();
}

void MacRemoteImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, rect(), state(), loader_->pixmap(), fit_, palette(), false);
}

void MacRemoteImage::paintPicture(QPainter& painter, const QRectF& frame, State state, const QPixmap& pixmap,
                                  bool fit, const QPalette& palette, bool loadingIndicator) {
    painter.save();
    QColor background = palette.color(QPalette::WindowText);
    background.setAlphaF(0.1f * 0.2f);
    painter.fillRect(frame, background);
    // Cuts off what a filling picture has outside the frame; intersecting keeps the clip that a
    // list's painter already has.
    painter.setClipRect(frame, Qt::IntersectClip);

    if (state == State::Loaded && !pixmap.isNull()) {
        // A 400 by 200 picture in a 100 by 100 frame becomes 100 by 50 with `fit`, and 200 by 100
        // without it, losing 50 on each side.
        const QSizeF size =
            QSizeF(pixmap.deviceIndependentSize())
                .scaled(frame.size(), fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(frame.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    } else if (state == State::Failed) {
        QColor secondary = palette.color(QPalette::WindowText);
        secondary.setAlphaF(0.5f);
        paintPhotoSymbol(painter, frame, secondary);
    } else if (state == State::Loading && loadingIndicator) {
        paintStillProgress(painter, frame, palette);
    }
    painter.restore();
}

} // namespace skyvane
