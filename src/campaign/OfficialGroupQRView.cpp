#include "campaign/OfficialGroupQRView.h"

#include "campaign/OfficialGroupImage.h"
#include "net/Localization.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/PictureHeader.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

#include <qcoro/qcorofuture.h>

namespace skyvane {

namespace {

QCoro::Task<void>
loadOfficialGroupQRImage(QPointer<OfficialGroupQRView> view, QUrl url, CancellationToken cancel,
                         std::shared_ptr<DecodeDrop> drop,
                         std::function<void(OfficialGroupQRView*, std::optional<QImage>)> done) {
    std::optional<QImage> image;
    try {
        auto downloading = downloadOfficialGroupImage(url, cancel, drop);
        const QByteArray bytes = co_await std::move(downloading);
        if (cancel.isCancelled() || !view)
            co_return;
        // Only the header's walk and the keeping take a thread of the pool; the decode waits for its
        // turn in the client's queue, ahead of the pages' pictures, holding none.
        auto sizing = QtConcurrent::run(&OfficialGroupQRView::decodedSide, bytes);
        const int side = co_await std::move(sizing);
        if (side > 0) {
            auto decoding = queueServerPicture(bytes, side, true, drop);
            const DecodedPicture decoded = co_await std::move(decoding);
            auto keeping = QtConcurrent::run(&OfficialGroupQRView::keptPicture, decoded.image);
            image = co_await std::move(keeping);
        }
        if (image && image->isNull())
            image.reset();
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
    }
    if (cancel.isCancelled() || !view)
        co_return;
    done(view, std::move(image));
}

// Each pixel of `size` takes the colour of the picture's pixel under its centre, never a blend of
// several: a black-and-white code stays black and white at any size, its modules a whole number of
// pixels each, as wide as they fall or one more.
QImage sampledOfficialGroupQRImage(const QImage& picture, QSize size) {
    QImage sampled(size, QImage::Format_ARGB32_Premultiplied);
    if (sampled.isNull())
        return {};
    std::vector<int> columns(size_t(size.width()));
    for (int x = 0; x < size.width(); ++x)
        columns[size_t(x)] = int((2 * qint64(x) + 1) * picture.width() / (2 * qint64(size.width())));
    for (int y = 0; y < size.height(); ++y) {
        const int row = int((2 * qint64(y) + 1) * picture.height() / (2 * qint64(size.height())));
        auto* out = reinterpret_cast<QRgb*>(sampled.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = qPremultiply(picture.pixel(columns[size_t(x)], row));
    }
    return sampled;
}

// The picture at one bit a pixel when every pixel of it is opaque black or white; else null.
QImage blackAndWhiteOfficialGroupQRImage(const QImage& picture) {
    QImage bits(picture.size(), QImage::Format_Mono);
    if (bits.isNull())
        return {};
    bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Looked at a band of rows at a time, so that no copy of the whole picture is made.
    constexpr int kBandRows = 64;
    for (int top = 0; top < picture.height(); top += kBandRows) {
        const QImage band = picture.copy(0, top, picture.width(), std::min(kBandRows, picture.height() - top))
                                .convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < band.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            uchar* out = bits.scanLine(top + y);
            std::fill_n(out, bits.bytesPerLine(), uchar(0));
            for (int x = 0; x < band.width(); ++x) {
                if (in[x] == 0xFFFFFFFF)
                    out[x >> 3] |= uchar(0x80 >> (x & 7));
                else if (in[x] != 0xFF000000)
                    return {};
            }
        }
    }
    return bits;
}

} // namespace

// Decoded whole: a reduction inside the decode blends the pixels at a module's edge into grey
// wherever the factor does not divide the module's width (a 2000 px code of 68 to 69 px modules,
// whatever whole factor is taken). A black-and-white picture is kept whole at one bit a pixel, less
// than the reduced copy of a colour one, so that it is sampled once, at the size it is drawn on the
// device: sampled twice, a module's edge may move by up to a pixel at each step, and a module be
// drawn a pixel narrower or two wider than it falls. Any other picture is reduced by sampling.
int OfficialGroupQRView::decodedSide(const QByteArray& bytes) {
    // The size from the picture's own header, as the decode reads it: a reader's header read may
    // report another size, and inflates every text chunk of a PNG on the way.
    const std::optional<PictureHeader> header = readPictureHeader(bytes);
    return header ? std::max(header->size.width(), header->size.height()) : 0;
}

QImage OfficialGroupQRView::keptPicture(const QImage& picture) {
    if (picture.isNull())
        return {};
    if (QImage bits = blackAndWhiteOfficialGroupQRImage(picture); !bits.isNull())
        return bits;
    if (std::max(picture.width(), picture.height()) <= kLargestImageSide)
        return picture;
    return sampledOfficialGroupQRImage(picture, reducedSize(picture.size(), kLargestImageSide));
}

OfficialGroupQRView::OfficialGroupQRView(Look look, QWidget* parent)
    : QWidget(parent), look_(look), decodes_(std::make_shared<DecodeDrop>()) {
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("officialGroupQRProgress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(80, 6);
    progress_->hide();
    setAccessibleName(localizedText(QStringLiteral("二维码")));
}

// Nobody waits for its decodes any more: they leave the queue.
OfficialGroupQRView::~OfficialGroupQRView() {
    decodes_->drop();
}

CancellationToken OfficialGroupQRView::renewLoading() {
    decodes_->drop();
    decodes_ = std::make_shared<DecodeDrop>();
    return loading_.renew();
}

void OfficialGroupQRView::showURL(const QUrl& url) {
    if (url_ == url)
        return;
    url_ = url;
    image_ = QImage();
    setState(State::Loading);
    const CancellationToken token = renewLoading();
    auto task = loadOfficialGroupQRImage(this, url, token, decodes_,
                                         [](OfficialGroupQRView* view, std::optional<QImage> image) {
                                             if (image) {
                                                 view->image_ = std::move(*image);
                                                 view->setState(State::Loaded);
                                             } else {
                                                 view->setState(State::Failed);
                                             }
                                         });
    Q_UNUSED(task);
}

void OfficialGroupQRView::showImage(const QImage& image) {
    renewLoading();
    url_.reset();
    image_ = image;
    setState(image_.isNull() ? State::Failed : State::Loaded);
}

void OfficialGroupQRView::showSymbol() {
    renewLoading();
    url_.reset();
    image_ = QImage();
    setState(State::Empty);
}

void OfficialGroupQRView::setState(State state) {
    state_ = state;
    drawn_ = QImage();
    const bool spinning = state == State::Loading || (state == State::Failed && !look_.failureText && url_);
    progress_->setVisible(spinning);
    placeProgress();
    update();
}

void OfficialGroupQRView::placeProgress() {
    progress_->move((width() - progress_->width()) / 2, (height() - progress_->height()) / 2);
}

QRect OfficialGroupQRView::imageRect() const {
    if (image_.isNull())
        return {};
    const QRect area = rect().adjusted(look_.padding, look_.padding, -look_.padding, -look_.padding);
    QSize fitted = image_.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(area.center());
    return target;
}

void OfficialGroupQRView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), look_.cornerRadius, look_.cornerRadius);
    painter.fillPath(card, Qt::white);
    switch (state_) {
    case State::Loaded: {
        // Sampled here once for the device pixels the image covers, at whatever ratio to points,
        // and that copy drawn pixel for pixel: no scale of the painter's blends or moves a module's
        // edge, and the whole one-bit picture is not gone over at every paint.
        const QTransform toDevice = painter.deviceTransform();
        const QRectF mapped = toDevice.mapRect(QRectF(imageRect()));
        const QRect device(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                           QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
        if (device.isEmpty())
            break;
        if (drawn_.size() != device.size())
            drawn_ = sampledOfficialGroupQRImage(image_, device.size());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(toDevice.inverted().mapRect(QRectF(device)), drawn_);
        break;
    }
    case State::Empty: {
        const QIcon icon = symbolIcon(QStringLiteral("qrcode"));
        const QSize size(look_.symbolSize, look_.symbolSize);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        icon.paint(&painter, target, Qt::AlignCenter, QIcon::Disabled);
        break;
    }
    case State::Failed:
        if (look_.failureText && url_) {
            painter.setPen(secondaryTextColor(palette()));
            painter.setFont(textStyleFont(TextStyle::Subheadline, font()));
            painter.drawText(rect(), Qt::AlignCenter, localizedText(QString::fromUtf8("图片加载失败")));
        }
        break;
    case State::Loading:
        break;
    }
}

void OfficialGroupQRView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeProgress();
}

void OfficialGroupQRView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(localizedText(QStringLiteral("二维码")));
}

} // namespace skyvane
