/*
 * Shows another member's public profile and opens a chat with that member. A KeyedLoad keyed by
 * userID_ fetches the profile; its result lands in result_, a failure in error_, and rebuild()
 * then replaces the whole column with the profile, an error view or a loading indicator. Because
 * the widgets are thrown away each time, the member pointers are valid only until the next
 * rebuild, and syncButtons() and retranslate() must cope with missing buttons. The two chat
 * buttons run through action_ and end in presentChat(), which keeps at most one sheet as current.
 */
#include "account/MacPublicProfile.h"

#include "account/AccountEndpoints.h"
#include "account/LazyPhotoGrid.h"
#include "account/MacSheet.h"
#include "account/RoundedRemoteImage.h"
#include "community/DMEndpoints.h"
#include "community/MacChatView.h"
#include "community/SVProfileHeaderMetrics.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/KeyedView.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowFit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Passed to the loaders of both the banner picture and the avatar.
constexpr int kProfileImageLimit = 960;
constexpr int kProfileAvatarSide = 64;
// Wider than the avatar to give the name room: (120 - 64) / 2 leaves 28 on each side of the
// picture.
constexpr int kProfileAvatarColumn = 120;
constexpr qreal kProfileHeaderRadius = 16;
const QSize kProfileChatSheetSize(760, 660);

// The header's back layers: the member's background picture (or a faint flat panel without one)
// under a gradient to near-black, all inside rounded corners. The row of avatar, name and
// metrics sits on top as child widgets.
class ProfileHeaderBanner : public QWidget {
public:
    ProfileHeaderBanner(std::optional<QUrl> background, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("profileHeader"));
        setFixedHeight(MacPublicProfile::kHeaderHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (background) {
            picture_ = new RemoteImageLoader(std::move(background), kProfileImageLimit, this);
            // The picture arrives after the first paint, so each change of the loader asks for a
            // repaint. qOverload picks the update() that takes no arguments.
            connect(picture_, &RemoteImageLoader::changed, this, qOverload<>(&QWidget::update));
        }
    }
    const RemoteImageLoader* picture() const { return picture_; }

protected:
    // Paints back to front. The clip has to be set first, because the later fills cover the full
    // rectangle and would otherwise square off the rounded corners.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = rect();
        QPainterPath shape;
        shape.addRoundedRect(frame, kProfileHeaderRadius, kProfileHeaderRadius);
        painter.setClipPath(shape);
        if (picture_) {
            MacRemoteImage::paintPicture(painter, frame, picture_->state(), picture_->pixmap(), false,
                                         palette(), false);
        } else {
            QColor flat = secondaryTextColor(palette());
            flat.setAlphaF(0.12);
            painter.fillRect(frame, flat);
        }
        // The black runs from alpha 0 at the top to 0.78 at the bottom, about 0.39 halfway. The
        // white name and metrics are aligned to the bottom, where the contrast is strongest.
        QLinearGradient shade(frame.topLeft(), frame.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.78f));
        painter.fillRect(frame, shade);
    }

private:
    RemoteImageLoader* picture_ = nullptr;
};

// Prefers the medium picture and falls back to the other one. With neither, the result is empty
// and the banner paints its flat panel.
std::optional<QUrl> profileBackgroundURL(const UserProfileInfo& user) {
    if (user.backgroundMediumURL)
        return apiURL(*user.backgroundMediumURL);
    if (user.backgroundURL)
        return apiURL(*user.backgroundURL);
    return std::nullopt;
}

QLabel* makeSelectableText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The text is written by a member, so it is shown literally: "<b>" appears as typed instead of
    // turning bold.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

MacPublicProfile::MacPublicProfile(qint64 userID, QWidget* parent)
    : QWidget(parent), userID_(userID), action_(new MacActionState(this)) {
    setObjectName(QStringLiteral("MacPublicProfile"));
    alert_ = new ActionAlert(this, action_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("profileScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // A bar that is always present keeps the viewport's width the same when a short loading view
    // gives way to a long profile.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget();
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(28, 28, 28, 28);
    column_->setSpacing(24);
    scroll_->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    connect(action_, &MacActionState::busyChanged, this, &MacPublicProfile::syncButtons);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacPublicProfile::syncButtons);
    // The second function supplies the key, userID_ as text, so that setUserID() only has to
    // change the number and report it.
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return load(std::move(run)); },
        [this] { return QString::number(userID_); });
    connect(load_, &KeyedLoad::failed, this, [this](const QString& message) {
        error_ = message;
        rebuild();
    });
    // Neither a result nor an error exists yet, so this first call puts up the loading indicator.
    rebuild();
}

MacPublicProfile::~MacPublicProfile() {
    // An open chat does not outlast the profile it was opened from.
    if (chatSheet_)
        chatSheet_->close();
}

