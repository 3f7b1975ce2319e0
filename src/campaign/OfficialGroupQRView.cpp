#include "campaign/OfficialGroupQRView.h"

#include "campaign/OfficialGroupImage.h"
#include "net/BoundedImageDecode.h"
#include "net/DecodeFootprint.h"
#include "net/Localization.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace skyvane {

namespace {

QCoro::Task<void>
loadOfficialGroupQRImage(QPointer<OfficialGroupQRView> view, QUrl url, CancellationToken cancel,
                         std::function<void(OfficialGroupQRView*, std::optional<QImage>)> done) {
    std::optional<QImage> image;
    try {
        auto downloading = downloadOfficialGroupImage(url, cancel);
        const QByteArray bytes = co_await std::move(downloading);
        if (cancel.isCancelled() || !view)
            co_return;
        auto decoding = QtConcurrent::run(&OfficialGroupQRView::decodePicture, bytes);
        image = co_await std::move(decoding);
        if (image->isNull())
            image.reset();
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
    }
    if (cancel.isCancelled() || !view)
        co_return;
    done(view, std::move(image));
}

} // namespace

// The picture reduced, when it must be, by a whole factor, so that each kept pixel stands for the
// same square of the picture's. A code whose modules span a multiple of that factor keeps pure black
// and white edges. Reduced by a fraction (a 1776 px code to 1240), every other module's edge became
// a grey column, and the copy drawn without smoothing showed grey or not by where the area's size
// made it sample: ragged modules in the sheet, and on the staff page only at some sizes.
QImage OfficialGroupQRView::decodePicture(const QByteArray& bytes) {
    // The size from the picture's own header, as the decode reads it: a reader's header read may
    // report another size, and inflates every text chunk of a PNG on the way.
    const std::optional<DecodeFootprint> footprint = readDecodeFootprint(bytes);
    if (!footprint)
        return {};
    const int side = std::max(footprint->size.width(), footprint->size.height());
    int limit = kLargestImageSide;
    if (side > limit)
        limit = side / ((side + limit - 1) / limit);
    return decodeBoundedImage(bytes, limit);
}

OfficialGroupQRView::OfficialGroupQRView(Look look, QWidget* parent) : QWidget(parent), look_(look) {
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("officialGroupQRProgress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(80, 6);
    progress_->hide();
    setAccessibleName(localizedText(QStringLiteral("二维码")));
}

OfficialGroupQRView::~OfficialGroupQRView() = default;

void OfficialGroupQRView::showURL(const QUrl& url) {
    if (url_ == url)
        return;
    url_ = url;
    image_ = QImage();
    setState(State::Loading);
    const CancellationToken token = loading_.renew();
    auto task = loadOfficialGroupQRImage(this, url, token,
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
    loading_.renew();
    url_.reset();
    image_ = image;
    setState(image_.isNull() ? State::Failed : State::Loaded);
}

void OfficialGroupQRView::showSymbol() {
    loading_.renew();
    url_.reset();
    image_ = QImage();
    setState(State::Empty);
}

void OfficialGroupQRView::setState(State state) {
    state_ = state;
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
    case State::Loaded:
        // No smoothing: a scaled QR code must keep hard module edges to stay readable.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(imageRect(), image_);
        break;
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
