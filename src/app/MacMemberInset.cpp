/*
 * Shows the session's current member and keeps the display in step with it. Each change of user
 * runs sync(), which fills the two labels and hands the avatar address to an image loader. The
 * loader's state changes then repaint the round widget that draws its picture. A language change
 * runs sync() again as well, so that the role name is looked up anew.
 */
#include "app/MacMemberInset.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "ui/MacRemoteImage.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace skyvane {

namespace {
constexpr int kAvatarSide = 28;
constexpr int kAvatarLimit = 960;
} // namespace

// Draws what the remote image loaded, filled into a circle; the loader itself stays hidden.
class MacMemberInset::Avatar : public QWidget {
public:
    // The loader is borrowed: the inset is the parent of both objects. Its state signal is what
    // gets a picture that arrives later onto the screen.
    Avatar(MacRemoteImage* image, QWidget* parent) : QWidget(parent), image_(image) {
        setFixedSize(kAvatarSide, kAvatarSide);
        connect(image_, &MacRemoteImage::stateChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Set before anything is drawn, so that background, picture and symbol are all cut to the
        // circle.
        painter.setClipPath(circle);
        QColor background = palette().color(QPalette::WindowText);
        background.setAlphaF(0.12f);
        painter.fillRect(rect(), background);
        if (image_->state() == MacRemoteImage::State::Loaded && !image_->image().isNull()) {
            const QImage& image = image_->image();
            // The picture covers the whole square and loses what sticks out: 300 x 200 is scaled
            // to 42 x 28, and centring it at 14 puts its left edge at -7, so 7 units are cut on
            // either side.
            const QSizeF filled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(0, 0), filled);
            target.moveCenter(QRectF(rect()).center());
            painter.drawImage(target, image);
        } else if (image_->state() == MacRemoteImage::State::Failed) {
            // The margins of 7 leave a 14 x 14 symbol in the middle of the 28 x 28 square. In
            // states other than loaded and failed just the tinted disc is seen.
            symbolIcon(QStringLiteral("photo"))
                .paint(&painter, rect().adjusted(7, 7, -7, -7), Qt::AlignCenter, QIcon::Disabled);
        }
    }

private:
    MacRemoteImage* image_;
};

MacMemberInset::MacMemberInset(QWidget* parent)
    : QWidget(parent), image_(new MacRemoteImage(std::nullopt, false, kAvatarLimit, this)), name_(new QLabel),
      role_(new QLabel) {
    setObjectName(QStringLiteral("memberInset"));
    image_->setObjectName(QStringLiteral("memberAvatarImage"));
    image_->hide();
    // Created here and not in the initializer list, because avatar_ is declared before image_ and
    // would be initialized before the loader it needs.
    avatar_ = new Avatar(image_, this);
    avatar_->setObjectName(QStringLiteral("memberAvatar"));
    name_->setObjectName(QStringLiteral("memberName"));
    // Plain text keeps a member name that contains markup from being rendered as rich text.
    name_->setTextFormat(Qt::PlainText);
    role_->setObjectName(QStringLiteral("memberRole"));
    role_->setTextFormat(Qt::PlainText);
    QFont nameFont = name_->font();
    nameFont.setWeight(QFont::DemiBold);
    name_->setFont(nameFont);
    QFont roleFont = role_->font();
    roleFont.setPointSizeF(roleFont.pointSizeF() * 0.85);
    role_->setFont(roleFont);
    role_->setForegroundRole(QPalette::PlaceholderText);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addWidget(name_);
    texts->addWidget(role_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(avatar_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);

    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacMemberInset::sync);
    // The signal reports later changes only; this call shows a member who is already signed in.
    sync();
}

QString MacMemberInset::username() const {
    return name_->text();
}

QString MacMemberInset::roleText() const {
    return role_->text();
}

void MacMemberInset::sync() {
    const std::optional<User>& user = MacSession::shared().user();
    setVisible(user.has_value());
    if (!user) {
        image_->setURL(std::nullopt);
        return;
    }
    name_->setText(user->username);
    role_->setText(roleDisplayName(user->role));
    // The member record keeps the address as the server sent it; a relative one names a file
    // under the API base.
    std::optional<QUrl> avatar = user->avatarURL;
    if (avatar && avatar->isRelative())
        avatar = apiURL(avatar->toString());
    image_->setURL(avatar);
}

void MacMemberInset::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        sync();
}

void MacMemberInset::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    // A dark window gets a lighter strip and a light one a slightly darker strip: grey 40 becomes
    // 50, grey 240 about 231. A lightness of exactly 128 counts as light.
    painter.fillRect(rect(), window.lightness() < 128 ? window.lighter(125) : window.darker(104));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace skyvane