void MacPublicProfile::setUserID(qint64 userID) {
    // The same ID again must not cost a new request.
    if (userID == userID_)
        return;
    userID_ = userID;
    load_->keyMayHaveChanged();
}

QCoro::Task<void> MacPublicProfile::load(KeyedLoad::Run run) {
    // userID_ can change during the wait, so the ID that was asked for is kept for the comparison
    // below.
    const qint64 shown = userID_;
    auto fetching = fetchUserProfile(shown, run.token());
    UserProfileResponse reply = co_await std::move(fetching);
    // Has to come before the reply is judged or stored; otherwise a late answer for an earlier ID
    // could replace the newer profile.
    run.throwIfStale();
    // A reply about someone else counts as a failure, even when it is marked successful: asked for
    // 42, an answer for 43 is refused.
    if (!reply.success || !reply.user || reply.user->id != shown)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
    result_ = std::move(reply);
    rebuild();
}

// Needs result_ to be set, since the metrics read its stats directly. The banner is made without a
// parent and gets one when rebuild() adds it to the column.
QWidget* MacPublicProfile::makeHeader(const UserProfileInfo& user) {
    auto* banner = new ProfileHeaderBanner(profileBackgroundURL(user), nullptr);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(18);

    auto* identity = new QWidget(banner);
    identity->setFixedWidth(kProfileAvatarColumn);
    auto* stack = new QVBoxLayout(identity);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* avatar = new RoundedRemoteImage(user.avatarImageURL(), false, kProfileImageLimit, -1, identity);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setFixedSize(kProfileAvatarSide, kProfileAvatarSide);
    auto* name = new MacElidedLabel(user.username, identity);
    name->setObjectName(QStringLiteral("profileName"));
    applyTextStyle(name, TextStyle::Headline);
    name->setAlignment(Qt::AlignHCenter);
    // Starts from the label's own palette and changes one colour, as the name lies on the dark
    // gradient whatever the theme.
    QPalette white = name->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    name->setPalette(white);
    stack->addWidget(avatar, 0, Qt::AlignHCenter);
    stack->addWidget(name);

    metrics_ = new SVProfileHeaderMetrics(result_->stats, user.joinedAt, Qt::white, banner);
    // The avatar column keeps its fixed width and the metrics take the remaining space.
    row->addWidget(identity, 0, Qt::AlignBottom);
    row->addWidget(metrics_, 1, Qt::AlignBottom);
    return banner;
}

// Chooses by priority: a profile in hand, then an error, then loading. A failed reload therefore
// leaves the profile on screen, although error_ is set.
void MacPublicProfile::rebuild() {
    discardLayoutItems(column_);
    // These pointed into the items just discarded. Branches below set only some of them again, so
    // the rest must read as null.
    header_ = nullptr;
    metrics_ = nullptr;
    buttonRow_ = nullptr;
    friendButton_ = nullptr;
    privateButton_ = nullptr;
    bio_ = nullptr;
    city_ = nullptr;
    grid_ = nullptr;
    errorView_ = nullptr;
    loading_ = nullptr;

    if (result_ && result_->user) {
        const UserProfileInfo& user = *result_->user;
        header_ = makeHeader(user);
        column_->addWidget(header_);

        buttonRow_ = new QWidget();
        buttonRow_->setObjectName(QStringLiteral("profileButtons"));
        auto* buttons = new QHBoxLayout(buttonRow_);
        buttons->setContentsMargins(0, 0, 0, 0);
        friendButton_ = new QPushButton(buttonRow_);
        friendButton_->setObjectName(QStringLiteral("addFriendButton"));
        privateButton_ = new QPushButton(buttonRow_);
        privateButton_->setObjectName(QStringLiteral("privateChatButton"));
        buttons->addWidget(friendButton_);
        buttons->addWidget(privateButton_);
        buttons->addStretch(1);
        connect(friendButton_, &QPushButton::clicked, this,
                [this] { openConversation(QStringLiteral("friend")); });
        connect(privateButton_, &QPushButton::clicked, this,
                [this] { openConversation(QStringLiteral("private")); });
        column_->addWidget(buttonRow_);

        // A missing bio and an empty one are treated alike and take no row, which avoids a doubled
        // gap in the column. The city below follows the same rule.
        if (user.bio && !user.bio->isEmpty()) {
            bio_ = makeSelectableText(*user.bio, nullptr);
            bio_->setObjectName(QStringLiteral("profileBio"));
            column_->addWidget(bio_);
        }
        if (user.city && !user.city->isEmpty()) {
            auto* place = new QWidget();
            auto* line = new QHBoxLayout(place);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto* pin = new QLabel(place);
            showSymbol(pin, QStringLiteral("mappin.and.ellipse"), 16);
            city_ = new QLabel(*user.city, place);
            city_->setObjectName(QStringLiteral("profileCity"));
            city_->setTextFormat(Qt::PlainText);
            applySecondaryTextColor(city_, palette());
            line->addWidget(pin);
            line->addWidget(city_, 1);
            column_->addWidget(place);
        }

        grid_ = new LazyPhotoGrid(kGridMinimumColumn, kGridSpacing);
        grid_->setObjectName(QStringLiteral("profilePhotoGrid"));
        QList<LazyPhotoGrid::Entry> entries;
        // Without a photo list the loop runs over an empty one, and the grid is still added with
        // no entries.
        for (const PhotoItem& photo : result_->photos.value_or(QList<PhotoItem>()))
            entries.append({photo.id, photo.title, photo.imageURL()});
        grid_->setEntries(std::move(entries));
        column_->addWidget(grid_);
        column_->addStretch(1);
        // The buttons were created without text or state, so both calls are needed after every
        // rebuild that shows a profile.
        retranslate();
        syncButtons();
        return;
    }
    if (error_) {
        // The retry goes through load_, so it passes the same stale and failure handling as the
        // first load. The QPointer covers a retry that runs after this widget is gone.
        errorView_ =
            new MacErrorView(*error_, [self = QPointer<MacPublicProfile>(this)]() -> QCoro::Task<void> {
                if (self)
                    self->load_->reload();
                co_return;
            });
        errorView_->setObjectName(QStringLiteral("profileError"));
        column_->addWidget(errorView_);
        column_->addStretch(1);
        return;
    }
    loading_ = makeLoadingIndicator(QStringLiteral("profileLoading"));
    column_->addWidget(loading_);
    column_->addStretch(1);
}

