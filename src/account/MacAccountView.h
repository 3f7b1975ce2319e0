#pragma once

#include "model/ProfileRecords.h"
#include "ui/KeyedLoad.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace skyvane {

class ActionAlert;
class MacElidedLabel;
class MacActionState;
class MacProfileMediaEditor;
class RoundedRemoteImage;
class SVProfileHeaderMetrics;

// The signed-in member's account page: the header with avatar, name and public statistics, "我的主页",
// the profile editor (name, pictures, frame, city, introduction), the staff entries the member's
// role opens, and "退出登录". Empty while nobody is signed in.
class MacAccountView : public QWidget {
    Q_OBJECT
public:
    explicit MacAccountView(QWidget* parent = nullptr);

    const std::optional<UserProfileResponse>& profile() const { return profile_; }
    bool saving() const { return saving_; }
    // The page's alert text ("已保存" or why a save failed).
    std::optional<QString> message() const;

    QWidget* form() const { return form_; }
    MacElidedLabel* nameLabel() const { return name_; }
    RoundedRemoteImage* avatar() const { return avatar_; }
    SVProfileHeaderMetrics* metrics() const { return metrics_; }
    MacProfileMediaEditor* editor() const { return editor_; }
    QLineEdit* cityField() const { return city_; }
    QPlainTextEdit* bioField() const { return bio_; }
    QProgressBar* savingIndicator() const { return savingIndicator_; }
    QPushButton* profileButton() const { return profileButton_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* dataButton() const { return data_; }
    QPushButton* adminButton() const { return admin_; }
    QPushButton* logoutButton() const { return logout_; }

    QCoro::Task<void> save();

Q_SIGNALS:
    // "数据": the window should show its staff statistics page (it stores "data" as its page).
    void dataPageRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void syncMember();
    void setSaving(bool saving);
    void retranslate();

    std::optional<UserProfileResponse> profile_;
    bool saving_ = false;
    MacActionState* alertState_;
    ActionAlert* alert_;
    KeyedLoad* load_;

    QWidget* form_;
    RoundedRemoteImage* avatar_;
    MacElidedLabel* name_;
    SVProfileHeaderMetrics* metrics_;
    QPushButton* profileButton_;
    QGroupBox* infoSection_;
    MacProfileMediaEditor* editor_;
    QLineEdit* city_;
    QPlainTextEdit* bio_;
    QProgressBar* savingIndicator_;
    QPushButton* save_;
    QPushButton* data_;
    QPushButton* admin_;
    QPushButton* logout_;
};

} // namespace skyvane
