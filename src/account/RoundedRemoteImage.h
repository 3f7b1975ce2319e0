#pragma once

#include "ui/MacRemoteImage.h"

#include <QWidget>

namespace skyvane {

// A server picture cut to a circle (avatars) or to a rounded rectangle (thumbnails, banners),
// filled or fitted. Paints what MacRemoteImage paints, inside the shape.
class RoundedRemoteImage : public QWidget {
    Q_OBJECT
public:
    // A negative radius cuts a circle (an ellipse in a frame that is not square).
    RoundedRemoteImage(std::optional<QUrl> url, bool fit, int limit, qreal cornerRadius,
                       QWidget* parent = nullptr);

    const std::optional<QUrl>& url() const { return loader_->url(); }
    void setURL(std::optional<QUrl> url) { loader_->setURL(std::move(url)); }
    RemoteImageLoader* loader() const { return loader_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RemoteImageLoader* loader_;
    bool fit_;
    qreal cornerRadius_;
};

} // namespace skyvane
