#pragma once

#include "net/CancellationToken.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QProgressBar;

namespace skyvane {

// A picture the server serves, loaded through MacImageStore with the member's token: a small
// progress indicator while it loads, then the image (whole inside the frame when `fit`, filling and
// cropped to the frame otherwise), or the photo symbol when there is no address or no image.
// Reloads when its address changes and when a member signs in, signs out or changes.
class MacRemoteImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };
    Q_ENUM(State)

    // `limit` is the longest edge, in pixels, of the decoded image.
    explicit MacRemoteImage(std::optional<QUrl> url = std::nullopt, bool fit = true, int limit = 960,
                            QWidget* parent = nullptr);
    ~MacRemoteImage() override;

    const std::optional<QUrl>& url() const { return url_; }
    void setURL(std::optional<QUrl> url);
    bool fit() const { return fit_; }
    void setFit(bool fit);
    // Applies from the next load on.
    int limit() const { return limit_; }
    void setLimit(int limit) { limit_ = limit; }

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    // "<address>|<member id>", 0 when signed out: a load runs for each new value.
    QString reloadKey() const;

Q_SIGNALS:
    void stateChanged(skyvane::MacRemoteImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadIfKeyChanged();
    void reload();
    QCoro::Task<void> load(QUrl url, int limit, CancellationToken cancel);
    void present(State state, QImage image);
    void placeProgress();

    std::optional<QUrl> url_;
    bool fit_;
    int limit_;
    State state_ = State::Loading;
    QImage image_;
    QPixmap pixmap_; // drawn as is; the image was decoded once, off the main thread
    QString loadedKey_;
    QProgressBar* progress_;
    CancellationSource loading_;
};

} // namespace skyvane
