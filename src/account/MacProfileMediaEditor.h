#pragma once

#include "model/ProfileRecords.h"
#include "ui/KeyedLoad.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace skyvane {

class ActionAlert;
class MacActionState;

// The rows of the account page that change the member's name, avatar, profile background and
// avatar frame. Keeps nothing of its own: after each change the session reloads the member, so
// every view sees the new name and pictures.
class MacProfileMediaEditor : public QWidget {
    Q_OBJECT
public:
    // Asks for a picture: the JPEG to upload, none when cancelled; throws when unreadable.
    using ImagePicker = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* parent, bool square)>;

    explicit MacProfileMediaEditor(QWidget* parent = nullptr);

    // Replaces the file dialog (tests); an empty picker restores it.
    void setImagePicker(ImagePicker picker);

    MacActionState* action() const { return action_; }
    const QList<AvatarFrameItem>& frames() const { return frames_; }
    QLineEdit* usernameField() const { return username_; }
    QWidget* buttonRow() const { return buttonRow_; }
    QPushButton* saveNameButton() const { return saveName_; }
    QPushButton* avatarButton() const { return avatar_; }
    QPushButton* backgroundButton() const { return background_; }
    QToolButton* frameButton() const { return frameButton_; }
    QMenu* frameMenu() const { return frameMenu_; }

    QCoro::Task<void> saveUsername();
    QCoro::Task<void> changeAvatar();
    QCoro::Task<void> changeBackground();
    // None removes the frame.
    QCoro::Task<void> chooseFrame(std::optional<qint64> frameID);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    QCoro::Task<void> changePicture(bool avatar);
    void rebuildFrameMenu();
    void retranslate();

    MacActionState* action_;
    ActionAlert* alert_;
    KeyedLoad* load_;
    ImagePicker picker_;
    QList<AvatarFrameItem> frames_;
    QLineEdit* username_;
    QWidget* buttonRow_;
    QPushButton* saveName_;
    QPushButton* avatar_;
    QPushButton* background_;
    QToolButton* frameButton_;
    QMenu* frameMenu_;
};

} // namespace skyvane
