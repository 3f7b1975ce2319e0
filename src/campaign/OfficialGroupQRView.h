#pragma once

#include "campaign/SVOfficialGroup.h"
#include "net/CancellationToken.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QProgressBar;

namespace skyvane {

class DecodeDrop;

// The QR code on its white card: the image fitted whole and drawn without blending pixels, so the
// modules stay sharp; a progress indicator while it loads; the "qrcode" symbol when there is
// nothing to show. The image at an address is fetched without the sign-in token, its bytes read off
// the window's thread, and decoded whole in the picture decoder (BoundedImageDecode.h), ahead of the
// pages' pictures; its decodes leave the queue when the view goes or loads another.
class OfficialGroupQRView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    Q_ENUM(State)

    // The longest side, in pixels, of a colour or grey picture the view keeps: it is never wider
    // than the staff console's 620-point column (the sheet is narrower), at up to two pixels a
    // point. A black-and-white one is kept whole, at one bit a pixel.
    static constexpr int kLargestImageSide = 1240;

    struct Look {
        qreal cornerRadius = 14;
        int padding = 12;
        int symbolSize = 48;
        // A failed load shows "图片加载失败"; otherwise the progress indicator stays.
        bool failureText = true;
    };

    // The picture as the view keeps it comes in two halves, with the decode queued between them:
    // the side to decode it whole at, from its own header (0: none), and the decoded picture kept at
    // one bit a pixel when it is black and white, else reduced by sampling when it must be to at most
    // kLargestImageSide; null when it cannot be shown. keptPicture also keeps a picture decoded
    // elsewhere (a member's own, in a member's decoder). Thread-safe.
    static int decodedSide(const QByteArray& bytes);
    static QImage keptPicture(const QImage& picture);

    explicit OfficialGroupQRView(Look look, QWidget* parent = nullptr);
    ~OfficialGroupQRView() override;

    // Loads the image at `url`; the same address again changes nothing.
    void showURL(const QUrl& url);
    // Shows an image decoded elsewhere (nothing when it is null).
    void showImage(const QImage& image);
    // The "qrcode" symbol.
    void showSymbol();

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    // Where the image is drawn, for the tests of its fit.
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Cancels what the view loads and drops its decodes, for a load of its own.
    CancellationToken renewLoading();
    void setState(State state);
    void placeProgress();

    Look look_;
    State state_ = State::Empty;
    QImage image_;
    // image_ sampled at the device pixels it last covered.
    QImage drawn_;
    std::optional<QUrl> url_;
    QProgressBar* progress_;
    CancellationSource loading_;
    std::shared_ptr<DecodeDrop> decodes_;
};

} // namespace skyvane