void MacPublicProfile::syncButtons() {
    // The busy and member signals can arrive while the loading or error view is up, when no
    // buttons exist.
    if (!buttonRow_ || !result_ || !result_->user)
        return;
    const std::optional<qint64> viewer = MacSession::shared().userID();
    // Member 7 sees the row on the profile of 9 but not on their own, and a signed-out viewer
    // never sees it.
    buttonRow_->setVisible(viewer && *viewer != result_->user->id);
    buttonRow_->setEnabled(!action_->busy());
    // A server that leaves the flag out allows private chat. Qt keeps this setting when the row is
    // disabled and enabled again around an action.
    privateButton_->setEnabled(result_->user->canOpenPrivate.value_or(true));
}

void MacPublicProfile::retranslate() {
    // A language change can arrive before the first profile is drawn, hence the null tests.
    if (friendButton_)
        friendButton_->setText(localizedLabel(QStringLiteral("添加好友")));
    if (privateButton_)
        privateButton_->setText(localizedLabel(QStringLiteral("私聊")));
}

void MacPublicProfile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// `mode` is taken by value because the coroutine outlives the click handler's temporary string.
QCoro::Task<void> MacPublicProfile::openConversation(QString mode) {
    if (!result_ || !result_->user)
        co_return;
    // Fixed before the wait, so the chat goes to the member whose button was pressed even if
    // another profile is loaded meanwhile.
    const qint64 peer = result_->user->id;
    QPointer<MacPublicProfile> self(this);
    auto running = action_->run([self, peer, mode]() -> QCoro::Task<void> {
        auto opening = openDMConversation(peer, mode);
        DMConversation conversation = co_await std::move(opening);
        if (self)
            self->presentChat(std::move(conversation));
    });
    co_await std::move(running);
}

MacChatView* MacPublicProfile::chatView() const {
    // Null without a sheet, and also when the sheet's content is of another type.
    return chatSheet_ ? qobject_cast<MacChatView*>(chatSheet_->content()) : nullptr;
}

void MacPublicProfile::presentChat(DMConversation conversation) {
    // The old sheet is closed before chat_ is set, so that a reset it triggers right away cannot
    // wipe the new conversation.
    if (chatSheet_)
        chatSheet_->close();
    // Must stay ahead of the next line, which moves the conversation into the view.
    chat_ = conversation;
    auto* view = new MacChatView(std::move(conversation));
    auto* sheet = new MacSheet(view, this);
    sheet->setObjectName(QStringLiteral("profileChatSheet"));
    sheet->resize(kProfileChatSheetSize);
    fitWindowToScreen(sheet);
    // However the sheet goes, the conversation it was bound to goes with it.
    connect(sheet, &QObject::destroyed, this, [this, sheet] {
        // When sheet A is replaced by B and destroyed later, chatSheet_ holds B, so A's end leaves
        // B's conversation alone.
        if (chatSheet_ == sheet || !chatSheet_)
            chat_.reset();
    });
    chatSheet_ = sheet;
    sheet->open();
}

void MacPublicProfile::closeChat() {
    if (chatSheet_)
        chatSheet_->close();
    // Clears the conversation at once, without depending on when the sheet is destroyed.
    chat_.reset();
}

} // namespace skyvane
