/*
 * Lets the signed-in member change name, avatar, profile background and avatar frame. A KeyedLoad
 * run fills the name field and the frame menu; each control then starts a coroutine that passes
 * its request to the shared action_, whose busy state disables the buttons and the menu. Refusals
 * by the server are raised as exceptions inside that action. An accepted change normally ends by
 * restoring the session, so new data comes back through MacSession and is not written into these
 * widgets. Picture uploads remember who started them and check that again after their waits.
 */
#include "account/MacProfileMediaEditor.h"

#include "model/APIResponse.h"
#include "model/ActionMessageResponse.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"
#include "upload/ImageFilePicker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

MacProfileMediaEditor::ImagePicker defaultImagePicker() {
    return [](QWidget* parent, bool square) { return pickImageFile(parent, square); };
}

// Awaited inside the caller's action, so an exception from restore() ends that action as a
// failure.
QCoro::Task<void> reloadSessionMember() {
    auto restoring = MacSession::shared().restore();
    co_await std::move(restoring);
}

} // namespace

MacProfileMediaEditor::MacProfileMediaEditor(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), picker_(defaultImagePicker()) {
    setObjectName(QStringLiteral("MacProfileMediaEditor"));
    alert_ = new ActionAlert(this, action_);
    username_ = new QLineEdit(this);
    username_->setObjectName(QStringLiteral("usernameField"));
    buttonRow_ = new QWidget(this);
    saveName_ = new QPushButton(buttonRow_);
    saveName_->setObjectName(QStringLiteral("saveUsernameButton"));
    avatar_ = new QPushButton(buttonRow_);
    avatar_->setObjectName(QStringLiteral("changeAvatarButton"));
    background_ = new QPushButton(buttonRow_);
    background_->setObjectName(QStringLiteral("changeBackgroundButton"));
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(saveName_, 0, Qt::AlignVCenter);
    buttons->addWidget(avatar_, 0, Qt::AlignVCenter);
    buttons->addWidget(background_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);

    frameButton_ = new QToolButton(this);
    frameButton_->setObjectName(QStringLiteral("avatarFrameMenu"));
    frameButton_->setPopupMode(QToolButton::InstantPopup);
    frameButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    frameMenu_ = new QMenu(frameButton_);
    frameButton_->setMenu(frameMenu_);
    frameButton_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(username_);
    layout->addWidget(buttonRow_);
    layout->addWidget(frameButton_, 0, Qt::AlignLeft);

    // QCoro tasks start when called and run on after the returned handle is dropped, so the click
    // handlers need not keep it.
    connect(saveName_, &QPushButton::clicked, this, [this] { saveUsername(); });
    connect(avatar_, &QPushButton::clicked, this, [this] { changeAvatar(); });
    connect(background_, &QPushButton::clicked, this, [this] { changeBackground(); });
    // The name field is left out: typing stays possible during a request, because saveUsername()
    // has already copied the text it sends.
    connect(action_, &MacActionState::busyChanged, this, [this] {
        buttonRow_->setEnabled(!action_->busy());
        frameButton_->setEnabled(!action_->busy());
    });
    // Comes after the widgets, since load() writes to the name field and the frame menu.
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    retranslate();
}

void MacProfileMediaEditor::setImagePicker(ImagePicker picker) {
    // An empty std::function throws when called. Swapping it for the default here lets
    // changePicture() call its copy unchecked.
    picker_ = picker ? std::move(picker) : defaultImagePicker();
}

// Sets the name at once from the session, then asks for the frames, so a failed or outdated frame
// request still leaves the right name in the field. When nobody is signed in, the field is emptied
// and no request goes out.
QCoro::Task<void> MacProfileMediaEditor::load(KeyedLoad::Run run) {
    const std::optional<User>& user = MacSession::shared().user();
    username_->setText(user ? user->username : QString());
    if (!user)
        co_return;
    auto listing = APIClient::shared().fetchAvatarFrames(run.token());
    // The frame list is a nicety: when it cannot be had the menu just stays as it was.
    std::optional<AvatarFramesListResponse> reply;
    try {
        reply = co_await std::move(listing);
    } catch (...) {
        co_return;
    }
    // Asked after the wait, because a newer run may have begun meanwhile and this older reply must
    // not overwrite its frames.
    if (!run.isCurrent() || !reply->success)
        co_return;
    // A successful reply without data counts as an empty list, which makes rebuildFrameMenu() hide
    // the button.
    frames_ = reply->data.value_or(QList<AvatarFrameItem>());
    rebuildFrameMenu();
}

