/*
 * Shows a remotely loaded picture cut to an ellipse or a rounded rectangle: the loader signals a
 * change, the widget schedules a repaint, and the paint handler then reads the loader's current
 * state and pixmap.
 */
#include "account/RoundedRemoteImage.h"

#include <QPainter>
#include <QPainterPath>

namespace skyvane {

RoundedRemoteImage::RoundedRemoteImage(std::optional<QUrl> url, bool fit, int limit, qreal cornerRadius,
                                       QWidget* parent)
    : QWidget(parent), loader_(new RemoteImageLoader(std::move(url), limit, this)), fit_(fit),
      cornerRadius_(cornerRadius) {
    connect(loader_, &RemoteImageLoader::changed, this, qOverload<>(&QWidget::update));
}

void RoundedRemoteImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    QPainterPath shape;
    if (cornerRadius_ < 0)
        shape.addEllipse(frame);
    else
        shape.addRoundedRect(frame, cornerRadius_, cornerRadius_);
    // The clip has to be set before the picture is painted, because paintPicture is given the
    // frame but not the shape.
    painter.setClipPath(shape);
    MacRemoteImage::paintPicture(painter, frame, loader_->state(), loader_->pixmap(), fit_, palette());
}

} // namespace skyvane
