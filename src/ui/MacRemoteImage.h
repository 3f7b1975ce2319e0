#pragma once

#include "net/CancellationToken.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPainter;
class QProgressBar;

namespace skyvane {

// The picture at `url` through MacImageStore with the signed-in member's token (a null image when it
// cannot be had); none when `cancel` ends the wait. `urgent` for the picture the member opened, which
// goes ahead of every page's (MacImageStore::image). Main thread only.
QCoro::Task<std::optional<QImage>> fetchMemberImage(QUrl url, int limit, CancellationToken cancel,
                                                    bool urgent = false);

// The loading of one picture the server serves, without a widget: through MacImageStore with the
// member's token, again when its address changes and when a member signs in, signs out or
// changes. MacRemoteImage shows one; a list delegate can keep one per visible row and paint it
// with MacRemoteImage::paintPicture. Main thread only.
class RemoteImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };
    Q_ENUM(State)

    // `limit` is the longest edge, in pixels, of the decoded image. Starts loading at once.
    explicit RemoteImageLoader(std::optional<QUrl> url = std::nullopt, int limit = 960,
                               QObject* parent = nullptr);
    ~RemoteImageLoader() override;

    const std::optional<QUrl>& url() const { return url_; }
    void setURL(std::optional<QUrl> url);
    // Applies from the next load on.
    int limit() const { return limit_; }
    void setLimit(int limit) { limit_ = limit; }

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    const QPixmap& pixmap() const { return pixmap_; }
    // "<address>|<member id>", 0 when signed out: a load runs for each new value.
    QString reloadKey() const;
    // Asks again for a picture that failed, as the server may be back: for a view that shows it
    // again (shown anew, scrolled back into view, re-synced), never for every paint. Nothing for
    // one that loads or has loaded.
    void retryIfFailed();

Q_SIGNALS:
    // The state or the image changed.
    void changed();
    void stateChanged(skyvane::RemoteImageLoader::State state);

private:
    void reloadIfKeyChanged();
    void reload();
    QCoro::Task<void> load(QUrl url, int limit, CancellationToken cancel);
    void present(State state, QImage image);

    std::optional<QUrl> url_;
    int limit_;
    State state_ = State::Loading;
    QImage image_;
    QPixmap pixmap_; // drawn as is; the image was decoded once, off the main thread
    QString loadedKey_;
    CancellationSource loading_;
};

// A picture the server serves: a small progress indicator while it loads, then the image (whole
// inside the frame when `fit`, filling and cropped to the frame otherwise), or the photo symbol
// when there is no address or no image.
class MacRemoteImage : public QWidget {
    Q_OBJECT
public:
    using State = RemoteImageLoader::State;

    // `limit` is the longest edge, in pixels, of the decoded image.
    explicit MacRemoteImage(std::optional<QUrl> url = std::nullopt, bool fit = true, int limit = 960,
                            QWidget* parent = nullptr);

    const std::optional<QUrl>& url() const { return loader_->url(); }
    void setURL(std::optional<QUrl> url) { loader_->setURL(std::move(url)); }
    bool fit() const { return fit_; }
    void setFit(bool fit);
    int limit() const { return loader_->limit(); }
    void setLimit(int limit) { loader_->setLimit(limit); }

    State state() const { return loader_->state(); }
    const QImage& image() const { return loader_->image(); }
    QString reloadKey() const { return loader_->reloadKey(); }

    // What the view draws in `frame`, for painters without a widget (list delegates): the faint
    // backdrop, then the picture, or the photo symbol when it failed. While loading, a still
    // version of the progress indicator when `loadingIndicator` (the widget animates its own).
    static void paintPicture(QPainter& painter, const QRectF& frame, State state, const QPixmap& pixmap,
                             bool fit, const QPalette& palette, bool loadingIndicator = true);

Q_SIGNALS:
    void stateChanged(skyvane::RemoteImageLoader::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stateUpdated();
    void placeProgress();

    bool fit_;
    QProgressBar* progress_;
    RemoteImageLoader* loader_;
};

} // namespace skyvane