QCoro::Task<void> MacProfileMediaEditor::saveUsername() {
    const QString typed = username_->text();
    // The step captures the text and not the editor, so it touches no widget after a wait.
    auto running = action_->run([typed]() -> QCoro::Task<void> {
        auto saving = APIClient::shared().updateProfile(typed, std::nullopt);
        const UpdateProfileResponse reply = co_await std::move(saving);
        // A reply can arrive and still be a refusal. As an exception it leaves the same way as a
        // network error, with the server's wording preferred over the general text.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("保存失败"))));
        auto reloading = reloadSessionMember();
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

QCoro::Task<void> MacProfileMediaEditor::changeAvatar() {
    auto changing = changePicture(true);
    co_await std::move(changing);
}

QCoro::Task<void> MacProfileMediaEditor::changeBackground() {
    auto changing = changePicture(false);
    co_await std::move(changing);
}

// Shared path of both picture buttons: pick, check the member, upload, check again, reload.
// `avatar` selects the endpoint and is also the picker's `square` argument, so only avatars are
// asked for as squares.
QCoro::Task<void> MacProfileMediaEditor::changePicture(bool avatar) {
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!member)
        co_return;
    // The editor can be destroyed while the picker is open. The step therefore holds a QPointer,
    // which turns null in that case, and its own copy of the picker instead of reading picker_
    // through `this`.
    QPointer<MacProfileMediaEditor> self(this);
    ImagePicker picker = picker_;
    auto running = action_->run([self, picker, avatar, member]() -> QCoro::Task<void> {
        auto picking = picker(self, avatar);
        const std::optional<QByteArray> picked = co_await std::move(picking);
        if (!picked)
            co_return;
        // The panel may have stayed open across a sign-out or a change of member: never upload
        // one member's picture to another's account.
        const std::optional<User>& user = MacSession::shared().user();
        // With member 7 at the click and 9 signed in when the dialog closes, this raises
        // unauthorized before the picture is sent.
        if (!user || user->id != *member)
            throw APIError::unauthorized();
        // The two endpoints answer with different types, so both are reduced to these two values
        // and judged once below.
        bool accepted = false;
        std::optional<QString> refusal;
        if (avatar) {
            auto uploading = APIClient::shared().updateProfile(
                user->username,
                AvatarUpload{*picked, QStringLiteral("avatar.jpg"), QStringLiteral("image/jpeg")});
            const UpdateProfileResponse reply = co_await std::move(uploading);
            accepted = reply.success;
            refusal = reply.message;
        } else {
            auto uploading = APIClient::shared().uploadProfileBackground(*picked);
            const APIResponse<User> reply = co_await std::move(uploading);
            accepted = reply.success;
            refusal = reply.message;
        }
        if (!accepted)
            throw APIError::server(refusal.value_or(localizedText(QStringLiteral("保存失败"))));
        // The upload is a wait as well: if the member changed during it, the reload is skipped.
        if (MacSession::shared().userID() != member)
            co_return;
        auto reloading = reloadSessionMember();
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

QCoro::Task<void> MacProfileMediaEditor::chooseFrame(std::optional<qint64> frameID) {
    auto running = action_->run([frameID]() -> QCoro::Task<void> {
        std::optional<ActionMessageResponse> reply;
        if (frameID) {
            auto setting = APIClient::shared().setAvatarFrame(*frameID);
            reply = co_await std::move(setting);
        } else {
            auto removing = APIClient::shared().removeAvatarFrame();
            reply = co_await std::move(removing);
        }
        if (!reply->success)
            throw APIError::server(reply->message.value_or(localizedText(QStringLiteral("操作失败"))));
        auto reloading = reloadSessionMember();
        co_await std::move(reloading);
    });
    co_await std::move(running);
}

void MacProfileMediaEditor::rebuildFrameMenu() {
    // QMenu::clear() deletes the entries the menu owns, and their connections go with them, so
    // repeated rebuilds do not pile up handlers.
    frameMenu_->clear();
    frameButton_->setVisible(!frames_.isEmpty());
    if (frames_.isEmpty())
        return;
    QAction* none = frameMenu_->addAction(localizedLabel(QStringLiteral("不使用头像框")));
    none->setObjectName(QStringLiteral("removeAvatarFrame"));
    connect(none, &QAction::triggered, this, [this] { chooseFrame(std::nullopt); });
    for (const AvatarFrameItem& frame : std::as_const(frames_)) {
        // The frame's name is the server's: an "&" in it is a letter, not a shortcut mark.
        QString label = frame.name;
        label.replace(u'&', QStringLiteral("&&"));
        QAction* entry = frameMenu_->addAction(label);
        entry->setObjectName(QStringLiteral("avatarFrame%1").arg(frame.id));
        entry->setEnabled(frame.isUnlocked);
        // Copied, because `frame` refers to a list element and the click comes after the loop has
        // ended.
        const qint64 id = frame.id;
        connect(entry, &QAction::triggered, this, [this, id] { chooseFrame(id); });
    }
}

void MacProfileMediaEditor::retranslate() {
    username_->setPlaceholderText(localizedText(QStringLiteral("用户名")));
    saveName_->setText(localizedLabel(QStringLiteral("保存用户名")));
    avatar_->setText(localizedLabel(QStringLiteral("更换头像")));
    background_->setText(localizedLabel(QStringLiteral("更换背景")));
    frameButton_->setText(localizedLabel(QStringLiteral("头像框")));
    // The entry for no frame is localized too, so the menu is built anew from frames_, without
    // another request.
    rebuildFrameMenu();
}

void MacProfileMediaEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
